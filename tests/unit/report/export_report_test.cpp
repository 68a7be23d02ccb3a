// The export report from real runs: every warning with its element,
// attribute and line (none dropped where the window cuts), the codes that
// were numbered, cut or not made marked with their reason, each course's
// level and course with where they came from, and every text escaped.
#include "report/export_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "export/export_run.h"
#include "text/catalogue.h"
#include "unit/export/export_fixture.h"
#include "unit/testutil/temp_folder.h"

namespace pontevia::report {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// 25 activities without "curta": more warnings of one kind than the window
// tells in full.
std::string School() {
  // Each of the 25 activities lacks "curta", and so does MATERIA 1004, which gives the 26
  // missing-"curta" warnings counted below.
  std::string activities;
  for (int i = 0; i < 25; ++i) {
    activities += "  <ACTIVITAT codi='G" + std::to_string(i) +
                  "' descripcio='Guàrdia'/>\n";
  }
  // Each subject is there to provoke one case. 1002's "mat" matches 1001's "MAT" once case is
  // ignored. 1003's "MATEMATICAS1" is longer than 10 characters. 1004 has no short text. The
  // teacher's description is markup, escaped at the XML level. The two rooms' descriptions share
  // their first 10 characters. Each of the two courses has one group.
  return "<CENTRE>\n"
         " <MATERIES>\n"
         "  <MATERIA codi='1001' curs='C1' descripcio='Matemàtiques' "
         "curta='MAT'/>\n"
         "  <MATERIA codi='1002' curs='C1' descripcio='Matemàtiques bis' "
         "curta='mat'/>\n"
         "  <MATERIA codi='1003' curs='C1' descripcio='Llarga' "
         "curta='MATEMATICAS1'/>\n"
         "  <MATERIA codi='1004' curs='C1' descripcio='Sense curta'/>\n"
         " </MATERIES>\n"
         " <ACTIVITATS>\n" +
         activities +
         " </ACTIVITATS>\n"
         " <PLACES><PLACA codi='P1' "
         "descripcio='&lt;script&gt;x&lt;/script&gt;' curta='JM'/></PLACES>\n"
         " <AULES><AULA codi='A1' descripcio='Laboratori de Ciències'/>\n"
         "  <AULA codi='A2' descripcio='Laboratori de Ciències 2'/></AULES>\n"
         " <CURSOS>\n"
         "  <CURS codi='C1' descripcio='1r ESO'><GRUP codi='101' "
         "nom='A'/></CURS>\n"
         "  <CURS codi='C2' descripcio='2n ESO'><GRUP codi='201' "
         "nom='A'/></CURS>\n"
         " </CURSOS>\n"
         "</CENTRE>\n";
}

// Every test gets its own temporary folder, so the first export in it never finds tables from an
// earlier one. A test may rewrite source_ before calling Export.
class ExportReportTest : public ::testing::Test {
 protected:
  // dir_ is declared before workdir_ and source_, so it exists before the body asks it for paths.
  // The working folder must exist before the export writes into it.
  ExportReportTest() {
    workdir_ = dir_.File("HTEMP");
    EXPECT_TRUE(access::Env::Default()->CreateDirectories(workdir_).ok());
    source_ = dir_.File("centre.xml");
    testing::WriteBytes(source_, School());
  }

  // An export in which the user types `levels` at the single showing.
  exporter::ExportSummary Export(
      std::map<std::string, std::pair<std::string, std::string>> levels) {
    // `levels` maps a course code to the level and course the simulated user types for it.
    auto user = testing::CompletingUser(std::move(levels));
    exporter::ExportSummary summary;
    // WriteExportReport is handed to the run, which is what makes the run write the HTML report at
    // summary.report_path.
    Status s =
        exporter::RunExport(access::Env::Default(),
                            {source_, workdir_, false, {}, WriteExportReport},
                            user.get(), &summary);
    // EXPECT rather than ASSERT, so the summary is still returned and checked when the run fails.
    EXPECT_TRUE(s.ok()) << s.message();
    return summary;
  }

