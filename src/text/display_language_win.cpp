/*
 * Gives Catalan when the user's Windows UI primary language is Catalan, else Spanish.
 */
#include <windows.h>

#include "text/display_language.h"

namespace pontevia::text {

Language DisplayLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CATALAN
             ? Language::kCatalan
             : Language::kSpanish;
}

}  // namespace pontevia::text
