// The import report from a run told record by record: problems listed with
// their records, overlaps told apart (a teacher is a fault, a group is
// information), every text escaped, and the weekly grid in day order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report/import_report.h"

namespace pontevia::report {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

importer::SessionRecord Session(int64_t record, const char* teacher, const char* group,
                                const char* room, const char* subject, const char* day,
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
  report.OnSession(Session(2, "ANA", "1B", "A2", "FIS", "1", "08:00"));  // ANA twice: a fault
  report.OnSession(Session(3, "LUIS", "1A", "A3", "REL", "2", "09:00"));
  report.OnSession(Session(4, "PEPE", "1A", "A4", "VAL", "2", "09:00"));  // 1A twice: information
  auto unresolved = Session(5, "<script>", "1A", "A1", "MAT", nullptr, nullptr);
  unresolved.teacher_resolved = false;
  unresolved.day = 3;
  unresolved.hour = 7.5;
  report.OnSession(unresolved);

  importer::ImportSummary summary;
  summary.output_path = "/saga/SolucioHorari.xml";
  summary.sessions = 5;
  const std::string html = report.Html({"/saga/x.xml", "/htemp"}, summary, "12/12/2026 10:00");

  EXPECT_TRUE(report.HasThingsToReview());
  EXPECT_THAT(html, HasSubstr("&lt;script&gt;"));
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  EXPECT_THAT(html, HasSubstr("<tr class=\"aviso\"><td>5</td><td>profesor</td><td>&lt;script&gt;"));
  EXPECT_THAT(html, HasSubstr("<td>5</td><td>día 3, hora 7.5</td>"));
  EXPECT_THAT(html, HasSubstr("<tr class=\"aviso\"><td>profesor ANA</td><td>lunes, 08:00</td><td>1, 2</td>"));
  EXPECT_THAT(html, HasSubstr("<tr class=\"info\"><td>grupo 1A</td><td>martes, 09:00</td><td>3, 4</td>"));
  // Days as numbers: lunes (1), martes (2), then day 10.
  EXPECT_THAT(html, HasSubstr("<th>Hora</th><th>lunes</th><th>martes</th><th>día 10</th>"));
  EXPECT_THAT(html, HasSubstr("<h3>grupo 1A</h3>"));
  EXPECT_THAT(html, HasSubstr("<td>08:00</td><td>MAT · ANA · A1</td>"));
  // Nothing that would fetch or run anything.
  for (const char* forbidden : {"<script", "<link", "<img", "src=", "http"}) {
    EXPECT_THAT(html, Not(HasSubstr(forbidden))) << forbidden;
  }
}

TEST(ImportReport, ACleanRunSaysSo) {
  ImportReport report;
  report.OnFrameSlot({"1", "08:00", "55"});
  report.OnSession(Session(1, "ANA", "1A", "A1", "MAT", "1", "08:00"));
  importer::ImportSummary summary;
  const std::string html = report.Html({"/saga/x.xml", "/htemp"}, summary, "hoy");
  EXPECT_FALSE(report.HasThingsToReview());
  EXPECT_THAT(html, HasSubstr("Todos los códigos de la solución se han encontrado"));
  EXPECT_THAT(html, HasSubstr("Todas las sesiones tienen su franja"));
  EXPECT_THAT(html, HasSubstr("No hay coincidencias."));
}

}  // namespace
}  // namespace pontevia::report
