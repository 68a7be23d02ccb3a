// What the OK check of one showing of the level and course dialog leads to,
// decided the same way by every front end. The Windows dialog asks about the
// forced exit by showing itself again with the exit's button on offer; the
// command line, which has no button, asks a question on the terminal or
// follows --force-incomplete, given before the run.
#pragma once

namespace pontevia::exporter {

enum class CompletionStep {
  kComplete,   // no course lacks its level or course: the showing ends accepted
  kShowAgain,  // data missing: the next showing offers the forced exit
  kForcedExit,     // data missing and the forced exit, on offer, was ordered
                   // beforehand
  kAskForcedExit,  // data missing and the forced exit on offer: the user
                   // chooses
  kIncomplete,     // data missing and nobody to ask: the export stops, nothing
                   // changed
};

struct CompletionState {
  bool force_exit_offered = false;  // this showing offers the forced exit
  bool forced = false;       // the forced exit was ordered before the run
  bool interactive = false;  // someone is there to answer
  bool missing = false;  // the OK check found a course without level or course
};

CompletionStep NextCompletionStep(const CompletionState& state);

}  // namespace pontevia::exporter
