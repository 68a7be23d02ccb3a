#include "export/courses_completion.h"

#include <gtest/gtest.h>

#include <string>

namespace pontevia::exporter {
namespace {

// Every combination, worked out from how the dialog behaves: nothing missing
// always completes; the first showing with data missing always leads to a
// second one that offers the forced exit, except on the command line with
// nobody to answer and no order to force; once offered, the forced exit is
// taken when ordered, asked about when someone is there, else the export
// stops.
TEST(NextCompletionStep, FollowsTheDialogForEveryCombination) {
  using S = CompletionStep;
  const struct {
    bool offered, forced, interactive, missing;
    S want;
  } kCases[] = {
      // nothing missing
      {false, false, false, false, S::kComplete},
      {false, false, true, false, S::kComplete},
      {false, true, false, false, S::kComplete},
      {false, true, true, false, S::kComplete},
      {true, false, false, false, S::kComplete},
      {true, false, true, false, S::kComplete},
      {true, true, false, false, S::kComplete},
      {true, true, true, false, S::kComplete},
      // first showing with data missing
      {false, false, false, true, S::kIncomplete},
      {false, false, true, true, S::kShowAgain},
      {false, true, false, true, S::kShowAgain},
      {false, true, true, true, S::kShowAgain},
      // the forced exit on offer
      {true, false, false, true, S::kIncomplete},
      {true, false, true, true, S::kAskForcedExit},
      {true, true, false, true, S::kForcedExit},
      {true, true, true, true, S::kForcedExit},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("offered=" + std::to_string(c.offered) +
                 " forced=" + std::to_string(c.forced) +
                 " interactive=" + std::to_string(c.interactive) +
                 " missing=" + std::to_string(c.missing));
    EXPECT_EQ(
        NextCompletionStep({c.offered, c.forced, c.interactive, c.missing}),
        c.want);
  }
}

}  // namespace
}  // namespace pontevia::exporter
