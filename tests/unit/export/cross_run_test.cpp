// Exports of one school, one after another into the same working folder, as
// staff make them through the year: codes never move, new elements never
// take an earlier element's code, and what staff typed in Horalia between
// exports survives the next one.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "export/export_run.h"
#include "export/restored_codes.h"
#include "export/working_tables.h"
#include "facts/export_state.h"
#include "files/env.h"
#include "unit/export/export_fixture.h"
#include "unit/testutil/fault_env.h"
#include "unit/testutil/temp_folder.h"
#include "workdir/restore.h"

namespace pontevia::exporter {
namespace {

using testing::ReadTableText;
using Levels = std::map<std::string, std::pair<std::string, std::string>>;
using Codes = std::map<std::string, std::string>;

constexpr char kFirst[] =
    "<CENTRE>"
    "<MATERIES>"
    "<MATERIA codi='1001' curs='C1' descripcio='Matemàtiques' curta='MAT'/>"
    "<MATERIA codi='1002' curs='C1' descripcio='Física' curta='FIS'/>"
    "</MATERIES>"
    "<ACTIVITATS><ACTIVITAT codi='G' descripcio='Guàrdia' "
    "curta='G'/></ACTIVITATS>"
    "<PLACES>"
    "<PLACA codi='P1' descripcio='Joan' curta='JMR'/>"
    "<PLACA codi='P2' descripcio='Anna' curta='ANN'/>"
    "</PLACES>"
    "<AULES><AULA codi='A1' descripcio='Aula 1'/><AULA codi='A2' "
    "descripcio='Laboratori'/></AULES>"
    "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
    "nom='A'/><GRUP codi='102' nom='B'/></CURS>"
    "</CURSOS>"
    "</CENTRE>";

// GestIB a few weeks later: a subject and a teacher added before their
// namesakes, a teacher renamed, a room gone and a namesake room in its place.
constexpr char kSecond[] =
    "<CENTRE>"
    "<MATERIES>"
    "<MATERIA codi='1003' curs='C1' descripcio='Matemàtiques de reforç' "
    "curta='MAT'/>"
    "<MATERIA codi='1001' curs='C1' descripcio='Matemàtiques' curta='MAT'/>"
    "<MATERIA codi='1002' curs='C1' descripcio='Física' curta='FIS'/>"
    "</MATERIES>"
    "<ACTIVITATS><ACTIVITAT codi='G' descripcio='Guàrdia' "
    "curta='G'/></ACTIVITATS>"
    "<PLACES>"
    "<PLACA codi='P3' descripcio='Jordi' curta='JMR'/>"
    "<PLACA codi='P1' descripcio='Joan Martí' curta='JMR'/>"
    "<PLACA codi='P2' descripcio='Anna' curta='ANN'/>"
    "</PLACES>"
    "<AULES><AULA codi='A1' descripcio='Aula 1'/><AULA codi='A3' "
    "descripcio='Laboratori'/></AULES>"
    "<CURSOS><CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
    "nom='A'/><GRUP codi='102' nom='B'/></CURS>"
    "</CURSOS>"
    "</CENTRE>";

class CrossRunTest : public ::testing::Test {
 protected:
  CrossRunTest()
      : workdir_(dir_.File("HTEMP")), source_(dir_.File("centre.xml")) {
    EXPECT_TRUE(env_.CreateDirectories(workdir_).ok());
  }

  ExportSummary Export(const std::string& xml, bool keep_lines,
                       const Levels& levels = {{"C1", {"ESO", "1"}}}) {
    testing::WriteBytes(source_, xml);
    auto user = testing::CompletingUser(levels);
    user->keep_lines = keep_lines;
    ExportSummary summary;
    Status s = RunExport(&env_, {source_, workdir_}, user.get(), &summary);
    EXPECT_TRUE(s.ok()) << s.message();
    keep_questions_ = user->keep_questions;
    return summary;
  }

