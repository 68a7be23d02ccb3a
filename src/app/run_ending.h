// The box that ends a run with something to tell: the warnings (the first
// ones in full, then how many more), that the report has things to review,
// and where the report is, offering to open it when the person at the screen
// started the run. Commanded by Horalia, nothing opens and nothing more is
// asked than before: the box comes only with warnings, and only tells. A pure
// function of plain facts, so the rule is tested without Wine.
#pragma once

#include <string>
#include <vector>

#include "text/catalogue.h"

namespace pontevia::app {

struct RunEnding {
  std::string run;  // "La exportación", "La importación", translated
  std::vector<std::string> warnings;  // UTF-8, every one the run kept
  bool things_to_review = false;      // the report marks something
  std::string report_path;  // empty when the report could not be written
  bool commanded = false;   // Horalia started the run
  // The report's verdict, the box's first words; empty for a run without
  // a report.
  std::string verdict = {};
};

struct EndingBox {
  bool show = false;      // nothing to tell: no box before "Proceso finalizado"
  bool ask_open = false;  // Yes/No: Yes opens the report
  std::string text;
};

// More lines than this would not fit on the screen.
inline constexpr size_t kMaxWarningsShown = 15;

inline EndingBox EndingBoxFor(const RunEnding& r) {
  EndingBox box;
  box.show = !r.warnings.empty() ||
             (r.things_to_review && !r.report_path.empty() && !r.commanded);
  if (!box.show) return box;
  using text::Format;
  using text::Tr;
  if (!r.verdict.empty()) box.text = r.verdict + "\n\n";
  if (r.warnings.empty()) {
    const char* pattern = Tr(
        "{0} ha terminado sin avisos, pero su informe señala cosas que conviene"
        " revisar.");
    box.text += Format(pattern, {r.run});
  } else {
    box.text += Format(Tr("{0} ha terminado con estos avisos:\n"), {r.run});
    for (size_t i = 0; i < r.warnings.size() && i < kMaxWarningsShown; ++i) {
      box.text += "\n- " + r.warnings[i];
    }
    if (r.warnings.size() > kMaxWarningsShown) {
      const size_t more = r.warnings.size() - kMaxWarningsShown;
      box.text += Format(text::TrN("\n\n... y {0} aviso más.",
                                   "\n\n... y {0} avisos más.", more),
                         {std::to_string(more)});
    }
  }
  if (r.report_path.empty()) return box;
  box.text += Format(Tr("\n\nEl informe, con todos los avisos, está en:\n{0}"),
                     {r.report_path});
  box.ask_open = !r.commanded;
  if (box.ask_open) box.text += Tr("\n\n¿Quiere abrir el informe?");
  return box;
}

}  // namespace pontevia::app
