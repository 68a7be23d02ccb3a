/*
 * Tests ReadLevelsFile, which reads a three-column levels CSV of codi, nivel and curso into
 * LevelEntry records plus a list of warnings. Files it cannot read give a status with the file's
 * path and the line at fault. Plain turns the results into comparable structs, and table-driven
 * cases cover accepted forms, refused forms, and a missing file.
 */
#include "cli/levels_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/testutil/temp_folder.h"

namespace pontevia::cli {
namespace {

using namespace std::string_literals;

// Mirrors the four LevelEntry fields checked, with a defaulted == so whole vectors compare in one
// EXPECT_EQ and a mismatch prints every field.
struct Entry {
  std::string codi, nivel, curso;
  int line;
  bool operator==(const Entry&) const = default;
};

// Keeps the reader's order, so each expected vector lists rows in file order.
std::vector<Entry> Plain(const std::vector<LevelEntry>& entries) {
  std::vector<Entry> out;
  for (const LevelEntry& e : entries)
    out.push_back({e.codi, e.nivel, e.curso, e.line});
  return out;
}

// Files that are read: what reaches the run (Windows-1252, trimmed, with the
// line each course came from) and how many notes it gets.
TEST(ReadLevelsFile, ReadsTheFormsSpreadsheetsWrite) {
  const struct {
    const char* why;
    std::string bytes;
    std::vector<Entry> want;
    size_t warnings;
  } kCases[] = {
      {"plain",
       "codi,nivel,curso\n101,ESO,1\n102,BCT,2\n",
       {{"101", "ESO", "1", 2}, {"102", "BCT", "2", 3}},
       0},
      {"byte order mark, CRLF, no final line end",
       "\xEF\xBB\xBF"
       "codi,nivel,curso\r\n101,ESO,1\r\n102,BCT,2",
       {{"101", "ESO", "1", 2}, {"102", "BCT", "2", 3}},
       0},
      {"semicolons, header in any case, blanks trimmed, blank lines skipped",
       "CODI ; Nivel ; Curso\n\n 101 ; ESO ; 1 \n   \n",
       {{"101", "ESO", "1", 3}},
       0},
      {"quoted fields keep the separator and \"\" is one quote",
       "codi,nivel,curso\n\"1,01\",\"E\"\"SO\",\"\"\n",
       {{"1,01", "E\"SO", "", 2}},
       0},
      {"UTF-8 becomes Windows-1252",
       "codi,nivel,curso\n101,Ni\xC3\xB1os,1\xC2\xBA\n",
       {{"101", "Ni\xF1os", "1\xBA", 2}},
       0},
      {"characters 1252 cannot hold become '?' with a note naming the line",
       "codi,nivel,curso\n101,ESO,1\n102,\xE2\x82\xAC\xE4\xB8\xAD,2\n",
       {{"101", "ESO", "1", 2}, {"102", "\x80?", "2", 3}},
       1},
      {"a tab is text, not a control character",
       "codi,nivel,curso\n101,E\tSO,1\n",
       {{"101", "E\tSO", "1", 2}},
       0},
  };
  // Each case writes its own folder and file, so no case sees another's bytes.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    testing::TempFolder dir;
    const std::string path = dir.File("niveles.csv");
    testing::WriteBytes(path, c.bytes);
    std::vector<LevelEntry> entries;
    std::vector<std::string> warnings;
    // Accepted files return ok even when a character is replaced; that case yields a warning, not
    // a refusal.
    ASSERT_TRUE(ReadLevelsFile(path, &entries, &warnings).ok());
    EXPECT_EQ(Plain(entries), c.want);
    EXPECT_EQ(warnings.size(), c.warnings);
    if (c.warnings) {
      EXPECT_NE(warnings[0].find("línea 3"), std::string::npos) << warnings[0];
    }
  }
}

// Files that are refused: nothing is taken from them, and the message names
// the line and what is wrong with it.
TEST(ReadLevelsFile, RefusesWhatItCannotReadNamingTheLine) {
  const struct {
    const char* why;
    // Being std::string, the NUL case built with the s suffix keeps its zero byte and what
    // follows; a plain char pointer would end there.
    std::string bytes;
    const char* want;  // in the message
  } kCases[] = {
      {"empty", "", "está vacío"},
      {"only a byte order mark", "\xEF\xBB\xBF", "está vacío"},
      {"wrong header", "codigo,nivel,curso\n101,ESO,1\n",
       "línea 1: la cabecera"},
      {"header with a fourth column", "codi,nivel,curso,grupo\n",
       "línea 1: la cabecera"},
      {"unclosed quote", "codi,nivel,curso\n101,ESO,1\n\"102,BCT,2\n",
       "línea 3: unas comillas"},
      {"two columns", "codi,nivel,curso\n101,ESO\n",
       "línea 2: tiene 2 columnas"},
      {"four columns", "codi;nivel;curso\n101;ESO;1;A\n",
       "línea 2: tiene 4 columnas"},
      {"NUL inside a code",
       "codi,nivel,curso\n1\0"
       "01,ESO,1\n"s,
       "línea 2: tiene un carácter de control (código 0)"},
      {"a lone carriage return inside a line",
       "codi,nivel,curso\n101,E\rSO,1\n",
       "línea 2: tiene un carácter de control (código 13)"},
      {"escape character",
       "codi,nivel,curso\n101,ESO,1\n102,B\x1B"
       "CT,2\n",
       "línea 3: tiene un carácter de control (código 27)"},
      {"DEL, the control character past the letters",
       "codi,nivel,curso\n101,ES\x7FO,1\n",
       "línea 2: tiene un carácter de control (código 127)"},
  };
  // Every refusal is kBadInput and must name both the line's fault and the file's path.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    testing::TempFolder dir;
    const std::string path = dir.File("niveles.csv");
    testing::WriteBytes(path, c.bytes);
    std::vector<LevelEntry> entries;
    std::vector<std::string> warnings;
    Status st = ReadLevelsFile(path, &entries, &warnings);
    EXPECT_EQ(st.code(), StatusCode::kBadInput);
    EXPECT_NE(st.message().find(c.want), std::string::npos) << st.message();
    EXPECT_NE(st.message().find(path), std::string::npos) << st.message();
  }
}

// An absent file is kNotFound rather than kBadInput, so a caller can tell a missing file from a
// malformed one.
TEST(ReadLevelsFile, MissingFileIsNotFound) {
  testing::TempFolder dir;
  std::vector<LevelEntry> entries;
  std::vector<std::string> warnings;
  Status st = ReadLevelsFile(dir.File("no_existe.csv"), &entries, &warnings);
  EXPECT_EQ(st.code(), StatusCode::kNotFound);
}

}  // namespace
}  // namespace pontevia::cli
