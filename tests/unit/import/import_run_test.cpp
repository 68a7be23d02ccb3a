// The import run on small working folders built for each case: the lookup
// tables with the project's engine, SOLUC byte by byte (so that its numeric
// columns can take the types and widths Horalia or other writers use, and
// hold damaged values).
#include "import/import_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "facts/export_state.h"
#include "files/env.h"
#include "text/catalogue.h"
#include "unit/testutil/fault_env.h"
#include "xml/xml_document.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pontevia::importer {
namespace {

using access::Env;
using access::FieldType;
using access::TableBuilder;
using access::TableDef;
using access::TableReader;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

// ---- building the working folder ------------------------------------------

using Rows = std::vector<std::vector<std::string>>;

void WriteTable(const std::string& folder, const std::string& name,
                const std::vector<std::pair<std::string, int>>& fields,
                const Rows& rows) {
  TableDef def;
  for (const auto& [field, width] : fields)
    def.fields.push_back({field, FieldType::kCharacter, width});
  std::unique_ptr<TableBuilder> table;
  ASSERT_TRUE(
      TableBuilder::Create(Env::Default(), folder, name, def, &table).ok());
  for (const auto& row : rows) {
    ASSERT_TRUE(table->Add().ok());
    for (size_t i = 0; i < row.size(); ++i) {
      ASSERT_TRUE(table->SetText(fields[i].first, row[i]).ok());
    }
  }
  ASSERT_TRUE(table->Finish().ok());
}

struct DbfField {
  std::string name;
  char type;
  int width;
  int decimals;
};

struct DbfRecord {
  bool deleted;
  std::vector<std::string>
      values;  // character values left-aligned, others right-aligned
};

// A dBase III/IV table, written from the published layout: 32-byte header,
// 32-byte field descriptors, 0x0D, fixed-length records behind a flag byte,
// 0x1A.
std::string DbfBytes(const std::vector<DbfField>& fields,
                     const std::vector<DbfRecord>& records) {
  size_t record_length = 1;
  for (const auto& f : fields) record_length += f.width;
  const size_t header_length = 32 + 32 * fields.size() + 1;
  std::string out(32, '\0');
  out[0] = 0x03;
  out[1] = 124, out[2] = 5, out[3] = 14;
  for (int i = 0; i < 4; ++i)
    out[4 + i] = static_cast<char>((records.size() >> (8 * i)) & 0xFF);
  out[8] = static_cast<char>(header_length & 0xFF),
  out[9] = static_cast<char>(header_length >> 8);
  out[10] = static_cast<char>(record_length & 0xFF),
  out[11] = static_cast<char>(record_length >> 8);
  out[29] = 0x57;
  for (const auto& f : fields) {
    std::string d(32, '\0');
    d.replace(0, f.name.size(), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.width);
    d[17] = static_cast<char>(f.decimals);
    out += d;
  }
  out += '\x0D';
  for (const auto& r : records) {
    out += r.deleted ? '*' : ' ';
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string v = i < r.values.size() ? r.values[i] : "";
      v.resize(std::min<size_t>(v.size(), fields[i].width));
      const std::string pad(fields[i].width - v.size(), ' ');
      out += fields[i].type == 'C' ? v + pad : pad + v;
    }
  }
  out += '\x1A';
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  ASSERT_TRUE(f.good());
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// SOLUC with DIA and HORA as Horalia writes them by default, N(2,0) and
// N(5,2), and the five codes.
struct Soluc {
  std::string dia, hora, prof, grupo, aula, asig, tarea;
};

const std::vector<DbfField> kSolucFields = {
    {"DIA", 'N', 2, 0},       {"HORA", 'N', 5, 2},  {"PROF", 'C', 10, 0},
    {"CODGRUPO", 'C', 10, 0}, {"AULA", 'C', 10, 0}, {"ASIG", 'C', 10, 0},
    {"TAREA", 'C', 10, 0},    {"SESION", 'N', 3, 0}};

std::string SolucBytes(const std::vector<Soluc>& rows) {
  std::vector<DbfRecord> records;
  for (const auto& r : rows) {
    records.push_back(
        {false,
         {r.dia, r.hora, r.prof, r.grupo, r.aula, r.asig, r.tarea, "1"}});
  }
  return DbfBytes(kSolucFields, records);
}

// ---- reading the document back --------------------------------------------

using Attributes = std::vector<std::pair<std::string, std::string>>;

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t end = s.find(';', i);
    const std::string entity = s.substr(i + 1, end - i - 1);
    if (entity == "amp")
      out += '&';
    else if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      const long code = entity[1] == 'x'
                            ? std::stol(entity.substr(2), nullptr, 16)
                            : std::stol(entity.substr(1));
      EXPECT_LT(code, 0x80)
          << "only ASCII is escaped by number in these fixtures";
      out += static_cast<char>(code);
    } else {
      ADD_FAILURE() << "unexpected entity " << entity;
    }
    i = end;
  }
  return out;
}

// The attributes of every SESSIO element, in the order the file holds them.
// Read from the bytes, since the order is part of what GestIB gets.
std::vector<Attributes> ReadSessions(const std::string& path) {
  const std::string xml = ReadFileBytes(path);
  std::vector<Attributes> sessions;
  for (size_t at = xml.find("<SESSIO"); at != std::string::npos;
       at = xml.find("<SESSIO", at + 1)) {
    const char next = xml[at + 7];
    if (next != ' ' && next != '/' && next != '>') continue;  // <SESSIONS>
    const size_t end = xml.find('>', at);
    Attributes attributes;
    size_t i = at + 7;
    while (true) {
      const size_t eq = xml.find('=', i);
      if (eq == std::string::npos || eq > end) break;
      size_t name_start = xml.find_first_not_of(" \t\r\n", i);
      std::string name = xml.substr(name_start, eq - name_start);
      const char quote = xml[eq + 1];
      const size_t close = xml.find(quote, eq + 2);
      attributes.push_back(
          {name, Unescape(xml.substr(eq + 2, close - eq - 2))});
      i = close + 1;
    }
    sessions.push_back(std::move(attributes));
  }
  return sessions;
}

