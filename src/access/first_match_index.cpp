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
  // Room for every record at once: no growth below, so a slot once found
  // stays where it is.
  out->Grow(out->size() + static_cast<size_t>(table->RecordCount()));
  std::string scratch;
  Status walk = table->First();
  for (; walk.ok() && !table->Eof(); walk = table->Next()) {
    Result<std::string_view> k = FieldText(*table, key, &scratch);
    if (!k.ok()) return k.status();
    const uint32_t hash = HashOf(*k);
    Slot& slot = out->slots_[out->SlotFor(*k, hash)];
    if (slot.entry != 0) continue;  // a later record with a key already seen is never reached
    // The key is copied before the values are read: it may lie in the scratch.
    Values& found = out->entries_.emplace_back(std::string(*k), Values()).second;
    slot = {hash, static_cast<uint32_t>(out->entries_.size())};
    found.reserve(values.size());
    for (int field : values) {
      Result<std::string_view> v = FieldText(*table, field, &scratch);
      if (!v.ok()) return v.status();
      found.emplace_back(*v);
    }
  }
  return walk;
}

uint32_t FirstMatchIndex::HashOf(std::string_view key) {
  // FNV-1a: codes are a few bytes long, where it beats the general hashes.
  uint32_t h = 2166136261u;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  // FNV's low bits mix only the bytes' low bits, and the table is indexed by
  // the low bits: a finishing mix spreads every bit over them.
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

size_t FirstMatchIndex::SlotFor(std::string_view key, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == 0 || (slot.hash == hash && entries_[slot.entry - 1].first == key)) return i;
  }
}

void FirstMatchIndex::Grow(size_t entries) {
  size_t want = 16;
  while (want < 2 * entries) want *= 2;
  if (want <= slots_.size()) return;
  slots_.assign(want, Slot());
  const size_t mask = want - 1;
  for (size_t e = 0; e < entries_.size(); ++e) {
    const uint32_t hash = HashOf(entries_[e].first);
    size_t i = hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = {hash, static_cast<uint32_t>(e + 1)};
  }
}

bool FirstMatchIndex::Add(std::string_view key, Values values) {
  Grow(entries_.size() + 1);
  const uint32_t hash = HashOf(key);
  Slot& slot = slots_[SlotFor(key, hash)];
  if (slot.entry != 0) return false;
  entries_.emplace_back(std::string(key), std::move(values));
  slot = {hash, static_cast<uint32_t>(entries_.size())};
  return true;
}

const FirstMatchIndex::Values* FirstMatchIndex::Find(std::string_view key) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[SlotFor(key, HashOf(key))];
  return slot.entry == 0 ? nullptr : &entries_[slot.entry - 1].second;
}

}  // namespace pontevia::access
