// The streaming read the export uses keeps the XML contract of the document
// loader: same texts, same lines, same faults. Built natively against
// libxml2 and, cross-built, run under Wine against MSXML.
#include "xml/xml_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/env.h"
#include "xml/xml_document.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pontevia::access {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

#ifdef _WIN32
// As for the document loader: Wine's msxml3 reports a fault with neither
// line nor column (real MSXML gives both), so under Wine only they are waived.
bool ParseErrorsHavePositions() {
  // Real Windows' ntdll has no wine_get_version export, so finding it means Wine. When ntdll
  // cannot be found, positions are still expected.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ||
         GetProcAddress(ntdll, "wine_get_version") == nullptr;
}
#else
bool ParseErrorsHavePositions() { return true; }
#endif

// Only elements on these absolute paths are kept, and only these attribute names are read from
// them. The tests below rely on both limits: another path selects nothing, and any other name
// reads as absent.
XmlSelection SchoolSelection() {
  return XmlSelection(
      {"/CENTRE", "/CENTRE/MATERIES/MATERIA", "/CENTRE/AULES/AULA",
       "/CENTRE/CURSOS/CURS", "/CENTRE/CURSOS/CURS/GRUP"},
      {"codi", "descripcio", "nom"});
}

// Collects each element's "codi" in the order given. An element without one contributes "",
// because Attribute returns "" for a missing name.
std::vector<std::string> Codes(const std::vector<XmlElement>& elements) {
  std::vector<std::string> codes;
  for (const XmlElement& e : elements) codes.push_back(e.Attribute("codi"));
  return codes;
}

class XmlSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test cases from sharing a folder. TearDown removes the whole folder,
    // so files from one case never reach the next.
    dir_ = fs::temp_directory_path() /
           ("pontevia-sel-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // This is the error_code overload, so a failed cleanup is ignored instead of throwing out of
    // TearDown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Binary mode writes the bytes unchanged, with no newline translation on Windows. The encoding
  // and line checks depend on that. Returns the full path of the file.
  std::string Write(const std::string& name, std::string_view bytes) const {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return (dir_ / name).string();
  }
  // Every call writes to the same name by default. This lets the fault test load the very file
  // just read with XmlDocument. The note Read fills in is discarded.
  Status Read(std::string_view bytes, XmlSelection* selection,
              const std::string& name = "centre.xml") const {
    std::string note;
    return XmlSelection::Read(Env::Default(), Write(name, bytes), selection,
                              &note);
  }

  fs::path dir_;
};

// The school snippet in four encodings reads to the same 1252 texts, with the
// same lossy marks and lines, as the document loader gives.
TEST_F(XmlSelectionTest, EveryEncodingReadsToTheSameAnsiTexts) {
  for (const char* file : {"school_utf8.xml", "school_utf16.xml",
                           "school_latin1.xml", "school_cp1252.xml"}) {
    SCOPED_TRACE(file);
    // Each encoding gets a fresh selection, so nothing selected from one file can satisfy the
    // checks on the next.
    XmlSelection selection = SchoolSelection();
    std::string note;
    ASSERT_TRUE(
        XmlSelection::Read(Env::Default(),
                           std::string(PONTEVIA_TEST_DATA) + "/xml/" + file,
                           &selection, &note)
            .ok());
    EXPECT_EQ(selection.RootName(), "CENTRE");
    ASSERT_EQ(selection.Select("/CENTRE").size(), 1u);
    EXPECT_EQ(selection.Select("/CENTRE")[0].Attribute("descripcio"),
              "IES Son Pacs");
    std::vector<XmlElement> subjects =
        selection.Select("/CENTRE/MATERIES/MATERIA");
    std::vector<XmlElement> rooms = selection.Select("/CENTRE/AULES/AULA");
    ASSERT_EQ(subjects.size(), 3u);
    ASSERT_EQ(rooms.size(), 2u);
    // The literal is split after \xF1 because a hex escape keeps consuming hex digits, and the "a"
    // and "d" that follow would otherwise be read into it.
    EXPECT_EQ(subjects[1].Attribute("descripcio"),
              "Llengua castellana: l'\xF1"
              "and\xFA");
    EXPECT_EQ(subjects[2].Attribute("descripcio"),
              "Col\xB7laboraci\xF3 i ci\xE8ncies");
    EXPECT_EQ(rooms[0].Attribute("descripcio"),
              "Aula d'inform\xE0tica (\x80 2.000)");
    // The third argument is set when converting the value to 1252 had to replace a character. Here
    // the replaced character comes back as "?".
    bool lossy = false;
    EXPECT_EQ(rooms[1].Attribute("descripcio", nullptr, &lossy),
              "Laboratori Erd?s");
    EXPECT_TRUE(lossy);
    // Lines count from 1 and are the data file's lines. All four encodings must report the same
    // ones.
    EXPECT_EQ(subjects[0].Line(), 4);
    EXPECT_EQ(rooms[1].Line(), 10);
    EXPECT_EQ(rooms[1].Name(), "AULA");
  }
}

