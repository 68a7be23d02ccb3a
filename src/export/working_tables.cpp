#include "export/working_tables.h"

#include <utility>

#include "dbase/dbf_table.h"

namespace pontevia::access {

TableDef DefinitionOf(const WorkingTable& table) {
  TableDef def;
  def.fields.reserve(table.fields.size());
  for (const FieldSpec& f : table.fields) {
    FieldDef field;
    field.name = f.name;
    field.type = f.type;
    field.width = f.width;
    field.decimals = f.decimals;
    def.fields.push_back(std::move(field));
  }
  for (const IndexSpec& index : table.indexes) def.indexes.push_back(IndexDef{index.tag, index.field});
  return def;
}

std::string_view AsStored(const WorkingTable& table, int position, std::string_view value) {
  value = value.substr(0, static_cast<size_t>(table.Width(position)));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.remove_suffix(1);
  return value;
}

Status ResolveFields(const Table& table, std::initializer_list<std::string_view> names,
                     int* positions) {
  for (std::string_view name : names) {
    Result<int> index = table.FieldIndex(name);
    if (!index.ok()) return index.status();
    *positions++ = *index;
  }
  return Status::OK();
}

Status ResolveFields(const Table& table, const WorkingTable& schema,
                     std::initializer_list<int> wanted, int* positions) {
  for (int position : wanted) {
    PONTEVIA_RETURN_IF_ERROR(ResolveFields(table, {schema.FieldName(position)}, positions++));
  }
  return Status::OK();
}

}  // namespace pontevia::access
