// The export before this one, as the working folder holds it now: the
// short code each subject, teacher, room and group had, the values staff
// have typed in Horalia since, the assignment lines, and the codes earlier
// exports retired (export_state.h).
//
// Read from the working folder's tables; when one of them is missing or
// does not read, from the newest complete set in Copias (the same place the
// remembered levels fall back on). A folder with neither holds no earlier
// export, and the export then behaves as a first one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/string_map.h"
#include "facts/export_state.h"
#include "files/env.h"

namespace pontevia::exporter {

class WarningLog;

// One record of an earlier table, texts as the table gives them back
// (Windows-1252, without trailing blanks; numbers as GetNumberText writes
// them).
struct EarlierElement {
  std::string code;          // COD or ABREV
  std::string codi;          // GestIB's identifier
  std::string name;          // NOMBRE; for a group, DESCRIP
  bool activity = false;     // the subjects table: ESTAREA
  std::string nivel, curso;  // the groups table
  // The fields GestIB does not give, which staff may have typed in Horalia,
  // in the order of KeptFields(kind); for a teacher also NOMBRE, in kept[2],
  // since DEPART was written as a copy of it.
  std::array<std::string, 3> kept;
};

// The records of one earlier table, with its lookups.
struct EarlierTable {
  std::vector<EarlierElement> records;  // in record order
  // IdentityKey -> the first record with it; records without a codi are in
  // neither map's identity (they cannot be told apart from a new element).
  StringMap<uint32_t> by_identity;
  // Code, exactly as stored -> the first record with it: how Horalia's
  // other tables (the assignment lines, the solution) find an element.
  StringMap<uint32_t> by_code;

  const EarlierElement* FindCode(const std::string& code) const;
  const EarlierElement* FindIdentity(const std::string& key) const;
};

// What identifies an element across exports within its table: its GestIB
// identifier, and in the subjects table whether it is an activity (a subject
// and an activity may share a codi).
std::string IdentityKey(ElementKind kind, const std::string& codi);

// One assignment line, every field as text, in the table's field order.
using EarlierLine = std::array<std::string, 12>;

// Walks the assignment lines table of `folder` line by line, calling `each`
// with every line in record order: a large school has hundreds of thousands of
// lines, which are never all held at once.
Status ForEachEarlierLine(access::Env* env, const std::string& folder,
                          const std::function<Status(EarlierLine*)>& each);

struct EarlierExport {
  bool present = false;  // false: a first export
  std::string folder;    // where the tables below were read
  // The subjects table (subjects and activities together, in record order),
  // then the teachers, rooms and groups tables.
  EarlierTable subjects, teachers, rooms, groups;
  // How many lines the assignment lines table holds (ForEachEarlierLine reads
  // them); lines_read is false when it was missing or its layout is not that
  // table's.
  int64_t line_count = 0;
  bool lines_read = false;
  // Pontevia.codigos of the same folder; empty when that export left none.
  ExportState state;

  const EarlierTable& table(ElementKind kind) const;
};

// Never fails: an earlier export that cannot be read at all is no earlier
// export (told in `warnings` when its tables were there but did not read).
EarlierExport ReadEarlierExport(access::Env* env, const std::string& workdir,
                                WarningLog* warnings);

}  // namespace pontevia::exporter