// Values as the tree gives them: references decoded (an '&' from a reference
// too, however it was written), trimmed of codes up to 32; missing and empty
// told apart; only the names asked for, matched exactly.
TEST_F(XmlSelectionTest,
       AttributeValuesAreDecodedTrimmedAndOnlyTheOnesAskedFor) {
  XmlSelection selection = SchoolSelection();
  // "&amp;#38;" is decoded only once, so it stays the literal "&#38;". Tab and newline written as
  // references are trimmed too, because trimming covers every code up to 32.
  ASSERT_TRUE(Read("<CENTRE><AULES>\n"
                   "<AULA codi='1' descripcio='R &amp; D &#38; &amp;#38; "
                   "&lt;b&gt; &quot;x&quot; &apos;y&apos;'/>\n"
                   "<AULA codi='2' descripcio='&#9;&#10; tabs and breaks &#9;' "
                   "nom=''/>\n"
                   "<AULA codi='3' descripcio='\n   across lines\n  ' "
                   "x:nom='prefixed' xmlns:x='urn:x'/>\n"
                   "<AULA codi='4' DESCRIPCIO='case' curta='not asked'/>\n"
                   "</AULES></CENTRE>",
                   &selection)
                  .ok());
  std::vector<XmlElement> rooms = selection.Select("/CENTRE/AULES/AULA");
  ASSERT_EQ(rooms.size(), 4u);
  EXPECT_EQ(rooms[0].Attribute("descripcio"), "R & D & &#38; <b> \"x\" 'y'");
  EXPECT_EQ(rooms[1].Attribute("descripcio"), "tabs and breaks");
  EXPECT_EQ(rooms[2].Attribute("descripcio"), "across lines");
  const struct {
    size_t room;
    const char* name;
    bool present;
  } kPresence[] = {
      {1, "nom", true},          // empty but there
      {0, "nom", false},         // missing
      {2, "nom", false},         // only under a prefix
      {3, "descripcio", false},  // letter case differs
      {3, "curta", false},       // there, but never asked for
  };
  for (const auto& c : kPresence) {
    SCOPED_TRACE(std::to_string(c.room) + " " + c.name);
    // present is preset to the opposite of the expected answer. A pass therefore proves Attribute
    // wrote it.
    bool present = !c.present;
    // Missing and empty both read as "", so only the out-flag tells them apart.
    EXPECT_EQ(rooms[c.room].Attribute(c.name, &present), "");
    EXPECT_EQ(present, c.present);
  }
}

TEST_F(XmlSelectionTest, ExternalDtdIsNeverRead) {
  // The DTD sits beside centre.xml. A reader that followed the SYSTEM id relative to the document
  // would find it and give CURS a default descripcio.
  Write("centre.dtd", "<!ATTLIST CURS descripcio CDATA 'DES DE LA DTD'>\n");
  XmlSelection selection = SchoolSelection();
  ASSERT_TRUE(
      Read("<!DOCTYPE CENTRE SYSTEM 'centre.dtd'>\n<CENTRE><CURSOS><CURS "
           "codi='1'/></CURSOS></CENTRE>",
           &selection)
          .ok());
  bool present = true;
  EXPECT_EQ(selection.Select("/CENTRE/CURSOS/CURS")
                .at(0)
                .Attribute("descripcio", &present),
            "");
  EXPECT_FALSE(present);
}