Attributes Session(const std::string& placa, const std::string& curs,
                   const std::string& grup, const std::string& dia,
                   const std::string& hora, const std::string& durada,
                   const std::string& aula, const std::string& materia,
                   const std::string& activitat) {
  return {{"placa", placa}, {"curs", curs},       {"grup", grup},
          {"dia", dia},     {"hora", hora},       {"durada", durada},
          {"aula", aula},   {"materia", materia}, {"activitat", activitat}};
}

// ---- the fixture ----------------------------------------------------------

class ImportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    std::random_device rd;
    root_ = (fs::temp_directory_path() /
             ("pontevia_import_" + std::to_string(rd()) + "_" +
              std::to_string(++counter)))
                .string();
    work_ = (fs::path(root_) / "htemp").string();
    out_ = (fs::path(root_) / "saga").string();
    fs::create_directories(work_);
    fs::create_directories(out_);
    chosen_ = (fs::path(out_) / "cualquier cosa.txt").string();
    WriteFile(chosen_, "no es XML");
    output_ = (fs::path(out_) / "SolucioHorari.xml").string();
    WriteSchool();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // The output folder holds the document and the user's own file, nothing
  // the run wrote on the way.
  // Imports `rows` where there was no document yet; *document is what it wrote.
  void ImportAfresh(const std::vector<Soluc>& rows, std::string* document) {
    WriteSoluc(rows);
    fs::remove(output_);
    ASSERT_TRUE(Run().ok());
    *document = ReadFileBytes(output_);
  }
  void ExpectNoTemporaryFileLeft() {
    for (const auto& entry : fs::directory_iterator(out_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "SolucioHorari.xml" || name == "cualquier cosa.txt")
          << name;
    }
  }

  // One teacher, group, room and subject, one activity, and a frame of day
  // 3 with periods 1 to 5. Accented texts are Windows-1252 bytes.
  void WriteSchool() {
    WriteTable(work_, "PROFT", {{"ABREV", 10}, {"CODI", 40}},
               {{"MAT1", "7101"}, {"CAT1", "7102"}, {"", "7199"}});
    WriteTable(work_, "GRUPOST",
               {{"ABREV", 10}, {"CODI", 20}, {"CODICURS", 20}},
               {{"ESO1A", "340101", "3401"}, {"ESO1B", "340102", "3401"}});
    WriteTable(work_, "AULAT", {{"ABREV", 10}, {"CODI", 60}},
               {{"Aula 1.01", "A101"}, {"Laboratori", "LCN"}});
    WriteTable(work_, "ASIGNOMT", {{"COD", 10}, {"CODI", 20}},
               {{"MAT", "60104"}, {"CAT", "60101"}, {"52001", "52001"}});
    WriteFrame({{"31", "3", "08:00", "55"},
                {"32", "3", "08:55", "55"},
                {"33", "3", "09:50", "55"},
                {"34", "3", "11:15", "55"},
                {"35", "3", "12:10", "55"}});
  }
  void WriteFrame(const Rows& rows) {
    WriteTable(work_, "DIASHORAST",
               {{"DIHO", 10}, {"DIA", 20}, {"HORADESDE", 8}, {"MINUTOS", 8}},
               rows);
  }
  void WriteSoluc(const std::vector<Soluc>& rows) {
    WriteFile((fs::path(work_) / "SOLUC.DBF").string(), SolucBytes(rows));
  }

  Status Run() {
    return RunImport(Env::Default(), {chosen_, work_}, &summary_);
  }
  std::string soluc_path() const {
    return (fs::path(work_) / "SOLUC.DBF").string();
  }

  std::string root_, work_, out_, chosen_, output_;
  ImportSummary summary_;
};

// A SOLUC whose header counts fewer records than the file holds is read as
// the header says, and the summary says so; one of damaged records names
// them; one of nothing but damage is refused and nothing is written.
TEST_F(ImportRunTest, ASolucThatDoesNotAddUpIsTold) {
  const std::vector<Soluc> rows = {
      {"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""},
      {"3", "2", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""},
      {"3", "4", "CAT1", "ESO1B", "Laboratori", "CAT", ""}};
  const std::string bytes = SolucBytes(rows);
  const size_t header =
      static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  const size_t length =
      static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
  std::string short_count = bytes;
  short_count[4] = 2;
  std::string damaged = bytes;
  damaged.replace(header + length, length, length, '\0');
  std::string all_damaged = bytes;
  all_damaged.replace(header, 3 * length, 3 * length, '\0');
  const struct {
    const char* why;
    std::string soluc;
    int sessions;  // -1: refused
    std::string told;
  } kCases[] = {
      {"the header counts one fewer", short_count, 2,
       "La cabecera de la tabla SOLUC"},
      {"a record of 0x00 bytes", damaged, 2, "1 registro dañado (el 2)"},
      {"nothing but damage", all_damaged, -1, "La tabla SOLUC"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    WriteFile(soluc_path(), c.soluc);
    fs::remove(output_);
    summary_ = ImportSummary();
    const Status s = Run();
    if (c.sessions < 0) {
      EXPECT_EQ(s.code(), StatusCode::kCorrupt) << s.message();
      EXPECT_THAT(s.message(), ::testing::HasSubstr(c.told));
      EXPECT_FALSE(fs::exists(output_));
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(summary_.sessions, c.sessions);
    ASSERT_EQ(summary_.warnings.size(), 1u)
        << ::testing::PrintToString(summary_.warnings);
    EXPECT_THAT(summary_.warnings[0], ::testing::HasSubstr(c.told));
  }
}

TEST_F(ImportRunTest, WritesOneSessionPerRecordWithNineAttributesInOrder) {
  WriteTable(work_, "PROFT", {{"ABREV", 10}, {"CODI", 40}},
             {{"MAT1",
               "Pla\xE7"
               "a 7101"}});
  WriteSoluc({{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""},
              {"3", "4", "CAT1", "ESO1B", "Laboratori", "CAT", ""}});
  ASSERT_TRUE(Run().ok());

  EXPECT_EQ(summary_.output_path, output_);
  EXPECT_EQ(summary_.sessions, 2);
  EXPECT_FALSE(summary_.half_hours);
  const auto sessions = ReadSessions(output_);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0],
            Session("Pla\xC3\xA7"
                    "a 7101",
                    "3401", "340101", "3", "08:00", "55", "A101", "60104", ""));
  // CAT1 is not in the PROFT written for this case: an empty placa, still
  // present.
  EXPECT_EQ(sessions[1], Session("", "3401", "340102", "3", "11:15", "55",
                                 "LCN", "60101", ""));
  EXPECT_EQ(summary_.unresolved_teachers, 1);

  // The tree is HORARI / SESSIONS / SESSIO, read back through the backend.
  std::unique_ptr<access::XmlDocument> doc;
  ASSERT_TRUE(
      access::XmlDocument::Load(access::Env::Default(), output_, &doc).ok());
  EXPECT_EQ(doc->DocumentElement().Name(), "HORARI");
  EXPECT_EQ(doc->SelectNodes("/HORARI/SESSIONS").size(), 1u);
  EXPECT_EQ(doc->SelectNodes("/HORARI/SESSIONS/SESSIO").size(), 2u);
  // The chosen file only names the folder.
  EXPECT_EQ(ReadFileBytes(chosen_), "no es XML");
}

// A solution without a single session is no timetable: writing it would
// replace the school's timetable in GestIB with nothing. The run refuses it
// and leaves an earlier document exactly as it was.
TEST_F(ImportRunTest, ASolutionWithoutASessionIsRefusedAndLeavesTheDocument) {
  const struct {
    const char* why;
    std::vector<Soluc> rows;
    const char* said;
  } kCases[] = {
      {"empty SOLUC", {}, "no tiene ninguna clase"},
      {"every record of day 0",
       {{"0", "1", "MAT1", "ESO1A", "", "MAT", ""},
        {"0", "2", "", "", "", "", ""}},
       "Las 2 clases de la tabla SOLUC tienen día 0"},
  };
  const std::string earlier = "<HORARI>\r\n\xE9 anterior\r\n</HORARI>\x1A";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    WriteSoluc(c.rows);
    WriteFile(output_, earlier);
    Status status = Run();
    EXPECT_EQ(status.code(), StatusCode::kBadInput);
    EXPECT_THAT(status.message(), HasSubstr(c.said));
    EXPECT_THAT(status.message(), HasSubstr("no ha generado el horario"));
    EXPECT_THAT(
        status.message(),
        HasSubstr("Genere el horario en Horalia y repita la importación"));
    EXPECT_EQ(ReadFileBytes(output_), earlier);
    ExpectNoTemporaryFileLeft();
  }
}

