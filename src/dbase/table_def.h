// The shape of a dBase table as Pontevia creates and reads it: its fields in
// order, with kind and width, and the index tags of its production index.
// Shared by the reader (table_reader.h) and the builder (table_builder.h).
#pragma once

#include <string>
#include <vector>

namespace pontevia::access {

enum class FieldType {
  kCharacter,  // 'C', width 1..254
  kLogical,    // 'L', width 1
  kInteger,    // 32-bit integer, stored as 'N' width 11, no decimals
  kFloat,      // floating-point, a numeric column that keeps fractions
  kOther,      // only in tables others wrote (date, memo...): read as raw text
};

struct FieldDef {
  std::string name;  // upper case, at most 10 characters, as on disk
  FieldType type = FieldType::kCharacter;
  int width = 0;  // character fields only; ignored for the others
  // Filled in for opened tables: the width and decimals on disk, and the
  // type letter ('C', 'N', 'F', 'L', 'D'...).
  int decimals = 0;
  char disk_type = 0;
};

// An index tag of the production index NAME.MDX: ascending, duplicates
// allowed, over one character field.
struct IndexDef {
  std::string tag;    // e.g. "ABREV"
  std::string field;  // e.g. "ABREV"
};

struct TableDef {
  std::vector<FieldDef> fields;
  std::vector<IndexDef> indexes;  // empty: no MDX is written
};

}  // namespace pontevia::access
