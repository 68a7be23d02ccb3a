// Each table builder on a small school written inline, read back field by
// field. Expected values are worked by hand from the tables' rules.
#include "export/table_builders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "export/assignment_lines.h"
#include "export/source_attributes.h"
#include "export/warning_log.h"
#include "unit/export/export_fixture.h"
#include "unit/testutil/temp_folder.h"
#include "xml/xml_selection.h"

namespace pontevia::exporter {
namespace {

using testing::ReadTableText;
using testing::ScriptedUser;
using testing::Showing;
using Rows = std::vector<std::vector<std::string>>;

// Each test gets its own temporary folder. ctx_ points into the other members, so they must
// outlive it. user_ is declared before warnings_ so that it is built before warnings_ takes its
// address.
class BuilderTest : public ::testing::Test {
 protected:
  // warnings_ passes what it logs to user_, which is why tests read user_.warnings as well as
  // warnings_.messages().
  BuilderTest() : warnings_(&user_) {
    ctx_.env = access::Env::Default();
    ctx_.folder = dir_.path();
    ctx_.ui = &user_;
    ctx_.warnings = &warnings_;
    ctx_.counts = &counts_;
  }

  std::unique_ptr<access::XmlSelection> Load(const std::string& body) {
    return testing::LoadXmlText(
        dir_.path(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CENTRE>" +
                         body + "</CENTRE>");
  }

  testing::TempFolder dir_;
  ScriptedUser user_;
  WarningLog warnings_;
  // Each builder appends one TableCount per table it writes, in the order the tables are written.
  std::vector<TableCount> counts_;
  BuildContext ctx_;
};

TEST_F(BuilderTest, SubjectsThenActivitiesWithTheirCodesAndCuts) {
  // 90 characters, so NOMBRE, which is 80 wide, keeps only the first 80.
  const std::string long_name(90, 'n');
  auto doc = Load(
      "<MATERIES>"
      "<MATERIA codi='1001' curs='C1' descripcio='Matemàtiques' curta='MAT'/>"
      "<MATERIA codi='1002' curs='C1' descripcio='  Llengua\t' "
      "curta='ABCDEFGHIJK'/>"
      "<MATERIA codi='1003' curs='C2' descripcio='" +
      long_name +
      "' curta='mat'/>"
      "<MATERIA codi='1004' curs='C2' descripcio='Deu' curta='ABCDEFGHIJ'/>"
      "</MATERIES>"
      "<ACTIVITATS>"
      "<ACTIVITAT codi='GUARDIA-DE-PATI' descripcio='Guàrdia' "
      "curta='GUARDIAPATI1'/>"
      "<ACTIVITAT codi='MAT' descripcio='Activitat' curta='X'/>"
      "<ACTIVITAT codi='MAT' descripcio='Altra' curta='Y'/>"
      "</ACTIVITATS>");
  ASSERT_TRUE(BuildSubjectsTable(*doc, &ctx_).ok());

  // ReadTableText gives the field names and every row as text, with trailing blanks dropped.
  auto t = ReadTableText(dir_.path(), "ASIGNOMT");
  EXPECT_EQ(t.fields, (std::vector<std::string>{
                          "COD", "CODLARGO", "NOMBRE", "CODI", "HORAS",
                          "CODICURS", "ESTAREA", "DENIVEL", "DECURSO"}));
  // Worked rows. '  Llengua\t' is trimmed. 'ABCDEFGHIJK' has 11 characters and becomes its first
  // nine plus its last. 'mat' meets 'MAT' ignoring case, so its COD is 'mat1' while CODLARGO keeps
  // 'mat'. An activity's CODLARGO is its curta cut to ten ('GUARDIAPAT'). Two activities share
  // 'MAT' with each other and with the first subject. ESTAREA is F for subjects and T for
  // activities.
  const Rows want = {
      {"MAT", "MAT", "Matem\xE0tiques", "1001", "4", "C1", "F", "", ""},
      {"ABCDEFGHIK", "ABCDEFGHIK", "Llengua", "1002", "4", "C1", "F", "", ""},
      {"mat1", "mat", std::string(80, 'n'), "1003", "4", "C2", "F", "", ""},
      {"ABCDEFGHIJ", "ABCDEFGHIJ", "Deu", "1004", "4", "C2", "F", "", ""},
      // activities: COD is the identifier cut to 10, never numbered
      {"GUARDIA-DE", "GUARDIAPAT", "Gu\xE0rdia", "GUARDIA-DE-PATI", "4", "",
       "T", "", ""},
      {"MAT", "X", "Activitat", "MAT", "4", "", "T", "", ""},
      {"MAT", "Y", "Altra", "MAT", "4", "", "T", "", ""},
  };
  EXPECT_EQ(t.rows, want);
  // One count for the one table: 4 subjects plus 3 activities make 7 records.
  ASSERT_EQ(counts_.size(), 1u);
  EXPECT_EQ(counts_[0].table, "ASIGNOMT");
  EXPECT_EQ(counts_[0].records, 7);
}

TEST_F(BuilderTest, EmptyDocumentGivesEmptyTablesWithAllFields) {
  auto doc = Load("");
  ASSERT_TRUE(BuildSubjectsTable(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildTeachersTable(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildRoomsTable(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildDayHourFrame(&ctx_).ok());
  // With nothing to write, each table must still have its full field list.
  const struct {
    const char* table;
    std::vector<std::string> fields;
  } kCases[] = {
      {"ASIGNOMT",
       {"COD", "CODLARGO", "NOMBRE", "CODI", "HORAS", "CODICURS", "ESTAREA",
        "DENIVEL", "DECURSO"}},
      {"PROFT", {"ABREV", "NOMBRE", "DEPART", "DNI", "CODI"}},
      {"AULAT", {"ABREV", "NOMBRE", "EDIFICIO", "MAXALUM", "CODI"}},
      {"DIASHORAST",
       {"DIHO", "CODDIHO", "DIA", "TEXTODIA", "HORA", "TEXTOHOR", "HORADESDE",
        "HORAHASTA", "MINUTOS", "MARCO", "MARCOXML"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.table);
    auto t = ReadTableText(dir_.path(), c.table);
    EXPECT_EQ(t.fields, c.fields);
    EXPECT_TRUE(t.rows.empty());
  }
  // The frame writes no DIASHORAST.MDX. MATIB, by contrast, does get its .MDX in the groups test.
  EXPECT_FALSE(access::Env::Default()->FileExists(dir_.File("DIASHORAST.MDX")));
}

TEST_F(BuilderTest, FieldWidthsAndTypesAsHoraliaExpects) {
  auto doc = Load("");
  ASSERT_TRUE(BuildSubjectsTable(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildDayHourFrame(&ctx_).ok());
  std::unique_ptr<access::TableReader> table;
  ASSERT_TRUE(access::TableReader::Open(access::Env::Default(), dir_.path(),
                                        "ASIGNOMT", access::ShareMode::kShared,
                                        &table)
                  .ok());
  std::vector<int> widths;
  // Only character fields are collected, so ESTAREA drops out. The eight widths are, in order,
  // COD, CODLARGO, NOMBRE, CODI, HORAS, CODICURS, DENIVEL and DECURSO.
  for (const auto& f : table->fields()) {
    if (f.type == access::FieldType::kCharacter) widths.push_back(f.width);
  }
  EXPECT_EQ(widths, (std::vector<int>{10, 10, 80, 20, 8, 20, 5, 3}));
  // Index 6 is ESTAREA, the one non-character field.
  EXPECT_EQ(table->fields()[6].type, access::FieldType::kLogical);
  ASSERT_TRUE(table->Close().ok());

  ASSERT_TRUE(access::TableReader::Open(access::Env::Default(), dir_.path(),
                                        "DIASHORAST",
                                        access::ShareMode::kShared, &table)
                  .ok());
  widths.clear();
  // Here every field is taken, and MARCO is one character wide.
  for (const auto& f : table->fields()) widths.push_back(f.width);
  EXPECT_EQ(widths, (std::vector<int>{10, 10, 20, 20, 8, 8, 8, 8, 8, 1, 10}));
  ASSERT_TRUE(table->Close().ok());
}

TEST_F(BuilderTest, TeachersNamesCodesAndCuts) {
  // 76 'N' plus '12345' is 81 characters. The expected 80-character NOMBRE is 75 'N' plus '12345',
  // so the cut keeps the last five characters. The third field is the first 40 characters.
  const std::string name81 = std::string(76, 'N') + "12345";
  // 45 characters; CODI keeps 40.
  const std::string codi45(45, '7');
  auto doc = Load(
      "<PLACES>"
      "<PLACA codi='P1' descripcio='" +
      name81 +
      "' curta='ABCDEFGHIJ'/>"
      "<PLACA codi='P2' descripcio='" +
      std::string(80, 'e') +
      "' curta='ABCDEFGHIJ'/>"
      "<PLACA codi='P3' descripcio='Tres' curta='ABCDEFGHIJ'/>"
      "<PLACA codi='" +
      codi45 +
      "' descripcio='Quatre' curta=''/>"
      "<PLACA codi='P5' descripcio='Cinc' curta=' '/>"
      "<PLACA codi='P6' descripcio='Sis' curta='ABCDEFGHIJKL'/>"
      "</PLACES>");
  ASSERT_TRUE(BuildTeachersTable(*doc, &ctx_).ok());
  auto t = ReadTableText(dir_.path(), "PROFT");
  // Worked rows. An empty curta gives an empty ABREV. The curta ' ' counts as empty too and, being
  // the second empty teacher base, gets 'P1'. 'ABCDEFGHIJKL' keeps its first nine characters.
  const Rows want = {
      {"ABCDEFGHIJ", std::string(75, 'N') + "12345", std::string(40, 'N'), "",
       "P1"},
      {"ABCDEFGHJ1", std::string(80, 'e'), std::string(40, 'e'), "", "P2"},
      // the plain shortening would repeat 'ABCDEFGHJ1'
      {"ABCDEFGHJ2", "Tres", "Tres", "", "P3"},
      {"", "Quatre", "Quatre", "", std::string(40, '7')},
      {"P1", "Cinc", "Cinc", "", "P5"},
      {"ABCDEFGHI", "Sis", "Sis", "", "P6"},
  };
  EXPECT_EQ(t.rows, want);
}

TEST_F(BuilderTest, RoomsNamesAndCodes) {
  // 75 characters. CODI keeps 60, and NOMBRE '(' + code + ') Gimnàs' is cut to 80.
  const std::string long_codi(75, 'X');
  auto doc = Load(
      "<AULES>"
      "<AULA codi='A12' descripcio='Aula 12'/>"
      "<AULA codi='L1' descripcio='Laboratorio de Ciencias'/>"
      "<AULA codi='L2' descripcio='Laboratorio de Ciencias'/>"
      "<AULA codi='R9' descripcio=''/>"
      "<AULA codi='R10' descripcio=''/>"
      "<AULA codi='" +
      long_codi +
      "' descripcio='Gimnàs'/>"
      "</AULES>");
  ASSERT_TRUE(BuildRoomsTable(*doc, &ctx_).ok());
  auto t = ReadTableText(dir_.path(), "AULAT");
  // ABREV is the description, shortened and numbered like the room short codes. NOMBRE is '(code)
  // description'. The two empty descriptions get '' and then '1'.
  const Rows want = {
      {"Aula 12", "(A12) Aula 12", "", "", "A12"},
      {"Laboratori", "(L1) Laboratorio de Ciencias", "", "", "L1"},
      {"Laborator1", "(L2) Laboratorio de Ciencias", "", "", "L2"},
      {"", "(R9)", "", "", "R9"},  // '(R9) ' reads back without its blank
      {"1", "(R10)", "", "", "R10"},
      {"Gimn\xE0s", ("(" + long_codi + ") Gimn\xE0s").substr(0, 80), "", "",
       std::string(60, 'X')},
  };
  EXPECT_EQ(t.rows, want);
}

// A text longer than its field loses its end: the warning names the element
// by its code, the attribute, the table's field and what was kept. A text
// that fits exactly says nothing.
TEST_F(BuilderTest, TextsCutToTheirFieldAreToldByElement) {
  // Worked lengths. 81 'm' loses one character, while 80 'e' fits and is silent. 85 'g' loses
  // five. 81 'p' loses one. For rooms, '(A1) ' plus 75 'a' is exactly 80, but '(A12) ' plus 75 'b'
  // is 81, which keeps 74 'b'.
  auto doc = Load(
      "<MATERIES>"
      "<MATERIA codi='1001' curs='C1' descripcio='" +
      std::string(81, 'm') +
      "' curta='MAT'/>"
      "<MATERIA codi='1002' curs='C1' descripcio='" +
      std::string(80, 'e') +
      "' curta='ABC'/>"
      "</MATERIES>"
      "<ACTIVITATS><ACTIVITAT codi='G1' descripcio='" +
      std::string(85, 'g') +
      "' curta='GU'/></ACTIVITATS>"
      "<PLACES><PLACA codi='P1' descripcio='" +
      std::string(81, 'p') +
      "' curta='PP'/></PLACES>"
      "<AULES>"
      "<AULA codi='A1' descripcio='" +
      std::string(75, 'a') +
      "'/>"
      "<AULA codi='A12' descripcio='" +
      std::string(75, 'b') +
      "'/>"
      "</AULES>");
  ASSERT_TRUE(BuildSubjectsTable(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildTeachersTable(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildRoomsTable(*doc, &ctx_).ok());
  // Four warnings, in building order: the subject, the activity, the teacher, and room A12 only.
  const std::vector<std::vector<std::string>> want = {
      {"La descripción de la materia 1001 (elemento MATERIA", "«descripcio»",
       "campo NOMBRE de la tabla ASIGNOMT, de 80 caracteres",
       "«" + std::string(80, 'm') + "»", "se ha perdido un carácter"},
      {"La descripción de la actividad G1", "se han perdido 5 caracteres"},
      {"La descripción de la plaza de profesor P1",
       "campo NOMBRE de la tabla PROFT", "«" + std::string(80, 'p') + "»"},
      {"La descripción del aula A12 (elemento AULA",
       "campo NOMBRE de la tabla AULAT",
       "«(A12) " + std::string(74, 'b') + "»"},
  };
  const std::vector<std::string> got = warnings_.messages();
  // The count is checked first so that the loop below indexes only existing messages.
  ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < want.size(); ++i) {
    for (const std::string& piece : want[i])
      EXPECT_THAT(got[i], ::testing::HasSubstr(piece));
  }
}

TEST_F(BuilderTest, MissingAttributeReadsEmptyAndIsReported) {
  auto doc = Load(
      "<PLACES>\n"
      "<PLACA codi='P1' descripcio='Una'/>\n"
      "</PLACES>");
  ASSERT_TRUE(BuildTeachersTable(*doc, &ctx_).ok());
  auto t = ReadTableText(dir_.path(), "PROFT");
  // The missing curta is read as empty, so ABREV is empty.
  EXPECT_EQ(t.rows, (Rows{{"", "Una", "Una", "", "P1"}}));
  ASSERT_EQ(user_.warnings.size(), 1u);
  EXPECT_NE(user_.warnings[0].find("PLACA"), std::string::npos)
      << user_.warnings[0];
  EXPECT_NE(user_.warnings[0].find("«curta»"), std::string::npos)
      << user_.warnings[0];
  EXPECT_NE(user_.warnings[0].find("línea 3"), std::string::npos)
      << user_.warnings[0];
}

// The warning names the thing by its GestIB code, the datum in staff's words,
// and where it can be completed: a code only in GestIB, a name also in Horalia.
TEST(MissingAttributeMessage, NamesTheThingTheDatumAndWhereToCompleteIt) {
  const struct {
    const char* element;
    int line;
    const char* attribute;
    const char* code;
    std::vector<std::string> words;
    bool horalia_too;
  } kCases[] = {
      {"MATERIA",
       12,
       "curta",
       "4021",
       {"A la materia 4021 (elemento MATERIA de la línea 12)", "la abreviatura",
        "«curta»"},
       true},
      {"PLACA",
       0,
       "descripcio",
       "P7",
       {"A la plaza de profesor P7 (elemento PLACA)", "la descripción"},
       true},
      {"AULA",
       3,
       "codi",
       "",
       {"Al aula (elemento AULA de la línea 3)", "el código"},
       false},
      {"MATERIA",
       5,
       "curs",
       "9",
       {"A la materia 9", "el curso al que pertenece"},
       false},
      {"CURS",
       8,
       "descripcio",
       "C1",
       {"Al curso C1 (elemento CURS de la línea 8)"},
       true},
      {"GRUP", 9, "nom", "A", {"Al grupo A", "el nombre", "«nom»"}, true},
  };
  for (const auto& c : kCases) {
    const std::string m =
        MissingAttributeMessage(c.element, c.line, c.attribute, c.code);
    SCOPED_TRACE(m);
    for (const std::string& w : c.words)
      EXPECT_NE(m.find(w), std::string::npos) << w;
    EXPECT_NE(m.find("GestIB"), std::string::npos);
    EXPECT_EQ(m.find("Horalia") != std::string::npos, c.horalia_too);
    EXPECT_EQ(m.find("línea 0"), std::string::npos);
  }
}

// Codes that a lookup by code would get wrong without a word: repeated, or
// cut to the field so that they meet another. The tables still get every
// element; the user is told which ones.
TEST_F(BuilderTest, RepeatedAndCutCodesAreReported) {
  // Both codes are over 20 characters. Cut to the 20-character CODI, each becomes 20 'A', so they
  // meet.
  const std::string long_a(25, 'A');
  const std::string long_b = std::string(20, 'A') + "BBBBB";
  const struct {
    const char* why;
    std::string xml;
    // A function pointer lets one loop drive a different builder for each row.
    Status (*build)(const access::XmlSelection&, BuildContext*);
    std::vector<std::vector<std::string>>
        want;  // words of each warning, in order
  } kCases[] = {
      {"teacher code repeated",
       "<PLACES><PLACA codi='P1' descripcio='Una' curta='U'/>"
       "<PLACA codi='P1' descripcio='Otra' curta='O'/></PLACES>",
       BuildTeachersTable,
       {{"PLACA", "P1", "repite", "PROFT"}}},
      {"room codes distinct",
       "<AULES><AULA codi='A1' descripcio='x'/><AULA codi='A2' "
       "descripcio='y'/></AULES>",
       BuildRoomsTable,
       {}},
      {"subject and activity may share a code",
       "<MATERIES><MATERIA codi='7' curs='C' descripcio='M' "
       "curta='M'/></MATERIES>"
       "<ACTIVITATS><ACTIVITAT codi='7' descripcio='G' "
       "curta='G'/></ACTIVITATS>",
       BuildSubjectsTable,
       {}},
      {"subject codes cut into one",
       "<MATERIES><MATERIA codi='" + long_a +
           "' curs='C' descripcio='M' curta='M'/>"
           "<MATERIA codi='" +
           long_b + "' curs='C' descripcio='N' curta='N'/></MATERIES>",
       BuildSubjectsTable,
       {{long_a, "más de 20", "ASIGNOMT"},
        {long_b, "más de 20"},
        {long_b, long_a, "coincide"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    // The rows share the fixture's user, so warnings from the previous row are cleared first.
    user_.warnings.clear();
    auto doc = Load(c.xml);
    ASSERT_TRUE(c.build(*doc, &ctx_).ok());
    ASSERT_EQ(user_.warnings.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      for (const std::string& word : c.want[i]) {
        EXPECT_NE(user_.warnings[i].find(word), std::string::npos)
            << word << " in " << user_.warnings[i];
      }
    }
  }
}

TEST_F(BuilderTest, CharacterOutside1252IsReplacedAndReported) {
  // The character reference is not in the 1252 code page. The builder writes '?' in its place and
  // warns once.
  auto doc =
      Load("<AULES><AULA codi='A1' descripcio='Aula &#x4E2D;'/></AULES>");
  ASSERT_TRUE(BuildRoomsTable(*doc, &ctx_).ok());
  EXPECT_EQ(ReadTableText(dir_.path(), "AULAT").Column("ABREV"),
            (std::vector<std::string>{"Aula ?"}));
  ASSERT_EQ(user_.warnings.size(), 1u);
  EXPECT_NE(user_.warnings[0].find("«descripcio»"), std::string::npos)
      << user_.warnings[0];
  EXPECT_NE(user_.warnings[0].find("AULA"), std::string::npos)
      << user_.warnings[0];
}

TEST_F(BuilderTest, ManyMissingAttributesAreCountedNotListed) {
  std::string rooms;
  // Each room lacks descripcio, which gives 50 warnings of one kind.
  for (int i = 0; i < 50; ++i)
    rooms += "<AULA codi='A" + std::to_string(i) + "'/>";
  auto doc = Load("<AULES>" + rooms + "</AULES>");
  ASSERT_TRUE(BuildRoomsTable(*doc, &ctx_).ok());
  // The summary line for the warnings held back comes from Finish.
  warnings_.Finish();
  // Every warning is kept (the summary counts them all); the user is told the
  // first ones and then how many more.
  EXPECT_EQ(warnings_.messages().size(), 50u);
  ASSERT_EQ(user_.warnings.size(),
            static_cast<size_t>(WarningLog::kFullPerKind) + 1);
  // 50 warnings with 30 left over means WarningLog::kFullPerKind is 20 in this run.
  EXPECT_NE(user_.warnings.back().find("Hay 30 avisos más"), std::string::npos)
      << user_.warnings.back();
}

// The completion loop of the level and course dialog, one row per script.
TEST_F(BuilderTest, CoursesDialogLoop) {
  using End = Showing::End;
  const std::map<std::string, std::pair<std::string, std::string>> all = {
      {"C1", {"ESO", "1"}}, {"C2", {"BATX", "2"}}};
  // C2's course is only blanks, which counts as missing.
  const std::map<std::string, std::pair<std::string, std::string>> half = {
      {"C1", {"ESO", "1"}}, {"C2", {"BATX", "  "}}};
  // The script gives one Showing for each time the dialog is shown. offered holds, per showing,
  // whether leaving with data missing was offered. nivel and curso are CURSOST's expected columns.
  const struct {
    const char* why;
    std::vector<Showing> script;
    std::vector<bool> offered;
    bool forced_exit;
    std::vector<std::string> nivel, curso;
  } kCases[] = {
      {"complete at once",
       {{all, nullptr, End::kOk}},
       {false},
       false,
       {"ESO", "BATX"},
       {"1", "2"}},
      {"missing, then complete",
       {{half, nullptr, End::kOk}, {all, nullptr, End::kOk}},
       {false, true},
       false,
       {"ESO", "BATX"},
       {"1", "2"}},
      {"missing twice, then forced exit",
       {{half, nullptr, End::kOk},
        {{}, nullptr, End::kOk},
        {{}, nullptr, End::kForcedExit}},
       {false, true, true},
       true,
       {"ESO", "BATX"},
       {"1", ""}},
      {"closed from the title bar with data missing",
       {{half, nullptr, End::kTitleBar}},
       {false},
       false,
       {"ESO", "BATX"},
       {"1", ""}},
  };
  // Each row gets its own folder, user and counts. ctx_ is copied, so env and warnings come from
  // the fixture and the fixture's own context is left as it was.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    testing::TempFolder dir;
    ScriptedUser user(c.script);
    BuildContext ctx = ctx_;
    ctx.folder = dir.path();
    ctx.ui = &user;
    std::vector<TableCount> counts;
    ctx.counts = &counts;
    auto doc = testing::LoadXmlText(
        dir.path(),
        "<CENTRE><CURSOS><CURS codi='C1' descripcio='1r ESO'/>"
        "<CURS codi='C2' descripcio='2n Batxillerat'/></CURSOS></CENTRE>");
    bool offered = false, forced = false;
    ASSERT_TRUE(BuildCoursesTable(*doc, &ctx, &offered, &forced).ok());
    EXPECT_EQ(user.force_exit_offered, c.offered);
    // The dialog must be shown as many times as the row scripts.
    EXPECT_TRUE(user.showings_.empty()) << "fewer showings than scripted";
    EXPECT_EQ(forced, c.forced_exit);
    auto t = ReadTableText(dir.path(), "CURSOST");
    EXPECT_EQ(t.fields, (std::vector<std::string>{"CODI", "DESCRIPCIO", "NIVEL",
                                                  "CURSO"}));
    EXPECT_EQ(t.Column("CODI"), (std::vector<std::string>{"C1", "C2"}));
    EXPECT_EQ(t.Column("NIVEL"), c.nivel);
    EXPECT_EQ(t.Column("CURSO"), c.curso);
  }
}

// A previous CURSOST that is there but cannot be read is named, with the
// reason, before the dialog asks for every level as if none were remembered;
// a long course description is told like any cut text.
TEST_F(BuilderTest, AnUnreadablePreviousCoursesTableIsTold) {
  // The previous CURSOST sits in workdir, apart from the output folder. Its bytes are no table, so
  // no level can be remembered.
  testing::TempFolder workdir;
  testing::WriteBytes(workdir.File("CURSOST.DBF"), "esto no es una tabla");
  ScriptedUser user(
      {Showing{{{"C1", {"ESO", "1"}}}, nullptr, Showing::End::kOk}});
  ctx_.ui = &user;
  ctx_.workdir = workdir.path();
  // 101 characters against a 100-character DESCRIPCIO, so one character is lost and told.
  auto doc = Load("<CURSOS><CURS codi='C1' descripcio='" +
                  std::string(101, 'd') + "'/></CURSOS>");
  bool offered = false, forced = false;
  ASSERT_TRUE(BuildCoursesTable(*doc, &ctx_, &offered, &forced).ok());
  const std::vector<std::string> got = warnings_.messages();
  // Exactly two messages: the unreadable previous table first, then the cut description.
  ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
  EXPECT_THAT(got[0], ::testing::HasSubstr(
                          "No se han podido recordar los niveles y cursos"));
  EXPECT_THAT(got[0], ::testing::HasSubstr(workdir.File("CURSOST.DBF")));
  EXPECT_THAT(got[0], ::testing::HasSubstr("no es una tabla dBase válida"));
  EXPECT_THAT(got[1], ::testing::HasSubstr("La descripción del curso C1"));
  EXPECT_THAT(got[1],
              ::testing::HasSubstr(
                  "campo DESCRIPCIO de la tabla CURSOST, de 100 caracteres"));
}

TEST_F(BuilderTest, CoursesDialogShownOnceForASchoolWithoutCourses) {
  // One default Showing: the dialog is shown once, leaving with data missing is not offered, and
  // CURSOST has no rows.
  ScriptedUser user({Showing{}});
  ctx_.ui = &user;
  auto doc = Load("");
  bool offered = false, forced = false;
  ASSERT_TRUE(BuildCoursesTable(*doc, &ctx_, &offered, &forced).ok());
  EXPECT_EQ(user.force_exit_offered, std::vector<bool>{false});
  EXPECT_TRUE(ReadTableText(dir_.path(), "CURSOST").rows.empty());
}

TEST_F(BuilderTest, DialogFailureStopsTheStep) {
  // The dialog fails. The builder must return that failure's code instead of going on.
  struct BrokenDialog : ScriptedUser {
    Status ShowCoursesDialog(access::Env*, const std::string&, bool,
                             CoursesDialogOutcome*) override {
      return Status::IoError("la tabla no se puede leer");
    }
  } user;
  ctx_.ui = &user;
  auto doc = Load("<CURSOS><CURS codi='C1' descripcio='x'/></CURSOS>");
  bool offered = false, forced = false;
  EXPECT_EQ(BuildCoursesTable(*doc, &ctx_, &offered, &forced).code(),
            StatusCode::kIoError);
}

// Groups take their course's level and course from CURSOST as the user left
// it; subjects take the level and course of their course's first group.
TEST_F(BuilderTest, GroupsSubjectsByLevelAndAssignmentLines) {
  // 25 characters. CURSOST and GRUPOST store it cut to 20, but the groups look up CURSOST by the
  // whole code.
  const std::string long_code =
      "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25: stored cut, never found
  auto doc = Load(
      "<MATERIES>"
      "<MATERIA codi='1001' curs='C1' descripcio='Matemàtiques' curta='MAT'/>"
      "<MATERIA codi='1002' curs='C9' descripcio='Sense grups' curta='SG'/>"
      "<MATERIA codi='1003' curs='c1' descripcio='Una altra lletra' "
      "curta='AL'/>"
      "<MATERIA codi='1004' curs='C2' descripcio='Matemàtiques II' "
      "curta='MAT'/>"
      "<MATERIA codi='1005' curs='C4' descripcio='Curs sense grups' "
      "curta='CSG'/>"
      "</MATERIES>"
      "<ACTIVITATS><ACTIVITAT codi='GUARD' descripcio='Guàrdia' "
      "curta='GUARDIA'/></ACTIVITATS>"
      "<CURSOS>"
      "<CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' nom='A'/><GRUP "
      "codi='102' nom='B'/>"
      "<GRUP codi='103' nom='C'/></CURS>"
      "<CURS codi='C2' descripcio='2n Batxillerat'><GRUP codi='901' nom='A'/>"
      "<GRUP codi='902' nom='Ciencias'/></CURS>"
      "<CURS codi='C3' descripcio='2n Batxillerat B'><GRUP codi='903' "
      "nom='A'/></CURS>"
      "<CURS codi='C1' descripcio='Repetit'><GRUP codi='104' nom='D'/></CURS>"
      "<CURS codi='C4' descripcio='Sense grups'/>"
      "<CURS codi='" +
      long_code +
      "' descripcio='Llarg'><GRUP codi='990' nom='Z'/></CURS>"
      "<CURS codi=' ' descripcio='Sense codi'><GRUP codi='991' nom='Q'/></CURS>"
      "</CURSOS>");
  Showing showing;
  // The seven rows follow the CURS records in order: C1, C2, C3, the repeated C1, C4, the long
  // code and the blank code. The fourth row's 'XXX 9' is never used, because the groups of the
  // repeated C1 take the first C1 row.
  showing.edit = [](std::vector<CourseRow>* rows) {
    const std::pair<const char*, const char*> levels[] = {
        {"ESO", "1"}, {"BATX", "2"},  {"BATX", "2"}, {"XXX", "9"},
        {"ESO", "4"}, {"LLARG", "1"}, {"TAL", "1"}};
    ASSERT_EQ(rows->size(), 7u);
    for (size_t i = 0; i < rows->size(); ++i) {
      (*rows)[i].nivel = levels[i].first;
      (*rows)[i].curso = levels[i].second;
    }
  };
  ScriptedUser user({showing});
  ctx_.ui = &user;
  bool offered = false, forced = false;
  ASSERT_TRUE(BuildSubjectsTable(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildCoursesTable(*doc, &ctx_, &offered, &forced).ok());
  ASSERT_TRUE(BuildGroupsTables(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildAssignmentLines(&ctx_).ok());

  auto groups = ReadTableText(dir_.path(), "GRUPOST");
  EXPECT_EQ(groups.fields, (std::vector<std::string>{
                               "ABREV", "TURNO", "NIVEL", "CURSO", "GRUPO",
                               "DESCRIP", "MARCO", "CODI", "CODICURS"}));
  // Worked rows. 'BATX2Ciencias' is shortened to 'BATX2Cieas' and GRUPO keeps 'Ci'. Group 903
  // meets 901's 'BATX2A' and gets 'BATX2A1'. The long code is not found whole in CURSOST, so group
  // 990 has no level or description. The blank code is stored empty and found.
  const Rows want_groups = {
      {"ESO1A", "", "ESO", "1", "A", "(101) 1r ESO - A", "0", "101", "C1"},
      {"ESO1B", "", "ESO", "1", "B", "(102) 1r ESO - B", "0", "102", "C1"},
      {"ESO1C", "", "ESO", "1", "C", "(103) 1r ESO - C", "0", "103", "C1"},
      {"BATX2A", "", "BATX", "2", "A", "(901) 2n Batxillerat - A", "0", "901",
       "C2"},
      {"BATX2Cieas", "", "BATX", "2", "Ci", "(902) 2n Batxillerat - Ciencias",
       "0", "902", "C2"},
      {"BATX2A1", "", "BATX", "2", "A", "(903) 2n Batxillerat B - A", "0",
       "903", "C3"},
      // a repeated course code takes the first record's level and description
      {"ESO1D", "", "ESO", "1", "D", "(104) 1r ESO - D", "0", "104", "C1"},
      {"Z", "", "", "", "Z", "(990)  - Z", "0", "990", long_code.substr(0, 20)},
      {"TAL1Q", "", "TAL", "1", "Q", "(991) Sense codi - Q", "0", "991", ""},
  };
  EXPECT_EQ(groups.rows, want_groups);

  auto matib = ReadTableText(dir_.path(), "MATIB");
  EXPECT_EQ(matib.fields, (std::vector<std::string>{"ABREV", "ABREV8", "NOMBRE",
                                                    "NIVEL", "CURSO"}));
  // Only subjects whose course has a group are listed. 1002's C9 has no course. 1003's 'c1'
  // matches no code, so the lookup is case-sensitive. C4 of 1005 has no groups. 1004 was
  // renumbered to 'MAT1' in ASIGNOMT.
  const Rows want_matib = {
      {"MAT", "MAT", "Matem\xE0tiques", "ESO", "1"},
      {"MAT1", "MAT", "Matem\xE0tiques II", "BATX", "2"},
      {"GUARD", "GUARDIA", "Gu\xE0rdia", "TAL",
       "1"},  // empty CODICURS meets the empty course code
  };
  EXPECT_EQ(matib.rows, want_matib);
  EXPECT_TRUE(access::Env::Default()->FileExists(dir_.File("MATIB.MDX")));

  auto subjects = ReadTableText(dir_.path(), "ASIGNOMT");
  // One value per ASIGNOMT row: five subjects, then the activity.
  EXPECT_EQ(subjects.Column("DENIVEL"),
            (std::vector<std::string>{"ESO", "", "", "BATX", "", "TAL"}));
  EXPECT_EQ(subjects.Column("DECURSO"),
            (std::vector<std::string>{"1", "", "", "2", "", "1"}));

  auto lines = ReadTableText(dir_.path(), "ASIGT");
  EXPECT_EQ(lines.fields,
            (std::vector<std::string>{
                "CASIG", "CPROF", "CGRUP", "CAULA", "TURNO", "NIVEL", "CURSO",
                "GRUPO", "HORAS", "SESIONES", "NCONEX", "CTAREA"}));
  // Lines follow GRUPOST's order, one for each group matched by a subject of that group's course.
  // 903 and 990 match no subject and give no line.
  EXPECT_EQ(lines.Column("CASIG"),
            (std::vector<std::string>{"MAT", "MAT", "MAT", "MAT1", "MAT1",
                                      "MAT", "GUARD"}));
  EXPECT_EQ(lines.Column("CGRUP"),
            (std::vector<std::string>{"ESO1A", "ESO1B", "ESO1C", "BATX2A",
                                      "BATX2Cieas", "ESO1D", "TAL1Q"}));
  EXPECT_EQ(lines.Column("GRUPO"),
            (std::vector<std::string>{"A", "B", "C", "A", "Ci", "D", "Q"}));
  // HORAS '4' gives four single sessions.
  EXPECT_EQ(lines.Column("SESIONES"), std::vector<std::string>(7, "1111"));
  for (const char* empty : {"CPROF", "CAULA", "TURNO", "NCONEX", "CTAREA"}) {
    EXPECT_EQ(lines.Column(empty), std::vector<std::string>(7, "")) << empty;
  }
  // The question about writing assignment lines is asked exactly once.
  EXPECT_EQ(user.questions, 1);

  std::vector<std::string> order;
  for (const TableCount& c : counts_)
    order.push_back(c.table + "=" + std::to_string(c.records));
  // Counts follow building order: ASIGNOMT has 5 subjects and 1 activity, and CURSOST has one row
  // per CURS record, the repeat included.
  EXPECT_EQ(order,
            (std::vector<std::string>{"ASIGNOMT=6", "CURSOST=7", "GRUPOST=9",
                                      "MATIB=3", "ASIGT=7"}));
}

// A subject meets its course's first group by the code as both tables keep
// it: a code longer than CODICURS is cut alike in ASIGNOMT and GRUPOST, and a
// cut that ends in a blank loses it in both, so each subject is found (the
// groups themselves, looked up in CURSOST by the whole code, have no level).
TEST_F(BuilderTest, SubjectsMeetTheirGroupsByTheCodeAsStored) {
  // Both codes are cut to 20 alike in ASIGNOMT and GRUPOST.
  const std::string long_code = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  const std::string blank_cut =
      "ABCDEFGHIJKLMNOPQRS UVWXY";  // the 20th is a blank
  auto doc = Load(
      "<MATERIES>"
      "<MATERIA codi='1' curs='" +
      long_code +
      "' descripcio='Llarga' curta='LL'/>"
      "<MATERIA codi='2' curs='" +
      blank_cut +
      "' descripcio='Blanc' curta='BL'/>"
      "</MATERIES><CURSOS>"
      "<CURS codi='" +
      long_code +
      "' descripcio='x'><GRUP codi='9' nom='A'/></CURS>"
      "<CURS codi='" +
      blank_cut +
      "' descripcio='y'><GRUP codi='8' nom='B'/></CURS>"
      "</CURSOS>");
  auto user = testing::CompletingUser({{long_code.substr(0, 20), {"LL", "1"}},
                                       {blank_cut.substr(0, 19), {"BL", "2"}}});
  ctx_.ui = user.get();
  bool offered = false, forced = false;
  ASSERT_TRUE(BuildSubjectsTable(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildCoursesTable(*doc, &ctx_, &offered, &forced).ok());
  ASSERT_TRUE(BuildGroupsTables(*doc, &ctx_).ok());
  // Both subjects are found through their groups. NIVEL and CURSO stay empty because the groups,
  // looked up by the whole code, get no level.
  EXPECT_EQ(
      ReadTableText(dir_.path(), "MATIB").rows,
      (Rows{{"LL", "LL", "Llarga", "", ""}, {"BL", "BL", "Blanc", "", ""}}));
}

// What the typed level and course do to the groups' short codes is told:
// a third character of CURSO that the codes leave out, and two courses whose
// groups meet on one code (named once per pair). Groups of one course that
// meet among themselves are no such mix-up.
TEST_F(BuilderTest, GroupCodesTheLevelsMakeMeetAreTold) {
  const struct {
    const char* why;
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>>
        levels;  // codi -> nivel, curso
    std::vector<std::vector<std::string>>
        want;  // words of each warning, in order
    // kOk is the default, so rows that close the dialog normally need not give it.
    Showing::End end = Showing::End::kOk;
  } kCases[] = {
      {"distinct levels",
       {{"C1", {"ESO", "1"}}, {"C2", {"ESO", "2"}}, {"C3", {"BATX", "1"}}},
       {}},
      {"third character of CURSO",
       {{"C1", {"ESO", "1BA"}}, {"C2", {"ESO", "2"}}, {"C3", {"BATX", "1"}}},
       {{"«1BA»", "C1", "«1r A»", "2 primeros", "«1B»"}}},
      {"two courses, one level and course",
       {{"C1", {"ESO", "1"}}, {"C2", {"ESO", "1"}}, {"C3", {"ESO", "1"}}},
       {{"del curso C1 («1r A») y del curso C2", "«ESO1A»", "«ESO1A2»",
         "otro NIVEL u otro CURSO"},
        {"C1", "C3", "«ESO1A»", "«ESO1A3»"}}},
      // after a forced exit: the groups meet by their names alone, untold
      {"courses without level or course",
       {{"C1", {"ESO", "1"}}},
       {},
       Showing::End::kTitleBar},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    testing::TempFolder dir;
    ctx_.folder = dir.path();
    user_.warnings.clear();
    auto doc = testing::LoadXmlText(
        dir.path(),
        "<?xml version='1.0'?><CENTRE><CURSOS>"
        "<CURS codi='C1' descripcio='1r A'><GRUP codi='1' nom='A'/><GRUP "
        "codi='2' nom='A'/></CURS>"
        "<CURS codi='C2' descripcio='1r B'><GRUP codi='3' nom='A'/><GRUP "
        "codi='4' nom='B'/></CURS>"
        "<CURS codi='C3' descripcio='1r C'><GRUP codi='6' nom='A'/></CURS>"
        "</CURSOS></CENTRE>");
    std::map<std::string, std::pair<std::string, std::string>> levels(
        c.levels.begin(), c.levels.end());
    ScriptedUser user({Showing{levels, nullptr, c.end}});
    ctx_.ui = &user;
    // A WarningLog for each row, bound to that row's user, so that the messages land in
    // user.warnings.
    WarningLog warnings(&user);
    ctx_.warnings = &warnings;
    bool offered = false, forced = false;
    ASSERT_TRUE(BuildSubjectsTable(*doc, &ctx_).ok());
    ASSERT_TRUE(BuildCoursesTable(*doc, &ctx_, &offered, &forced).ok());
    ASSERT_TRUE(BuildGroupsTables(*doc, &ctx_).ok());
    ASSERT_EQ(user.warnings.size(), c.want.size())
        << (user.warnings.empty() ? "" : user.warnings[0]);
    for (size_t i = 0; i < c.want.size(); ++i) {
      for (const std::string& word : c.want[i]) {
        EXPECT_NE(user.warnings[i].find(word), std::string::npos)
            << word << " in " << user.warnings[i];
      }
    }
  }
}

TEST_F(BuilderTest, DecliningTheQuestionLeavesAssignmentLinesEmpty) {
  auto doc = Load(
      "<MATERIES><MATERIA codi='1' curs='C1' descripcio='M' "
      "curta='M'/></MATERIES>"
      "<CURSOS><CURS codi='C1' descripcio='x'><GRUP codi='1' "
      "nom='A'/></CURS></CURSOS>");
  ScriptedUser user(
      {Showing{{{"C1", {"ESO", "1"}}}, nullptr, Showing::End::kOk}});
  // Declining leaves ASIGT with all its fields and no rows. The question is still asked once.
  user.confirm_lines = false;
  ctx_.ui = &user;
  bool offered = false, forced = false;
  ASSERT_TRUE(BuildSubjectsTable(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildCoursesTable(*doc, &ctx_, &offered, &forced).ok());
  ASSERT_TRUE(BuildGroupsTables(*doc, &ctx_).ok());
  ASSERT_TRUE(BuildAssignmentLines(&ctx_).ok());
  EXPECT_EQ(user.questions, 1);
  auto lines = ReadTableText(dir_.path(), "ASIGT");
  EXPECT_EQ(lines.fields.size(), 12u);
  EXPECT_TRUE(lines.rows.empty());
}

// Hours and sessions of a line from ASIGNOMT's HORAS text: nothing when the
// text is blank, 1 when it is no number, the comma as decimal separator.
// Read by LineHours alone and through the tables.
struct LineHoursCase {
  // hours is nullopt when the text is blank. sessions is the expected SESIONES text.
  const char* horas;
  std::optional<double> hours;
  const char* sessions;
};
// Worked patterns. A fraction takes a whole session: 2.5 gives three and 0.5 gives one. There are
// at most 14 sessions, with the rest added to the first: 15 gives '2' plus 13 ones, and 30 gives
// '17' plus 13 ones. Text that is not a whole number counts as 1: '1.000,5', '4h', and '1e999',
// which overflows. Zero and negatives give no sessions.
const LineHoursCase kLineHoursCases[] = {
    {"4", 4.0, "1111"},
    {"2.5", 2.5, "111"},
    {"1,5", 1.5, "11"},
    {"0", 0.0, ""},
    {"", std::nullopt, ""},
    {"tres", 1.0, "1"},
    {"13", 13.0, "1111111111111"},
    {"14", 14.0, "11111111111111"},
    {"15", 15.0, "21111111111111"},
    {"30", 30.0, "171111111111111"},
    {" 3 ", 3.0, "111"},
    {"-2", -2.0, ""},
    {"1.000,5", 1.0, "1"},
    {",5", 0.5, "1"},
    {"1e1", 10.0, "1111111111"},
    {"1e999", 1.0, "1"},
    {"4h", 1.0, "1"},
};

TEST_F(BuilderTest, AssignmentLineHoursAndSessions) {
  const auto& kCases = kLineHoursCases;
  // ASIGNOMT and GRUPOST as earlier steps would leave them, one subject per
  // case.
  access::Env* env = access::Env::Default();
  std::unique_ptr<access::TableBuilder> t;
  // The tables hold only the fields BuildAssignmentLines reads. Each COD is the case's HORAS text,
  // so every subject has its own code.
  ASSERT_TRUE(access::TableBuilder::Create(
                  env, dir_.path(), "ASIGNOMT",
                  {{{"COD", access::FieldType::kCharacter, 10},
                    {"HORAS", access::FieldType::kCharacter, 8},
                    {"CODICURS", access::FieldType::kCharacter, 20}},
                   {}},
                  &t)
                  .ok());
  for (const auto& c : kCases) {
    ASSERT_TRUE(t->Add().ok());
    ASSERT_TRUE(t->SetText("COD", c.horas).ok());
    ASSERT_TRUE(t->SetText("HORAS", c.horas).ok());
    ASSERT_TRUE(t->SetText("CODICURS", "C1").ok());
  }
  ASSERT_TRUE(t->Finish().ok());
  // One group in course C1, so each subject gives exactly one line, in the same order as the
  // cases.
  ASSERT_TRUE(access::TableBuilder::Create(
                  env, dir_.path(), "GRUPOST",
                  {{{"ABREV", access::FieldType::kCharacter, 10},
                    {"TURNO", access::FieldType::kCharacter, 1},
                    {"NIVEL", access::FieldType::kCharacter, 5},
                    {"CURSO", access::FieldType::kCharacter, 3},
                    {"GRUPO", access::FieldType::kCharacter, 2},
                    {"CODICURS", access::FieldType::kCharacter, 20}},
                   {}},
                  &t)
                  .ok());
  ASSERT_TRUE(t->Add().ok());
  ASSERT_TRUE(t->SetText("ABREV", "G").ok());
  ASSERT_TRUE(t->SetText("CODICURS", "C1").ok());
  ASSERT_TRUE(t->Finish().ok());

  ASSERT_TRUE(BuildAssignmentLines(&ctx_).ok());
  std::unique_ptr<access::TableReader> lines;
  ASSERT_TRUE(access::TableReader::Open(env, dir_.path(), "ASIGT",
                                        access::ShareMode::kShared, &lines)
                  .ok());
  // Lines are read in step with the cases. Eof before the end means a case gave no line.
  ASSERT_TRUE(lines->First().ok());
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("HORAS '") + c.horas + "'");
    ASSERT_FALSE(lines->Eof());
    Result<std::string> text = lines->GetText("HORAS");
    ASSERT_TRUE(text.ok());
    // A blank HORAS text is written only when LineHours found nothing.
    EXPECT_EQ(!text->empty(), c.hours.has_value()) << *text;
    Result<double> hours = lines->GetFloat("HORAS");
    ASSERT_TRUE(hours.ok());
    // A blank HORAS field reads as 0.
    EXPECT_DOUBLE_EQ(*hours, c.hours.value_or(0));
    Result<std::string> sessions = lines->GetText("SESIONES");
    ASSERT_TRUE(sessions.ok());
    EXPECT_EQ(*sessions, c.sessions);
    ASSERT_TRUE(lines->Next().ok());
  }
  EXPECT_TRUE(lines->Eof());
  ASSERT_TRUE(lines->Close().ok());
}

TEST(LineHours, ReadsTheCommaAsDecimalSeparator) {
  for (const auto& c : kLineHoursCases) {
    SCOPED_TRACE(std::string("'") + c.horas + "'");
    EXPECT_EQ(LineHours(c.horas), c.hours);
    EXPECT_EQ(SessionPattern(c.hours.value_or(0)), c.sessions);
  }
  // SessionPattern gives nothing for a negative count and one session for any positive fraction.
  EXPECT_EQ(SessionPattern(-3), "");
  EXPECT_EQ(SessionPattern(0.01), "1");
}

}  // namespace
}  // namespace pontevia::exporter