  testing::TempFolder dir_;
  std::string workdir_, source_;
};

// Two exports into the same working folder. The second one finds the first one's tables and codes,
// and its report overwrites the first one's file.
TEST_F(ExportReportTest, ShowsEveryWarningCodeAndCourseEscapingEveryText) {
  // Both courses are typed here, so both are "written in this export" in the first report.
  Export({{"C1", {"ESO", "1"}}, {"C2", {"ESO", "2"}}});
  // Codes are made, and their reasons told, by the export that makes them;
  // a later one keeps them.
  const std::string first = testing::ReadBytes(
      access::JoinPath(workdir_, "Informe de exportación.html"));
  // The second export keeps C1 as remembered and changes C2's course.
  const exporter::ExportSummary summary = Export({{"C2", {"ESO", "3"}}});
  // The same file name as the first report; this read sees the second export's report.
  const std::string html = testing::ReadBytes(
      access::JoinPath(workdir_, "Informe de exportación.html"));
  EXPECT_EQ(summary.report_path,
            access::JoinPath(workdir_, "Informe de exportación.html"));
  EXPECT_TRUE(ExportHasThingsToReview(summary));

  // The window is told 20 of the 26 missing "curta" and a count; the report
  // has them all.
  EXPECT_EQ(summary.every_warning.size(), 26u);
  // Searching again from at + 1 counts every occurrence once. 25 activities plus subject 1004
  // gives 26.
  size_t rows = 0;
  for (size_t at = html.find("<td>curta</td>"); at != std::string::npos;
       at = html.find("<td>curta</td>", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 26u);
  EXPECT_THAT(
      html,
      HasSubstr(
          "<tr class=\"aviso\"><td>6</td><td>MATERIA</td><td>curta</td>"));

  // Rows about codes made or cut can only be in the first report, since the export that makes a
  // code tells its reason. Rows about courses, groups, teachers and records are checked in the
  // second report.
  const struct {
    const char* why;
    const char* row;
    bool in_first = false;  // else in the second export's report
  } kRows[] = {
      {"numbered, naming the one that had it",
       "<tr class=\"info\"><td>1002</td><td>Matemàtiques bis</td><td>ESO "
       "1</td><td>mat1</td><td>La "
       "abreviatura «mat» ya era de la materia 1001 (Matemàtiques, ESO 1), "
       "como «MAT» (no se "
       "distinguen mayúsculas de minúsculas); se le ha añadido un número",
       true},
      {"cut",
       "<tr class=\"info\"><td>1003</td><td>Llarga</td><td>ESO "
       "1</td><td>MATEMATIC1</td><td>El texto corto "
       "«MATEMATICAS1» tiene más de 10 caracteres: se han tomado los 9 "
       "primeros y el último.",
       true},
      {"no text to make it of",
       "<tr class=\"aviso\"><td>1004</td><td>Sense curta</td><td>ESO "
       "1</td><td></td><td>Sin "
       "abreviatura",
       true},
      {"a plain code",
       "<tr><td>1001</td><td>Matemàtiques</td><td>ESO "
       "1</td><td>MAT</td><td></td></tr>",
       true},
      {"a group with its course",
       "<tr><td>201</td><td>A</td><td>ESO 3</td><td>ESO3A</td>"},
      {"a room cut",
       "<td>A1</td><td>Laboratori de Ciències</td><td>Laboratori</td><td>La "
       "descripción",
       true},
      {"a room numbered, its article joined",
       "<td>A2</td><td>Laboratori de Ciències 2</td><td>Laborator1</td><td>La "
       "descripción tiene más de 10 caracteres: se han tomado los 10 primeros. "
       "La abreviatura "
       "«Laboratori» ya era del aula A1 (Laboratori de Ciències); se le ha "
       "añadido",
       true},
      {"a teacher named as markup",
       "<td>P1</td><td>&lt;script&gt;x&lt;/script&gt;</td><td>JM</td>"},
      {"remembered course",
       "<td>C1</td><td>1r ESO</td><td>ESO</td><td>1</td><td>exportación "
       "anterior</td>"},
      {"changed course",
       "<td>C2</td><td>2n ESO</td><td>ESO</td><td>3</td><td>nivel: exportación "
       "anterior; curso: escrito en esta exportación</td>"},
      {"records", "<tr><td>GRUPOST</td><td>2</td>"},
      {"where the old tables went", summary.backup_folder.c_str()},
  };
  // Every row is looked for as a substring, so each one fixes only the start of its table row.
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.why);
    EXPECT_THAT(r.in_first ? first : html, HasSubstr(r.row));
  }
  // The teacher's escaped markup must stay text. No tag, source or address may appear that would
  // load or run anything.
  for (const char* forbidden : {"<script", "<link", "<img", "src=", "http"}) {
    EXPECT_THAT(html, Not(HasSubstr(forbidden))) << forbidden;
  }
}

