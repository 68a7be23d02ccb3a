#include "dbase/table_builder.h"

#include <utility>

#include "dbase/dbf_table.h"

namespace pontevia::access {

TableBuilder::TableBuilder(std::unique_ptr<Table> table) : table_(std::move(table)) {}

// A Table destroyed before its Close removes its temporary file.
TableBuilder::~TableBuilder() = default;

Status TableBuilder::Create(Env* env, const std::string& folder, const std::string& name,
                            const TableDef& def, std::unique_ptr<TableBuilder>* out) {
  std::unique_ptr<Table> table;
  PONTEVIA_RETURN_IF_ERROR(Table::Create(env, folder, name, def, &table));
  out->reset(new TableBuilder(std::move(table)));
  return Status::OK();
}

// Posting the previous record first keeps the engine on its short path for
// a table being created: a record filled in place in the batch, then counted.
Status TableBuilder::Add() {
  PONTEVIA_RETURN_IF_ERROR(table_->Post());
  return table_->Append();
}

Result<int> TableBuilder::FieldIndex(std::string_view field) const { return table_->FieldIndex(field); }

Status TableBuilder::SetText(int field, std::string_view value) { return table_->SetText(field, value); }
Status TableBuilder::SetBool(int field, bool value) { return table_->SetBool(field, value); }
Status TableBuilder::SetFloat(int field, double value) { return table_->SetFloat(field, value); }
Status TableBuilder::SetInteger(int field, int64_t value) { return table_->SetInteger(field, value); }
Status TableBuilder::SetText(std::string_view field, std::string_view value) {
  return table_->SetText(field, value);
}
Status TableBuilder::SetBool(std::string_view field, bool value) { return table_->SetBool(field, value); }
Status TableBuilder::SetFloat(std::string_view field, double value) { return table_->SetFloat(field, value); }
Status TableBuilder::SetInteger(std::string_view field, int64_t value) {
  return table_->SetInteger(field, value);
}

Result<double> TableBuilder::GetFloat(int field) const { return table_->GetFloat(field); }

Status TableBuilder::Finish() { return table_->Close(); }

void TableBuilder::Abandon() { table_.reset(); }

}  // namespace pontevia::access
