// The language of the user's Windows display (Windows only). The window and
// the command line both fall back on it when nothing else chose one.
#pragma once

#include "text/catalogue.h"

namespace pontevia::text {

// Catalan when the user's Windows display language is Catalan, Spanish
// otherwise.
Language DisplayLanguage();

}  // namespace pontevia::text
