/*
 * Packs the six texts of each given code into one stored string plus a size per text, so an entry
 * holds only offsets and flags. operator[] cuts them apart again, in the same order, into a
 * CodeGiven.
 */
#include "export/export_facts.h"

namespace pontevia::exporter {

void CodeList::Add(CodeTable table, std::string_view codi, std::string_view name, std::string_view course,
                   std::string_view base, std::string_view code, const ShortCodeOutcome& how, int line) {
  // The wanted code is kept only for a numbered code; otherwise its slot is stored with size 0.
  const std::string_view wanted = how.numbered ? std::string_view(how.wanted) : std::string_view();
  std::string_view texts[kTexts] = {codi, name, course, base, code, wanted};
  Entry e{};
  // One buffer, reused by every Add, gathers the texts before the single Store.
  std::string& joined = scratch_;
  joined.clear();
  for (int i = 0; i < kTexts; ++i) {
    // An attribute longer than 65,535 bytes is no name anyone reads whole.
    const std::string_view t = texts[i].substr(0, UINT16_MAX);
    joined.append(t);
    e.size[i] = static_cast<uint16_t>(t.size());
  }
  e.at = text_.Store(joined);
  e.table = table;
  e.cut = how.cut;
  e.numbered = how.numbered;
  e.line = line;
  entries_.push_back(e);
}

CodeGiven CodeList::operator[](size_t i) const {
  const Entry& e = entries_[i];
  size_t total = 0;
  for (uint16_t size : e.size) total += size;
  const std::string_view all = text_.View(e.at, total);
  std::string_view texts[kTexts];
  // Each text starts where the sizes before it end: sizes 4, 10 and 0 put the fourth text at 14.
  for (size_t k = 0, at = 0; k < kTexts; at += e.size[k], ++k) texts[k] = all.substr(at, e.size[k]);
  return {e.table, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], e.cut, e.numbered, e.line};
}

}  // namespace pontevia::exporter