// Rewrites centre.xml before the export: one subject with its short text and one course with one
// group. Nothing then gives a warning, and the folder has no earlier tables.
TEST_F(ExportReportTest, ACleanExportHasNothingToReview) {
  testing::WriteBytes(source_,
                      "<CENTRE><MATERIES><MATERIA codi='1' curs='C1' "
                      "descripcio='Física' curta='FIS'/>"
                      "</MATERIES><CURSOS><CURS codi='C1' "
                      "descripcio='1r'><GRUP codi='1' nom='A'/>"
                      "</CURS></CURSOS></CENTRE>");
  // C1 is typed here, so its origin is "written in this export" and not an earlier one.
  const exporter::ExportSummary summary = Export({{"C1", {"ESO", "1"}}});
  const std::string html = testing::ReadBytes(summary.report_path);
  EXPECT_FALSE(ExportHasThingsToReview(summary));
  EXPECT_THAT(html, HasSubstr("Ningún aviso"));
  EXPECT_THAT(html,
              HasSubstr("Ninguna: la carpeta no tenía tablas que sustituir."));
  EXPECT_THAT(html, HasSubstr("<td>C1</td><td>1r</td><td>ESO</td><td>1</"
                              "td><td>escrito en esta exportación</td>"));
}

// A second export's facts filled by hand: names in Windows-1252, one of
// them markup, every kind of change and what became of the lines.
exporter::ExportSummary SecondExport() {
  using exporter::ElementChange;
  using exporter::ElementKind;
  using What = ElementChange::What;
  // Builds the summary by hand, with no run, so that every cross-run fact the report can show has
  // a value.
  exporter::ExportSummary summary;
  summary.source_path = "centre.xml";
  summary.workdir = "/srv/HTEMP";
  summary.alerts = {
      "¡Atención! De 40 profesores de la exportación anterior, 28 ya no "
      "están."};
  // The alert is also among the warnings. ExportClosingWarnings must still list it only once, and
  // first.
  summary.warnings = {"Un aviso de la exportación.", summary.alerts[0]};
  exporter::CrossRunFacts& facts = summary.facts.cross_run;
  facts.has_earlier = true;
  facts.earlier_from = "/srv/HTEMP";
  // The report turns this stamp into "13/12/2026 10:45", dropping the seconds.
  facts.earlier_stamp = "20261213-104512";
  exporter::KindChanges& subjects = facts.of(ElementKind::kSubject);
  subjects.before = 3;
  subjects.now = 3;
  // Names are in Windows-1252. The expected pieces show them as UTF-8 in the page, as in "Física".
  subjects.added = {
      {ElementKind::kSubject, What::kAdded, "FIS", "1005", "F\xEDsica", ""}};
  subjects.removed = {
      {ElementKind::kSubject, What::kRemoved, "LLAT", "1004", "Llat\xED", ""}};
  // New name first, then old. The report shows them as "Matemàtiques → Matemàtiques I", old to
  // new.
  subjects.renamed = {{ElementKind::kSubject, What::kRenamed, "MAT", "1001",
                       "Matem\xE0tiques I", "Matem\xE0tiques"}};
  subjects.codes_kept = 2;
  subjects.codes_new = 1;
  subjects.codes_retired = 1;
  exporter::KindChanges& teachers = facts.of(ElementKind::kTeacher);
  teachers.before = 40;
  teachers.now = 12;
  teachers.removed = {{ElementKind::kTeacher, What::kRemoved, "JM", "P1",
                       "<b>Joan</b> & Mar\xED", ""}};
  teachers.codes_kept = 11;
  teachers.codes_reclaimed = 1;
  teachers.codes_retired = 29;
  exporter::KindChanges& groups = facts.of(ElementKind::kGroup);
  groups.recoded = {{"201", "2n A", "ESO2A", "BCT1A"}};
  // Marking teachers as halved gives the Profesorado row its aviso class.
  facts.halved = {ElementKind::kTeacher};
  facts.values_kept = {{"ASIGNOMT", "HORAS", 14}, {"PROFT", "DEPART", 9}};
  // 120 earlier lines, kept. Of those, 110 kept with everything, 7 without their teacher, 3
  // without their room and 10 removed. The last number is the 4 lines proposed.
  facts.lines = {120, true, 110, 7, 3, 10, 4};
  return summary;
}

