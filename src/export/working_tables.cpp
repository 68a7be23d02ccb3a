/*
 * Turns the constant table descriptions into what other code takes. DefinitionOf copies each
 * field's name, kind, width and decimals, and each index tag, into the TableDef that
 * TableBuilder::Create uses. WorkingTableSet lists the eight table names plus the companion files.
 * AsStored predicts the text a field gives back. ResolveFields finds, in a table opened from disk,
 * where each wanted field sits, by name or by its schema position.
 */
#include "export/working_tables.h"

#include <utility>

#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "facts/export_state.h"
#include "workdir/table_set.h"

namespace pontevia::access {

TableDef DefinitionOf(const WorkingTable& table) {
  TableDef def;
  def.fields.reserve(table.fields.size());
  for (const WorkingField& f : table.fields) {
    FieldDef field;
    field.name = f.name;
    field.type = f.type;
    field.width = f.width;
    field.decimals = f.decimals;
    def.fields.push_back(std::move(field));
  }
  for (const WorkingIndex& index : table.indexes)
    def.indexes.push_back(IndexDef{index.tag, index.field});
  return def;
}

const workdir::TableSet& WorkingTableSet() {
  // The lambda runs once, on the first call. The set is allocated then and never freed, so the
  // reference stays valid for every later caller.
  static const workdir::TableSet& set = *[] {
    auto* s = new workdir::TableSet;
    for (const WorkingTable* table : kWorkingTables)
      s->tables.push_back(table->name);
    // The retired codes belong with the tables that retired them, and the
    // report with the tables it describes.
    s->companions = {exporter::kExportStateName, kExportReportName};
    return s;
  }();
  return set;
}

std::string_view AsStored(const WorkingTable& table, int position,
                          std::string_view value) {
  // substr accepts a count past the end. With width 10, "ABCDEFGHIJKL" becomes "ABCDEFGHIJ", and
  // "AB  " then loses its blanks to give "AB". The result points into the caller's storage.
  value = value.substr(0, static_cast<size_t>(table.Width(position)));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
    value.remove_suffix(1);
  return value;
}

namespace {

// `positions` must have room for every name. The first missing field returns the engine's error at
// once, leaving the earlier entries written and the later ones untouched.
template <typename Table>
Status Resolve(const Table& table,
               std::initializer_list<std::string_view> names, int* positions) {
  for (std::string_view name : names) {
    Result<int> index = table.FieldIndex(name);
    if (!index.ok()) return index.status();
    *positions++ = *index;
  }
  return Status::OK();
}

// Each position is looked up by its schema name, one at a time. For example, proft::kDni is looked
// up as "DNI".
template <typename Table>
Status Resolve(const Table& table, const WorkingTable& schema,
               std::initializer_list<int> wanted, int* positions) {
  for (int position : wanted) {
    PONTEVIA_RETURN_IF_ERROR(
        Resolve(table, {schema.FieldName(position)}, positions++));
  }
  return Status::OK();
}

}  // namespace

// The overloads let the same two templates serve both readers and builders.
Status ResolveFields(const TableReader& table,
                     std::initializer_list<std::string_view> names,
                     int* positions) {
  return Resolve(table, names, positions);
}
Status ResolveFields(const TableBuilder& table,
                     std::initializer_list<std::string_view> names,
                     int* positions) {
  return Resolve(table, names, positions);
}
Status ResolveFields(const TableReader& table, const WorkingTable& schema,
                     std::initializer_list<int> wanted, int* positions) {
  return Resolve(table, schema, wanted, positions);
}
Status ResolveFields(const TableBuilder& table, const WorkingTable& schema,
                     std::initializer_list<int> wanted, int* positions) {
  return Resolve(table, schema, wanted, positions);
}

}  // namespace pontevia::access
