/*
 * Stores each code a CodeList hands out as a fixed Entry plus one run of bytes in text_, and
 * rebuilds a CodeGiven when asked. Add joins base, code and wanted into scratch_, stores the
 * joined text in the arena and keeps the three lengths. Brief cuts that run back into its three
 * texts. operator[] also reads codi, name and course from the element in source_, which Add sets
 * on every call.
 */
#include "facts/export_facts.h"

namespace pontevia::exporter {

void CodeList::Add(CodeTable table, const access::XmlElement& element,
                   std::string_view base, std::string_view code,
                   const ShortCodeOutcome& how) {
  source_ = element.selection();
  // wanted is stored only when the code was numbered, so an unnumbered entry gets an empty third
  // text even if how.wanted holds something.
  const std::string_view wanted =
      how.numbered ? std::string_view(how.wanted) : std::string_view();
  const std::string_view texts[kTexts] = {base, code, wanted};
  Entry e{};
  std::string& joined = scratch_;
  joined.clear();
  for (int i = 0; i < kTexts; ++i) {
    // A base longer than 65,535 bytes is no text anyone reads whole.
    const std::string_view t = texts[i].substr(0, UINT16_MAX);
    joined.append(t);
    // The cut above keeps each size within uint16_t, so the cast loses nothing: a 70,000-byte base
    // is stored as its first 65,535 bytes.
    e.size[i] = static_cast<uint16_t>(t.size());
  }
  e.element = element.index();
  e.at = text_.Store(joined);
  e.table = table;
  e.cut = how.cut;
  e.numbered = how.numbered;
  e.kept = how.kept;
  entries_.push_back(e);
}

CodeGiven CodeList::Brief(size_t i) const {
  const Entry& e = entries_[i];
  CodeGiven c;
  c.table = e.table;
  const std::string_view all =
      text_.View(e.at, size_t{e.size[0]} + e.size[1] + e.size[2]);
  c.base = all.substr(0, e.size[0]);
  c.code = all.substr(e.size[0], e.size[1]);
  c.wanted = all.substr(e.size[0] + e.size[1], e.size[2]);
  c.cut = e.cut;
  c.numbered = e.numbered;
  c.kept = e.kept;
  return c;
}

CodeGiven CodeList::operator[](size_t i) const {
  CodeGiven c = Brief(i);
  const access::XmlElement element(source_, entries_[i].element);
  c.codi = element.Attribute("codi");
  switch (c.table) {
    case CodeTable::kSubjects:
      c.name = element.Attribute("descripcio");
      c.course = element.Attribute("curs");
      break;
    case CodeTable::kGroups:
      c.name = element.Attribute("nom");
      // A group's course is the codi of its parent element, not an attribute of the group.
      c.course = element.Parent().Attribute("codi");
      break;
    case CodeTable::kTeachers:
    case CodeTable::kRooms:
      c.name = element.Attribute("descripcio");
      break;
  }
  return c;
}

}  // namespace pontevia::exporter
