// The one sentence that opens each report and ends each run: whether what
// the run made can be used as it is and, if not, what to do first. The page,
// the command line's summary and the window's closing message all say it, so
// it is made here once and every front end takes it from here.
#pragma once

#include <string>

namespace pontevia::report {

struct Verdict {
  // kGreen: usable as it is; kAmber: usable, but with warnings to read
  // first; kRed: something must be fixed before it is used.
  enum Colour { kGreen, kAmber, kRed };
  Colour colour = kGreen;
  std::string sentence;  // UTF-8, in the run's language
};

// The page's class for the colour: "verde", "ambar", "rojo".
const char* VerdictClass(Verdict::Colour colour);

}  // namespace pontevia::report