TEST_F(XmlSelectionTest, SelectsByAbsolutePathAndChildrenInDocumentOrder) {
  XmlSelection selection = SchoolSelection();
  // Three things must not be selected: the commented-out CURS, the GRUP nested under ALTRE, and
  // the CURS under ALTRES. The second CURSOS block continues the same document order.
  ASSERT_TRUE(Read("<CENTRE>\n"
                   "  <CURSOS>\n"
                   "    <CURS codi='1'><GRUP codi='1A'/><ALTRE><GRUP "
                   "codi='no'/></ALTRE><GRUP codi='1B'/></CURS>\n"
                   "    <!-- <CURS codi='comentari'/> -->\n"
                   "    <CURS codi='2'/>\n"
                   "  </CURSOS>\n"
                   "  <ALTRES><CURSOS><CURS codi='no'/></CURSOS></ALTRES>\n"
                   "  <CURSOS>\n"
                   "    <CURS codi='3'><GRUP codi='3A'/></CURS>\n"
                   "  </CURSOS>\n"
                   "</CENTRE>",
                   &selection)
                  .ok());
  EXPECT_THAT(Codes(selection.Select("/CENTRE/CURSOS/CURS")),
              ElementsAre("1", "2", "3"));
  EXPECT_THAT(Codes(selection.Select("/CENTRE/CURSOS/CURS/GRUP")),
              ElementsAre("1A", "1B", "3A"));
  // Each of these selects nothing. That covers a path never asked for, a listed prefix that is not
  // itself a path (/CENTRE/CURSOS), a relative path, the descendant axis, the root and the empty
  // string.
  for (const char* path :
       {"/CENTRE/AULES/AULA", "/CENTRE/CURSOS", "/ALTRE/CURSOS/CURS",
        "CENTRE/CURSOS/CURS", "/CENTRE//CURS", "/", ""}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(selection.Select(path).empty());
  }
  std::vector<XmlElement> courses = selection.Select("/CENTRE/CURSOS/CURS");
  // Children gives only direct children that were selected. GRUP "no" sits under ALTRE, and ALTRE
  // itself was never asked for.
  EXPECT_THAT(Codes(courses[0].Children("GRUP")), ElementsAre("1A", "1B"));
  EXPECT_TRUE(courses[1].Children("GRUP").empty());
  EXPECT_THAT(Codes(courses[2].Children("GRUP")), ElementsAre("3A"));
  EXPECT_TRUE(courses[0].Children("ALTRE").empty());  // never asked for
  EXPECT_EQ(courses[2].Line(), 9);

  // Another root: its name is known, and nothing is selected.
  ASSERT_TRUE(
      Read("<HORARI><CURSOS><CURS codi='1'/></CURSOS></HORARI>", &selection)
          .ok());
  // Reading into the same selection replaces what the earlier read gave, so no CENTRE element
  // survives.
  EXPECT_EQ(selection.RootName(), "HORARI");
  EXPECT_TRUE(selection.Select("/CENTRE/CURSOS/CURS").empty());
}

