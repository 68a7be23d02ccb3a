// The export report from real runs: every warning with its element,
// attribute and line (none dropped where the window cuts), the codes that
// were numbered, cut or not made marked with their reason, each course's
// level and course with where they came from, and every text escaped.
#include "report/export_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "export/export_run.h"
#include "unit/export/export_fixture.h"
#include "unit/testutil/temp_folder.h"

namespace pontevia::report {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// 25 activities without "curta": more warnings of one kind than the window
// tells in full.
std::string School() {
  std::string activities;
  for (int i = 0; i < 25; ++i) {
    activities += "  <ACTIVITAT codi='G" + std::to_string(i) + "' descripcio='Guàrdia'/>\n";
  }
  return "<CENTRE>\n"
         " <MATERIES>\n"
         "  <MATERIA codi='1001' curs='C1' descripcio='Matemàtiques' curta='MAT'/>\n"
         "  <MATERIA codi='1002' curs='C1' descripcio='Matemàtiques bis' curta='mat'/>\n"
         "  <MATERIA codi='1003' curs='C1' descripcio='Llarga' curta='MATEMATICAS1'/>\n"
         "  <MATERIA codi='1004' curs='C1' descripcio='Sense curta'/>\n"
         " </MATERIES>\n"
         " <ACTIVITATS>\n" + activities +
         " </ACTIVITATS>\n"
         " <PLACES><PLACA codi='P1' descripcio='&lt;script&gt;x&lt;/script&gt;' curta='JM'/></PLACES>\n"
         " <AULES><AULA codi='A1' descripcio='Laboratori de Ciències'/>\n"
         "  <AULA codi='A2' descripcio='Laboratori de Ciències 2'/></AULES>\n"
         " <CURSOS>\n"
         "  <CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' nom='A'/></CURS>\n"
         "  <CURS codi='C2' descripcio='2n ESO'><GRUP codi='201' nom='A'/></CURS>\n"
         " </CURSOS>\n"
         "</CENTRE>\n";
}

class ExportReportTest : public ::testing::Test {
 protected:
  ExportReportTest() {
    workdir_ = dir_.File("HTEMP");
    EXPECT_TRUE(access::Env::Default()->CreateDirectories(workdir_).ok());
    source_ = dir_.File("centre.xml");
    testing::WriteBytes(source_, School());
  }

  // An export in which the user types `levels` at the single showing.
  exporter::ExportSummary Export(std::map<std::string, std::pair<std::string, std::string>> levels) {
    auto user = testing::CompletingUser(std::move(levels));
    exporter::ExportSummary summary;
    Status s = exporter::RunExport(access::Env::Default(), {source_, workdir_}, user.get(), &summary);
    EXPECT_TRUE(s.ok()) << s.message();
    return summary;
  }

  testing::TempFolder dir_;
  std::string workdir_, source_;
};

TEST_F(ExportReportTest, ShowsEveryWarningCodeAndCourseEscapingEveryText) {
  Export({{"C1", {"ESO", "1"}}, {"C2", {"ESO", "2"}}});
  // The second export keeps C1 as remembered and changes C2's course.
  const exporter::ExportSummary summary = Export({{"C2", {"ESO", "3"}}});
  const std::string html =
      testing::ReadBytes(access::JoinPath(workdir_, "Informe de exportación.html"));
  EXPECT_EQ(summary.report_path, access::JoinPath(workdir_, "Informe de exportación.html"));
  EXPECT_TRUE(ExportHasThingsToReview(summary));

  // The window is told 20 of the 26 missing "curta" and a count; the report
  // has them all.
  EXPECT_EQ(summary.every_warning.size(), 26u);
  size_t rows = 0;
  for (size_t at = html.find("<td>curta</td>"); at != std::string::npos;
       at = html.find("<td>curta</td>", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 26u);
  EXPECT_THAT(html, HasSubstr("<tr class=\"aviso\"><td>6</td><td>MATERIA</td><td>curta</td>"));

  const struct {
    const char* why;
    const char* row;
  } kRows[] = {
      {"numbered, naming the one that had it",
       "<tr class=\"info\"><td>1002</td><td>Matemàtiques bis</td><td>ESO 1</td><td>mat1</td><td>La "
       "abreviatura «mat» ya era de la materia 1001 (Matemàtiques, ESO 1), como «MAT» (no se "
       "distinguen mayúsculas de minúsculas); se le ha añadido un número"},
      {"cut", "<tr class=\"info\"><td>1003</td><td>Llarga</td><td>ESO 1</td><td>MATEMATIC1</td><td>El texto corto "
              "«MATEMATICAS1» tiene más de 10 caracteres: se han tomado los 9 primeros y el último."},
      {"no text to make it of", "<tr class=\"aviso\"><td>1004</td><td>Sense curta</td><td>ESO 1</td><td></td><td>Sin "
                                "abreviatura"},
      {"a plain code", "<tr><td>1001</td><td>Matemàtiques</td><td>ESO 1</td><td>MAT</td><td></td></tr>"},
      {"a group with its course", "<tr><td>201</td><td>A</td><td>ESO 3</td><td>ESO3A</td>"},
      {"a room cut", "<td>A1</td><td>Laboratori de Ciències</td><td>Laboratori</td><td>La descripción"},
      {"a room numbered, its article joined", "<td>A2</td><td>Laboratori de Ciències 2</td><td>Laborator1</td><td>La "
       "descripción tiene más de 10 caracteres: se han tomado los 10 primeros. La abreviatura "
       "«Laboratori» ya era del aula A1 (Laboratori de Ciències); se le ha añadido"},
      {"a teacher named as markup", "<td>P1</td><td>&lt;script&gt;x&lt;/script&gt;</td><td>JM</td>"},
      {"remembered course", "<td>C1</td><td>1r ESO</td><td>ESO</td><td>1</td><td>exportación anterior</td>"},
      {"changed course", "<td>C2</td><td>2n ESO</td><td>ESO</td><td>3</td><td>nivel: exportación "
                         "anterior; curso: escrito en esta exportación</td>"},
      {"records", "<tr><td>GRUPOST</td><td>2</td>"},
      {"where the old tables went", summary.backup_folder.c_str()},
  };
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.why);
    EXPECT_THAT(html, HasSubstr(r.row));
  }
  for (const char* forbidden : {"<script", "<link", "<img", "src=", "http"}) {
    EXPECT_THAT(html, Not(HasSubstr(forbidden))) << forbidden;
  }
}

TEST_F(ExportReportTest, ACleanExportHasNothingToReview) {
  testing::WriteBytes(source_,
                      "<CENTRE><MATERIES><MATERIA codi='1' curs='C1' descripcio='Física' curta='FIS'/>"
                      "</MATERIES><CURSOS><CURS codi='C1' descripcio='1r'><GRUP codi='1' nom='A'/>"
                      "</CURS></CURSOS></CENTRE>");
  const exporter::ExportSummary summary = Export({{"C1", {"ESO", "1"}}});
  const std::string html = testing::ReadBytes(summary.report_path);
  EXPECT_FALSE(ExportHasThingsToReview(summary));
  EXPECT_THAT(html, HasSubstr("Ningún aviso"));
  EXPECT_THAT(html, HasSubstr("Ninguna: la carpeta no tenía tablas que sustituir."));
  EXPECT_THAT(html, HasSubstr("<td>C1</td><td>1r</td><td>ESO</td><td>1</td><td>escrito en esta exportación</td>"));
}

}  // namespace
}  // namespace pontevia::report
