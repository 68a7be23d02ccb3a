// Which language the window program speaks. Catalan when the user's Windows
// display language is Catalan, Spanish otherwise, unless the user chose one
// in the main window's system menu: that choice is kept per user in the
// registry (HKCU\Software\Pontevia, value Idioma, "ca" or "es"), never
// beside Pontevia.exe, whose folder may be read-only.
#pragma once

#include "base/status.h"
#include "text/catalogue.h"

namespace pontevia::win {

// The user's choice if one is stored, else the display language's.
text::Language StartupLanguage();

// Remembers the user's choice for the next start. A Status with a Spanish
// message when the registry refuses it.
Status StoreLanguage(text::Language language);

}  // namespace pontevia::win
