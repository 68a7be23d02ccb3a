#include "dbase/first_match_index.h"

#include <utility>

#include "base/text_hash.h"
#include "dbase/table_reader.h"

namespace pontevia::access {
namespace {

using text_hash::Load4;
using text_hash::Load8;

// A character field is read through a view of the record, the common case
// and the one a large table makes hot; another kind through its text value,
// kept in `scratch`.
Result<std::string_view> FieldText(const TableReader& table, int field,
                                   std::string* scratch) {
  if (table.fields()[field].type == FieldType::kCharacter)
    return table.TextView(field);
  Result<std::string> value = table.GetText(field);
  if (!value.ok()) return value.status();
  *scratch = std::move(value).value();
  return std::string_view(*scratch);
}

void PutWord(char* at, uint32_t w) { std::memcpy(at, &w, 4); }

}  // namespace

// Inlined into the lookups: a call apiece costs as much as the work.
[[gnu::always_inline]] inline bool FirstMatchIndex::KeyIs(
    const Slot& slot, std::string_view key) const {
  const std::string_view stored = Entry(bytes_.data() + slot.start - 1).key();
  const size_t n = key.size();
  if (stored.size() != n) return false;
  // The short keys nearly all lookups compare, without a call to memcmp.
  if (n >= 8 && n <= 16) {
    return Load8(stored.data()) == Load8(key.data()) &&
           Load8(stored.data() + n - 8) == Load8(key.data() + n - 8);
  }
  if (n >= 4 && n < 8) {
    return Load4(stored.data()) == Load4(key.data()) &&
           Load4(stored.data() + n - 4) == Load4(key.data() + n - 4);
  }
  return stored == key;
}

[[gnu::always_inline]] inline size_t FirstMatchIndex::SlotFor(
    std::string_view key, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.start == 0) return i;
    if (slot.hash == hash && KeyIs(slot, key)) return i;
  }
}

Status FirstMatchIndex::Build(TableReader* table, int key,
                              const std::vector<int>& values,
                              FirstMatchIndex* out) {
  // Room for every record at once: no growth below, so a slot once found
  // stays where it is.
  out->Grow(out->size() + static_cast<size_t>(table->RecordCount()));
  // One scratch per text: a record's texts are all read before its entry is
  // written.
  std::vector<std::string> scratch(values.size() + 1);
  std::vector<std::string_view> texts(values.size() + 1);
  Status walk = table->First();
  for (; walk.ok() && !table->Eof(); walk = table->Next()) {
    Result<std::string_view> k = FieldText(*table, key, &scratch[0]);
    if (!k.ok()) return k.status();
    const uint32_t hash = HashOf(*k);
    const size_t slot = out->SlotFor(*k, hash);
    if (out->slots_[slot].start != 0)
      continue;  // a later record with a key already seen is never reached
    texts[0] = *k;
    for (size_t i = 0; i < values.size(); ++i) {
      Result<std::string_view> v =
          FieldText(*table, values[i], &scratch[i + 1]);
      if (!v.ok()) return v.status();
      texts[i + 1] = *v;
    }
    const uint32_t start =
        out->Append(values.size(), [&](size_t i) { return texts[i]; });
    out->slots_[slot] = {hash, start + 1};
  }
  return walk;
}

template <typename TextOf>
uint32_t FirstMatchIndex::Append(size_t count, TextOf text) {
  size_t length = 0;
  for (size_t i = 0; i <= count; ++i) length += text(i).size();
  const size_t start = bytes_.size();
  const size_t header = 4 * (count + 2);
  bytes_.resize(start + ((header + length + 3) & ~size_t{3}));
  char* at = bytes_.data() + start;
  PutWord(at, static_cast<uint32_t>(count));
  uint32_t end = 0;
  for (size_t i = 0; i <= count; ++i) {
    const std::string_view t = text(i);
    std::memcpy(at + header + end, t.data(), t.size());
    end += static_cast<uint32_t>(t.size());
    PutWord(at + 4 * (i + 1), end);
  }
  starts_.push_back(static_cast<uint32_t>(start));
  return static_cast<uint32_t>(start);
}

uint32_t FirstMatchIndex::HashOf(std::string_view key) { return HashText(key); }

void FirstMatchIndex::Grow(size_t entries) {
  size_t want = 16;
  while (want - want / 4 < entries) want *= 2;
  if (want <= slots_.size()) return;
  slots_.assign(want, Slot());
  const size_t mask = want - 1;
  for (uint32_t start : starts_) {
    const uint32_t hash = HashOf(Entry(bytes_.data() + start).key());
    size_t i = hash & mask;
    while (slots_[i].start != 0) i = (i + 1) & mask;
    slots_[i] = {hash, start + 1};
  }
}

bool FirstMatchIndex::Add(std::string_view key, const Values& values) {
  Grow(size() + 1);
  const uint32_t hash = HashOf(key);
  const size_t slot = SlotFor(key, hash);
  if (slots_[slot].start != 0) return false;
  const uint32_t start = Append(values.size(), [&](size_t i) {
    return i == 0 ? key : std::string_view(values[i - 1]);
  });
  slots_[slot] = {hash, start + 1};
  return true;
}

FirstMatchIndex::Entry FirstMatchIndex::Find(std::string_view key,
                                             uint32_t hash) const {
  if (slots_.empty()) return Entry();
  const Slot& slot = slots_[SlotFor(key, hash)];
  return slot.start == 0 ? Entry() : Entry(bytes_.data() + slot.start - 1);
}

}  // namespace pontevia::access
