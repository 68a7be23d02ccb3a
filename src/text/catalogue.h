// The message catalogue: every text a user can see is written in Spanish in
// the code, marked with Tr() (or TrN() when it depends on a count), and
// looked up here in the language the run speaks. The Catalan texts come from
// po/ca.po, compiled into the program at build time, so the Linux and the
// static Windows builds find them the same way and no file has to travel
// with the .exe.
//
// xgettext finds the marked texts with
//   --keyword=Tr --keyword=TrN:1,2 --keyword=N_
// so the Spanish text must be a string literal at the call.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pontevia::text {

enum class Language { kSpanish, kCatalan };

// The language of the whole run. Chosen once at start-up, before any text is
// looked up; Spanish until then.
void SetLanguage(Language language);
Language CurrentLanguage();
// "es" or "ca": the page's lang attribute, the help's folder.
const char* LanguageCode(Language language);

// "es" or "ca" (any letter case) as given to --idioma; false for anything
// else.
bool ParseLanguage(std::string_view code, Language* language);
// The language a POSIX locale name asks for: ca, ca_ES, ca_ES.UTF-8,
// ca_ES@valencia give Catalan, anything else Spanish.
Language LanguageOfLocale(std::string_view locale);
// The language the POSIX variables ask for, read as gettext reads them:
// LANGUAGE (its first entry), then LC_ALL, LC_MESSAGES, LANG; the first one
// set and not empty decides. False when none is set.
bool LanguageSetInEnvironment(Language* language);
// The same, Spanish when none is set.
Language LanguageFromEnvironment();

// The text in the run's language; the Spanish text itself when the run
// speaks Spanish or the catalogue lacks it.
const char* Tr(const char* spanish);
// The singular or plural form for `count` (both languages say the singular
// for 1 only).
const char* TrN(const char* singular, const char* plural, unsigned long count);
// Marks a text for the catalogue where it cannot be looked up yet (a table of
// texts); Tr() looks it up where it is used.
constexpr const char* N_(const char* spanish) { return spanish; }

// Fills {0}, {1}, ... with the arguments, so that a translation can put them
// in another order. "{{" stands for "{".
std::string Format(std::string_view pattern,
                   std::initializer_list<std::string_view> arguments);

}  // namespace pontevia::text