  // CODI -> code of a table, as Horalia and the import see them.
  Codes CodesOf(const std::string& table, const std::string& code_field) {
    const testing::TableText t = ReadTableText(workdir_, table);
    Codes codes;
    const std::vector<std::string> codi = t.Column("CODI"),
                                   code = t.Column(code_field);
    for (size_t i = 0; i < codi.size(); ++i) codes[codi[i]] = code[i];
    return codes;
  }

  // What staff do in Horalia: `edit` changes the record whose `key` field
  // holds `value`.
  void EditWhere(const std::string& table_name, const std::string& key,
                 const std::string& value,
                 const std::map<std::string, std::string>& fields) {
    std::vector<int64_t> found;
    {
      std::unique_ptr<access::TableReader> table;
      ASSERT_TRUE(access::TableReader::Open(&env_, workdir_, table_name,
                                            access::ShareMode::kShared, &table)
                      .ok());
      ASSERT_TRUE(table->First().ok());
      for (int64_t n = 0; !table->Eof(); ++n) {
        Result<std::string> text = table->GetText(key);
        ASSERT_TRUE(text.ok());
        if (*text == value) found.push_back(n);
        ASSERT_TRUE(table->Next().ok());
      }
    }
    std::unique_ptr<access::TableBuilder> table;
    ASSERT_TRUE(access::TableBuilder::Open(&env_, workdir_, table_name,
                                           access::ShareMode::kExclusive,
                                           &table)
                    .ok());
    for (int64_t n : found) {
      ASSERT_TRUE(table->Edit(n).ok());
      for (const auto& [field, v] : fields)
        ASSERT_TRUE(table->SetText(field, v).ok()) << field;
    }
    ASSERT_TRUE(table->Finish().ok());
    ASSERT_FALSE(found.empty()) << table_name << " " << key << "=" << value;
  }

  std::string Field(const std::string& table, const std::string& key,
                    const std::string& value, const std::string& field) {
    const testing::TableText t = ReadTableText(workdir_, table);
    const std::vector<std::string> keys = t.Column(key),
                                   values = t.Column(field);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == value) return values[i];
    }
    ADD_FAILURE() << "no " << key << "=" << value << " in " << table;
    return {};
  }

  testing::FaultEnv env_;
  testing::TempFolder dir_;
  std::string workdir_, source_;
  std::vector<int64_t> keep_questions_;
};

