// One contract for both XML engines: this file builds natively against the
// libxml2 backend and, cross-built, runs under Wine against MSXML. Expected
// texts are written out as Windows-1252 bytes by hand.
#include "xml/xml_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "files/env.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pontevia::access {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Evaluates the expression once and fails the test with the Status message, so a failed load or
// save reports its cause.
#define ASSERT_OK(expr)                   \
  do {                                    \
    ::pontevia::Status _s = (expr);       \
    ASSERT_TRUE(_s.ok()) << _s.message(); \
  } while (0)

#ifdef _WIN32
// MSXML keeps no position per element; the contract allows 0 ("unknown").
constexpr bool kEngineKnowsLines = false;
// Wine's msxml3 fills parseError with neither line nor column (real MSXML
// gives parseError.line and .linepos), so under Wine only that part of the
// not-well-formed message is waived.
bool ParseErrorsHavePositions() {
  // Only Wine's ntdll exports wine_get_version. A missing module or a missing export is taken as
  // real Windows, where parse errors carry line and column.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ||
         GetProcAddress(ntdll, "wine_get_version") == nullptr;
}
#else
// libxml2 keeps a line for each element, so non-Windows builds check the exact lines.
constexpr bool kEngineKnowsLines = true;
bool ParseErrorsHavePositions() { return true; }
#endif

// Builds the path of a fixture in the xml folder under the test data root. The PONTEVIA_TEST_DATA
// macro supplies that root at build time.
std::string DataFile(const char* name) {
  return std::string(PONTEVIA_TEST_DATA) + "/xml/" + name;
}

// Maps nodes to their codi value in order. A node without codi gives "", which is why the /CENTRE
// case expects {""}.
std::vector<std::string> Codes(const std::vector<XmlNode>& nodes) {
  std::vector<std::string> codes;
  for (const XmlNode& n : nodes) codes.push_back(n.Attribute("codi"));
  return codes;
}

// Each test gets its own temporary folder, named after the test plus a random number, so tests
// never see each other's files. TearDown removes the folder and ignores any error.
class XmlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("pontevia-xml-" +
         std::string(
             ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const {
    return (dir_ / name).string();
  }

  // Writes in binary mode, so line ends and non-ASCII bytes reach the parser unchanged. The
  // temporary stream is closed at the end of the statement, so the file is complete before its
  // path is returned.
  std::string Write(const std::string& name, std::string_view bytes) const {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return PathOf(name);
  }

  std::string ReadBytes(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }

  // Loads through the default Env from a real file, so error messages can name it. Tests that
  // check the name pass their own in place of prueba.xml.
  Status LoadText(std::string_view bytes, std::unique_ptr<XmlDocument>* doc,
                  const std::string& name = "prueba.xml") const {
    return XmlDocument::Load(Env::Default(), Write(name, bytes), doc);
  }

  fs::path dir_;
};

// The same school snippet saved in four encodings, each named by its
// declaration (the UTF-16 one also by its byte order mark, with CR LF line
// ends); characters its encoding lacks are character references.
TEST_F(XmlDocumentTest, EveryEncodingLoadsToTheSameAnsiTexts) {
  const char* kFiles[] = {"school_utf8.xml", "school_utf16.xml",
                          "school_latin1.xml", "school_cp1252.xml"};
  // Each row picks the node at index among the matches of path, and gives its expected
  // Windows-1252 bytes. lossy marks a character with no 1252 form, which comes back as '?'. line
  // is where that element opens in the fixtures.
  const struct {
    const char* path;
    size_t index;
    const char* ansi;
    bool lossy;
    int line;
  } kWant[] = {
      {"/CENTRE/MATERIES/MATERIA", 0, "Educaci\xF3 f\xEDsica", false, 4},
      {"/CENTRE/MATERIES/MATERIA", 1,
       "Llengua castellana: l'\xF1"
       "and\xFA",
       false, 5},
      {"/CENTRE/MATERIES/MATERIA", 2, "Col\xB7laboraci\xF3 i ci\xE8ncies",
       false, 6},
      {"/CENTRE/AULES/AULA", 0, "Aula d'inform\xE0tica (\x80 2.000)", false, 9},
      // U+0151 has no 1252 form.
      {"/CENTRE/AULES/AULA", 1, "Laboratori Erd?s", true, 10},
  };
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    std::unique_ptr<XmlDocument> doc;
    ASSERT_OK(XmlDocument::Load(Env::Default(), DataFile(file), &doc));
    EXPECT_EQ(doc->DocumentElement().Name(), "CENTRE");
    EXPECT_EQ(doc->DocumentElement().Attribute("descripcio"), "IES Son Pacs");
    ASSERT_EQ(doc->SelectNodes("/CENTRE/MATERIES/MATERIA").size(), 3u);
    ASSERT_EQ(doc->SelectNodes("/CENTRE/AULES/AULA").size(), 2u);
    // All four encodings share one table, so each must give the same bytes, the same loss flag and
    // the same line.
    for (const auto& want : kWant) {
      SCOPED_TRACE(want.ansi);
      XmlNode node = doc->SelectNodes(want.path)[want.index];
      bool present = false;
      bool lossy = false;
      EXPECT_EQ(node.Attribute("descripcio", &present, &lossy), want.ansi);
      EXPECT_TRUE(present);
      EXPECT_EQ(lossy, want.lossy);
      // MSXML reports 0 for every element, which the contract allows.
      EXPECT_EQ(node.Line(), kEngineKnowsLines ? want.line : 0);
    }
  }
}

