// A dBase table of the working folder, read: opened shared or exclusive,
// walked from its first record to its end, its fields read by name or by
// position. Changing a table is TableBuilder's job (table_builder.h). The
// file format is written down in doc/dbf_format.md.
//
// Text comes out as Windows-1252 bytes, exactly as stored; a character field
// reads back without trailing blanks. Deleted records ('*') are skipped by
// the walk, and so are damaged ones (below).
//
// Costs: the table is walked through a window of about half a MiB of the
// held file, so a walk costs what reading the file sequentially costs. A
// field name given as stored (upper case) is found by hashing; in another
// letter case it costs a walk over the names. FieldIndex plus the
// by-position calls and TextView skip the lookup altogether.
//
// Not thread-safe; one reader is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "dbase/dbf_slot.h"
#include "dbase/table_def.h"
#include "files/env.h"

namespace pontevia::access {

class TableReader {
 public:
  // Opens folder/NAME.DBF (found whatever the case of its file name) and
  // keeps it held with `mode` until Close() or destruction; the reader
  // stands on the first record in use. `name` is the table name, e.g.
  // "NOTES" (a trailing ".DBF" is ignored). Fails with kNotFound when
  // missing, kLocked when another program holds it against `mode`, kCorrupt
  // when the bytes do not describe a table (the message names the file and
  // what is wrong) or when every record is damaged or deleted, some damaged.
  static Status Open(Env* env, const std::string& folder,
                     const std::string& name, ShareMode mode,
                     std::unique_ptr<TableReader>* out);

  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  const std::string& name() const;
  const std::vector<FieldDef>& fields() const;
  // Records in use (neither deleted nor damaged). The first call reads the
  // deletion flags of the whole file once.
  int64_t RecordCount() const;

  // The walk. A read failure is returned (kCorrupt when the file was cut
  // short meanwhile). At the end (Eof) every field reads blank.
  Status First();
  Status Next();
  bool Eof() const;

  // The position of a field; kInvalidArgument naming table and field when
  // the table has no such field. Names compare case-insensitively.
  Result<int> FieldIndex(std::string_view field) const;

  // Reads of the current record. A character field comes without trailing
  // blanks. A blank numeric field reads as 0 (float, integer) and as the
  // empty text. A numeric field whose bytes are not a number is kCorrupt
  // naming the table, field and record. GetText of a numeric field is its
  // text value (below); of a logical field "T", "F" or "" when never set.
  // GetFloat and GetInteger of a character field read the number it holds
  // (',' or '.' as decimal point, blank as 0).
  Result<std::string> GetText(std::string_view field) const;
  Result<double> GetFloat(std::string_view field) const;
  // The value rounded to the nearest whole number, halves to even.
  Result<int64_t> GetInteger(std::string_view field) const;
  // Text value of a numeric field: a whole number as its decimal digits with
  // a minus sign when negative, no separator, no leading zeros ("3"); a value
  // with a fraction with a comma and no trailing zeros ("2,5"), as numbers
  // held as text are written in the working tables; blank as "". Of a
  // character field, its text.
  Result<std::string> GetNumberText(std::string_view field) const;
  Result<bool> GetBool(std::string_view field) const;

  // The same by position (from FieldIndex), for hot loops.
  Result<std::string> GetText(int field) const;
  Result<double> GetFloat(int field) const;
  Result<int64_t> GetInteger(int field) const;
  Result<std::string> GetNumberText(int field) const;
  Result<bool> GetBool(int field) const;
  // A view into the record of a character field (trailing blanks and 0x00
  // bytes removed), valid until the next move or Close(). Empty for a bad
  // position.
  std::string_view TextView(int field) const {
    if (record_ == nullptr || static_cast<size_t>(field) >= field_count_)
      return std::string_view();
    return internal::TrimmedField(record_, slots_[field]);
  }

  // What the table holds that the walk leaves out, one Spanish sentence each
  // naming the table, for the run's warnings: records after the last one
  // the header counts (read as the header says, as dBase does), and records
  // whose deletion flag is neither blank nor '*' (damaged: passed over like
  // deleted ones, by number). Damage is known as far as the walk has gone:
  // complete once it has reached the end. A table whose every record is
  // damaged or deleted, with some damaged, fails to open (or its walk) with
  // kCorrupt.
  std::vector<std::string> Warnings() const;

  // Releases the file at once rather than when the reader is destroyed;
  // reading nothing changes, so nothing can fail. After Close() the reader
  // may only be destroyed.
  Status Close();

 private:
  struct Rep;

  explicit TableReader(std::unique_ptr<Rep> rep);
  // Moves to record p (the count: past the end).
  Status Seek(uint32_t p);
  // Moves on to the first record in use from the current one, past deleted
  // and damaged ones; at the end of a table holding damaged records and
  // none in use, kCorrupt.
  Status SkipDeleted();
  // kInvalidArgument when `field` is no position or the reader is closed.
  Status CheckReadable(int field) const;

  // The current record (a blank one at the end); null once closed. Only the
  // reader's own moves change it.
  const char* record_ = nullptr;
  const internal::Slot* slots_ = nullptr;  // one per field, owned by rep_
  size_t field_count_ = 0;
  std::unique_ptr<Rep> rep_;
};

}  // namespace pontevia::access
