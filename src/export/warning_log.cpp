/*
 * Records every warning of one run and passes only the first kFullPerKind of each kind to the user
 * interface, then ends the run with one count line per kind that went over that limit. Report
 * stores the warning in all_ and bumps counts_, while Keep only stores it, so a kept warning
 * neither counts toward the limit nor reaches Warn a second time. UserInteraction::ReportWarning
 * sends the front end's own warnings through the log when one is set.
 */
#include "export/warning_log.h"

#include "export/user_interaction.h"
#include "text/catalogue.h"

namespace pontevia::exporter {

void WarningLog::Report(WarningKind kind, const std::string& message) {
  Report(kind, WarningPlace(), message);
}

void WarningLog::Report(WarningKind kind, const WarningPlace& place,
                        const std::string& message) {
  all_.push_back({kind, place, message});
  // The count rises even when ui_ is null. For example, with 25 missing-attribute warnings, the
  // first 20 reach Warn and counts_ ends at 25.
  if (++counts_[kind] <= kFullPerKind && ui_ != nullptr) ui_->Warn(message);
}

void WarningLog::Keep(WarningKind kind, const std::string& message) {
  all_.push_back({kind, WarningPlace(), message});
}

std::vector<std::string> WarningLog::messages() const {
  std::vector<std::string> out;
  out.reserve(all_.size());
  for (const Warning& w : all_) out.push_back(w.message);
  return out;
}

void WarningLog::Finish() {
  // std::map visits kinds in the order of their values. A count of 25 gives more = 5, and TrN
  // picks the singular or plural pattern from n.
  for (const auto& [kind, count] : counts_) {
    if (count <= kFullPerKind) continue;
    const int64_t more = count - kFullPerKind;
    const unsigned long n = static_cast<unsigned long>(more);
    const char* pattern = nullptr;
    switch (kind) {
      case WarningKind::kMissingAttribute:
        pattern = text::TrN(
            "Hay {0} aviso más sobre atributos que faltan, parecido a los "
            "anteriores.",
            "Hay {0} avisos más sobre atributos que faltan, parecidos a los "
            "anteriores.",
            n);
        break;
      case WarningKind::kLossyText:
        pattern = text::TrN(
            "Hay {0} aviso más sobre caracteres que no se pueden guardar, "
            "parecido a los anteriores.",
            "Hay {0} avisos más sobre caracteres que no se pueden guardar"
            ", parecidos a los anteriores.",
            n);
        break;
      case WarningKind::kFrontEnd:
        pattern = text::TrN(
            "Hay {0} aviso más sobre los niveles y cursos indicados, "
            "parecido a los anteriores.",
            "Hay {0} avisos más sobre los niveles y cursos indicados"
            ", parecidos a los anteriores.",
            n);
        break;
      case WarningKind::kOther:
        pattern =
            text::TrN("Hay {0} aviso más, parecido a los anteriores.",
                      "Hay {0} avisos más, parecidos a los anteriores.", n);
        break;
    }
    // A kind with no case leaves pattern null and is skipped.
    if (ui_ == nullptr || pattern == nullptr) continue;
    ui_->Warn(text::Format(pattern, {std::to_string(more)}));
  }
  // Only the counts are cleared. all_ keeps every warning, and a second call finds nothing to
  // tell.
  counts_.clear();
}

void UserInteraction::ReportWarning(const std::string& message) {
  // With a log, the warning is counted as kFrontEnd and reaches Warn only within the limit.
  // Without one, it reaches Warn directly.
  if (warning_log_ != nullptr) {
    warning_log_->Report(WarningKind::kFrontEnd, message);
  } else {
    Warn(message);
  }
}

}  // namespace pontevia::exporter
