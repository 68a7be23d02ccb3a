// The import report from a run told record by record: a verdict first,
// problems naming the class as staff know it (names from the working tables,
// codes where none was told, the record in small print), overlaps told apart
// (a teacher is a fault, a group is information), every text escaped, and
// the weekly grids in day and clock order.
#include "report/import_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/testutil/temp_folder.h"

namespace pontevia::report {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

importer::SessionRecord Session(int64_t record, const char* teacher,
                                const char* group, const char* room,
                                const char* subject, const char* day,
                                const char* start) {
  importer::SessionRecord s;
  s.record = record;
  s.teacher = teacher;
  s.group = group;
  s.room = room;
  s.subject = subject;
  s.slot_found = day != nullptr;
  if (day) s.slot = {day, start, "55"};
  return s;
}

TEST(ImportReport, ListsProblemsOverlapsAndGridsEscapingEveryText) {
  ImportReport report;
  for (const char* day : {"10", "2", "1"}) {
    report.OnFrameSlot({day, "08:00", "55"});
    report.OnFrameSlot({day, "09:00", "55"});
  }
  report.OnSession(Session(1, "ANA", "1A", "A1", "MAT", "1", "08:00"));
  report.OnSession(Session(2, "ANA", "1B", "A2", "FIS", "1",
                           "08:00"));  // ANA twice: a fault
  report.OnSession(Session(3, "LUIS", "1A", "A3", "REL", "2", "09:00"));
  report.OnSession(Session(4, "PEPE", "1A", "A4", "VAL", "2",
                           "09:00"));  // 1A twice: information
  auto unresolved = Session(5, "<script>", "1A", "A1", "MAT", nullptr, nullptr);
  unresolved.teacher_resolved = false;
  unresolved.day = 3;
  unresolved.hour = 7.5;
  report.OnSession(unresolved);
  report.OnName(importer::NameKind::kTeacher, "ANA", "Ana <Ruiz>");
  report.OnName(importer::NameKind::kTeacher, "ANA", "not the first record");
  // Names come as the tables hold them, in Windows-1252.
  report.OnName(importer::NameKind::kSubject, "MAT", "Matem\xE1ticas");
  report.OnName(importer::NameKind::kDay, "2", "Martes");

  importer::ImportSummary summary;
  summary.output_path = "/saga/SolucioHorari.xml";
  summary.sessions = 5;
  const std::string html = report.Html(summary, "12/12/2026 10:00");

  EXPECT_TRUE(report.HasThingsToReview());
  // Session 5 and the two of ANA at once.
  EXPECT_THAT(html, HasSubstr("<p class=\"veredicto rojo\">3 de las 5 "
                              "sesiones de SolucioHorari.xml tienen un "
                              "problema: resuélvalos en Horalia"));
  EXPECT_THAT(html, HasSubstr("<html lang=\"es\">"));
  EXPECT_THAT(html, HasSubstr("&lt;script&gt;"));
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  EXPECT_THAT(html, HasSubstr("<tr class=\"aviso\"><td>Matemáticas · 1A · "
                              "&lt;script&gt; · A1<br><small>registro 5 de "
                              "SOLUC</small></td><td>sin franja</td><td>"
                              "profesor con el código &lt;script&gt;, que no "
                              "está en PROFT</td><td>En Horalia, compruebe"));
  EXPECT_THAT(html, HasSubstr("<small>registro 5 de SOLUC</small></td><td>día "
                              "3, hora 7.5</td>"));
  EXPECT_THAT(html, HasSubstr("<tr class=\"aviso\"><td>profesor Ana "
                              "&lt;Ruiz&gt;</td><td>lunes, 08:00–08:55</td>"
                              "<td>Matemáticas · 1A · Ana &lt;Ruiz&gt; · A1<br>"
                              "FIS · 1B · Ana &lt;Ruiz&gt; · A2<br><small>"
                              "registros de SOLUC: 1, 2</small></td>"));
  EXPECT_THAT(html, HasSubstr("<tr class=\"info\"><td>grupo 1A</td><td>"
                              "Martes, 09:00–09:55</td>"));
  // Days as numbers: lunes (1), Martes (2, as the frame names it), then day
  // 10.
  EXPECT_THAT(html, HasSubstr("<th>Hora</th><th>lunes</th><th>Martes</th><th>"
                              "día 10</th>"));
  EXPECT_THAT(html, HasSubstr("<h3>grupo 1A</h3>"));
  EXPECT_THAT(html, HasSubstr("<h3>profesor Ana &lt;Ruiz&gt; (ANA)</h3>"));
  EXPECT_THAT(html, HasSubstr("<tr><th>08:00–08:55</th><td><b>MAT</b><br>Ana "
                              "&lt;Ruiz&gt;<br>A1</td>"));
  EXPECT_THAT(html,
              HasSubstr("<p class=\"leyenda\"><b>MAT</b> Matemáticas</p>"));
  // Nothing that would fetch or run anything.
  for (const char* forbidden : {"<script", "<link", "<img", "src=", "http"}) {
    EXPECT_THAT(html, Not(HasSubstr(forbidden))) << forbidden;
  }
}

// Sessions placed per group and subject against ASIGT's hours (split lines
// of one subject add up); a difference either way is marked, and a report
// without ASIGT says why it compares nothing.
TEST(ImportReport, ComparesSessionsPlacedWithTheHoursOfTheAssignmentLines) {
  ImportReport report;
  report.OnFrameSlot({"1", "08:00", "55"});
  report.OnSession(Session(1, "ANA", "1A", "A1", "MAT", "1", "08:00"));
  report.OnSession(Session(2, "ANA", "1A", "A1", "FIS", "1", "08:00"));
  report.OnSession(Session(3, "ANA", "1A", "A1", "FIS", "1", "08:00"));
  report.OnSession(Session(4, "ANA", "1B", "A1", "REL", "1", "08:00"));
  // A subject GestIB gave no short code: its line and its session meet.
  report.OnSession(Session(5, "ANA", "1B", "A1", "", "1", "08:00"));
  report.OnAssignmentLine({"1B", "", 1});
  report.OnAssignmentLine({"1A", "MAT", 2});
  report.OnAssignmentLine({"1A", "FIS", 1});
  report.OnAssignmentLine({"1A", "FIS", 1});
  importer::ImportSummary summary;
  const std::string html = report.Html(summary, "hoy");
  EXPECT_TRUE(report.HasThingsToReview());
  EXPECT_THAT(html, HasSubstr("<tr "
                              "class=\"aviso\"><td>1A</td><td>MAT</td><td>2</"
                              "td><td>1</td><td>-1</td></tr>"));
  EXPECT_THAT(
      html,
      HasSubstr(
          "<tr><td>1A</td><td>FIS</td><td>2</td><td>2</td><td></td></tr>"));
  EXPECT_THAT(html, HasSubstr("<tr "
                              "class=\"aviso\"><td>1B</td><td>REL</td><td>0</"
                              "td><td>1</td><td>+1</td></tr>"));
  EXPECT_THAT(html,
              HasSubstr("<tr><td>1B</td><td>(sin "
                        "abreviatura)</td><td>1</td><td>1</td><td></td></tr>"));
  EXPECT_THAT(html, HasSubstr("2 no coinciden"));

  ImportReport unread;
  unread.OnSession(Session(1, "ANA", "1A", "A1", "MAT", "1", "08:00"));
  unread.OnAssignmentLinesUnread("No se encuentra la tabla ASIGT.");
  const std::string page = unread.Html(summary, "hoy");
  EXPECT_THAT(
      page,
      HasSubstr("no se comparan las horas: No se encuentra la tabla ASIGT."));
  EXPECT_THAT(page, Not(HasSubstr("<th>Horas en ASIGT</th>")));
}

TEST(ImportReport, ACleanRunSaysSo) {
  ImportReport report;
  report.OnFrameSlot({"1", "08:00", "55"});
  report.OnSession(Session(1, "ANA", "1A", "A1", "MAT", "1", "08:00"));
  importer::ImportSummary summary;
  summary.sessions = 1;
  const std::string html = report.Html(summary, "hoy");
  EXPECT_FALSE(report.HasThingsToReview());
  EXPECT_THAT(html, HasSubstr("<p class=\"veredicto verde\">SolucioHorari.xml "
                              "tiene 1 sesión: puede llevarlo a GestIB.</p>"));
  EXPECT_THAT(html,
              HasSubstr("Todos los códigos de la solución se han encontrado"));
  EXPECT_THAT(html, HasSubstr("Todas las sesiones tienen su franja"));
  EXPECT_THAT(html, HasSubstr("No hay coincidencias."));
}

// A solution older than the last export is said right below the title,
// before anything else; an unresolved code that an export retired names, in
// its rows, the element it belonged to, and another unresolved code keeps
// the usual advice.
TEST(ImportReport, StaleSolutionComesFirstAndARetiredCodeNamesItsElement) {
  ImportReport report;
  report.OnFrameSlot({"1", "08:00", "55"});
  for (int64_t record : {1, 2}) {
    auto s = Session(record, record == 1 ? "ANT" : "NOU", "1A", "A1", "MAT",
                     "1", "08:00");
    s.teacher_resolved = false;
    report.OnSession(s);
  }
  importer::ImportSummary summary;
  summary.stale_warning =
      "La solución de Horalia (la tabla SOLUC) es anterior a la última "
      "exportación <x>.";
  summary.retired_codes.push_back({0, "ANT",
                                   "el código ANT era del profesor «Antiga» "
                                   "(GestIB 123), que ya no está en GestIB",
                                   "El código ANT era del profesor «Antiga» "
                                   "(GestIB 123), que ya no está en GestIB.",
                                   1});
  const std::string html = report.Html(summary, "hoy");

  // The verdict right below the title, the stale warning right below it.
  const size_t title = html.find("</h1>");
  ASSERT_NE(title, std::string::npos);
  const size_t verdict = html.find('<', title + 5);
  EXPECT_EQ(html.find("<p class=\"veredicto rojo\">"), verdict);
  EXPECT_EQ(html.find("<p class=\"aviso\">La solución de Horalia (la tabla "
                      "SOLUC) es anterior a la "
                      "última exportación &lt;x&gt;.</p>"),
            html.find("<p", verdict + 1));
  EXPECT_THAT(html, HasSubstr("<td>profesor con el código ANT, que no está en "
                              "PROFT. El código ANT era del profesor «Antiga» "
                              "(GestIB 123), que ya no está en GestIB.</td>"
                              "<td>Genere de nuevo el horario en Horalia y "
                              "repita la importación.</td>"));
  EXPECT_THAT(html, HasSubstr("<td>profesor con el código NOU, que no está en "
                              "PROFT</td><td>En Horalia, compruebe"));

  summary.stale_warning.clear();
  EXPECT_THAT(report.Html(summary, "hoy"),
              Not(HasSubstr("anterior a la última exportación")));
}

// A solution far past any school's: every list stops at kListedRows and says
// how many more there are, and the page written in pieces is the page.
TEST(ImportReport, LongListsEndWithHowManyMoreAndThePageIsWrittenWhole) {
  ImportReport report;
  report.OnFrameSlot({"1", "08:00", "55"});
  const size_t extra = 7;
  const size_t n = ImportReport::kListedRows + extra;
  std::vector<std::string> teachers;
  for (size_t i = 0; i < n; ++i) teachers.push_back("P" + std::to_string(i));
  for (size_t i = 0; i < n; ++i) {
    auto s = Session(static_cast<int64_t>(i + 1), teachers[i].c_str(), "1A",
                     "A1", "MAT", "1", "08:00");
    s.teacher_resolved = false;
    report.OnSession(s);
  }
  importer::ImportSummary summary;
  testing::TempFolder dir;
  summary.output_path = dir.File("SolucioHorari.xml");
  std::string path;
  ASSERT_TRUE(report.Write(access::Env::Default(), summary, &path).ok());
  EXPECT_EQ(path, dir.File("Informe de importación.html"));
  std::string written;
  ASSERT_TRUE(access::Env::Default()->ReadFile(path, &written).ok());
  const std::string kDate = "<td>Fecha</td><td>";
  const size_t date = written.find(kDate) + kDate.size();
  ASSERT_GT(date, kDate.size());
  const std::string when = written.substr(date, written.find('<', date) - date);
  // Compared as a whole, but not printed whole when it differs: it is 10 MB.
  EXPECT_TRUE(written == report.Html(summary, when));

  const std::string codes = written.substr(0, written.find("id=\"franjas\""));
  size_t rows = 0;
  for (size_t at = codes.find("<td>profesor con el código");
       at != std::string::npos;
       at = codes.find("<td>profesor con el código", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, ImportReport::kListedRows);
  EXPECT_NE(
      codes.find("… y 7 más, que no se muestran: la lista se corta en 20000."),
      std::string::npos);
  // One room and one group in n sessions at once: two overlaps, each with
  // every record.
  for (const char* who : {"aula A1", "grupo 1A"}) {
    const size_t row =
        written.find(std::string("<td>") + who + "</td><td>lunes, 08:00–08:55");
    ASSERT_NE(row, std::string::npos) << who;
    EXPECT_EQ(written.find(
                  "… y 20003 más<br><small>registros de SOLUC: 1, 2, 3,", row),
              written.find("… y", row))
        << who;
  }
  EXPECT_NE(written.find("1 de un profesor o un aula en dos sesiones a la vez"),
            std::string::npos);
}

// Rows follow the clock, not the text ("8:30" before "10:00"), and each says
// when its period ends: in half hours as in whole ones.
TEST(ImportReport, GridRowsFollowTheClockWithTheirEndTimes) {
  ImportReport report;
  for (const char* start : {"10:00", "8:30", "9:00"})
    report.OnFrameSlot({"1", start, "30"});
  report.OnSession(Session(1, "ANA", "1A", "A1", "MAT", "1", "10:00"));
  report.OnSession(Session(2, "ANA", "1A", "A1", "MAT", "1", "8:30"));
  importer::ImportSummary summary;
  const std::string html = report.Html(summary, "hoy");
  const size_t grid = html.find("<h3>grupo 1A</h3>");
  ASSERT_NE(grid, std::string::npos);
  const size_t first = html.find("<th>8:30–09:00</th>", grid);
  const size_t second = html.find("<th>9:00–09:30</th>", grid);
  const size_t third = html.find("<th>10:00–10:30</th>", grid);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(third, std::string::npos);
}

}  // namespace
}  // namespace pontevia::report