TEST(ExportReportHtml, SecondExportTellsWhatCameFromTheFirst) {
  const exporter::ExportSummary summary = SecondExport();
  // The second argument is the date shown in the report. It is passed in, so the output does not
  // depend on the clock.
  const std::string html = ExportReportHtml(summary, "14/12/2026 09:00");

  // The alert comes right under the title, before the summary table.
  const size_t title = html.find("</h1>");
  // Positions are compared, so a missing title or table would show up as npos and fail the order
  // checks.
  const size_t alert =
      html.find("<p class=\"aviso\">¡Atención! De 40 profesores");
  ASSERT_NE(alert, std::string::npos);
  EXPECT_LT(title, alert);
  EXPECT_LT(alert, html.find("<table"));
  EXPECT_TRUE(ExportHasThingsToReview(summary));

  // Code columns are kept, new, reclaimed, retired. Subjects read 2, 1, 0, 1 and teachers read 11,
  // 0, 1, 29.
  const char* kPieces[] = {
      "<li><a href=\"#cambios\">Cambios desde la exportación anterior</a></li>",
      "<h2 id=\"cambios\">Cambios desde la exportación anterior</h2>",
      "del 13/12/2026 10:45 (tablas de /srv/HTEMP)",
      // Per kind: before, now, added, removed, renamed, codes; the halved one
      // marked.
      "<tr><td>Materias</td><td>3</td><td>3</td><td>1</td><td>1</td><td>1</"
      "td><td>2</td><td>1</td>"
      "<td>0</td><td>1</td></tr>",
      "<tr "
      "class=\"aviso\"><td>Profesorado</td><td>40</td><td>12</td><td>0</"
      "td><td>1</td><td>0</td>"
      "<td>11</td><td>0</td><td>1</td><td>29</td></tr>",
      "<tr><td>Nuevo en "
      "GestIB</td><td>1005</td><td>FIS</td><td>Física</td></tr>",
      "<tr class=\"info\"><td>Ya no está en "
      "GestIB</td><td>1004</td><td>LLAT</td><td>Llatí</td></tr>",
      "<tr><td>Cambia de nombre</td><td>1001</td><td>MAT</td><td>Matemàtiques "
      "→ Matemàtiques I</td></tr>",
      "<td>P1</td><td>JM</td><td>&lt;b&gt;Joan&lt;/b&gt; &amp; Marí</td>",
      "<tr class=\"info\"><td>201</td><td>2n "
      "A</td><td>ESO2A</td><td>BCT1A</td></tr>",
      "<tr><td>ASIGNOMT</td><td>HORAS</td><td>horas semanales de la "
      "materia</td><td>14</td></tr>",
      "<tr><td>PROFT</td><td>DEPART</td><td>departamento</td><td>9</td></tr>",
      "<tr><td>Conservadas</td><td>110</td>",
      "<tr class=\"info\"><td>Sin su profesor</td><td>7</td>",
      "<tr class=\"info\"><td>Sin su aula</td><td>3</td>",
      "<tr class=\"info\"><td>Quitadas</td><td>10</td>",
      "<tr><td>Propuestas</td><td>4</td>",
  };
  // The teacher's bold tags must appear only escaped.
  for (const char* piece : kPieces) EXPECT_THAT(html, HasSubstr(piece));
  EXPECT_THAT(html, Not(HasSubstr("<b>Joan")));
  // Kinds with nothing to list get no heading of their own.
  EXPECT_THAT(html, Not(HasSubstr("<h3>Actividades</h3>")));
  // Rooms and activities had no changes filled in, so they get no heading.
  EXPECT_THAT(html, Not(HasSubstr("<h3>Aulas</h3>")));
}