TEST_F(CrossRunTest, CodesNeverMoveAndWhatStaffTypedSurvives) {
  Export(kFirst, false);
  EXPECT_TRUE(keep_questions_.empty()) << "a first export has no lines to keep";
  const Codes subjects = CodesOf("ASIGNOMT", "COD"),
              teachers = CodesOf("PROFT", "ABREV"),
              rooms = CodesOf("AULAT", "ABREV"),
              groups = CodesOf("GRUPOST", "ABREV");
  ASSERT_EQ(ReadTableText(workdir_, "ASIGT").rows.size(), 4u);

  // Staff work in Horalia.
  EditWhere("ASIGNOMT", "CODI", "1001", {{"HORAS", "3"}});
  EditWhere("PROFT", "CODI", "P1", {{"DEPART", "Ciències"}});
  EditWhere("PROFT", "CODI", "P2", {{"DNI", "12345678"}});
  EditWhere("AULAT", "CODI", "A1", {{"MAXALUM", "30"}});
  EditWhere("AULAT", "CODI", "A2", {{"EDIFICIO", "B"}});
  EditWhere("GRUPOST", "CODI", "101", {{"TURNO", "M"}});
  EditWhere("GRUPOST", "CODI", "102", {{"MARCO", "1"}});
  EditWhere("ASIGT", "CGRUP", "ESO1A",
            {{"CPROF", "JMR"}, {"CAULA", "Laboratori"}, {"SESIONES", "111"}});
  EditWhere("ASIGT", "CGRUP", "ESO1B", {{"CPROF", "ANN"}, {"CAULA", "Aula 1"}});

  const ExportSummary second = Export(kSecond, true);
  EXPECT_EQ(keep_questions_, std::vector<int64_t>{4});
  // Nothing that was there moved, renamed or not; the newcomers took no
  // earlier code, though the usual rule would have given them one.
  const Codes subjects2 = CodesOf("ASIGNOMT", "COD"),
              teachers2 = CodesOf("PROFT", "ABREV"),
              rooms2 = CodesOf("AULAT", "ABREV"),
              groups2 = CodesOf("GRUPOST", "ABREV");
  for (const auto& [codi, code] : subjects)
    EXPECT_EQ(subjects2.at(codi), code) << codi;
  for (const auto& [codi, code] : groups)
    EXPECT_EQ(groups2.at(codi), code) << codi;
  EXPECT_EQ(teachers2, (Codes{{"P1", "JMR"}, {"P2", "ANN"}, {"P3", "JMR1"}}));
  EXPECT_EQ(subjects2.at("1003"), "MAT1");
  EXPECT_EQ(rooms2, (Codes{{"A1", "Aula 1"}, {"A3", "Laborator1"}}))
      << "the new room took A2's code";

  // Values typed in Horalia stay; a default follows GestIB (P2's DEPART is
  // still the name it was given).
  EXPECT_EQ(Field("ASIGNOMT", "CODI", "1001", "HORAS"), "3");
  EXPECT_EQ(Field("ASIGNOMT", "CODI", "1003", "HORAS"), "4");
  EXPECT_EQ(Field("PROFT", "CODI", "P1", "NOMBRE"),
            "Joan Mart\xED");  // Windows-1252, as the table holds it
  EXPECT_EQ(Field("PROFT", "CODI", "P1", "DEPART"), "Ciències");
  EXPECT_EQ(Field("PROFT", "CODI", "P2", "DNI"), "12345678");
  EXPECT_EQ(Field("PROFT", "CODI", "P3", "DNI"), "");
  EXPECT_EQ(Field("AULAT", "CODI", "A1", "MAXALUM"), "30");
  EXPECT_EQ(Field("AULAT", "CODI", "A3", "EDIFICIO"), "")
      << "a namesake is not the room that left";
  EXPECT_EQ(Field("GRUPOST", "CODI", "101", "TURNO"), "M");
  EXPECT_EQ(Field("GRUPOST", "CODI", "102", "MARCO"), "1");

  // The lines staff completed are kept; the room that left is blanked in
  // them; the proposal adds only the new subject's lines.
  const testing::TableText lines = ReadTableText(workdir_, "ASIGT");
  std::vector<std::string> seen;
  for (const auto& row : lines.rows)
    seen.push_back(row[2] + "/" + row[0] + "/" + row[1] + "/" + row[3] + "/" +
                   row[4]);
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                "ESO1A/MAT/JMR//", "ESO1A/FIS/JMR//", "ESO1B/MAT/ANN/Aula 1/",
                "ESO1B/FIS/ANN/Aula 1/", "ESO1A/MAT1///M", "ESO1B/MAT1///"}));
  EXPECT_EQ(lines.Column("SESIONES")[0], "111");

  const CrossRunFacts& facts = second.facts.cross_run;
  ASSERT_TRUE(facts.has_earlier);
  EXPECT_EQ(facts.lines.kept_lines, 4);
  EXPECT_EQ(facts.lines.rooms_blanked, 2);
  EXPECT_EQ(facts.lines.proposed, 2);
  EXPECT_EQ(facts.of(ElementKind::kTeacher).renamed.size(), 1u);
  EXPECT_EQ(facts.of(ElementKind::kRoom).removed.size(), 1u);
  EXPECT_EQ(facts.of(ElementKind::kTeacher).codes_kept, 2);
  EXPECT_TRUE(second.alerts.empty());

  // The departed room's code stays retired in the file that went in with
  // the tables.
  ExportState state;
  ASSERT_TRUE(ReadExportState(&env_, workdir_, &state).ok());
  ASSERT_EQ(state.retired.size(), 1u);
  EXPECT_EQ(state.retired[0].code, "Laboratori");
  EXPECT_EQ(state.retired[0].codi, "A2");

  // A later export: the room comes back and takes its code again, while
  // the group's course changes and its groups with it.
  std::string third = kSecond;
  third.replace(third.find("<AULA codi='A3'"), 0,
                "<AULA codi='A2' descripcio='Laboratori vell'/>");
  const ExportSummary summary3 = Export(third, true, {{"C1", {"ESO", "2"}}});
  EXPECT_EQ(
      CodesOf("AULAT", "ABREV"),
      (Codes{{"A1", "Aula 1"}, {"A2", "Laboratori"}, {"A3", "Laborator1"}}));
  EXPECT_EQ(CodesOf("GRUPOST", "ABREV"),
            (Codes{{"101", "ESO2A"}, {"102", "ESO2B"}}));
  ASSERT_TRUE(ReadExportState(&env_, workdir_, &state).ok());
  std::vector<std::string> retired;
  for (const RetiredCode& r : state.retired) retired.push_back(r.code);
  EXPECT_EQ(retired, (std::vector<std::string>{"ESO1A", "ESO1B"}));
  // The kept lines follow their groups to the new codes and course.
  const testing::TableText lines3 = ReadTableText(workdir_, "ASIGT");
  EXPECT_EQ(lines3.Column("CGRUP")[0], "ESO2A");
  EXPECT_EQ(lines3.Column("CURSO")[0], "2");
  EXPECT_EQ(lines3.rows.size(), 6u);
  EXPECT_EQ(summary3.facts.cross_run.of(ElementKind::kGroup).recoded.size(),
            2u);
}

