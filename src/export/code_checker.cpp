#include "export/code_checker.h"

#include <utility>

#include "export/source_attributes.h"
#include "export/warning_log.h"
#include "export/working_tables.h"
#include "text/ansi.h"
#include "xml/xml_selection.h"

namespace pontevia::exporter {
namespace {

std::string AtLine(int line) {
  return line > 0 ? " (línea " + std::to_string(line) + ")" : "";
}

}  // namespace

CodeChecker::CodeChecker(const access::WorkingTable& table, int codi,
                         WarningLog* warnings)
    : table_(table.name),
      width_(static_cast<size_t>(table.Width(codi))),
      warnings_(warnings) {}

void CodeChecker::Check(const access::XmlElement& element,
                        const std::string& codi) {
  if (codi.empty()) return;
  // Only a code to warn of is worth naming its element.
  auto where = [&element] { return "El " + ElementWhere(element); };
  const std::string_view stored =
      text::TrimRightBlanks(std::string_view(codi).substr(0, width_));
  if (codi.size() > width_) {
    warnings_->Report(WarningKind::kOther, PlaceOf(element, "codi"),
                      where() + " tiene el código «" + text::ShownText(codi) +
                          "», de más de " + std::to_string(width_) +
                          " caracteres; " + table_ + " guarda solo «" +
                          text::ShownText(stored) +
                          "», y así lo verá Horalia.");
  }
  bool added = false;
  const access::XmlElement first = first_.Insert(stored, element, &added);
  if (added) return;
  const std::string first_codi = first.Attribute("codi");
  if (first_codi == codi) {
    warnings_->Report(WarningKind::kOther, PlaceOf(element, "codi"),
                      where() + " repite el código «" + text::ShownText(codi) +
                          "» de otro anterior" + AtLine(first.Line()) + ". " +
                          table_ +
                          " recibe los dos, pero toda búsqueda por ese código "
                          "dará el primero; "
                          "corrija el código en GestIB.");
  } else {
    warnings_->Report(
        WarningKind::kOther, PlaceOf(element, "codi"),
        where() + " tiene el código «" + text::ShownText(codi) +
            "», que coincide con «" + text::ShownText(first_codi) + "»" +
            AtLine(first.Line()) + " en los " + std::to_string(width_) +
            " caracteres que guarda " + table_ +
            "; toda búsqueda por ese código dará el primero.");
  }
}

}  // namespace pontevia::exporter
