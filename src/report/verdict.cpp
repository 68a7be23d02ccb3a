/*
 * Maps a verdict colour to the page's class name, giving an empty string for any other value.
 */
#include "report/verdict.h"

namespace pontevia::report {

const char* VerdictClass(Verdict::Colour colour) {
  switch (colour) {
    case Verdict::kGreen:
      return "verde";
    case Verdict::kAmber:
      return "ambar";
    case Verdict::kRed:
      return "rojo";
  }
  return "";
}

}  // namespace pontevia::report
