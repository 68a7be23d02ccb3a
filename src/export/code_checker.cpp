/*
 * Checks each element's GestIB code against the width of the field that stores it and against the
 * codes already met in the same table. A code is compared as the table would keep it, cut to the
 * width with trailing blanks dropped, so two different long codes can collide. The first element
 * with each kept code is remembered, and every later one draws a warning that names that element's
 * line.
 */
#include "export/code_checker.h"

#include <utility>

#include "export/source_attributes.h"
#include "export/warning_log.h"
#include "export/working_tables.h"
#include "text/ansi.h"
#include "text/catalogue.h"
#include "xml/xml_selection.h"

namespace pontevia::exporter {
namespace {

// Gives nothing when the line is 0 or less, so the message then names no line.
std::string AtLine(int line) {
  return line > 0
             ? text::Format(text::Tr(" (línea {0})"), {std::to_string(line)})
             : "";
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
  auto where = [&element] { return ElementWhere(element, true); };
  // The cut comes before the trim: with a width of 3, "AB X" is kept as "AB" and so meets an
  // earlier "AB".
  const std::string_view stored =
      text::TrimRightBlanks(std::string_view(codi).substr(0, width_));
  if (codi.size() > width_) {
    warnings_->Report(
        WarningKind::kOther, PlaceOf(element, "codi"),
        text::Format(text::Tr("{0} tiene el código «{1}»"
                              ", de más de {2} caracteres; {3} "
                              "guarda solo «{4}», y así lo verá "
                              "Horalia."),
                     {where(), text::ShownText(codi), std::to_string(width_),
                      table_, text::ShownText(stored)}));
  }
  bool added = false;
  // A later element gets back the first one. Comparing the full text of the two codes tells a true
  // repeat from a collision made only by the cut.
  const access::XmlElement first = first_.Insert(stored, element, &added);
  if (added) return;
  const std::string first_codi = first.Attribute("codi");
  if (first_codi == codi) {
    warnings_->Report(
        WarningKind::kOther, PlaceOf(element, "codi"),
        text::Format(
            text::Tr("{0} repite el código «{1}» de otro "
                     "anterior{2}. {3} recibe los dos, pero "
                     "toda búsqueda por ese código dará el "
                     "primero; corrija el código en GestIB."),
            {where(), text::ShownText(codi), AtLine(first.Line()), table_}));
  } else {
    warnings_->Report(
        WarningKind::kOther, PlaceOf(element, "codi"),
        text::Format(
            text::Tr("{0} tiene el código «{1}», que coincide con «{2}»{3} en "
                     "los {4} caracteres que guarda {5}; toda búsqueda por ese "
                     "código dará el primero."),
            {where(), text::ShownText(codi), text::ShownText(first_codi),
             AtLine(first.Line()), std::to_string(width_), table_}));
  }
}

}  // namespace pontevia::exporter
