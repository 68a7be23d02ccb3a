// What a Table keeps of its current record for the two calls that run once
// per field of every record: filling a record just appended, and reading a
// character field. Table::Rep keeps it up to date; Table's inline calls read
// it without going through Rep. Part of the engine: only dbf_table.h and the
// engine's own files include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "access/dbf_record.h"

namespace pontevia::access::internal {

// Where a field lies in a record.
struct FieldSlot {
  uint32_t offset;  // from the start of the record
  uint32_t width;
  char type;  // as on disk ('C', 'N'...)
};

struct TableCursor {
  const FieldSlot* slots = nullptr;  // one per field, owned by Table::Rep
  size_t field_count = 0;
  const char* record = nullptr;  // the current record (blanks at the end); null once closed
  bool writable = false;         // an Append or Edit is pending
  // Bit f set: field f (of the first 64) is a character field of a pending
  // Append and still all blanks, so text put there needs no padding. Every
  // write of the field clears it.
  uint64_t blank_text = 0;
};

// Text into a field of a record just appended, field by field, is how every
// table is built; that case, for the short texts most fields hold, is a few
// instructions here. False leaves every other case to the table's full path.
// Inlining is forced, as a compiler left to itself may keep a call per
// field, which costs more than the work.
[[gnu::always_inline]] inline bool PutShortText(TableCursor& c, int field, std::string_view value) {
  const uint64_t bit = static_cast<unsigned>(field) < 64 ? uint64_t{1} << field : 0;
  if (!(c.blank_text & bit) || value.size() > 16) return false;
  c.blank_text &= ~bit;
  const FieldSlot& s = c.slots[field];
  dbf::CopyShort(const_cast<char*>(c.record) + s.offset, value.data(),
                 value.size() < s.width ? value.size() : s.width);  // longer text is cut, as the BDE does
  return true;
}

// A character field of the current record without trailing blanks; empty for
// a bad position or a closed table.
[[gnu::always_inline]] inline std::string_view CurrentText(const TableCursor& c, int field) {
  if (c.record == nullptr || static_cast<size_t>(field) >= c.field_count) return std::string_view();
  const FieldSlot& s = c.slots[field];
  return dbf::TrimmedText(c.record + s.offset, s.width);
}

}  // namespace pontevia::access::internal