// A UTF-8 mark before a declaration of another encoding: both builds read
// UTF-8 text as UTF-8 and say so, and refuse text that is not UTF-8 rather
// than store garbled names.
TEST_F(XmlDocumentTest,
       Utf8MarkAgainstTheDeclarationIsSettledTheSameWayEverywhere) {
  // The UTF-8 byte order mark is put in front of every case.
  const std::string kMark = "\xEF\xBB\xBF";
  const struct {
    const char* why;
    std::string bytes;
    bool loads;
    const char* note_has;  // empty: no note
  } kCases[] = {
      {"windows-1252 declared, UTF-8 text",
       kMark + "<?xml version='1.0' encoding='windows-1252'?>\n<R "
               "v='Matem\xC3\xA0tiques'/>",
       true, "windows-1252"},
      {"ISO-8859-1 declared with spaces, UTF-8 text",
       kMark + "<?xml version=\"1.0\" encoding = \"ISO-8859-1\" ?>\n<R "
               "v='Matem\xC3\xA0tiques'/>",
       true, "ISO-8859-1"},
      {"UTF-8 declared",
       kMark + "<?xml version='1.0' encoding='utf-8'?>\n<R "
               "v='Matem\xC3\xA0tiques'/>",
       true, ""},
      {"no declaration", kMark + "<R v='Matem\xC3\xA0tiques'/>", true, ""},
      {"windows-1252 declared, 1252 text",
       kMark + "<?xml version='1.0' encoding='windows-1252'?>\n<R>\n<E "
               "v='Matem\xE0tiques'/></R>",
       false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<XmlDocument> doc;
    std::string note;
    Status s = XmlDocument::Load(Env::Default(), Write("marca.xml", c.bytes),
                                 &doc, &note);
    if (!c.loads) {
      EXPECT_EQ(s.code(), StatusCode::kBadInput);
      EXPECT_THAT(s.message(), HasSubstr("marca.xml"));
      EXPECT_THAT(s.message(), HasSubstr("línea 3"));
      continue;
    }
    ASSERT_OK(s);
    // The UTF-8 pair C3 A0 must come out as the single 1252 byte E0, the same as in the fixtures
    // above.
    EXPECT_EQ(doc->DocumentElement().Attribute("v"), "Matem\xE0tiques");
    // An empty note_has means no note may be written. Otherwise the note must name both the
    // declared encoding that was overridden and the file.
    if (*c.note_has == '\0') {
      EXPECT_EQ(note, "");
    } else {
      EXPECT_THAT(note, HasSubstr(c.note_has));
      EXPECT_THAT(note, HasSubstr("marca.xml"));
    }
  }
}

// Windows reads the five bytes 1252 leaves undefined as U+0081 and so on;
// a file written on Windows must not turn into a parse error elsewhere.
TEST_F(XmlDocumentTest, UndefinedWindows1252BytesLoadAsWindowsReadsThem) {
  std::unique_ptr<XmlDocument> doc;
  ASSERT_OK(
      LoadText("<?xml version='1.0' encoding='windows-1252'?>\n<R "
               "v='\x80\x81\x8D\x8F\x90\x9D\xFF'/>",
               &doc));
  bool lossy = false;
  // The seven bytes, five of them undefined in 1252, must come back exactly as written, with no
  // loss flagged.
  EXPECT_EQ(doc->DocumentElement().Attribute("v", nullptr, &lossy),
            "\x80\x81\x8D\x8F\x90\x9D\xFF");
  EXPECT_FALSE(lossy);
}

TEST_F(XmlDocumentTest, AttributeValuesArriveTrimmedOfCodesUpTo32) {
  std::unique_ptr<XmlDocument> doc;
  ASSERT_OK(
      LoadText("<R>\n"
               "<E v='  plain  '/>\n"
               "<E v='&#9;&#10;&#13; tabs and breaks &#9;&#10;'/>\n"
               "<E v='\n     across lines\n   '/>\n"
               "<E v='\t \t'/>\n"
               "<E v=' in  side '/>\n"
               "</R>",
               &doc));
  // Only characters up to code 32 are cut, and only from both ends. The double space inside stays,
  // and an all-blank value becomes "". Literal newlines and tabs in a value reach the parser as
  // spaces, while the character references stay as themselves; both kinds are cut.
  const char* kWant[] = {"plain", "tabs and breaks", "across lines", "",
                         "in  side"};
  std::vector<XmlNode> nodes = doc->SelectNodes("/R/E");
  ASSERT_EQ(nodes.size(), std::size(kWant));
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes[i].Attribute("v"), kWant[i]);
  }
}

