#include "access/first_match_index.h"

#include <utility>

#include "access/dbf_table.h"

namespace pontevia::access {
namespace {

// A character field is read through a view of the record, the common case
// and the one a large table makes hot; another kind through its text value,
// kept in `scratch`.
Result<std::string_view> FieldText(const Table& table, int field, std::string* scratch) {
  if (table.fields()[field].type == FieldType::kCharacter) return table.TextView(field);
  Result<std::string> value = table.GetText(field);
  if (!value.ok()) return value.status();
  *scratch = std::move(value).value();
  return std::string_view(*scratch);
}

}  // namespace

Status FirstMatchIndex::Build(Table* table, int key, const std::vector<int>& values,
                              FirstMatchIndex* out) {
  out->map_.reserve(out->map_.size() + static_cast<size_t>(table->RecordCount()));
  std::string scratch;
  Status walk = table->First();
  for (; walk.ok() && !table->Eof(); walk = table->Next()) {
    Result<std::string_view> k = FieldText(*table, key, &scratch);
    if (!k.ok()) return k.status();
    auto [slot, inserted] = out->map_.try_emplace(std::string(*k));
    if (!inserted) continue;  // a later record with a key already seen is never reached
    slot->second.reserve(values.size());
    for (int field : values) {
      Result<std::string_view> v = FieldText(*table, field, &scratch);
      if (!v.ok()) return v.status();
      slot->second.emplace_back(*v);
    }
  }
  return walk;
}

bool FirstMatchIndex::Add(std::string_view key, Values values) {
  auto [slot, inserted] = map_.try_emplace(std::string(key));
  if (inserted) slot->second = std::move(values);
  return inserted;
}

const FirstMatchIndex::Values* FirstMatchIndex::Find(std::string_view key) const {
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second;
}

}  // namespace pontevia::access