// Staff restore the first export's tables after a second one. The codes the
// second export handed out stay taken: otherwise the next export gives them
// to other elements, and a solution Horalia made with the second set would
// land on those.
TEST_F(CrossRunTest, CodesHandedOutAfterARestoredBackupStayTaken) {
  Export(kFirst, false);
  Export(kSecond, false);
  const Codes second_teachers = CodesOf("PROFT", "ABREV");
  std::vector<std::string> stamps;
  ASSERT_TRUE(env_.ListDirectory(workdir_ + "/Copias", &stamps).ok());
  ASSERT_EQ(stamps.size(), 1u);
  workdir::RestoreResult result;
  Status s = workdir::RestoreBackup(
      &env_, workdir_, access::WorkingTableSet(), stamps[0], {}, &result,
      [&](const std::string& staging) {
        return CarryRetiredCodes(&env_, workdir_, staging);
      });
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(CodesOf("PROFT", "ABREV").count("P3"), 0u);

  ExportState state;
  ASSERT_TRUE(ReadExportState(&env_, workdir_, &state).ok());
  std::set<std::string> retired;
  for (const RetiredCode& r : state.retired) retired.insert(r.codi);
  // The second set's new subject, teacher and room; not the room the first
  // set holds again.
  EXPECT_EQ(retired, (std::set<std::string>{"1003", "P3", "A3"}));

  // A new teacher with the departed one's short name does not take the code.
  std::string next = kFirst;
  next.replace(next.find("<PLACA codi='P1'"), 0,
               "<PLACA codi='P4' descripcio='Jordi Pons' curta='JMR'/>");
  Export(next, false);
  const Codes teachers = CodesOf("PROFT", "ABREV");
  EXPECT_NE(teachers.at("P4"), second_teachers.at("P3"));
  EXPECT_EQ(teachers.at("P1"), second_teachers.at("P1"));
}