// Whether HORA counts half hours is decided by the whole of SOLUC before the
// first session is written: one record with a fractional HORA, exported or
// not (day 0), switches it on, and then HORA 2 is period 3 wherever it
// stands. A detection that switched on at the first fraction it met would
// give the HORA 2 written before it the whole-hour period.
TEST_F(ImportRunTest, HalfHourModeIsDecidedByEveryRecordBeforeTheFirstSession) {
  const struct {
    const char* why;
    std::vector<Soluc> rows;
    bool half_hours;
    std::vector<const char*> starts;  // of the sessions, in record order
  } kCases[] = {
      {"whole hours only",
       {{"3", "2", "MAT1", "", "", "", ""}, {"3", "4", "", "", "", "", ""}},
       false,
       {"08:55", "11:15"}},
      {"whole hours written with decimals",
       {{"3", "2.00", "", "", "", "", ""}, {"3", "3.00", "", "", "", "", ""}},
       false,
       {"08:55", "09:50"}},
      {"HORA 2 exported before the first fractional record",
       {{"3", "2", "MAT1", "", "", "", ""}, {"3", "1.5", "", "", "", "", ""}},
       true,
       {"09:50", "08:55"}},
      {"the only fraction on the last record",
       {{"3", "1", "", "", "", "", ""},
        {"3", "2", "", "", "", "", ""},
        {"3", "3", "", "", "", "", ""},
        {"3", "2.5", "", "", "", "", ""}},
       true,
       {"08:00", "09:50", "12:10", "11:15"}},
      {"the only fraction on a day-zero record",
       {{"3", "2", "MAT1", "", "", "", ""}, {"0", "1.50", "", "", "", "", ""}},
       true,
       {"09:50"}},
      {"a whole hour on a day-zero record",
       {{"3", "2", "MAT1", "", "", "", ""}, {"0", "1", "", "", "", "", ""}},
       false,
       {"08:55"}},
      {"half-hour steps map onto consecutive periods",
       {{"3", "1", "", "", "", "", ""},
        {"3", "1.5", "", "", "", "", ""},
        {"3", "2", "", "", "", "", ""},
        {"3", "2.5", "", "", "", "", ""},
        {"3", "3", "", "", "", "", ""}},
       true,
       {"08:00", "08:55", "09:50", "11:15", "12:10"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    WriteSoluc(c.rows);
    ASSERT_TRUE(Run().ok());
    EXPECT_EQ(summary_.half_hours, c.half_hours);
    const auto sessions = ReadSessions(output_);
    ASSERT_EQ(sessions.size(), c.starts.size());
    for (size_t i = 0; i < sessions.size(); ++i) {
      EXPECT_EQ(sessions[i][4].second, c.starts[i]) << "session " << i + 1;
    }
  }
}

TEST_F(ImportRunTest, ActivityEmptiesGroupRoomAndSubjectEvenWhenTheyMatch) {
  WriteSoluc({{"3", "2", "MAT1", "ESO1A", "Aula 1.01", "MAT", "52001"},
              {"3", "3", "MAT1", "ESO1A", "Aula 1.01", "MAT", "\t"},
              {"3", "5", "CAT1", "ESO1B", "Laboratori", "52001", "\t52001"}});
  ASSERT_TRUE(Run().ok());
  const auto sessions = ReadSessions(output_);
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0],
            Session("7101", "", "", "3", "08:55", "55", "", "", "52001"));
  // A task of blanks and control characters is no task, yet it is copied as
  // read.
  EXPECT_EQ(sessions[1], Session("7101", "3401", "340101", "3", "09:50", "55",
                                 "A101", "60104", "\t"));
  EXPECT_EQ(sessions[2],
            Session("7102", "", "", "3", "12:10", "55", "", "", "\t52001"));
}

