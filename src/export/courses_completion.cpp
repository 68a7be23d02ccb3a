#include "export/courses_completion.h"

namespace pontevia::exporter {

CompletionStep NextCompletionStep(const CompletionState& s) {
  if (!s.missing) return CompletionStep::kComplete;
  if (s.force_exit_offered && s.forced) return CompletionStep::kForcedExit;
  // The forced exit is only offered from the second showing on, so the first
  // one with data missing always leads to another.
  if (!s.force_exit_offered && (s.forced || s.interactive))
    return CompletionStep::kShowAgain;
  if (s.interactive) return CompletionStep::kAskForcedExit;
  return CompletionStep::kIncomplete;
}

}  // namespace pontevia::exporter