// Faults read as the document loader reports them, word for word, and leave
// nothing selected.
TEST_F(XmlSelectionTest, FaultsAreReportedAsTheLoaderReportsThem) {
  const struct {
    const char* why;
    const char* text;
    // 0 means the position is not checked. This is used for faults found at the end of input or
    // before any element.
    int line;  // where the fault is, when the engine gives positions
    // An empty string matches any message under HasSubstr.
    const char* has;
  } kCases[] = {
      {"closing tag differs",
       "<CENTRE>\n<CURSOS><CURS codi='1'/>\n</CURS>\n</CENTRE>\n", 3, ""},
      {"bare ampersand",
       "<CENTRE>\n<AULES><AULA descripcio='R & D'/></AULES>\n</CENTRE>\n", 2,
       ""},
      {"second root", "<CENTRE/>\n<CENTRE/>\n", 2, ""},
      {"repeated attribute",
       "<CENTRE>\n\n<AULES><AULA codi='1' codi='2'/></AULES>\n</CENTRE>\n", 3,
       ""},
      {"cut short", "<CENTRE>\n<CURSOS><CURS codi='1'/>\n", 0, ""},
      {"empty", "", 0, "vacío"},
      {"internal entity",
       "<!DOCTYPE CENTRE [\n<!ENTITY e 'x'>\n]>\n<CENTRE a='&e;'/>", 0,
       "no se aceptan"},
      {"attribute default",
       "<!DOCTYPE CENTRE [<!ATTLIST CURS codi CDATA 'x'>]>\n<CENTRE/>", 0,
       "no se aceptan"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    XmlSelection selection = SchoolSelection();
    Status s = Read(c.text, &selection);
    EXPECT_EQ(s.code(), StatusCode::kBadInput);
    EXPECT_THAT(s.message(), HasSubstr("centre.xml"));
    EXPECT_THAT(s.message(), HasSubstr(c.has));
    // Position checks are waived under Wine's msxml3, which gives neither line nor column.
    if (c.line > 0 && ParseErrorsHavePositions()) {
      EXPECT_THAT(s.message(),
                  HasSubstr("línea " + std::to_string(c.line) + ", columna "));
    }
    std::unique_ptr<XmlDocument> doc;
    // The loader reads the same centre.xml just written, and its message must match word for word.
    EXPECT_EQ(
        s.message(),
        XmlDocument::Load(Env::Default(), (dir_ / "centre.xml").string(), &doc)
            .message());
    // After a fault, nothing stays selected and the root name is empty.
    EXPECT_TRUE(selection.Select("/CENTRE/CURSOS/CURS").empty());
    EXPECT_EQ(selection.RootName(), "");
  }
  XmlSelection selection = SchoolSelection();
  std::string note;
  // A file that does not exist is kNotFound, not kBadInput, and the message names the file.
  Status s = XmlSelection::Read(
      Env::Default(), (dir_ / "no-existe.xml").string(), &selection, &note);
  EXPECT_EQ(s.code(), StatusCode::kNotFound);
  EXPECT_THAT(s.message(), HasSubstr("no-existe.xml"));
}

// Lines point where the start tag opens: past libxml2's own 65535, and past
// markup that holds '<' or '>' without being an element.
TEST_F(XmlSelectionTest, LineIsWhereTheStartTagOpens) {
  XmlSelection marked = SchoolSelection();
  ASSERT_TRUE(Read("<?xml version='1.0'?>\n"
                   "<!DOCTYPE CENTRE [\n"
                   "  <!ELEMENT CENTRE ANY>\n"
                   "  <!-- <AULA> ] > -->\n"
                   "  <?pi <AULA> ?>\n"
                   "]>\n"
                   "<CENTRE><!-- <AULES><AULA/>\n"
                   " --><AULES><![CDATA[<AULA>\n"
                   "]]><?pi <AULA/> ?>\n"
                   "<AULA codi='1' descripcio='a > b'/><!--\n"
                   "--><AULA codi='2'/>\n"
                   "</AULES></CENTRE>\n",
                   &marked)
                  .ok());
  std::vector<XmlElement> marked_rooms = marked.Select("/CENTRE/AULES/AULA");
  ASSERT_EQ(marked_rooms.size(), 2u);
  EXPECT_EQ(marked_rooms[0].Line(), 10);
  EXPECT_EQ(marked_rooms[1].Line(), 11);

  std::string text =
      "<CENTRE><AULES>\n<AULA\n  codi='1'\n  descripcio='a > b'\n/>\n";
  for (int i = 0; i < 70000; ++i) text += "<ALTRE/>\n<AULA/>\n";
  text += "</AULES></CENTRE>\n";
  XmlSelection selection = SchoolSelection();
  ASSERT_TRUE(Read(text, &selection).ok());
  std::vector<XmlElement> rooms = selection.Select("/CENTRE/AULES/AULA");
  // The 70001 rooms are the first AULA plus one from each of the 70000 passes. The ALTRE elements
  // are never selected.
  ASSERT_EQ(rooms.size(), 70001u);
  EXPECT_EQ(rooms[0].Line(), 2);
  EXPECT_EQ(rooms[1].Line(), 7);
  EXPECT_EQ(rooms[70000].Line(), 140005);
}

}  // namespace
}  // namespace pontevia::access
