/*
 * Checks MakeShortCode, which gives each record of one table a code of at most ten characters that
 * no earlier code in the same UsedCodeList repeats when case is ignored, and GroupCodeBase, which
 * builds the base a group's code starts from. Codes runs a list of bases through one fresh
 * UsedCodeList in order, so each expected code depends on every base before it in its row. Repeat
 * and Concat only build those lists. A table of worked rows fixes the shortening rule of each
 * variant, a 1200-record run checks how numbers take stem characters, and a mixed 400-record run
 * checks that no code repeats.
 */
#include "export/short_code.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace pontevia::exporter {
namespace {

using V = ShortCodeVariant;

// Every call shares one UsedCodeList, so codes made earlier are taken when later ones are made and
// the order of bases matters. An empty list of bases gives an empty result.
std::vector<std::string> Codes(V variant,
                               const std::vector<std::string>& bases) {
  // A fresh list for each call, so no row of a test sees the codes of another row.
  UsedCodeList used;
  std::vector<std::string> codes;
  for (const std::string& base : bases)
    codes.push_back(MakeShortCode(base, variant, &used));
  return codes;
}

// Builds times copies of text. Zero gives an empty list.
std::vector<std::string> Repeat(const std::string& text, int times) {
  return std::vector<std::string>(times, text);
}

// a is taken by value so that b can be appended to it in place and the result returned.
std::vector<std::string> Concat(std::vector<std::string> a,
                                const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each row starts with an empty list; bases are given in the order the builder
// writes the records. Expected codes are worked by hand from the rules.
TEST(MakeShortCode, WorkedExamplesAndEdgeCases) {
  // why names the row in failure traces, and want holds one code for each base, in the same order.
  const struct {
    const char* why;
    V variant;
    std::vector<std::string> bases;
    std::vector<std::string> want;
  } kCases[] = {
      // worked examples: kept exactly
      {"subjects compare ignoring case",
       V::kSubject,
       {"MAT", "MAT", "mat"},
       {"MAT", "MAT1", "mat2"}},
      {"subject first cut keeps the last character",
       V::kSubject,
       {"MATEMATICAS1", "MATEMATICAS1", "MATEMATICAS2"},
       {"MATEMATIC1", "MATEMATIC2", "MATEMATIC3"}},
      {"teachers",
       V::kTeacher,
       {"TUTOR", "TUTOR", "TUTOR"},
       {"TUTOR", "TUTOR1", "TUTOR2"}},
      {"rooms cut to 10 and numbered from 9",
       V::kRoom,
       {"Laboratorio de Ciencias", "Laboratorio de Ciencias"},
       {"Laboratori", "Laborator1"}},
      {"a room cut may end in a blank",
       V::kRoom,
       {"Taller de tecnolog\xED"
        "a"},
       {"Taller de "}},
      {"group base is shortened, the list keeps it whole",
       V::kGroup,
       {"BATX2Ciencias", "BATX2Ciencias"},
       {"BATX2Cieas", "BATX2Cien1"}},
      {"groups of two courses with the same level and course",
       V::kGroup,
       {"BATX2A", "BATX2A"},
       {"BATX2A", "BATX2A1"}},
      // edge cases
      {"empty subject bases",
       V::kSubject,
       {"", "", "", ""},
       {"", "1", "2", "3"}},
      {"empty room bases", V::kRoom, {"", "", ""}, {"", "1", "2"}},
      {"empty teacher bases number from P",
       V::kTeacher,
       {"", "", "", ""},
       {"", "P1", "P2", "P3"}},
      {"a base equal to an earlier numbered code",
       V::kSubject,
       {"MAT", "MAT", "MAT1"},
       {"MAT", "MAT1", "MAT11"}},
      {"subject of exactly 10 characters stays whole",
       V::kSubject,
       {"ABCDEFGHIJ"},
       {"ABCDEFGHIJ"}},
      {"subject of 11 characters: first 9 and the last",
       V::kSubject,
       {"ABCDEFGHIJK"},
       {"ABCDEFGHIK"}},
      {"teacher of 11 characters: first 9",
       V::kTeacher,
       {"ABCDEFGHIJK"},
       {"ABCDEFGHI"}},
      {"case folding covers 1252 letters",
       V::kSubject,
       {"\xD1"
        "ACI",
        "\xF1"
        "aci"},
       {"\xD1"
        "ACI",
        "\xF1"
        "aci1"}},
      {"twelve rooms: the list entries keep numbering past 10",
       V::kRoom,
       Repeat("ABCDEFGHIJ Aula", 12),
       {"ABCDEFGHIJ", "ABCDEFGHI1", "ABCDEFGHI2", "ABCDEFGHI3", "ABCDEFGHI4",
        "ABCDEFGHI5", "ABCDEFGHI6", "ABCDEFGHI7", "ABCDEFGHI8", "ABCDEFGHI9",
        "ABCDEFGH10", "ABCDEFGH11"}},
      // collisions of the plain final shortening, now numbered on
      {"twelfth subject no longer repeats the eleventh",
       V::kSubject,
       Repeat("ABCDEFGHIJ", 12),
       {"ABCDEFGHIJ", "ABCDEFGHI1", "ABCDEFGHI2", "ABCDEFGHI3", "ABCDEFGHI4",
        "ABCDEFGHI5", "ABCDEFGHI6", "ABCDEFGHI7", "ABCDEFGHI8", "ABCDEFGHI9",
        "ABCDEFGH10", "ABCDEFGH11"}},
      {"third teacher of 10 characters no longer repeats the second",
       V::kTeacher,
       Repeat("ABCDEFGHIJ", 3),
       {"ABCDEFGHIJ", "ABCDEFGHJ1", "ABCDEFGHJ2"}},
      {"groups agreeing in first 8 and last 2 characters",
       V::kGroup,
       {"ESO1AlphaXY12", "ESO1AlphaZW12"},
       {"ESO1Alph12", "ESO1Alpha1"}},
      {"a room whose plain code another room got shortened",
       V::kRoom,
       Concat(Repeat("ABCDEFGHIJ", 11), {"ABCDEFGH10"}),
       {"ABCDEFGHIJ", "ABCDEFGHI1", "ABCDEFGHI2", "ABCDEFGHI3", "ABCDEFGHI4",
        "ABCDEFGHI5", "ABCDEFGHI6", "ABCDEFGHI7", "ABCDEFGHI8", "ABCDEFGHI9",
        "ABCDEFGH10", "ABCDEFGH11"}},
      // The plain code comes first: the eleventh numbered candidate is taken
      // by it, so a loop that only looks at earlier candidates repeats it.
      {"a room holds a plain code the numbering reaches later",
       V::kRoom,
       Concat({"ABCDEFGH10"}, Repeat("ABCDEFGHIJ", 11)),
       {"ABCDEFGH10", "ABCDEFGHIJ", "ABCDEFGHI1", "ABCDEFGHI2", "ABCDEFGHI3",
        "ABCDEFGHI4", "ABCDEFGHI5", "ABCDEFGHI6", "ABCDEFGHI7", "ABCDEFGHI8",
        "ABCDEFGHI9", "ABCDEFGH11"}},
  };
  // Each row goes through its own Codes call and so starts from an empty list.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Codes(c.variant, c.bases), c.want);
  }
}

// With a 9-character stem the plain codes end after 'ABCDEFGHI9',
// 'ABCDEFGH10'..'ABCDEFGH99' and the shortened 'ABCDEFGH00'..'ABCDEFGH09';
// after those 109 the stem gives one more character to the number.
TEST(MakeShortCode, NumberingGivesUpStemCharactersWhenEndingsRunOut) {
  // All four variants share the numbering. The teacher base has nine characters because a
  // ten-character teacher base numbers from a stem that keeps its last character ('ABCDEFGHJ1' in
  // the table above). Nine characters gives the same stem 'ABCDEFGHI' as the other variants.
  for (V variant : {V::kSubject, V::kRoom, V::kGroup, V::kTeacher}) {
    SCOPED_TRACE(static_cast<int>(variant));
    const std::string base =
        variant == V::kTeacher ? "ABCDEFGHI" : "ABCDEFGHIJ";
    // 1200 copies go past 1000, so the stem gives up characters twice more: first at index 110,
    // then at index 1000.
    std::vector<std::string> codes = Codes(variant, Repeat(base, 1200));
    EXPECT_EQ(codes[9], "ABCDEFGHI9");
    EXPECT_EQ(codes[10], "ABCDEFGH10");
    EXPECT_EQ(codes[99], "ABCDEFGH99");
    // Index 100 gets 'ABCDEFGH00'. Indices 10 to 99 use the endings 10 to 99, which leaves 00 to
    // 09 as the only two-digit endings still free.
    EXPECT_EQ(codes[100], "ABCDEFGH00");
    EXPECT_EQ(codes[109], "ABCDEFGH09");
    EXPECT_EQ(codes[110], "ABCDEFG110");
    EXPECT_EQ(codes[999], "ABCDEFG999");
    EXPECT_EQ(codes[1000], "ABCDEF1000");
    // A set drops repeats, so equal sizes prove that every code is distinct. This comparison is
    // case-sensitive; the next test folds case.
    std::set<std::string> distinct(codes.begin(), codes.end());
    EXPECT_EQ(distinct.size(), codes.size());
    for (const std::string& code : codes) EXPECT_LE(code.size(), 10u) << code;
  }
}

// Codes given by a mix of bases never repeat within a table, compared
// ignoring case, whatever the order of the records.
TEST(MakeShortCode, NeverRepeatsACodeInOneTable) {
  for (V variant : {V::kSubject, V::kTeacher, V::kRoom, V::kGroup}) {
    SCOPED_TRACE(static_cast<int>(variant));
    std::vector<std::string> bases;
    for (int i = 0; i < 400; ++i) {
      // Each arm aims at a different collision. Case 0 repeats one ten-character base. Case 1
      // gives lower-case bases 'abcdefgh10' to 'abcdefgh99' (10 + i % 90) that spell numbered
      // codes once case is ignored. Case 2 gives 10- or 11-character bases that may need cutting.
      // Case 3 is empty. The default arm varies the length with 0 to 6 'x' characters and a number
      // from 0 to 99.
      switch (i % 5) {
        case 0:
          bases.push_back("ABCDEFGHIJ");
          break;
        case 1:
          bases.push_back("abcdefgh" + std::to_string(10 + i % 90));
          break;
        case 2:
          bases.push_back("ABCDEFGHI" + std::to_string(i % 13));
          break;
        case 3:
          bases.push_back("");
          break;
        default:
          bases.push_back("ABCDEFGH" + std::string(i % 7, 'x') +
                          std::to_string(i % 100));
          break;
      }
    }
    // seen holds each code folded to lower case. insert(...).second is false when a folded code
    // was already there.
    std::set<std::string> seen;
    UsedCodeList used;
    for (const std::string& base : bases) {
      std::string code = MakeShortCode(base, variant, &used);
      std::string folded;
      // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F. In the default
      // C locale only ASCII letters change.
      for (char ch : code)
        folded.push_back(
            static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
      EXPECT_TRUE(seen.insert(folded).second)
          << "repeated code '" << code << "' for '" << base << "'";
      EXPECT_LE(code.size(), 10u);
    }
  }
}

// The level is cut to five characters and the course to two, then the name follows whole. For
// example, 'ABCDEFG', '123', 'A' gives 'ABCDE' + '12' + 'A'. An empty level and course leave just
// the name.
TEST(GroupCodeBase, CutsLevelToFiveAndCourseToTwo) {
  EXPECT_EQ(GroupCodeBase("BATX", "2", "Ciencias"), "BATX2Ciencias");
  EXPECT_EQ(GroupCodeBase("ABCDEFG", "123", "A"), "ABCDE12A");
  EXPECT_EQ(GroupCodeBase("", "", "Ciencias"), "Ciencias");
}

}  // namespace
}  // namespace pontevia::exporter
