// Watches the GestIB codes one table stores, in document order, and warns of
// the two things that make a later lookup by code go wrong without anyone
// noticing: a code longer than its field, which the table keeps cut (and a
// cut code can meet another), and a code already given to an earlier
// element, which every lookup by code (the groups' courses, the import's
// teachers, rooms and subjects) resolves to the first one. The export goes
// on: the table receives every element, as before.
#pragma once

#include <string>
#include <string_view>

#include "base/string_map.h"
#include "xml/xml_selection.h"

namespace pontevia::access {
struct WorkingTable;
}

namespace pontevia::exporter {

class WarningLog;

class CodeChecker {
 public:
  // Watches the field at position `codi` of `table`: the table's name goes
  // into messages, the field's width decides where a code is cut.
  CodeChecker(const access::WorkingTable& table, int codi,
              WarningLog* warnings);

  // `codi` is the element's code as read (Windows-1252, trimmed). An empty
  // code is left alone: the missing attribute has been reported already.
  // The element's selection must outlive the checker.
  void Check(const access::XmlElement& element, const std::string& codi);

 private:
  std::string table_;
  size_t width_;
  WarningLog* warnings_;
  // The first element with each code as stored, which gives its code as
  // GestIB wrote it and its line when a later one repeats it.
  StringMap<access::XmlElement> first_;
};

}  // namespace pontevia::exporter
