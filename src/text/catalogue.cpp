/*
 * Keeps the run's language in an atomic and finds Spanish texts by binary search in a compiled-in
 * Catalan table sorted by bytes. ParseLanguage and the environment readers choose a language from
 * a code or a POSIX locale; Format then fills numbered arguments into a pattern, usually one that
 * Tr has translated.
 */
#include "text/catalogue.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace pontevia::text {
namespace {

struct Message {
  const char* spanish;
  const char* translated;         // the singular, for a plural message
  const char* translated_plural;  // null for a message without plural
};

// The Catalan catalogue, sorted by the Spanish text's bytes. The sentinel
// keeps the table valid while the catalogue is empty.
const Message kCatalan[] = {
#include "catalogue_ca.inc"
    {nullptr, nullptr, nullptr},
};
// The count leaves out the null sentinel, so a search never compares against its null Spanish
// text.
constexpr size_t kCatalanCount = std::size(kCatalan) - 1;

std::atomic<Language> current{Language::kSpanish};

const Message* Find(const char* spanish) {
  const Message* begin = kCatalan;
  const Message* end = kCatalan + kCatalanCount;
  // The search follows strcmp order, so the included entries must be sorted by the Spanish text's
  // bytes or present entries will be missed.
  const Message* found = std::lower_bound(
      begin, end, spanish, [](const Message& m, const char* s) {
        return std::strcmp(m.spanish, s) < 0;
      });
  // lower_bound gives the first entry not less than the key, so it is a hit only when it compares
  // equal.
  if (found == end || std::strcmp(found->spanish, spanish) != 0) return nullptr;
  return found;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

void SetLanguage(Language language) { current.store(language); }

Language CurrentLanguage() { return current.load(); }

const char* LanguageCode(Language language) {
  return language == Language::kCatalan ? "ca" : "es";
}

bool ParseLanguage(std::string_view code, Language* language) {
  if (code.size() != 2) return false;
  const std::string lower{Lower(code[0]), Lower(code[1])};
  if (lower == "ca") {
    *language = Language::kCatalan;
  } else if (lower == "es") {
    *language = Language::kSpanish;
  } else {
    return false;
  }
  return true;
}

Language LanguageOfLocale(std::string_view locale) {
  // The language is what comes before the territory, the code set and the
  // modifier: "ca" in ca_ES.UTF-8@valencia.
  const size_t end = locale.find_first_of("_.@");
  // For "ca_ES.UTF-8" end is 2 and name is "ca"; with no separator end is npos and the whole
  // string is kept.
  const std::string_view name = locale.substr(0, end);
  Language language;
  if (ParseLanguage(name, &language) && language == Language::kCatalan)
    return Language::kCatalan;
  return Language::kSpanish;
}

bool LanguageSetInEnvironment(Language* language) {
  // The first variable that is set and not empty decides, even when it names neither language;
  // later variables are then not read.
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string_view locale(value);
    // LANGUAGE is a list ("ca:es"); its first entry is the user's choice.
    locale = locale.substr(0, locale.find(':'));
    *language = LanguageOfLocale(locale);
    return true;
  }
  return false;
}

Language LanguageFromEnvironment() {
  Language language = Language::kSpanish;
  LanguageSetInEnvironment(&language);
  return language;
}

const char* Tr(const char* spanish) {
  if (CurrentLanguage() == Language::kSpanish) return spanish;
  const Message* m = Find(spanish);
  return m == nullptr ? spanish : m->translated;
}

const char* TrN(const char* singular, const char* plural, unsigned long count) {
  const bool one = count == 1;
  // A Catalan entry is used only when it has a plural form; otherwise the Spanish pair is
  // returned, not the singular translation.
  if (CurrentLanguage() == Language::kCatalan) {
    const Message* m = Find(singular);
    if (m != nullptr && m->translated_plural != nullptr)
      return one ? m->translated : m->translated_plural;
  }
  return one ? singular : plural;
}

// For example, "{0} de {1}" with ("3", "5") gives "3 de 5", while "{7}" with two arguments and
// "{}" are copied as written.
std::string Format(std::string_view pattern,
                   std::initializer_list<std::string_view> arguments) {
  std::string out;
  out.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    if (c == '{') {
      size_t j = i + 1;
      size_t index = 0;
      while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
        index = index * 10 + size_t(pattern[j++] - '0');
      // At least one digit and a closing brace are needed; otherwise the brace falls through and
      // is copied as a plain character.
      if (j > i + 1 && j < pattern.size() && pattern[j] == '}' &&
          index < arguments.size()) {
        out += *(arguments.begin() + index);
        i = j;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace pontevia::text