// Codes compare exactly and the first record of a repeated code wins, in
// every lookup table.
TEST_F(ImportRunTest, LookupsTakeTheFirstExactMatch) {
  WriteTable(work_, "PROFT", {{"ABREV", 10}, {"CODI", 40}},
             {{"mat1", "lower"},
              {"MAT1", "first"},
              {"MAT1", "second"},
              {" CAT1", "lead"}});
  WriteTable(work_, "GRUPOST", {{"ABREV", 10}, {"CODI", 20}, {"CODICURS", 20}},
             {{"ESO1A", "g1", "c1"}, {"ESO1A", "g2", "c2"}});
  WriteTable(work_, "AULAT", {{"ABREV", 10}, {"CODI", 60}},
             {{"A", "r1"}, {"A", "r2"}});
  // A subject and an activity can share a code; the subject comes first.
  WriteTable(work_, "ASIGNOMT", {{"COD", 10}, {"CODI", 20}},
             {{"MAT", "s1"}, {"MAT", "act"}});
  WriteFrame(
      {{"112", "first", "08:00", "55"}, {"112", "second", "09:00", "55"}});
  WriteSoluc({{"1", "12", "MAT1", "ESO1A", "A", "MAT", ""},
              {"11", "2", "CAT1", "eso1a", "a", "mat", ""}});
  ASSERT_TRUE(Run().ok());
  const auto sessions = ReadSessions(output_);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0], Session("first", "c1", "g1", "first", "08:00", "55",
                                 "r1", "s1", ""));
  // Day 11, period 2 is the key of day 1, period 12 too; letter case and a
  // leading blank keep codes apart.
  EXPECT_EQ(sessions[1],
            Session("", "", "", "first", "08:00", "55", "", "", ""));
  EXPECT_EQ(summary_.unresolved_teachers, 1);
  EXPECT_EQ(summary_.unresolved_groups, 1);
  EXPECT_EQ(summary_.unresolved_rooms, 1);
  EXPECT_EQ(summary_.unresolved_subjects, 1);
  EXPECT_EQ(summary_.slots_not_found, 0);
}

// A session whose slot is missing from the frame is still written, without
// its day and hour, and the user is warned; one the frame places is as usual.
TEST_F(ImportRunTest, SlotNotInTheFrameLeavesDayHourAndLengthEmptyAndWarns) {
  WriteSoluc({{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""},
              {"4", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""}});
  ASSERT_TRUE(Run().ok());
  const auto sessions = ReadSessions(output_);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0], Session("7101", "3401", "340101", "3", "08:00", "55",
                                 "A101", "60104", ""));
  EXPECT_EQ(sessions[1],
            Session("7101", "3401", "340101", "", "", "", "A101", "60104", ""));
  EXPECT_EQ(summary_.slots_not_found, 1);
  ASSERT_EQ(summary_.warnings.size(), 1u);
  EXPECT_THAT(summary_.warnings[0], HasSubstr("DIASHORAST"));
}

