// The working folder the import benchmarks read: the lookup tables of a
// school a hundred times the sample's size and a SOLUC of any number of
// records, written with the table engine as the export and Horalia leave
// them. Half-hour steps; 5% of the records on day 0 and 3% tasks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "files/env.h"

namespace pontevia::bench {

// One SOLUC record as written, by the index of each code among its table's.
struct FixtureRecord {
  // Day is drawn 1 to 5, or 0 for about one record in twenty; period runs 1 to 14, two to an hour.
  int day = 0, period = 0;  // day 0: not placed; periods of half an hour
  bool task = false;
  // Indexes into the code lists WriteSolucFixture builds, each below the matching FixtureSizes
  // count. Group, room and subject are drawn even for a task, and activity even for a class.
  size_t teacher = 0, group = 0, room = 0, subject = 0, activity = 0;
};

// What the import writes for each lookup entry, to rebuild the document's
// texts without reading the tables.
inline std::string TeacherCodi(size_t i) { return std::to_string(710000 + i); }
inline std::string GroupCodi(size_t i) { return std::to_string(34000000 + i); }
// Four consecutive groups share a course code: groups 8 to 11 all give "3402", since 8/4 through
// 11/4 are 2.
inline std::string CourseCodi(size_t group) {
  return std::to_string(3400 + group / 4);
}
inline std::string RoomCodi(size_t i) { return "A" + std::to_string(i); }
inline std::string SubjectCodi(size_t i) { return std::to_string(600000 + i); }
// Odd periods start on the hour and even ones half past: period 1 gives "08:00", period 4 gives
// "09:30" ((4-1)/2 = 1, (4-1)%2*30 = 30), and period 14 gives "14:30".
inline std::string PeriodStart(int period) {
  char start[24];  // room for any int, so the compiler need not warn
  std::snprintf(start, sizeof start, "%02d:%02d", 8 + (period - 1) / 2,
                (period - 1) % 2 * 30);
  return start;
}

// Ends the process with exit code 1 on any failure, so the fixture writers only go on, or return,
// after every step succeeded.
inline void CheckFixture(const Status& status, const char* what) {
  if (!status.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, status.message().c_str());
    std::exit(1);
  }
}

// Every count scales with `scale`; the default 100 gives 4200 teachers, 2000 groups, 2800 rooms,
// 9100 subjects and 800 activities.
struct FixtureSizes {
  int scale = 100;
  int teachers() const { return 42 * scale; }
  int groups() const { return 20 * scale; }
  int rooms() const { return 28 * scale; }
  int subjects() const { return 91 * scale; }
  int activities() const { return 8 * scale; }
};

