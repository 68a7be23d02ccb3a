#include "export/export_facts.h"

#include <algorithm>
#include <cstring>

namespace pontevia::exporter {

void CodeList::Add(CodeTable table, std::string_view codi, std::string_view name, std::string_view course,
                   std::string_view base, std::string_view code, const ShortCodeOutcome& how, int line) {
  const std::string_view wanted = how.numbered ? std::string_view(how.wanted) : std::string_view();
  std::string_view texts[kTexts] = {codi, name, course, base, code, wanted};
  size_t total = 0;
  for (std::string_view& t : texts) {
    // An attribute longer than 65,535 bytes is no name anyone reads whole.
    t = t.substr(0, UINT16_MAX);
    total += t.size();
  }
  if (kBlockBytes - used_ < total) {
    blocks_.push_back(std::make_unique<char[]>(std::max(kBlockBytes, total)));
    used_ = 0;
  }
  Entry e{};
  e.block = static_cast<uint32_t>(blocks_.size() - 1);
  e.offset = static_cast<uint32_t>(used_);
  char* out = blocks_.back().get() + used_;
  for (int i = 0; i < kTexts; ++i) {
    if (!texts[i].empty()) std::memcpy(out, texts[i].data(), texts[i].size());
    out += texts[i].size();
    e.size[i] = static_cast<uint16_t>(texts[i].size());
  }
  // A block made larger for one long entry is full at once.
  used_ = total > kBlockBytes ? kBlockBytes : used_ + total;
  e.table = table;
  e.cut = how.cut;
  e.numbered = how.numbered;
  e.line = line;
  entries_.push_back(e);
}

CodeGiven CodeList::operator[](size_t i) const {
  const Entry& e = entries_[i];
  const char* at = blocks_[e.block].get() + e.offset;
  std::string_view texts[kTexts];
  for (int k = 0; k < kTexts; ++k) {
    texts[k] = std::string_view(at, e.size[k]);
    at += e.size[k];
  }
  return {e.table, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], e.cut, e.numbered, e.line};
}

}  // namespace pontevia::exporter
