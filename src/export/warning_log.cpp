#include "export/warning_log.h"

#include "export/user_interaction.h"

namespace pontevia::exporter {

void WarningLog::Report(WarningKind kind, const std::string& message) {
  Report(kind, WarningPlace(), message);
}

void WarningLog::Report(WarningKind kind, const WarningPlace& place,
                        const std::string& message) {
  all_.push_back({kind, place, message});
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
  for (const auto& [kind, count] : counts_) {
    if (count <= kFullPerKind) continue;
    const int64_t more = count - kFullPerKind;
    std::string about;
    switch (kind) {
      case WarningKind::kMissingAttribute:
        about = " sobre atributos que faltan";
        break;
      case WarningKind::kLossyText:
        about = " sobre caracteres que no se pueden guardar";
        break;
      case WarningKind::kFrontEnd:
        about = " sobre los niveles y cursos indicados";
        break;
      case WarningKind::kOther:
        break;
    }
    if (ui_ == nullptr) continue;
    ui_->Warn(more == 1
                  ? "Hay 1 aviso más" + about + ", parecido a los anteriores."
                  : "Hay " + std::to_string(more) + " avisos más" + about +
                        ", parecidos a los anteriores.");
  }
  counts_.clear();
}

void UserInteraction::ReportWarning(const std::string& message) {
  if (warning_log_ != nullptr) {
    warning_log_->Report(WarningKind::kFrontEnd, message);
  } else {
    Warn(message);
  }
}

}  // namespace pontevia::exporter