TEST(ExportReportHtml, LinesReplacedOrAFirstExport) {
  exporter::ExportSummary summary = SecondExport();
  // Lines not kept (false). Only the 95 created lines are told, and the kept-lines table is left
  // out.
  summary.facts.cross_run.lines = {120, false, 0, 0, 0, 0, 95};
  // An empty date is allowed.
  std::string html = ExportReportHtml(summary, "");
  EXPECT_THAT(
      html,
      HasSubstr("Tenía 120 líneas de la exportación anterior y se ha elegido "
                "sustituirlas"));
  EXPECT_THAT(html, HasSubstr("La propuesta ha creado 95 líneas."));
  EXPECT_THAT(html, Not(HasSubstr("<td>Conservadas</td>")));

  // A first export has nothing to compare with: no section, no link, no alert.
  summary = exporter::ExportSummary();
  html = ExportReportHtml(summary, "");
  EXPECT_THAT(html, Not(HasSubstr("cambios")));
  EXPECT_THAT(html, Not(HasSubstr("¡Atención!")));
}

// The alert comes first even though it is the second of the warnings. Its repeat among the
// warnings is dropped.
TEST(ExportClosingWarnings, AlertsFirstAndOnce) {
  const exporter::ExportSummary summary = SecondExport();
  EXPECT_THAT(
      ExportClosingWarnings(summary),
      ::testing::ElementsAre(summary.alerts[0], "Un aviso de la exportación."));
}

// The list of backups names the GestIB file each set came from, read back
// from that export's report, whichever language the report was written in.
TEST(SourceNamedInExportReport, ReadsTheFileBackInEitherLanguage) {
  exporter::ExportSummary summary = SecondExport();
  // A path with characters that are escaped in HTML. It must be read back unescaped, exactly as
  // given.
  summary.source_path = "C:\\GestIB\\centre <2026> & 'bis'.xml";
  for (text::Language language :
       {text::Language::kSpanish, text::Language::kCatalan}) {
    SCOPED_TRACE(text::LanguageCode(language));
    // The language is a global setting. It goes back to Spanish before any expectation, so the
    // tests that follow are not left in Catalan.
    text::SetLanguage(language);
    const std::string html = ExportReportHtml(summary, "14/12/2026 09:00");
    text::SetLanguage(text::Language::kSpanish);
    // The row's label differs between the languages.
    EXPECT_EQ(html.find("<td>Archivo de GestIB</td>") == std::string::npos,
              language == text::Language::kCatalan);
    // Found whether the label is the Spanish or the Catalan one.
    EXPECT_EQ(SourceNamedInExportReport(html), summary.source_path);
  }
  // A page without the source row gives an empty name.
  EXPECT_EQ(SourceNamedInExportReport("<html><body><p>Otra</p></body></html>"),
            "");
}

// Only a stamp in the form eight digits, '-', six digits becomes "DD/MM/YYYY HH:MM". One digit
// short, another separator or a non-digit leaves the stamp unchanged, and empty stays empty.
TEST(ShownStamp, AsADateOrAsItIs) {
  const struct {
    const char* stamp;
    const char* shown;
  } kCases[] = {
      {"20261213-104512", "13/12/2026 10:45"},
      {"", ""},
      {"2026121-104512", "2026121-104512"},
      {"20261213_104512", "20261213_104512"},
      {"2026121x-104512", "2026121x-104512"},
  };
  // The stamp is printed on failure, to tell the cases apart.
  for (const auto& c : kCases)
    EXPECT_EQ(ShownStamp(c.stamp), c.shown) << c.stamp;
}

}  // namespace
}  // namespace pontevia::report