// Replacing the lines is still the answer of a first export: the proposal
// alone.
TEST_F(CrossRunTest, LinesNotKeptAreReplacedByTheProposal) {
  Export(kFirst, false);
  EditWhere("ASIGT", "CGRUP", "ESO1A", {{"CPROF", "JMR"}});
  Export(kSecond, false);
  EXPECT_EQ(keep_questions_, std::vector<int64_t>{4});
  const testing::TableText lines = ReadTableText(workdir_, "ASIGT");
  EXPECT_EQ(lines.rows.size(), 6u);
  for (const std::string& teacher : lines.Column("CPROF"))
    EXPECT_EQ(teacher, "");
}

// A file that lost most of a kind of element is most likely the wrong one:
// the export goes on, but says so before anything else.
TEST_F(CrossRunTest, AKindThatLosesMoreThanHalfIsToldFirst) {
  Export(kFirst, false);
  std::string fewer = kFirst;
  fewer.replace(
      fewer.find("<PLACA codi='P2'"),
      std::string("<PLACA codi='P2' descripcio='Anna' curta='ANN'/>").size(),
      "");
  fewer.replace(
      fewer.find("<PLACA codi='P1'"),
      std::string("<PLACA codi='P1' descripcio='Joan' curta='JMR'/>").size(),
      "<PLACA codi='P9' descripcio='Nou' curta='NOU'/>");
  const ExportSummary summary = Export(fewer, false);
  ASSERT_EQ(summary.alerts.size(), 1u);
  EXPECT_NE(summary.alerts[0].find("De 2 profesores"), std::string::npos)
      << summary.alerts[0];
  EXPECT_NE(summary.alerts[0].find("2 ya no están"), std::string::npos)
      << summary.alerts[0];

  // Losing exactly half is not told.
  Export(kFirst, false);
  std::string half = kFirst;
  half.replace(
      half.find("<PLACA codi='P2'"),
      std::string("<PLACA codi='P2' descripcio='Anna' curta='ANN'/>").size(),
      "");
  EXPECT_TRUE(Export(half, false).alerts.empty());
}

TEST(ExportStateTest, ReadsBackWhatItWroteAndRefusesAnythingElse) {
  ExportState state;
  state.exported_at = 1765621512;
  state.exported_stamp = "20261213-104512";
  state.retired.push_back({ElementKind::kRoom, "Taller de ", "A 2",
                           "(A 2) Taller de tecnologia", "", ""});
  state.retired.push_back(
      {ElementKind::kGroup, "ESO1%A", "101", "", "ESO", "1"});
  state.changes.push_back({ElementKind::kTeacher, ElementChange::What::kRenamed,
                           "JMR", "P1", "Joan\tMartí", "Joan"});
  const std::string bytes = SerializeExportState(state);
  ExportState back;
  ASSERT_TRUE(ParseExportState(bytes, &back).ok());
  EXPECT_EQ(SerializeExportState(back), bytes);
  EXPECT_EQ(back.retired[0].code, "Taller de ");
  EXPECT_EQ(back.retired[1].code, "ESO1%A");
  EXPECT_EQ(back.changes[0].name, "Joan\tMartí");

  const std::string kBad[] = {
      "",                                   // empty
      bytes.substr(0, bytes.size() - 4),    // cut short before its end
      bytes + "retirado aula X 1 % % %\n",  // something after the end
      "pontevia-codigos 2\n" +
          bytes.substr(bytes.find('\n') + 1),  // another version
      std::string(bytes).replace(bytes.find("retirado aula"), 13,
                                 "retirado sala"),  // unknown kind
      std::string(bytes).replace(bytes.find("%20"), 3,
                                 "%2"),  // a broken escape
  };
  for (const std::string& bad : kBad) {
    EXPECT_EQ(ParseExportState(bad, &back).code(), StatusCode::kCorrupt) << bad;
  }
}

}  // namespace
}  // namespace pontevia::exporter