// Writes the tables into `workdir` (which must exist); `each`, when given,
// hears every SOLUC record; the codes are the activity codes' texts.
inline void WriteSolucFixture(
    const std::string& workdir, int64_t records,
    const std::function<void(const FixtureRecord&)>& each = nullptr,
    std::vector<std::string>* activity_codes_out = nullptr,
    FixtureSizes sizes = {}) {
  using access::Env;
  using access::FieldType;
  using access::TableBuilder;
  using access::TableDef;
  // Builds a definition whose fields are all character fields, in the order and widths given.
  auto characters = [](const std::vector<std::pair<const char*, int>>& fields) {
    TableDef def;
    for (auto [name, width] : fields)
      def.fields.push_back({name, FieldType::kCharacter, width});
    return def;
  };
  // Creates the table, adds `count` records and calls `fill` once for each. `fill` runs after Add,
  // so its Set calls go to the record just added. Finish then completes the table.
  auto lookup = [&](const std::string& name, const TableDef& def, int count,
                    const std::function<void(TableBuilder*, int)>& fill) {
    std::unique_ptr<TableBuilder> table;
    CheckFixture(
        TableBuilder::Create(Env::Default(), workdir, name, def, &table),
        name.c_str());
    for (int i = 0; i < count; ++i) {
      CheckFixture(table->Add(), "add");
      fill(table.get(), i);
    }
    CheckFixture(table->Finish(), name.c_str());
  };
  // Each list gets the ABREV or COD texts in index order, so a FixtureRecord index picks the text
  // SOLUC stores.
  std::vector<std::string> teacher_codes, group_codes, room_codes,
      subject_codes, activity_codes;
  lookup(
      "PROFT",
      characters({{"ABREV", 10}, {"NOMBRE", 80}, {"DEPART", 40}, {"CODI", 40}}),
      sizes.teachers(), [&](TableBuilder* t, int i) {
        // Pushed first so that back() is the text written to ABREV.
        teacher_codes.push_back("P" + std::to_string(i));
        CheckFixture(t->SetText("ABREV", teacher_codes.back()), "ABREV");
        CheckFixture(t->SetText("NOMBRE", "Plaça de professor número " +
                                              std::to_string(i)),
                     "NOMBRE");
        // DEPART is left unset; only ABREV, NOMBRE and CODI are filled.
        CheckFixture(t->SetText("CODI", TeacherCodi(i)), "CODI");
      });
  lookup("GRUPOST",
         characters({{"ABREV", 10},
                     {"TURNO", 1},
                     {"NIVEL", 5},
                     {"CURSO", 3},
                     {"GRUPO", 2},
                     {"DESCRIP", 80},
                     {"MARCO", 1},
                     {"CODI", 20},
                     {"CODICURS", 20}}),
         sizes.groups(), [&](TableBuilder* t, int i) {
           // Only ABREV, CODI and CODICURS are filled for a group.
           group_codes.push_back("ESO" + std::to_string(i));
           CheckFixture(t->SetText("ABREV", group_codes.back()), "ABREV");
           CheckFixture(t->SetText("CODI", GroupCodi(i)), "CODI");
           CheckFixture(t->SetText("CODICURS", CourseCodi(i)), "CODICURS");
         });
  lookup("AULAT",
         characters(
             {{"ABREV", 10}, {"NOMBRE", 80}, {"EDIFICIO", 1}, {"CODI", 60}}),
         sizes.rooms(), [&](TableBuilder* t, int i) {
           room_codes.push_back("Aula " + std::to_string(i));
           CheckFixture(t->SetText("ABREV", room_codes.back()), "ABREV");
           CheckFixture(t->SetText("CODI", RoomCodi(i)), "CODI");
         });
  // The subject count also splits ASIGNOMT between subjects and activities.
  const int subjects = sizes.subjects();
  lookup("ASIGNOMT",
         characters({{"COD", 10},
                     {"CODLARGO", 10},
                     {"NOMBRE", 80},
                     {"CODI", 20},
                     {"HORAS", 8},
                     {"CODICURS", 20},
                     {"DENIVEL", 5},
                     {"DECURSO", 3}}),
         subjects + sizes.activities(), [&](TableBuilder* t, int i) {
           // Subjects take the first rows and activities the rest. Both keep the row index, so
           // with scale 100 the first activity is row 9100, coded "529100" with CODI "609100".
           const bool activity = i >= subjects;
           std::vector<std::string>& codes =
               activity ? activity_codes : subject_codes;
           codes.push_back((activity ? "52" : "M") + std::to_string(i));
           CheckFixture(t->SetText("COD", codes.back()), "COD");
           CheckFixture(t->SetText("CODI", SubjectCodi(i)), "CODI");
           // Every subject and activity gets 4 in HORAS.
           CheckFixture(t->SetText("HORAS", "4"), "HORAS");
         });
  // Five days of 14 half-hour periods: 70 rows.
  lookup("DIASHORAST",
         characters({{"DIHO", 10},
                     {"CODDIHO", 10},
                     {"DIA", 20},
                     {"TEXTODIA", 20},
                     {"HORA", 8},
                     {"TEXTOHOR", 8},
                     {"HORADESDE", 8},
                     {"HORAHASTA", 8},
                     {"MINUTOS", 8},
                     {"MARCO", 1},
                     {"MARCOXML", 10}}),
         5 * 14, [&](TableBuilder* t, int i) {
           // Row 15 gives day 2, period 2, so DIHO is "22" and HORADESDE is "08:30".
           const int day = i / 14 + 1, period = i % 14 + 1;
           CheckFixture(
               t->SetText("DIHO", std::to_string(day) + std::to_string(period)),
               "DIHO");
           CheckFixture(t->SetText("DIA", std::to_string(day)), "DIA");
           CheckFixture(t->SetText("HORADESDE", PeriodStart(period)),
                        "HORADESDE");
           CheckFixture(t->SetText("MINUTOS", "30"), "MINUTOS");
         });

  // SOLUC holds numeric DIA, HORA and SESION fields; the codes are character fields of width 10.
  TableDef def;
  def.fields = {{"DIA", FieldType::kInteger, 0},
                {"HORA", FieldType::kFloat, 0},
                {"PROF", FieldType::kCharacter, 10},
                {"CODGRUPO", FieldType::kCharacter, 10},
                {"AULA", FieldType::kCharacter, 10},
                {"ASIG", FieldType::kCharacter, 10},
                {"TAREA", FieldType::kCharacter, 10},
                {"SESION", FieldType::kInteger, 0}};
  std::unique_ptr<TableBuilder> soluc;
  CheckFixture(
      TableBuilder::Create(Env::Default(), workdir, "SOLUC", def, &soluc),
      "SOLUC");
  // A fixed seed makes a given record count produce the same records on every run.
  std::mt19937 random(42);
  for (int64_t i = 0; i < records; ++i) {
    FixtureRecord r;
    // The second draw happens only when the day is not 0. Changing the order or number of draws
    // changes every later record and what `each` hears.
    r.day = random() % 20 == 0 ? 0 : static_cast<int>(random() % 5) + 1;
    r.period = static_cast<int>(random() % 14) + 1;
    // About one record in 33 is a task.
    r.task = random() % 33 == 0;
    r.teacher = random() % sizes.teachers();
    r.group = random() % sizes.groups();
    r.room = random() % sizes.rooms();
    r.subject = random() % subjects;
    r.activity = random() % sizes.activities();
    CheckFixture(soluc->Add(), "add");
    CheckFixture(soluc->SetInteger("DIA", r.day), "DIA");
    // Two periods share one hour number: period 1 gives 1.0, period 2 gives 1.5, period 14 gives
    // 7.5.
    CheckFixture(soluc->SetFloat("HORA", (r.period + 1) / 2.0), "HORA");
    CheckFixture(soluc->SetText("PROF", teacher_codes[r.teacher]), "PROF");
    // A class fills CODGRUPO, AULA and ASIG and leaves TAREA unset; a task does the reverse.
    if (!r.task) {
      CheckFixture(soluc->SetText("CODGRUPO", group_codes[r.group]),
                   "CODGRUPO");
      CheckFixture(soluc->SetText("AULA", room_codes[r.room]), "AULA");
      CheckFixture(soluc->SetText("ASIG", subject_codes[r.subject]), "ASIG");
    } else {
      CheckFixture(soluc->SetText("TAREA", activity_codes[r.activity]),
                   "TAREA");
    }
    // SESION is 1 in every record.
    CheckFixture(soluc->SetInteger("SESION", 1), "SESION");
    // Called after the record's fields are set and before the table is finished.
    if (each) each(r);
  }
  CheckFixture(soluc->Finish(), "SOLUC");
  // Copied only after SOLUC is finished, so the caller gets every activity code even if it asked
  // for no records.
  if (activity_codes_out != nullptr) *activity_codes_out = activity_codes;
}

