// A dBase table of the working folder, written: a new table filled from the
// first record to the last (Create, then Add and the Set calls per record),
// or an existing one whose records are edited in place and added to (Open,
// Edit or Add). Nothing reaches the real NAME.DBF/NAME.MDX until Finish():
// the table is written under a temporary name (NAME.DBF.tmp) and renamed
// into place, so a crash never leaves a half-written table under the real
// name. Without Finish (Abandon, or the builder destroyed) nothing changes.
// Reading a table is TableReader's job (table_reader.h); the file format is
// written down in doc/dbf_format.md and doc/mdx_format.md.
//
// Text in is Windows-1252 bytes; a text longer than its field is cut to the
// field's width without error.
//
// Costs: a new table's records are filled in place in a batch of about half
// a MiB that goes to the temporary file in one write. An opened table is
// read whole into memory, which suits the small tables edited this way.
// Text into a blank field of a record just added, the common case, is
// inline (below).
//
// Not thread-safe; one builder is used by one thread. The last-update date
// in the header comes from the Env's clock.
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

class TableBuilder {
 public:
  // Deletes folder/NAME.DBF and NAME.MDX whatever their case (a file that
  // cannot be deleted, e.g. held by Horalia, fails with kLocked before
  // anything else is touched), then starts the table empty with `def`.
  // `name` is the table name, e.g. "NOTES" (a trailing ".DBF" is
  // ignored). A bad `def` is kInvalidArgument and deletes nothing. Fields:
  // character 1..254 ('C'), logical ('L'), integer N(11,0), float N(20,4);
  // see doc/dbf_format.md. A table with index tags gets NAME.MDX on Finish.
  static Status Create(Env* env, const std::string& folder,
                       const std::string& name, const TableDef& def,
                       std::unique_ptr<TableBuilder>* out);

  // Opens folder/NAME.DBF (found whatever the case of its file name) to
  // change it, holding it with `mode` until Finish() or the builder is
  // destroyed. Fails as TableReader::Open does, and with kInvalidArgument
  // for a table whose production-index flag is set, as its index could not
  // be kept up to date.
  static Status Open(Env* env, const std::string& folder,
                     const std::string& name, ShareMode mode,
                     std::unique_ptr<TableBuilder>* out);

  ~TableBuilder();  // abandons the table unless Finish() succeeded
  TableBuilder(const TableBuilder&) = delete;
  TableBuilder& operator=(const TableBuilder&) = delete;

  const std::string& name() const;
  const std::vector<FieldDef>& fields() const;
  // Records in use: those an opened table held (neither deleted nor
  // damaged) and those added, the one being filled included.
  int64_t RecordCount() const;

  // Starts a new record at the end, all blank; the Set calls fill it.
  Status Add();
  // Puts the n-th record in use (0 first, in record order, as a walk meets
  // them) into editing; the Set calls change it in place. Only for an
  // opened table; kInvalidArgument past the last record.
  Status Edit(int64_t n);

  // The position of a field; kInvalidArgument naming table and field when
  // the table has no such field. Names compare case-insensitively.
  Result<int> FieldIndex(std::string_view field) const;

  // Fill the record started by Add() or Edit(); without one, and for a field
  // of another kind or a value that does not fit, kInvalidArgument naming
  // the table and field. SetText on a numeric field takes a number written
  // with ',' or '.' (blank clears it); on a logical field "T"/"S"/"Y" or
  // "F"/"N" (blank clears it). SetFloat and SetInteger on a character field
  // store the number as text with a comma; SetBool stores "T" or "F".
  Status SetText(int field, std::string_view value) {
    return PutShortText(field, value) ? Status::OK()
                                      : SetTextSlow(field, value);
  }
  Status SetBool(int field, bool value);
  Status SetFloat(int field, double value);
  Status SetInteger(int field, int64_t value);
  Status SetText(std::string_view field, std::string_view value);
  Status SetBool(std::string_view field, bool value);
  Status SetFloat(std::string_view field, double value);
  Status SetInteger(std::string_view field, int64_t value);

  // Reads of the record being filled, as the table will hold it: a text
  // field without trailing blanks (a view valid until the next Add, Edit or
  // Set), a numeric one rounded to the field's decimals (0 when blank).
  std::string_view TextView(int field) const {
    if (record_ == nullptr || static_cast<size_t>(field) >= field_count_)
      return std::string_view();
    return internal::TrimmedField(record_, slots_[field]);
  }
  Result<std::string> GetText(int field) const;
  Result<double> GetFloat(int field) const;

  // Writes the table and, when it has index tags, NAME.MDX, and renames them
  // into place; releases an opened table. An opened table that was neither
  // edited nor added to is left as it was. After Finish() the builder may
  // only be destroyed.
  Status Finish();
  // Gives the table up: its temporary file is removed, nothing changes.
  void Abandon();

 private:
  struct Rep;

  explicit TableBuilder(std::unique_ptr<Rep> rep);
  // SetText(int) but for its inline case.
  Status SetTextSlow(int field, std::string_view value);
  // kInvalidArgument unless a record is being filled and `field` is a
  // position; clears the field's blank bit, as the caller writes it.
  Status CheckWritable(int field);
  Status CheckReadable(int field) const;

  // Text into a field of a record just added, field by field, is how every
  // table is built; that case, for the short texts most fields hold, is a
  // few instructions here. False leaves every other case to the full path.
  // Inlining is forced, as a compiler left to itself may keep a call per
  // field, which costs more than the work.
  [[gnu::always_inline]] bool PutShortText(int field, std::string_view value) {
    const uint64_t bit =
        static_cast<unsigned>(field) < 64 ? uint64_t{1} << field : 0;
    if (!(blank_text_ & bit) || value.size() > 16) return false;
    blank_text_ &= ~bit;
    const internal::Slot& s = slots_[field];
    // Longer text is cut, as the BDE does.
    internal::CopyShort(record_ + s.offset, value.data(),
                        value.size() < s.width ? value.size() : s.width);
    return true;
  }

  // The record being filled; null before the first Add or Edit and after
  // Finish. Only the builder's own Add, Edit and Finish change it.
  char* record_ = nullptr;
  const internal::Slot* slots_ = nullptr;  // one per field, owned by rep_
  size_t field_count_ = 0;
  // Bit f set: field f (of the first 64) is a character field of a record
  // just added and still all blanks, so text put there needs no padding.
  // Every write of the field clears it.
  uint64_t blank_text_ = 0;
  std::unique_ptr<Rep> rep_;
};

}  // namespace pontevia::access