TEST_F(XmlDocumentTest, MissingAttributeIsAbsentAndEmptyOneIsPresent) {
  std::unique_ptr<XmlDocument> doc;
  ASSERT_OK(LoadText("<R><E codi='1' nom=''/></R>", &doc));
  XmlNode e = doc->SelectNodes("/R/E").at(0);
  bool present = true;
  bool lossy = true;  // never reset by a read
  EXPECT_EQ(e.Attribute("descripcio", &present, &lossy), "");
  EXPECT_FALSE(present);
  // lossy stays true even after reading an absent attribute.
  EXPECT_TRUE(lossy);
  // An attribute written empty is present with value "", unlike one that is absent.
  EXPECT_EQ(e.Attribute("nom", &present), "");
  EXPECT_TRUE(present);
  // Names are matched exactly, letter case included.
  EXPECT_EQ(e.Attribute("CODI", &present), "");
  EXPECT_FALSE(present);
  EXPECT_EQ(e.Attribute("codi", &present), "1");
  EXPECT_TRUE(present);
}

TEST_F(XmlDocumentTest, SelectsByAbsolutePathAndChildrenInDocumentOrder) {
  std::unique_ptr<XmlDocument> doc;
  ASSERT_OK(
      LoadText("<CENTRE>\n"
               "  <CURSOS>\n"
               "    <CURS codi='1'><GRUP codi='1A'/><ALTRE codi='x'/><GRUP "
               "codi='1B'/></CURS>\n"
               "    <!-- <CURS codi='comentari'/> -->\n"
               "    <CURS codi='2'/>\n"
               "  </CURSOS>\n"
               "  <AULES/>\n"
               "  <CURSOS>\n"
               "    <CURS codi='3'><GRUP codi='3A'/></CURS>\n"
               "  </CURSOS>\n"
               "</CENTRE>",
               &doc));
  using Codes_ = std::vector<std::string>;
  // Only absolute paths of element names joined by single slashes match. Both CURSOS elements are
  // searched, in document order. The commented-out CURS is not an element. /CENTRE matches the
  // root, which has no codi.
  const struct {
    const char* path;
    Codes_ want;
  } kCases[] = {
      {"/CENTRE/CURSOS/CURS", {"1", "2", "3"}},
      {"/CENTRE/CURSOS/CURS/GRUP", {"1A", "1B", "3A"}},
      {"/CENTRE", {""}},
      {"/CENTRE/AULES/AULA", {}},
      {"/ALTRE/CURSOS/CURS", {}},  // another root
      {"CENTRE/CURSOS/CURS", {}},  // relative
      {"/CENTRE//CURS", {}},
      {"/", {}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Codes(doc->SelectNodes(c.path)), c.want);
  }
  std::vector<XmlNode> cursos = doc->SelectNodes("/CENTRE/CURSOS/CURS");
  ASSERT_EQ(cursos.size(), 3u);
  // Children keeps only the named children, so the ALTRE between the two GRUP is skipped.
  EXPECT_EQ(Codes(cursos[0].Children("GRUP")), (Codes_{"1A", "1B"}));
  EXPECT_TRUE(cursos[1].Children("GRUP").empty());
  EXPECT_EQ(cursos[0].Name(), "CURS");
  EXPECT_EQ(cursos[2].Line(), kEngineKnowsLines ? 9 : 0);
}