// The floor of the import's read: SOLUC walked plainly, the seven fields the
// import reads taken from every record and nothing done with them. Counts the
// records in `records`; `checksum` sums what was read, so that the walk
// cannot be left out as work without effect.
inline Status WalkSolucPlainly(const std::string& workdir, int64_t* records,
                               double* checksum) {
  // The table is opened in exclusive share mode.
  std::unique_ptr<access::TableReader> soluc;
  PONTEVIA_RETURN_IF_ERROR(
      access::TableReader::Open(access::Env::Default(), workdir, "SOLUC",
                                access::ShareMode::kExclusive, &soluc));
  // Positions are looked up once, outside the loop, as the import's hot loop does.
  int fields[7];
  const char* names[7] = {"DIA",  "HORA", "PROF", "CODGRUPO",
                          "AULA", "ASIG", "TAREA"};
  // The first two names are read as numbers, the other five as texts.
  for (int i = 0; i < 7; ++i) fields[i] = *soluc->FieldIndex(names[i]);
  *records = 0;
  *checksum = 0;
  PONTEVIA_RETURN_IF_ERROR(soluc->First());
  // DIA and HORA add their values; each text adds its length, so empty fields add nothing.
  while (!soluc->Eof()) {
    *checksum += *soluc->GetFloat(fields[0]) + *soluc->GetFloat(fields[1]);
    for (int i = 2; i < 7; ++i)
      *checksum += static_cast<double>(soluc->TextView(fields[i]).size());
    // The count is the number of records walked between First and Eof.
    ++*records;
    PONTEVIA_RETURN_IF_ERROR(soluc->Next());
  }
  // The Close status is returned, so a failure there reaches the caller even after a full walk.
  return soluc->Close();
}

}  // namespace pontevia::bench