// Before Horalia fills the frame no session has a day and hour: writing that
// timetable would hand GestIB one that places nothing.
TEST_F(ImportRunTest, NoSessionPlacedInTheFrameFailsAndWritesNothing) {
  const struct {
    const char* why;
    Rows frame;
    const char* said;
  } kCases[] = {
      {"frame not filled yet", {}, "todavía no ha rellenado"},
      {"frame of other days",
       {{"51", "5", "08:00", "55"}},
       "Ninguna de las 2 sesiones"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    WriteFrame(c.frame);
    WriteSoluc({{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""},
                {"3", "2", "CAT1", "ESO1B", "Laboratori", "CAT", ""}});
    WriteFile(output_, "<anterior/>");
    Status status = Run();
    EXPECT_EQ(status.code(), StatusCode::kBadInput);
    EXPECT_THAT(status.message(), HasSubstr(c.said));
    EXPECT_THAT(status.message(), HasSubstr("DIASHORAST"));
    EXPECT_EQ(ReadFileBytes(output_), "<anterior/>");
  }
}

// ---- what the last export left: Pontevia.codigos --------------------------

// An export of 13/12/2026 10:45 that renamed teacher MAT1, retired ANT (a
// teacher who left) and added group ESO1C, `offset` seconds after the last
// change of the SOLUC file at `soluc` (negative: before it).
exporter::ExportState ExportAfterSoluc(const std::string& soluc,
                                       int64_t offset) {
  int64_t soluc_changed = 0;
  EXPECT_TRUE(Env::Default()->ModifiedTime(soluc, &soluc_changed).ok());
  using exporter::ElementChange;
  using exporter::ElementKind;
  exporter::ExportState state;
  state.exported_at = soluc_changed + offset;
  state.exported_stamp = "20261213-104512";
  state.retired = {{ElementKind::kTeacher, "ANT", "123", "Antiga", "", ""}};
  state.changes = {
      {ElementKind::kTeacher, ElementChange::What::kRenamed, "MAT1", "7101",
       "Marta Nova", "Marta Vella"},
      {ElementKind::kTeacher, ElementChange::What::kRemoved, "ANT", "123",
       "Antiga", ""},
      {ElementKind::kGroup, ElementChange::What::kAdded, "ESO1C", "340103",
       "1r ESO C", ""},
  };
  return state;
}

// A SOLUC older than the last export is told first of all, with when that
// export was, what it changed and whether a session uses an element that
// left (a renamed one still reaches the right identifier); a newer one is
// not. A damaged Pontevia.codigos is told once and the
// import goes on.
TEST_F(ImportRunTest, ASolutionOlderThanTheLastExportIsToldFirst) {
  const Soluc uses_mat1{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""};
  const Soluc uses_cat1{"3", "2", "CAT1", "ESO1B", "Laboratori", "CAT", ""};
  const Soluc uses_ant{"3", "3", "ANT", "ESO1B", "Laboratori", "CAT", ""};
  const Soluc elsewhere{"4",          "1",   "CAT1", "ESO1B",
                        "Laboratori", "CAT", ""};  // a warning of its own
  const struct {
    const char* why;
    std::vector<Soluc> rows;
    int64_t export_after_soluc;     // seconds
    std::vector<std::string> said;  // in the stale warning; none: not stale
    int64_t sessions_of_changed;
    text::Language language = text::Language::kSpanish;
  } kCases[] = {
      {"older, and a session uses the teacher who left",
       {uses_mat1, uses_ant, elsewhere},
       3600,
       {"es anterior a la última exportación, del 13/12/2026 a las 10:45,",
        "que cambió 2 profesores (1 baja: «Antiga»; 1 cambio de nombre: «Marta "
        "Vella» ahora "
        "«Marta Nova») y 1 grupo (1 alta: «1r ESO C»)",
        "1 sesión de la solución usa un elemento que ya no está en GestIB",
        "genere de nuevo el horario en Horalia"},
       1},
      {"older, and a session uses only the renamed teacher",
       {uses_mat1, uses_cat1, elsewhere},
       3600,
       {"anterior a la última exportación",
        "ninguna sesión de la solución usa un elemento que ya no esté en "
        "GestIB",
        "identificadores correctos de GestIB"},
       0},
      {"newer than the export", {uses_mat1, elsewhere}, -3600, {}, 0},
      // Every piece of the warning, counts and names included, comes from
      // the catalogue.
      {"older, told in Catalan",
       {uses_mat1, uses_ant, elsewhere},
       3600,
       {"La solució d'Horalia (la taula SOLUC) és anterior a l'última "
        "exportació, del 13/12/2026 a les 10:45, que va canviar 2 professors "
        "(1 baixa: «Antiga»; 1 canvi de nom: «Marta Vella» ara «Marta Nova») "
        "i 1 grup (1 alta: «1r ESO C»): 1 sessió de la solució usa un element "
        "que ja no és a GestIB"},
       1,
       text::Language::kCatalan},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    WriteSoluc(c.rows);
    ASSERT_TRUE(exporter::WriteExportState(
                    Env::Default(), work_,
                    ExportAfterSoluc(soluc_path(), c.export_after_soluc))
                    .ok());
    text::SetLanguage(c.language);
    const Status ran = Run();
    text::SetLanguage(text::Language::kSpanish);
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(summary_.sessions_of_changed_elements, c.sessions_of_changed);
    for (const std::string& part : c.said)
      EXPECT_THAT(summary_.stale_warning, HasSubstr(part));
    ASSERT_FALSE(summary_.warnings.empty());
    if (c.said.empty()) {
      EXPECT_EQ(summary_.stale_warning, "");
      for (const std::string& w : summary_.warnings)
        EXPECT_THAT(w, Not(HasSubstr("última exportación")));
    } else {
      EXPECT_EQ(summary_.warnings[0], summary_.stale_warning);
      for (size_t i = 1; i < summary_.warnings.size(); ++i) {
        EXPECT_THAT(summary_.warnings[i], Not(HasSubstr("última exportación")))
            << "told twice";
      }
    }
  }

  // SOLUC's file named in lower case, as Horalia under Wine may leave it, is
  // dated all the same.
  const fs::path lower = fs::path(work_) / "soluc.dbf";
  WriteSoluc({uses_ant});
  fs::rename(fs::path(work_) / "SOLUC.DBF", lower);
  ASSERT_TRUE(exporter::WriteExportState(Env::Default(), work_,
                                         ExportAfterSoluc(lower.string(), 3600))
                  .ok());
  ASSERT_TRUE(Run().ok());
  EXPECT_THAT(summary_.stale_warning, HasSubstr("1 sesión de la solución usa"));
  fs::remove(lower);

  WriteSoluc({uses_mat1});
  WriteFile((fs::path(work_) / "Pontevia.codigos").string(),
            "no es lo que parece");
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(summary_.stale_warning, "");
  ASSERT_EQ(summary_.warnings.size(), 1u);
  EXPECT_THAT(summary_.warnings[0], HasSubstr("Pontevia.codigos"));
  EXPECT_THAT(summary_.warnings[0], HasSubstr("está dañado"));
  EXPECT_THAT(
      summary_.warnings[0],
      HasSubstr("no puede comprobar si el horario de Horalia es de antes"));
}

// A code no longer in the tables that an export retired is still
// unresolved, and the summary names the element it belonged to. Codes
// compare exactly, letter case included, as every lookup does.
TEST_F(ImportRunTest, AnUnresolvedRetiredCodeNamesItsElement) {
  WriteSoluc({{"3", "1", "ANT", "ESO1A", "Aula 1.01", "MAT", ""},
              {"3", "2", "ANT", "", "", "", "52001"},
              {"3", "3", "ant", "ESO1A", "Aula 1.01", "MAT", ""},
              {"3", "4", "MAT1", "ESO1A", "Aula 1.01", "ANT", ""}});
  ASSERT_TRUE(exporter::WriteExportState(Env::Default(), work_,
                                         ExportAfterSoluc(soluc_path(), -3600))
                  .ok());
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(summary_.unresolved_teachers, 3);
  EXPECT_EQ(summary_.unresolved_subjects, 1);
  ASSERT_EQ(summary_.retired_codes.size(), 1u);
  const auto& met = summary_.retired_codes[0];
  EXPECT_EQ(met.what, 0);
  EXPECT_EQ(met.code, "ANT");
  EXPECT_EQ(met.sentence,
            "el código ANT era del profesor «Antiga» (GestIB 123), que ya no "
            "está en GestIB");
  EXPECT_EQ(met.sessions, 2);
  EXPECT_EQ(summary_.stale_warning, "");
  // The session is written as any unresolved one: without its teacher.
  EXPECT_EQ(
      ReadSessions(output_)[0],
      Session("", "3401", "340101", "3", "08:00", "55", "A101", "60104", ""));
}

// DIA and HORA are read whatever numeric column holds them; deleted records
// are not part of the solution, not even for the half-hour mode.
TEST_F(ImportRunTest, ReadsNumbersOfAnyWidthAndTypeAndSkipsDeletedRecords) {
  const std::vector<DbfField> fields = {
      {"ASIG", 'C', 10, 0},     {"HORA", 'F', 20, 10}, {"TAREA", 'C', 10, 0},
      {"DIA", 'N', 10, 4},      {"PROF", 'C', 10, 0},  {"AULA", 'C', 10, 0},
      {"CODGRUPO", 'C', 10, 0}, {"OTRO", 'L', 1, 0}};
  WriteFile(
      (fs::path(work_) / "SOLUC.DBF").string(),
      DbfBytes(
          fields,
          {{false, {"MAT", "2.0000000000", "", "3.0000", "MAT1", "", "", "T"}},
           {true, {"MAT", "1.5000000000", "", "3.0000", "MAT1", "", "", "F"}},
           {false, {"CAT", "4", "", "   03", "CAT1", "", "", "?"}},
           {false, {"CAT", "1", "", "0.4000", "CAT1", "", "", " "}}}));
  ASSERT_TRUE(Run().ok());
  EXPECT_FALSE(summary_.half_hours);
  EXPECT_EQ(summary_.skipped_day_zero, 1);  // 0.4 rounds to day 0
  const auto sessions = ReadSessions(output_);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0],
            Session("7101", "", "", "3", "08:55", "55", "", "60104", ""));
  EXPECT_EQ(sessions[1],
            Session("7102", "", "", "3", "11:15", "55", "", "60101", ""));
}

