// A new dBase table of the working folder, written from the first record to
// the last: start a record, fill its fields, start the next, and Finish().
// This is all the export's table builders need; reading and changing tables
// that exist is Table's job (dbf_table.h).
//
// Create deletes the old NAME.DBF and NAME.MDX first (a file that cannot be
// deleted, e.g. held by Horalia, fails with kLocked before anything else is
// touched). The records go to NAME.DBF.tmp in large batches; Finish writes
// the header and, when the table has index tags, NAME.MDX, then renames the
// temporary file into place. Without Finish (Abandon, or the builder
// destroyed) no table is left behind. Text is Windows-1252 bytes; a text
// longer than its field is cut to the field's width without error.
//
// Not thread-safe; one builder is used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/env.h"
#include "dbase/table_def.h"
#include "base/status.h"

namespace pontevia::access {

class Table;

class TableBuilder {
 public:
  // Deletes folder/NAME.DBF and NAME.MDX, then starts the table empty with
  // `def`. `name` is the table name, e.g. "NOTES" (a trailing ".DBF" is
  // ignored). A bad `def` is kInvalidArgument and deletes nothing.
  static Status Create(Env* env, const std::string& folder, const std::string& name,
                       const TableDef& def, std::unique_ptr<TableBuilder>* out);

  ~TableBuilder();  // abandons the table unless Finish() succeeded
  TableBuilder(const TableBuilder&) = delete;
  TableBuilder& operator=(const TableBuilder&) = delete;

  // Starts the next record, all blank; the Set calls fill it. The record is
  // stored by the next Add() or by Finish().
  Status Add();

  // The position of a field; kInvalidArgument naming table and field when
  // the table has no such field. Names compare case-insensitively.
  Result<int> FieldIndex(std::string_view field) const;

  // Fill the record started by Add(); without one, and for a field of
  // another kind or a value that does not fit, kInvalidArgument naming the
  // table and field. SetText on a numeric field takes a number written with
  // ',' or '.' (blank clears it); on a logical field "T"/"S"/"Y" or
  // "F"/"N". SetFloat and SetInteger on a character field store the number
  // as text with a comma; SetBool stores "T" or "F".
  Status SetText(int field, std::string_view value);
  Status SetBool(int field, bool value);
  Status SetFloat(int field, double value);
  Status SetInteger(int field, int64_t value);
  Status SetText(std::string_view field, std::string_view value);
  Status SetBool(std::string_view field, bool value);
  Status SetFloat(std::string_view field, double value);
  Status SetInteger(std::string_view field, int64_t value);

  // A numeric field of the record being filled as the table will hold it
  // (rounded to the field's decimals); 0 when blank.
  Result<double> GetFloat(int field) const;

  // Stores the last record, writes the table and its index and renames them
  // into place. After Finish() the builder may only be destroyed.
  Status Finish();
  // Gives the table up: its temporary file is removed, no table is left.
  void Abandon();

 private:
  explicit TableBuilder(std::unique_ptr<Table> table);

  // The engine behind both classes; a builder only ever appends to it, which
  // keeps it in its streaming mode.
  std::unique_ptr<Table> table_;
};

}  // namespace pontevia::access