// Each case gives the line where the fault lies, which the message must report when the engine
// gives positions.
TEST_F(XmlDocumentTest, NotWellFormedFileIsBadInputWithLineAndColumn) {
  const struct {
    const char* why;
    const char* text;
    int line;
  } kCases[] = {
      {"closing tag differs", "<CENTRE>\n  <CURSOS>\n  </CURS>\n</CENTRE>\n",
       3},
      {"bare ampersand", "<CENTRE>\n<A d='R & D'/>\n</CENTRE>\n", 2},
      {"undeclared entity", "<CENTRE>\n<A d='&nbsp;'/>\n</CENTRE>\n", 2},
      {"bytes that are not UTF-8",
       "<?xml version='1.0' encoding='UTF-8'?>\n<CENTRE>\n<A "
       "d='\xE9t\xE9'/>\n</CENTRE>\n",
       3},
      {"second root", "<CENTRE/>\n<CENTRE/>\n", 2},
      {"repeated attribute", "<CENTRE>\n\n<A codi='1' codi='2'/>\n</CENTRE>\n",
       3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<XmlDocument> doc;
    Status s = LoadText(c.text, &doc, "roto.xml");
    EXPECT_EQ(s.code(), StatusCode::kBadInput);
    EXPECT_THAT(s.message(), HasSubstr("roto.xml"));
    if (ParseErrorsHavePositions()) {
      EXPECT_THAT(s.message(),
                  HasSubstr("línea " + std::to_string(c.line) + ", columna "));
    } else {
      // Without a position the message still says what is wrong and what to
      // do, never a bare "(error)".
      EXPECT_THAT(s.message(), HasSubstr("incompleto o dañado"));
      EXPECT_THAT(s.message(), Not(HasSubstr("(error)")));
    }
    EXPECT_THAT(s.message(), HasSubstr("vuelva a exportarlo desde GestIB"));
    // A failed load leaves the output pointer null.
    EXPECT_EQ(doc, nullptr);
  }
  // An empty file and one cut short before its end tags are refused as well; no position is
  // checked for them.
  for (const char* text : {"", "<CENTRE>\n<A>\n"}) {
    SCOPED_TRACE(std::string("empty or cut short: ") + text);
    std::unique_ptr<XmlDocument> doc;
    Status s = LoadText(text, &doc, "corto.xml");
    EXPECT_EQ(s.code(), StatusCode::kBadInput);
    EXPECT_THAT(s.message(), HasSubstr("corto.xml"));
  }
}

TEST_F(XmlDocumentTest, MissingFileIsNotFound) {
  std::unique_ptr<XmlDocument> doc;
  Status s = XmlDocument::Load(Env::Default(), PathOf("no-existe.xml"), &doc);
  EXPECT_EQ(s.code(), StatusCode::kNotFound);
  EXPECT_THAT(s.message(), HasSubstr("no-existe.xml"));
  EXPECT_EQ(doc, nullptr);
}

// Entities could read local files into the tables or expand a few bytes into
// gigabytes; a school file never declares any, so any declaration is refused.
TEST_F(XmlDocumentTest, DeclaredEntitiesAndAttributeDefaultsAreRefused) {
  // The files to be referenced sit beside the loaded one, so resolving an external entity would
  // pull their text in. The message must not contain that text.
  Write("secreto.txt", "SECRETO");
  Write("secreto.dtd", "<!ENTITY interno 'SECRETO'>");
  const struct {
    const char* why;
    const char* text;
  } kCases[] = {
      {"external entity to a local file",
       "<!DOCTYPE CENTRE [<!ENTITY s SYSTEM "
       "'secreto.txt'>]>\n<CENTRE><A>&s;</A></CENTRE>"},
      {"external parameter entity",
       "<!DOCTYPE CENTRE [<!ENTITY % p SYSTEM 'secreto.dtd'> %p;]>\n<CENTRE "
       "a='&interno;'/>"},
      {"internal entity",
       "<!DOCTYPE CENTRE [\n<!ENTITY e 'x'>\n]>\n<CENTRE a='&e;'/>"},
      {"attribute default",
       "<!DOCTYPE CENTRE [<!ATTLIST CENTRE a CDATA 'defecte'>]>\n<CENTRE/>"},
      {"billion laughs",
       "<!DOCTYPE CENTRE [\n"
       " <!ENTITY a "
       "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaa'>\n"
       " <!ENTITY b "
       "'&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>\n"
       " <!ENTITY c "
       "'&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>\n"
       " <!ENTITY d "
       "'&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>\n"
       " <!ENTITY e "
       "'&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>\n"
       " <!ENTITY f "
       "'&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>\n"
       " <!ENTITY g "
       "'&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'>\n"
       "]>\n<CENTRE a='&g;'>&g;</CENTRE>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<XmlDocument> doc;
    Status s = LoadText(c.text, &doc, "entitats.xml");
    EXPECT_EQ(s.code(), StatusCode::kBadInput);
    EXPECT_THAT(s.message(), HasSubstr("entitats.xml"));
    // No part of a referenced file may leak into the error text, in either build.
    EXPECT_THAT(s.message(), Not(HasSubstr("SECRETO")));
    EXPECT_EQ(doc, nullptr);
  }
}

TEST_F(XmlDocumentTest, ExternalDtdIsNeverLoaded) {
  // This DTD would make CENTRE invalid and give MATERIA a default descripcio. Loading succeeds and
  // descripcio stays absent, which shows the DTD was never read.
  Write("centre.dtd",
        "<!ELEMENT CENTRE (NOMES_AIXO)>\n"
        "<!ATTLIST MATERIA descripcio CDATA 'DES DE LA DTD'>\n");
  std::unique_ptr<XmlDocument> doc;
  ASSERT_OK(
      LoadText("<!DOCTYPE CENTRE SYSTEM 'centre.dtd'>\n"
               "<CENTRE><MATERIES><MATERIA codi='1'/></MATERIES></CENTRE>",
               &doc));
  bool present = true;
  EXPECT_EQ(doc->SelectNodes("/CENTRE/MATERIES/MATERIA")
                .at(0)
                .Attribute("descripcio", &present),
            "");
  EXPECT_FALSE(present);
}

TEST_F(XmlDocumentTest, SavedDocumentKeepsAttributeOrderAndReloadsAsWritten) {
  // Nine names in the order the save must keep within each SESSIO.
  const char* kNames[] = {"placa",  "curs", "grup",    "dia",      "hora",
                          "durada", "aula", "materia", "activitat"};
  // The values mix non-ASCII 1252 bytes, characters XML must escape, a control character, an
  // undefined 1252 byte and empty strings.
  const std::vector<std::vector<std::string>> kRows = {
      {"P1", "C1", "G1", "1", "08:00", "55", "A1", "M\xF1", ""},
      {"Mu\xF1oz \x80", "", "", "2", "09:00", "55", "", "", "GUARDIA"},
      {"A&B <\"x'>", "c", "g", "3", "10:00", "30", "a",
       "a\x01"
       "b",
       "\x81"},
  };
  std::unique_ptr<XmlDocument> doc;
  ASSERT_OK(XmlDocument::Create(&doc));
  EXPECT_TRUE(doc->DocumentElement().IsNull());
  XmlNode horari = doc->CreateElement("HORARI");
  ASSERT_OK(doc->AppendChild(horari));
  XmlNode sessions = doc->CreateElement("SESSIONS");
  ASSERT_OK(horari.AppendChild(sessions));
  for (const auto& row : kRows) {
    XmlNode sessio = doc->CreateElement("SESSIO");
    // curs is first set to a placeholder and then replaced at the next step. The order check below
    // shows that replacing a value keeps the attribute in its first place, not at the end.
    for (size_t i = 0; i < std::size(kNames); ++i) {
      ASSERT_OK(sessio.SetAttribute(
          kNames[i], i == 1 ? "first value, replaced below" : row[i]));
    }
    ASSERT_OK(sessio.SetAttribute("curs", row[1]));
    ASSERT_OK(sessions.AppendChild(sessio));
  }
  EXPECT_EQ(doc->SelectNodes("/HORARI/SESSIONS/SESSIO").size(), kRows.size());
  const std::string path = PathOf("SolucioHorari.xml");
  // A file already stands at the target path, and the save must replace it whole.
  Write("SolucioHorari.xml", "an older solution, to be replaced");
  ASSERT_OK(doc->Save(Env::Default(), path));

  const std::string bytes = ReadBytes(path);
  EXPECT_THAT(
      bytes,
      HasSubstr("Mu\xC3\xB1oz \xE2\x82\xAC"));  // UTF-8 itself, not references
  EXPECT_THAT(bytes, Not(HasSubstr("older")));
  // Walks the first SESSIO start tag. Each name must come after the one before it and before the
  // tag's "/>".
  size_t at = bytes.find("<SESSIO ");
  ASSERT_NE(at, std::string::npos);
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    size_t next = bytes.find(std::string(" ") + name + "=", at);
    ASSERT_NE(next, std::string::npos);
    EXPECT_LT(next, bytes.find("/>", at));
    at = next;
  }
  // Only the saved file is left in the test folder, so the save left no temporary file behind.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "the temporary file must be gone";

  std::unique_ptr<XmlDocument> back;
  ASSERT_OK(XmlDocument::Load(Env::Default(), path, &back));
  std::vector<XmlNode> sessios = back->SelectNodes("/HORARI/SESSIONS/SESSIO");
  ASSERT_EQ(sessios.size(), kRows.size());
  for (size_t r = 0; r < kRows.size(); ++r) {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      SCOPED_TRACE(std::to_string(r) + " " + kNames[i]);
      // Every value reads back as written, except the control character.
      std::string want = kRows[r][i] ==
                                 "a\x01"
                                 "b"
                             ? "a?b"  // XML cannot carry the control character
                             : kRows[r][i];
      bool present = false;
      EXPECT_EQ(sessios[r].Attribute(kNames[i], &present), want);
      EXPECT_TRUE(present);
    }
  }
}

