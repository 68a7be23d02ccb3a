/*
 * Tests the catalogue's lookup of translated texts in the language set for the whole process, the
 * filling of numbered placeholders, the reading of language codes and locale names, and, outside
 * Windows, the choice of language from the locale environment variables. Tr and TrN depend on
 * SetLanguage, so the fixture puts Spanish back after each test.
 */
#include "text/catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pontevia::text {
namespace {

// Restores Spanish whatever a test leaves behind: the language is the whole
// process's.
class CatalogueTest : public ::testing::Test {
 protected:
  void TearDown() override { SetLanguage(Language::kSpanish); }
};

TEST_F(CatalogueTest, LooksUpInTheRunsLanguageAndFallsBackToSpanish) {
  const char* known = "Orden desconocida: {0}\n";
  // In Spanish the text given is the text returned, since the keys are written in Spanish.
  EXPECT_STREQ(Tr(known), known);
  SetLanguage(Language::kCatalan);
  EXPECT_STREQ(Tr(known), "Ordre desconeguda: {0}\n");
  // A text the catalogue lacks is shown as it is written.
  EXPECT_STREQ(Tr("Texto que nadie ha traducido"),
               "Texto que nadie ha traducido");
  EXPECT_STREQ(TrN("una tabla", "{0} tablas", 1), "una tabla");
  // Only a count of 1 takes the singular; 0 takes the plural.
  EXPECT_STREQ(TrN("una tabla", "{0} tablas", 0), "{0} tablas");
}

TEST(Catalogue, FormatPutsArgumentsWhereThePatternSays) {
  EXPECT_EQ(Format("{1} de {0}", {"GestIB", "SolucioHorari.xml"}),
            "SolucioHorari.xml de GestIB");
  // "{{" gives a single brace, so "{{0}}" becomes "{0}}"; "{2}" (beyond the two arguments) and the
  // unclosed "{x" are copied as written.
  EXPECT_EQ(Format("{0}{0} {{0}} {2} {x", {"a", "b"}), "aa {0}} {2} {x");
  EXPECT_EQ(Format("", {"a"}), "");
}

TEST(Catalogue, LanguageCodesAndLocales) {
  Language l = Language::kSpanish;
  // Codes are read without regard to case and must be exactly two letters, so "ca_ES" fails here
  // though it is a valid locale below.
  EXPECT_TRUE(ParseLanguage("CA", &l));
  EXPECT_EQ(l, Language::kCatalan);
  EXPECT_TRUE(ParseLanguage("es", &l));
  EXPECT_EQ(l, Language::kSpanish);
  for (const char* bad : {"", "c", "cat", "fr", "ca_ES"})
    EXPECT_FALSE(ParseLanguage(bad, &l)) << bad;

  struct Case {
    const char* locale;
    Language expected;
  } cases[] = {
      {"ca", Language::kCatalan},
      {"ca_ES", Language::kCatalan},
      {"ca_ES.UTF-8", Language::kCatalan},
      {"ca_ES@valencia", Language::kCatalan},
      {"ca_AD.ISO-8859-1", Language::kCatalan},
      {"es_ES.UTF-8", Language::kSpanish},
      {"C", Language::kSpanish},
      {"POSIX", Language::kSpanish},
      {"en_US.UTF-8", Language::kSpanish},
      {"cat", Language::kSpanish},
      {"", Language::kSpanish},
  };
  // Only a language part of exactly "ca", before any "_", "." or "@", gives Catalan; "cat", "C"
  // and the empty string give Spanish.
  for (const Case& c : cases)
    EXPECT_EQ(LanguageOfLocale(c.locale), c.expected) << c.locale;
}

#ifndef _WIN32
TEST(Catalogue, TheFirstPosixVariableSetDecides) {
  struct Case {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language expected;
  } cases[] = {
      {"", "", "", "ca_ES.UTF-8", Language::kCatalan},
      {"", "", "es_ES.UTF-8", "ca_ES.UTF-8", Language::kSpanish},
      {"", "ca_ES.UTF-8", "es_ES", "es_ES", Language::kCatalan},
      {"ca:es", "es_ES.UTF-8", "", "", Language::kCatalan},
      {"es:ca", "ca_ES.UTF-8", "", "", Language::kSpanish},
      {"", "", "", "", Language::kSpanish},
  };
  for (const Case& c : cases) {
    setenv("LANGUAGE", c.language, 1);
    setenv("LC_ALL", c.lc_all, 1);
    setenv("LC_MESSAGES", c.lc_messages, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(LanguageFromEnvironment(), c.expected)
        << c.language << "|" << c.lc_all << "|" << c.lc_messages << "|"
        << c.lang;
    // Only when none is set may the Windows console fall back on the
    // display language.
    Language set = Language::kSpanish;
    // An empty variable counts as unset, as the last case shows.
    EXPECT_EQ(LanguageSetInEnvironment(&set),
              *c.language || *c.lc_all || *c.lc_messages || *c.lang);
  }
  for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    unsetenv(v);
}
#endif

}  // namespace
}  // namespace pontevia::text