// Horalia may keep a production index beside SOLUC, or flag one it did not
// write; the import only reads the records and needs neither.
TEST_F(ImportRunTest, ReadsSolucFlaggedWithAProductionIndex) {
  std::string bytes =
      SolucBytes({{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""}});
  bytes[28] = 0x01;
  WriteFile((fs::path(work_) / "SOLUC.DBF").string(), bytes);
  Status status = Run();
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadSessions(output_).size(), 1u);
}

// While Horalia holds SOLUC the import stops before reading anything.
TEST_F(ImportRunTest, TableHeldByAnotherProgramIsReportedByName) {
  WriteSoluc({{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""}});
  std::unique_ptr<access::FileLock> horalia;
  ASSERT_TRUE(Env::Default()
                  ->LockFile((fs::path(work_) / "SOLUC.DBF").string(),
                             access::ShareMode::kExclusive, &horalia)
                  .ok());
  Status status = Run();
  EXPECT_EQ(status.code(), StatusCode::kLocked);
  EXPECT_THAT(status.message(), HasSubstr("SOLUC"));
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(ImportRunTest, ReplacesAnExistingDocumentWithoutAsking) {
  WriteFile(output_, "<viejo/>");
  WriteSoluc({{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""}});
  ASSERT_TRUE(Run().ok());
  EXPECT_EQ(ReadSessions(output_).size(), 1u);
  EXPECT_THAT(ReadFileBytes(output_), ::testing::Not(HasSubstr("viejo")));
}

TEST_F(ImportRunTest, MissingChosenFileWritesNothing) {
  WriteSoluc({{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""}});
  for (const std::string& chosen :
       {std::string(), (fs::path(out_) / "no.xml").string(), out_}) {
    SCOPED_TRACE(chosen);
    Status status = RunImport(Env::Default(), {chosen, work_}, &summary_);
    EXPECT_EQ(status.code(), StatusCode::kNotFound);
    EXPECT_EQ(status.message(), kNoFileMessage);
    EXPECT_FALSE(fs::exists(output_));
  }
}

// Every failure names the table (and the field), writes no document, leaves
// an earlier one as it was, and leaves no table held.
TEST_F(ImportRunTest, BadTablesFailCleanlyNamingTableAndField) {
  const std::string soluc = (fs::path(work_) / "SOLUC.DBF").string();
  const std::string good =
      SolucBytes({{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""}});
  std::vector<DbfField> no_hora = kSolucFields;
  no_hora.erase(no_hora.begin() + 1);
  const struct {
    const char* why;
    std::string bytes;  // SOLUC.DBF; empty: no file
    const char* missing_table;
    StatusCode code;
    std::vector<std::string> named;
  } kCases[] = {
      {"SOLUC without HORA",
       DbfBytes(no_hora, {{false, {"3", "MAT1"}}}),
       nullptr,
       StatusCode::kBadInput,
       {"SOLUC", "HORA"}},
      {"DIA that is not a number",
       SolucBytes(
           {{"3", "1", "", "", "", "", ""}, {"x", "1", "", "", "", "", ""}}),
       nullptr,
       StatusCode::kBadInput,
       {"SOLUC", "DIA", "registro 2"}},
      {"HORA that is not a number",
       SolucBytes({{"3", "1:30", "", "", "", "", ""}}),
       nullptr,
       StatusCode::kBadInput,
       {"SOLUC", "HORA", "1:30"}},
      {"SOLUC missing", "", nullptr, StatusCode::kNotFound, {"SOLUC"}},
      {"SOLUC cut short",
       good.substr(0, 40),
       nullptr,
       StatusCode::kCorrupt,
       {"SOLUC"}},
      {"GRUPOST missing", good, "GRUPOST", StatusCode::kNotFound, {"GRUPOST"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    WriteSchool();
    fs::remove(soluc);
    if (!c.bytes.empty()) WriteFile(soluc, c.bytes);
    if (c.missing_table)
      fs::remove(fs::path(work_) / (std::string(c.missing_table) + ".DBF"));
    WriteFile(output_, "<anterior/>");

    Status status = Run();
    EXPECT_EQ(status.code(), c.code);
    for (const std::string& name : c.named)
      EXPECT_THAT(status.message(), HasSubstr(name));
    EXPECT_EQ(ReadFileBytes(output_), "<anterior/>");
    ExpectNoTemporaryFileLeft();
    for (const char* table : {"PROFT", "AULAT", "ASIGNOMT", "DIASHORAST"}) {
      std::unique_ptr<TableReader> reopened;
      EXPECT_TRUE(TableReader::Open(Env::Default(), work_, table,
                                    access::ShareMode::kExclusive, &reopened)
                      .ok())
          << table;
    }
  }

  // A lookup table without its key field.
  WriteSchool();
  WriteFile(soluc, good);
  WriteTable(work_, "AULAT", {{"CODIGO", 10}, {"CODI", 60}}, {});
  Status status = Run();
  EXPECT_EQ(status.code(), StatusCode::kBadInput);
  EXPECT_THAT(status.message(), HasSubstr("AULAT"));
  EXPECT_THAT(status.message(), HasSubstr("ABREV"));
}

// The indexes must answer as walks from the first record would, on tables
// full of repeated codes.
TEST_F(ImportRunTest, IndexedLookupsAgreeWithFirstMatchWalks) {
  std::mt19937 random(7);
  auto code = [&] {
    return std::string(1, static_cast<char>('A' + random() % 6));
  };
  Rows teachers;
  for (int i = 0; i < 30; ++i)
    teachers.push_back({code(), "T" + std::to_string(i)});
  WriteTable(work_, "PROFT", {{"ABREV", 10}, {"CODI", 40}}, teachers);
  std::vector<Soluc> rows;
  for (int i = 0; i < 50; ++i) {
    rows.push_back(
        {"3", "1", code() + (i % 7 == 0 ? "x" : ""), "", "", "", ""});
  }
  WriteSoluc(rows);
  ASSERT_TRUE(Run().ok());
  const auto sessions = ReadSessions(output_);
  ASSERT_EQ(sessions.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string expected;
    for (const auto& t : teachers) {
      if (t[0] == rows[i].prof) {
        expected = t[1];
        break;
      }
    }
    EXPECT_EQ(sessions[i][0].second, expected)
        << "record " << i + 1 << " " << rows[i].prof;
  }
}

// A listener may keep what it knows of an element by the number the run
// gives it: one number for every session of one code, a distinct one per
// code, none for a code that did not resolve or that an activity leaves
// out, and a slot's number names the slot told with the same day and hour.
TEST_F(ImportRunTest, ElementNumbersFollowTheirCodes) {
  class Listener : public ImportObserver {
   public:
    void OnFrameSlot(const FrameSlot& slot) override {
      slots.push_back(std::string(slot.day) + " " + std::string(slot.start));
    }
    void OnSession(const SessionRecord& s) override {
      const std::pair<std::string_view, uint32_t> seen[] = {
          {s.teacher, s.teacher_entry},
          {s.group, s.group_entry},
          {s.room, s.room_entry},
          {s.subject, s.subject_entry}};
      std::vector<std::pair<std::string, uint32_t>> row;
      for (auto [code, entry] : seen) row.emplace_back(code, entry);
      sessions.push_back(row);
      session_slots.push_back(s.slot_entry < slots.size() ? slots[s.slot_entry]
                                                          : "none");
      expected_slots.push_back(s.slot_found ? std::string(s.slot.day) + " " +
                                                  std::string(s.slot.start)
                                            : "none");
    }
    std::vector<std::string> slots, session_slots, expected_slots;
    std::vector<std::vector<std::pair<std::string, uint32_t>>> sessions;
  } listener;
  WriteSoluc({{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""},
              {"3", "2", "CAT1", "ESO1B", "Laboratori", "CAT", ""},
              {"3", "1", "MAT1", "ESO1B", "Aula 1.01", "CAT", ""},
              {"3", "9", "NOU", "ESO9", "Aula 9", "FIS", ""},
              {"3", "3", "CAT1", "ESO1A", "Laboratori", "MAT", "52001"}});
  ASSERT_TRUE(
      RunImport(Env::Default(), {chosen_, work_}, &summary_, &listener).ok());
  ASSERT_EQ(listener.sessions.size(), 5u);
  EXPECT_EQ(listener.session_slots, listener.expected_slots);
  for (int field = 0; field < 4; ++field) {
    std::map<std::string, uint32_t> by_code;
    std::map<uint32_t, std::string> by_entry;
    for (size_t i = 0; i < listener.sessions.size(); ++i) {
      const auto& [code, entry] = listener.sessions[i][field];
      // The unknown codes of record 4, and the activity's own fields.
      if (i == 3 || (i == 4 && field > 0)) {
        EXPECT_EQ(entry, kNoEntry) << "record " << i + 1 << " field " << field;
        continue;
      }
      ASSERT_NE(entry, kNoEntry) << "record " << i + 1 << " field " << field;
      EXPECT_EQ(by_code.emplace(code, entry).first->second, entry) << code;
      EXPECT_EQ(by_entry.emplace(entry, code).first->second, code) << entry;
    }
    EXPECT_EQ(by_code.size(), 2u) << "field " << field;
  }
}

#ifndef _WIN32
// Waits for a forked child; its exit status, or -1 if it did not exit.
int ExitStatusOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The solutions the loops below run: two sessions, and enough for a
// document of several megabytes, which the file writes on a thread of its
// own while the next megabyte is made.
std::vector<std::pair<const char*, std::vector<Soluc>>> SolutionsOfBothSizes() {
  std::vector<Soluc> many;
  for (int i = 0; i < 30000; ++i) {
    many.push_back(
        i % 2 ? Soluc{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""}
              : Soluc{"3", "2", "CAT1", "ESO1B", "Laboratori", "CAT", ""});
  }
  return {{"two sessions",
           {{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""},
            {"3", "2", "CAT1", "ESO1B", "Laboratori", "CAT", ""}}},
          {"30,000 sessions", many}};
}

// The import killed at every file operation in turn: SolucioHorari.xml is
// then exactly the old document or exactly the new one, and the next import
// works and leaves no temporary file behind.
TEST_F(ImportRunTest, KilledAtAnyFileOperationLeavesTheOldDocumentOrTheNewOne) {
  for (const auto& [size, rows] : SolutionsOfBothSizes()) {
    SCOPED_TRACE(size);
    std::string new_document;
    ASSERT_NO_FATAL_FAILURE(ImportAfresh(rows, &new_document));
    int k = 0, old_ones = 0, new_ones = 0;
    for (;; ++k) {
      SCOPED_TRACE("killed at operation " + std::to_string(k));
      WriteFile(output_, "<anterior/>");
      pid_t pid = ::fork();
      if (pid == 0) {
        testing::FaultEnv env;
        env.CrashAt(k);
        ImportSummary summary;
        ::_exit(RunImport(&env, {chosen_, work_}, &summary).ok() ? 0 : 1);
      }
      const int exit_status = ExitStatusOf(pid);
      if (exit_status == 0) break;
      ASSERT_EQ(exit_status, testing::FaultEnv::kCrashExitCode);
      const std::string after = ReadFileBytes(output_);
      ASSERT_TRUE(after == "<anterior/>" || after == new_document)
          << after.substr(0, 200);
      (after == new_document ? new_ones : old_ones)++;
      ASSERT_TRUE(Run().ok());
      EXPECT_TRUE(ReadFileBytes(output_) == new_document);
      ExpectNoTemporaryFileLeft();
    }
    EXPECT_GT(k, 3);
    EXPECT_GT(old_ones, 0);
    EXPECT_GT(new_ones, 0);
  }
}

// Every file operation of an import failed in turn, as a full disk or a
// refused write would: the run says so, the old SolucioHorari.xml is left as
// it was and no temporary file stays behind. Only the flush of the folder
// after the document is in place may fail without failing the run.
TEST_F(ImportRunTest, AnyFailedFileOperationLeavesTheOldDocument) {
  for (const auto& [size, rows] : SolutionsOfBothSizes()) {
    SCOPED_TRACE(size);
    std::string new_document;
    ASSERT_NO_FATAL_FAILURE(ImportAfresh(rows, &new_document));
    int k = 0;
    for (;; ++k) {
      SCOPED_TRACE("failing operation " + std::to_string(k));
      WriteFile(output_, "<anterior/>");
      testing::FaultEnv env;
      env.FailAt(k);
      ImportSummary summary;
      Status s = RunImport(&env, {chosen_, work_}, &summary);
      if (!env.failed()) {
        ASSERT_TRUE(s.ok()) << s.message();
        break;
      }
      if (s.ok()) {
        EXPECT_TRUE(ReadFileBytes(output_) == new_document);
        EXPECT_FALSE(summary.warnings.empty())
            << "an unconfirmed flush is told";
      } else {
        EXPECT_THAT(s.message(), HasSubstr("SolucioHorari.xml"));
        EXPECT_EQ(ReadFileBytes(output_), "<anterior/>");
      }
      ExpectNoTemporaryFileLeft();
    }
    // A loop that injected nothing would prove nothing.
    EXPECT_GE(k, 5)
        << "created, written, closed, flushed, renamed, folder flushed";
  }
}

// The system refuses a write that the document's own thread makes (here the
// process may write no file past 1 MB, as a full disk would refuse it): the
// run fails naming SolucioHorari.xml and the reason, the old document is
// left as it was and no temporary file stays behind.
TEST_F(ImportRunTest, AWriteRefusedOnTheDocumentsThreadLeavesTheOldDocument) {
  WriteSoluc(SolutionsOfBothSizes().back().second);
  WriteFile(output_, "<anterior/>");
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ,
             SIG_IGN);  // the write fails with EFBIG instead of killing
    struct rlimit limit {
      1 << 20, 1 << 20
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ImportSummary summary;
    const Status s = RunImport(Env::Default(), {chosen_, work_}, &summary);
    (void)::write(said[1], s.message().data(), s.message().size());
    ::_exit(s.code() == StatusCode::kIoError ? 0 : 1);
  }
  ::close(said[1]);
  std::string message;
  char piece[256];
  for (ssize_t n; (n = ::read(said[0], piece, sizeof piece)) > 0;)
    message.append(piece, static_cast<size_t>(n));
  ::close(said[0]);
  EXPECT_EQ(ExitStatusOf(pid), 0) << message;
  EXPECT_THAT(message,
              HasSubstr("No se puede escribir el archivo «" + output_ + "»: "));
  EXPECT_EQ(ReadFileBytes(output_), "<anterior/>");
  ExpectNoTemporaryFileLeft();
}

// Two imports from two working folders into one output folder: while the
// first writes its document, the second is refused at once, and the document
// the first leaves is whole. Then several at the same moment: each either
// writes or is refused, and the document is whole.
TEST_F(ImportRunTest, TwoImportsIntoOneFolderNeverMixTheirDocuments) {
  WriteSoluc({{"3", "1", "MAT1", "ESO1A", "Aula 1.01", "MAT", ""}});
  const std::string other_work = (fs::path(root_) / "htemp2").string();
  fs::create_directories(other_work);
  for (const auto& entry : fs::directory_iterator(work_)) {
    fs::copy_file(entry.path(), fs::path(other_work) / entry.path().filename());
  }

  // Stops the first import's document half-written.
  class Pausing : public testing::FaultEnv {
   public:
    Pausing(int paused, int go) : paused_(paused), go_(go) {}
    Status NewExclusiveFile(
        const std::string& path,
        std::unique_ptr<access::WritableFile>* out) override {
      Status s = FaultEnv::NewExclusiveFile(path, out);
      if (s.ok() && path.find("SolucioHorari.xml") != std::string::npos) {
        char byte = 'p';
        (void)::write(paused_, &byte, 1);
        (void)::read(go_, &byte, 1);
      }
      return s;
    }

   private:
    int paused_, go_;
  };
  int paused[2], go[2];
  ASSERT_EQ(::pipe(paused), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    Pausing env(paused[1], go[0]);
    ImportSummary summary;
    ::_exit(RunImport(&env, {chosen_, work_}, &summary).ok() ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(paused[0], &byte, 1), 1);
  ImportSummary summary;
  Status second = RunImport(Env::Default(), {chosen_, other_work}, &summary);
  EXPECT_EQ(second.code(), StatusCode::kLocked);
  EXPECT_THAT(second.message(),
              HasSubstr("Otra importación está escribiendo SolucioHorari.xml"));
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ASSERT_EQ(ExitStatusOf(pid), 0);
  std::unique_ptr<access::XmlDocument> doc;
  ASSERT_TRUE(
      access::XmlDocument::Load(access::Env::Default(), output_, &doc).ok());
  EXPECT_EQ(doc->SelectNodes("/HORARI/SESSIONS/SESSIO").size(), 1u);

  std::vector<pid_t> runs;
  for (int i = 0; i < 4; ++i) {
    pid_t child = ::fork();
    if (child == 0) {
      ImportSummary s;
      Status st =
          RunImport(Env::Default(), {chosen_, i % 2 ? other_work : work_}, &s);
      ::_exit(st.ok() ? 0 : st.code() == StatusCode::kLocked ? 2 : 1);
    }
    runs.push_back(child);
  }
  int written = 0;
  for (pid_t child : runs) {
    const int status = ExitStatusOf(child);
    EXPECT_TRUE(status == 0 || status == 2) << status;
    written += status == 0;
  }
  EXPECT_GT(written, 0);
  ASSERT_TRUE(
      access::XmlDocument::Load(access::Env::Default(), output_, &doc).ok());
  EXPECT_EQ(doc->SelectNodes("/HORARI/SESSIONS/SESSIO").size(), 1u);
  ExpectNoTemporaryFileLeft();
}
#endif  // _WIN32

}  // namespace
}  // namespace pontevia::importer