TEST_F(XmlDocumentTest, SaveIntoMissingFolderFailsNamingTheFile) {
  std::unique_ptr<XmlDocument> doc;
  ASSERT_OK(XmlDocument::Create(&doc));
  ASSERT_OK(doc->AppendChild(doc->CreateElement("HORARI")));
  // The folder no-hi-es is never created, so the save must fail, name the file and write nothing.
  const std::string path = PathOf("no-hi-es/SolucioHorari.xml");
  Status s = doc->Save(Env::Default(), path);
  EXPECT_FALSE(s.ok());
  EXPECT_THAT(s.message(), HasSubstr("SolucioHorari.xml"));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(XmlDocumentTest, NullHandlesAndMisuseAreSafe) {
  // A default XmlNode is a null handle. Reads give empty values, a present flag of false and no
  // children. Writes return errors.
  XmlNode null;
  bool present = true;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.Name(), "");
  EXPECT_EQ(null.Line(), 0);
  EXPECT_EQ(null.Attribute("codi", &present), "");
  EXPECT_FALSE(present);
  EXPECT_TRUE(null.Children("GRUP").empty());
  EXPECT_FALSE(null.SetAttribute("codi", "1").ok());
  EXPECT_FALSE(null.AppendChild(XmlNode()).ok());

  std::unique_ptr<XmlDocument> doc;
  ASSERT_OK(XmlDocument::Create(&doc));
  EXPECT_TRUE(doc->SelectNodes("/HORARI").empty());
  // Element and attribute names must be valid XML names. An empty name, one with a space, or a
  // prefix with no namespace is refused.
  EXPECT_TRUE(doc->CreateElement("").IsNull());
  EXPECT_TRUE(doc->CreateElement("dues paraules").IsNull());
  EXPECT_FALSE(doc->AppendChild(XmlNode()).ok());
  XmlNode root = doc->CreateElement("HORARI");
  XmlNode child = doc->CreateElement("SESSIONS");
  EXPECT_FALSE(root.SetAttribute("", "x").ok());
  EXPECT_FALSE(root.SetAttribute("a b", "x").ok());
  EXPECT_FALSE(root.SetAttribute("p:a", "x").ok())
      << "a prefix without its namespace";
  EXPECT_FALSE(root.AppendChild(XmlNode()).ok());
  // The document takes one root only.
  ASSERT_OK(doc->AppendChild(root));
  EXPECT_FALSE(doc->AppendChild(doc->CreateElement("HORARI")).ok())
      << "a second root";
  ASSERT_OK(root.AppendChild(child));
  // Appending an ancestor, the node itself, or a node from another document is refused. The final
  // count shows that none of the refused appends changed the tree.
  EXPECT_FALSE(child.AppendChild(root).ok()) << "a cycle";
  EXPECT_FALSE(child.AppendChild(child).ok()) << "into itself";

  std::unique_ptr<XmlDocument> other;
  ASSERT_OK(XmlDocument::Create(&other));
  EXPECT_FALSE(root.AppendChild(other->CreateElement("SESSIO")).ok())
      << "from another document";
  EXPECT_EQ(doc->SelectNodes("/HORARI/SESSIONS").size(), 1u);
}

// Warnings about an element point at the line where its start tag opens,
// also when its attributes run over several lines or the file is longer than
// the 65535 lines libxml2 counts by itself.
TEST_F(XmlDocumentTest, LineIsWhereTheStartTagOpens) {
  std::string text = "<R>\n<E\n  codi='1'\n  nom='a > b'\n/>\n";
  for (int i = 0; i < 70000; ++i) text += "<E/>\n";
  text += "</R>\n";
  std::unique_ptr<XmlDocument> doc;
  ASSERT_OK(LoadText(text, &doc));
  std::vector<XmlNode> nodes = doc->SelectNodes("/R/E");
  ASSERT_EQ(nodes.size(), 70001u);
  EXPECT_EQ(nodes[0].Line(), kEngineKnowsLines ? 2 : 0);
  EXPECT_EQ(nodes[1].Line(), kEngineKnowsLines ? 6 : 0);
  EXPECT_EQ(nodes[70000].Line(), kEngineKnowsLines ? 70005 : 0);
}

}  // namespace
}  // namespace pontevia::access
