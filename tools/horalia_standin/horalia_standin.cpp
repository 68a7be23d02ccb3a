// horalia-standin: plays Horalia between `pontevia export` and
// `pontevia import`, for the demo and the round-trip tests. It is not part of
// the product, but it writes real dBase tables with the project's engine.
//
//   horalia-standin --workdir DIR [--days N] [--periods N] [--half-hours]
//                   [--seed S] [--clashes] [--manifest FILE | --troubles]
//
// It fills DIASHORAST with D days of P periods (the key of day d, period p is
// the decimal d immediately followed by the decimal p), then writes SOLUC:
// every session of every ASIGT line on a slot, with a teacher from PROFT and
// a room from AULAT (the line's own CPROF and CAULA when it has them), plus
// some activity records (TAREA set). With --half-hours the periods are half
// hours and HORA goes in steps of one half (period p is HORA (p+1)/2).
//
// By default the timetable is one a school could use: no teacher, group or
// room in two sessions at once, so the demo ends as a real school's would.
// Without --periods the day gets as many periods as that takes; with them, a
// session that finds no such slot is left with day 0, which Horalia uses
// for sessions it could not place, and stderr says how many. --clashes
// places at random instead, as a careless hand would: teachers and rooms in
// two sessions at once, and some records copied with day 0; the round trips
// use it to see that the import carries such a solution as it is.
//
// The manifest lists every SOLUC record in record order, with what the import
// must write for it, worked out by walking the working tables from their
// first record for the first exactly equal code. It is a tab-separated text
// in Windows-1252 (as the tables) with one header line:
//   DIA HORA PROF CODGRUPO AULA ASIG TAREA EXPORTED placa curs grup dia hora
//   durada aula materia activitat
// EXPORTED is 1 or 0 (day 0); the last nine columns are empty for day 0.
//
// --troubles ends SOLUC with the records a careless hand in Horalia leaves,
// for the reports to show: a teacher, a group, a room and a subject code no
// table has, a session on a day and on a period the frame lacks, and a
// teacher, a room and a group each in two sessions at once (each of those
// also puts a group's hours out of step with its assignment lines).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "files/env.h"
#include "text/ansi.h"

namespace {

using pontevia::Status;
using pontevia::access::Env;
using pontevia::access::FieldType;
using pontevia::access::ShareMode;
using pontevia::access::TableBuilder;
using pontevia::access::TableDef;
using pontevia::access::TableReader;

struct Options {
  std::string workdir;
  int days = 5;
  int periods = 0;  // 0: 7 whole hours, or 14 half hours
  bool half_hours = false;
  uint32_t seed = 1;
  std::string manifest;
  bool troubles = false;
  bool clashes = false;
  bool periods_given = false;
};

constexpr int kMaxPeriods = 99;

// A record of a working table: the values of the fields asked for.
using Row = std::vector<std::string>;

Status ReadRows(Env* env, const std::string& folder, const std::string& name,
                const std::vector<std::string>& fields,
                std::vector<Row>* rows) {
  std::unique_ptr<TableReader> table;
  PONTEVIA_RETURN_IF_ERROR(
      TableReader::Open(env, folder, name, ShareMode::kShared, &table));
  Status walk = table->First();
  for (; walk.ok() && !table->Eof(); walk = table->Next()) {
    Row row;
    for (const std::string& field : fields) {
      pontevia::Result<int> index = table->FieldIndex(field);
      if (!index.ok()) return index.status();
      switch (table->fields()[*index].type) {
        case FieldType::kLogical: {
          pontevia::Result<bool> value = table->GetBool(field);
          if (!value.ok()) return value.status();
          row.push_back(*value ? "T" : "F");
          break;
        }
        case FieldType::kInteger:
        case FieldType::kFloat: {
          pontevia::Result<double> value = table->GetFloat(field);
          if (!value.ok()) return value.status();
          char buffer[40];
          std::snprintf(buffer, sizeof buffer, "%.17g", *value);
          row.push_back(buffer);
          break;
        }
        default: {
          pontevia::Result<std::string> value = table->GetText(field);
          if (!value.ok()) return value.status();
          row.push_back(std::move(value).value());
        }
      }
    }
    rows->push_back(std::move(row));
  }
  PONTEVIA_RETURN_IF_ERROR(walk);
  return table->Close();
}

// The first row, in record order, whose column `key` equals `code` exactly;
// null when none does. The plain walk the import's indexes must agree with.
const Row* FirstMatch(const std::vector<Row>& rows, size_t key,
                      const std::string& code) {
  for (const Row& row : rows) {
    if (row[key] == code) return &row;
  }
  return nullptr;
}

struct Slot {
  int day = 0;
  int period = 0;
  double hora = 0;
  std::string dia, horadesde, horahasta, minutos;  // the frame's texts
};

std::string Clock(int minutes) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", minutes / 60 % 24,
                minutes % 60);
  return buffer;
}

// The frame's slots: `o.days` days of `o.periods` periods.
std::vector<Slot> FrameSlots(const Options& o) {
  std::vector<Slot> slots;
  const int length = o.half_hours ? 30 : 55;
  for (int day = 1; day <= o.days; ++day) {
    int start = 8 * 60;
    for (int period = 1; period <= o.periods; ++period) {
      // Whole-hour frames have the morning break after the third period.
      if (!o.half_hours && period == 4) start += 30;
      Slot slot;
      slot.day = day;
      slot.period = period;
      slot.hora = o.half_hours ? (period + 1) / 2.0 : period;
      slot.dia = std::to_string(day);
      slot.horadesde = Clock(start);
      slot.horahasta = Clock(start + length);
      slot.minutos = std::to_string(length);
      slots.push_back(std::move(slot));
      start += length;
    }
  }
  return slots;
}

Status WriteFrame(Env* env, const Options& o, const std::vector<Slot>& slots) {
  static const char* const kDayNames[] = {
      "Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado", "Domingo"};
  TableDef def;
  for (auto [name, width] : {std::pair{"DIHO", 10},
                             {"CODDIHO", 10},
                             {"DIA", 20},
                             {"TEXTODIA", 20},
                             {"HORA", 8},
                             {"TEXTOHOR", 8},
                             {"HORADESDE", 8},
                             {"HORAHASTA", 8},
                             {"MINUTOS", 8},
                             {"MARCO", 1},
                             {"MARCOXML", 10}}) {
    def.fields.push_back({name, FieldType::kCharacter, width});
  }
  std::unique_ptr<TableBuilder> frame;
  PONTEVIA_RETURN_IF_ERROR(
      TableBuilder::Create(env, o.workdir, "DIASHORAST", def, &frame));
  for (const Slot& slot : slots) {
    const std::string period = std::to_string(slot.period);
    const std::string key = slot.dia + period;
    // Written in Windows-1252, as Horalia stores text.
    const std::string day_name =
        pontevia::text::Utf8ToAnsi(kDayNames[(slot.day - 1) % 7]);
    PONTEVIA_RETURN_IF_ERROR(frame->Add());
    PONTEVIA_RETURN_IF_ERROR(frame->SetText("DIHO", key));
    PONTEVIA_RETURN_IF_ERROR(frame->SetText("CODDIHO", key));
    PONTEVIA_RETURN_IF_ERROR(frame->SetText("DIA", slot.dia));
    PONTEVIA_RETURN_IF_ERROR(frame->SetText("TEXTODIA", day_name));
    PONTEVIA_RETURN_IF_ERROR(frame->SetText("HORA", period));
    PONTEVIA_RETURN_IF_ERROR(frame->SetText("TEXTOHOR", period + "\xAA"));
    PONTEVIA_RETURN_IF_ERROR(frame->SetText("HORADESDE", slot.horadesde));
    PONTEVIA_RETURN_IF_ERROR(frame->SetText("HORAHASTA", slot.horahasta));
    PONTEVIA_RETURN_IF_ERROR(frame->SetText("MINUTOS", slot.minutos));
    PONTEVIA_RETURN_IF_ERROR(frame->SetText("MARCO", "1"));
  }
  return frame->Finish();
}

// One SOLUC record and what the import must make of it.
struct Record {
  int dia = 0;
  double hora = 0;
  std::string prof, codgrupo, aula, asig, tarea;
  int session = 0;  // the session's number within its line, as Horalia keeps it
  std::string expected[9];
};

// A small generator with the same sequence on every platform and library.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  size_t Below(size_t n) {
    return n == 0 ? 0 : static_cast<size_t>(engine_() % n);
  }
  template <typename T>
  void Shuffle(std::vector<T>* v) {
    for (size_t i = v->size(); i > 1; --i)
      std::swap((*v)[i - 1], (*v)[Below(i)]);
  }

 private:
  std::mt19937 engine_;
};

std::string HoraText(double hora) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", hora);
  return buffer;
}

// See --troubles above. The records copy a placed session, so every fault
// sits beside real data; the four with a code no table has go where none of
// their teacher, group and room is busy, so they are no overlap too. One
// code looks like markup, which the report must show as text.
Status AddTroubles(const std::vector<Slot>& slots, const Options& o,
                   std::vector<Record>* records) {
  const Record* base = nullptr;
  for (const Record& r : *records) {
    if (r.dia != 0 && r.tarea.empty() && !r.prof.empty() && !r.aula.empty()) {
      base = &r;
      break;
    }
  }
  const Record* other =
      nullptr;  // a session of another teacher, group and room
  for (const Record& r : *records) {
    if (base && r.dia != 0 && r.tarea.empty() && r.prof != base->prof &&
        r.codgrupo != base->codgrupo && r.aula != base->aula &&
        !r.aula.empty()) {
      other = &r;
      break;
    }
  }
  if (!base || !other) {
    return Status::BadInput(
        "--troubles necesita al menos dos sesiones de grupos, profesores y "
        "aulas distintos en ASIGT.");
  }
  const Record first = *base, second = *other;
  std::vector<Record> added;
  auto copy = [&](const Record& from) -> Record& {
    Record& r = added.emplace_back(from);
    for (std::string& e : r.expected) e.clear();
    return r;
  };
  auto busy = [&](const Slot& slot, const Record& r) {
    for (const std::vector<Record>* list : {records, &added}) {
      for (const Record& x : *list) {
        if (x.dia == slot.day && x.hora == slot.hora &&
            ((!r.prof.empty() && x.prof == r.prof) ||
             x.codgrupo == r.codgrupo ||
             (!r.aula.empty() && x.aula == r.aula))) {
          return true;
        }
      }
    }
    return false;
  };
  auto unknown = [&](std::string Record::*field, const char* code) -> Status {
    Record r = first;
    r.*field = code;
    for (const Slot& slot : slots) {
      if (busy(slot, r)) continue;
      r.dia = slot.day;
      r.hora = slot.hora;
      copy(r);
      return Status::OK();
    }
    return Status::BadInput(
        "--troubles no encuentra una franja libre para el código " +
        std::string(code) + ".");
  };
  PONTEVIA_RETURN_IF_ERROR(unknown(&Record::prof, "<script>"));
  PONTEVIA_RETURN_IF_ERROR(unknown(&Record::codgrupo, "GRUPX"));
  PONTEVIA_RETURN_IF_ERROR(unknown(&Record::aula, "AULA99"));
  PONTEVIA_RETURN_IF_ERROR(unknown(&Record::asig, "MATX"));
  if (o.days < 7) copy(first).dia = o.days + 1;
  copy(first).hora = slots.back().hora + 1;
  // Two at once: the teacher, then the room, then the group of the first
  // session, each with the rest of the second one.
  Record& teacher = copy(second);
  teacher.dia = first.dia, teacher.hora = first.hora, teacher.prof = first.prof;
  Record& room = copy(second);
  room.dia = first.dia, room.hora = first.hora, room.aula = first.aula;
  Record& group = copy(second);
  group.dia = first.dia, group.hora = first.hora,
  group.codgrupo = first.codgrupo;
  records->insert(records->end(), added.begin(), added.end());
  return Status::OK();
}

// What the export left: column numbers below follow the field lists Run
// reads them with.
struct School {
  std::vector<Row> lines;     // CASIG CPROF CGRUP CAULA HORAS
  std::vector<Row> teachers;  // ABREV CODI
  std::vector<Row> rooms;     // ABREV CODI
  std::vector<Row> subjects;  // COD CODI ESTAREA
  std::vector<Row> groups;    // ABREV CODI CODICURS
  std::vector<std::string> activity_codes;
};

// What the import must write for `r`, placed on `slot`.
void Expect(const School& school, const Slot& slot, Record* r) {
  const Row* teacher = FirstMatch(school.teachers, 0, r->prof);
  const Row* group = FirstMatch(school.groups, 0, r->codgrupo);
  const Row* room = FirstMatch(school.rooms, 0, r->aula);
  const Row* subject = FirstMatch(school.subjects, 0, r->asig);
  const bool activity = !r->tarea.empty();
  r->expected[0] = teacher ? (*teacher)[1] : "";
  r->expected[1] = group && !activity ? (*group)[2] : "";
  r->expected[2] = group && !activity ? (*group)[1] : "";
  r->expected[3] = slot.dia;
  r->expected[4] = slot.horadesde;
  r->expected[5] = slot.minutos;
  r->expected[6] = room && !activity ? (*room)[1] : "";
  r->expected[7] = subject && !activity ? (*subject)[1] : "";
  r->expected[8] = r->tarea;
}

int SessionsOf(const Row& line) {
  const double hours = std::atof(line[4].c_str());
  return hours > 0 ? static_cast<int>(std::ceil(hours)) : 0;
}

bool IsActivity(const School& school, const std::string& subject_code) {
  const Row* subject = FirstMatch(school.subjects, 0, subject_code);
  return subject && (*subject)[2] == "T";
}

// With --clashes: each group runs through the frame in an order of its own,
// each line takes a teacher and a room at random, tasks fall on any slot, and
// one record in twenty is copied with day 0. Teachers and rooms end up in two
// sessions at once. The draws follow one fixed order, so a seed always gives
// the same SOLUC.
void PlaceAtRandom(const School& school, const std::vector<Slot>& slots,
                   Random& random, std::vector<Record>* records) {
  std::vector<std::pair<std::string, std::vector<size_t>>> group_slots;
  auto next_slot = [&](const std::string& group) -> const Slot& {
    std::vector<size_t>* order = nullptr;
    for (auto& [name, o] : group_slots) {
      if (name == group) order = &o;
    }
    if (!order)
      order = &group_slots.emplace_back(group, std::vector<size_t>()).second;
    if (order->empty()) {
      for (size_t i = 0; i < slots.size(); ++i) order->push_back(i);
      random.Shuffle(order);
    }
    const Slot& slot = slots[order->back()];
    order->pop_back();
    return slot;
  };
  const std::vector<Row>& teachers = school.teachers;
  const std::vector<Row>& rooms = school.rooms;
  for (const Row& line : school.lines) {
    const int sessions = SessionsOf(line);
    const Row* teacher =
        teachers.empty() ? nullptr : &teachers[random.Below(teachers.size())];
    const Row* room =
        rooms.empty() ? nullptr : &rooms[random.Below(rooms.size())];
    const bool activity = IsActivity(school, line[0]);
    for (int n = 1; n <= sessions; ++n) {
      const Slot& slot = next_slot(line[2]);
      Record r;
      r.dia = slot.day;
      r.hora = slot.hora;
      r.prof = !line[1].empty() ? line[1] : teacher ? (*teacher)[0] : "";
      r.codgrupo = line[2];
      r.aula = !line[3].empty() ? line[3] : room ? (*room)[0] : "";
      r.asig = line[0];
      // A line of an activity (a group whose course is empty gets those)
      // comes back as a task.
      if (activity) r.tarea = line[0];
      r.session = n;
      Expect(school, slot, &r);
      records->push_back(std::move(r));
    }
  }

  // Tasks: about one teacher in three has one or two, and some carry the
  // codes of a real group, room and subject, which the import must empty.
  for (size_t t = 0; t < teachers.size(); ++t) {
    if (random.Below(3) != 0) continue;
    const int count = 1 + static_cast<int>(random.Below(2));
    for (int n = 0; n < count; ++n) {
      const Slot& slot = slots[random.Below(slots.size())];
      Record r;
      r.dia = slot.day;
      r.hora = slot.hora;
      r.prof = teachers[t][0];
      r.tarea =
          school.activity_codes[random.Below(school.activity_codes.size())];
      if (random.Below(2) == 0 && !school.groups.empty() && !rooms.empty()) {
        r.codgrupo = school.groups[random.Below(school.groups.size())][0];
        r.aula = rooms[random.Below(rooms.size())][0];
        r.asig = school.subjects.empty()
                     ? r.tarea
                     : school.subjects[random.Below(school.subjects.size())][0];
      }
      Expect(school, slot, &r);
      records->push_back(std::move(r));
    }
  }

  // Sessions Horalia could not place carry day 0 and are not exported; one
  // in twenty, at least three when there is anything to copy.
  const size_t placed = records->size();
  const size_t unplaced = placed == 0 ? 0 : std::max<size_t>(3, placed / 20);
  for (size_t n = 0; n < unplaced; ++n) {
    Record r = (*records)[random.Below(placed)];
    r.dia = 0;
    for (std::string& e : r.expected) e.clear();
    records->push_back(std::move(r));
  }
}

// Which slots each teacher, group and room already fills.
class Occupancy {
 public:
  enum Kind { kTeacher, kGroup, kRoom };
  explicit Occupancy(size_t slots) : slots_(slots) {}
  bool Free(Kind kind, const std::string& code, size_t slot) const {
    if (code.empty()) return true;
    const auto it = busy_[kind].find(code);
    return it == busy_[kind].end() || !it->second[slot];
  }
  void Take(Kind kind, const std::string& code, size_t slot) {
    if (code.empty()) return;
    std::vector<bool>& row = busy_[kind][code];
    row.resize(slots_);
    row[slot] = true;
  }

 private:
  size_t slots_;
  std::map<std::string, std::vector<bool>> busy_[3];
};

// The default: a greedy timetable in which no teacher, group or room is in
// two sessions at once. Lines are taken in ASIGT's order, each session on the
// first slot of its group's own (shuffled) order where its group, its teacher
// and a room are free, on a day the line has no session yet when there is
// one. A line without a teacher gets the least busy one, a line without a
// room any free room, session by session. An activity binds only its
// teacher: the import gives it no group and no room. Tasks go where their
// teacher is free. A session with no such slot is left unplaced, with day 0,
// as Horalia leaves it; the caller says how many.
size_t PlaceWithoutClashes(const School& school, const std::vector<Slot>& slots,
                           Random& random, std::vector<Record>* records) {
  Occupancy taken(slots.size());
  size_t unplaced = 0;
  auto place = [&](Record r, const Slot* slot, bool activity) {
    if (slot) {
      r.dia = slot->day;
      r.hora = slot->hora;
      taken.Take(Occupancy::kTeacher, r.prof, slot - slots.data());
      if (!activity) {
        taken.Take(Occupancy::kGroup, r.codgrupo, slot - slots.data());
        taken.Take(Occupancy::kRoom, r.aula, slot - slots.data());
      }
      Expect(school, *slot, &r);
    } else {
      r.dia = 0;
      r.hora = 0;
      ++unplaced;
    }
    records->push_back(std::move(r));
  };

  std::map<std::string, int> load;  // sessions per teacher code
  for (const Row& line : school.lines) {
    if (!line[1].empty()) load[line[1]] += SessionsOf(line);
  }
  std::map<std::string, std::vector<size_t>> group_orders;
  for (const Row& line : school.lines) {
    const int sessions = SessionsOf(line);
    if (sessions == 0) continue;
    std::string teacher = line[1];
    if (teacher.empty() && !school.teachers.empty()) {
      const Row* least = &school.teachers.front();
      for (const Row& t : school.teachers) {
        if (load[t[0]] < load[(*least)[0]]) least = &t;
      }
      teacher = (*least)[0];
      load[teacher] += sessions;
    }
    const bool activity = IsActivity(school, line[0]);
    std::vector<size_t>& order = group_orders[line[2]];
    if (order.empty()) {
      for (size_t i = 0; i < slots.size(); ++i) order.push_back(i);
      random.Shuffle(&order);
    }
    const size_t first_room = random.Below(school.rooms.size());
    std::vector<bool> day_used(8, false);
    for (int n = 1; n <= sessions; ++n) {
      Record r;
      r.prof = teacher;
      r.codgrupo = line[2];
      r.asig = line[0];
      if (activity) r.tarea = line[0];
      r.session = n;
      const Slot* chosen = nullptr;
      for (int pass = 0; pass < 2 && !chosen; ++pass) {
        for (size_t index : order) {
          const Slot& slot = slots[index];
          if (pass == 0 && day_used[slot.day]) continue;
          if (!taken.Free(Occupancy::kTeacher, teacher, index)) continue;
          if (activity) {
            r.aula = line[3];
          } else {
            if (!taken.Free(Occupancy::kGroup, line[2], index)) continue;
            r.aula.clear();
            if (!line[3].empty()) {
              if (!taken.Free(Occupancy::kRoom, line[3], index)) continue;
              r.aula = line[3];
            } else {
              for (size_t k = 0; k < school.rooms.size() && r.aula.empty();
                   ++k) {
                const std::string& room =
                    school.rooms[(first_room + k) % school.rooms.size()][0];
                if (taken.Free(Occupancy::kRoom, room, index)) r.aula = room;
              }
              if (r.aula.empty() && !school.rooms.empty()) continue;
            }
          }
          chosen = &slot;
          break;
        }
      }
      if (chosen) day_used[chosen->day] = true;
      place(std::move(r), chosen, activity);
    }
  }

  // Tasks: about one teacher in three has one or two, and some carry the
  // codes of a real group, room and subject, which the import must empty.
  for (const Row& teacher : school.teachers) {
    if (random.Below(3) != 0) continue;
    const int count = 1 + static_cast<int>(random.Below(2));
    for (int n = 0; n < count; ++n) {
      Record r;
      r.prof = teacher[0];
      r.tarea =
          school.activity_codes[random.Below(school.activity_codes.size())];
      if (random.Below(2) == 0 && !school.groups.empty() &&
          !school.rooms.empty()) {
        r.codgrupo = school.groups[random.Below(school.groups.size())][0];
        r.aula = school.rooms[random.Below(school.rooms.size())][0];
        r.asig = school.subjects.empty()
                     ? r.tarea
                     : school.subjects[random.Below(school.subjects.size())][0];
      }
      const Slot* chosen = nullptr;
      const size_t start = random.Below(slots.size());
      for (size_t k = 0; k < slots.size() && !chosen; ++k) {
        const size_t index = (start + k) % slots.size();
        if (taken.Free(Occupancy::kTeacher, r.prof, index))
          chosen = &slots[index];
      }
      place(std::move(r), chosen, true);
    }
  }
  return unplaced;
}

Status Run(Env* env, const Options& o) {
  School school;
  PONTEVIA_RETURN_IF_ERROR(
      ReadRows(env, o.workdir, "ASIGT",
               {"CASIG", "CPROF", "CGRUP", "CAULA", "HORAS"}, &school.lines));
  PONTEVIA_RETURN_IF_ERROR(
      ReadRows(env, o.workdir, "PROFT", {"ABREV", "CODI"}, &school.teachers));
  PONTEVIA_RETURN_IF_ERROR(
      ReadRows(env, o.workdir, "AULAT", {"ABREV", "CODI"}, &school.rooms));
  PONTEVIA_RETURN_IF_ERROR(ReadRows(env, o.workdir, "ASIGNOMT",
                                    {"COD", "CODI", "ESTAREA"},
                                    &school.subjects));
  PONTEVIA_RETURN_IF_ERROR(ReadRows(env, o.workdir, "GRUPOST",
                                    {"ABREV", "CODI", "CODICURS"},
                                    &school.groups));
  for (const Row& s : school.subjects) {
    if (s[2] == "T") school.activity_codes.push_back(s[0]);
  }
  if (school.activity_codes.empty()) school.activity_codes.push_back("GUARDIA");

  // Without --periods, a timetable without clashes gets as many periods a
  // day as it takes for every session to find a slot: the sample school's
  // groups have more hours than a day of seven periods holds.
  Options frame = o;
  std::vector<Slot> slots;
  std::vector<Record> records;
  size_t did_not_fit = 0;
  Random random(o.seed);
  for (;;) {
    slots = FrameSlots(frame);
    records.clear();
    random = Random(o.seed);
    if (o.clashes) {
      PlaceAtRandom(school, slots, random, &records);
      break;
    }
    did_not_fit = PlaceWithoutClashes(school, slots, random, &records);
    if (did_not_fit == 0 || o.periods_given || frame.periods >= kMaxPeriods)
      break;
    ++frame.periods;
  }
  PONTEVIA_RETURN_IF_ERROR(WriteFrame(env, frame, slots));
  random.Shuffle(&records);
  if (o.troubles) {
    Status added = AddTroubles(slots, frame, &records);
    if (!added.ok()) return added;
  }

  TableDef def;
  def.fields = {{"DIA", FieldType::kInteger, 0},
                {"HORA", FieldType::kFloat, 0},
                {"PROF", FieldType::kCharacter, 10},
                {"CODGRUPO", FieldType::kCharacter, 10},
                {"AULA", FieldType::kCharacter, 10},
                {"ASIG", FieldType::kCharacter, 10},
                {"TAREA", FieldType::kCharacter, 10},
                {"SESION", FieldType::kInteger, 0},
                {"FIJA", FieldType::kLogical, 0}};
  std::unique_ptr<TableBuilder> soluc;
  PONTEVIA_RETURN_IF_ERROR(
      TableBuilder::Create(env, o.workdir, "SOLUC", def, &soluc));
  for (const Record& r : records) {
    PONTEVIA_RETURN_IF_ERROR(soluc->Add());
    PONTEVIA_RETURN_IF_ERROR(soluc->SetInteger("DIA", r.dia));
    PONTEVIA_RETURN_IF_ERROR(soluc->SetFloat("HORA", r.hora));
    PONTEVIA_RETURN_IF_ERROR(soluc->SetText("PROF", r.prof));
    PONTEVIA_RETURN_IF_ERROR(soluc->SetText("CODGRUPO", r.codgrupo));
    PONTEVIA_RETURN_IF_ERROR(soluc->SetText("AULA", r.aula));
    PONTEVIA_RETURN_IF_ERROR(soluc->SetText("ASIG", r.asig));
    PONTEVIA_RETURN_IF_ERROR(soluc->SetText("TAREA", r.tarea));
    PONTEVIA_RETURN_IF_ERROR(soluc->SetInteger("SESION", r.session));
    PONTEVIA_RETURN_IF_ERROR(soluc->SetBool("FIJA", false));
  }
  PONTEVIA_RETURN_IF_ERROR(soluc->Finish());

  size_t tasks = 0, exported = 0;
  for (const Record& r : records) {
    if (r.dia == 0) continue;
    ++exported;
    if (!r.tarea.empty()) ++tasks;
  }
  std::printf("DIASHORAST: %zu franjas (%d días x %d periodos%s)\n",
              slots.size(), frame.days, frame.periods,
              o.half_hours ? " de media hora" : "");
  if (frame.periods != o.periods) {
    std::printf(
        "Con %d periodos al día no cabían todas las sesiones sin "
        "coincidencias: se han puesto %d.\n",
        o.periods, frame.periods);
  }
  std::printf(
      "SOLUC: %zu registros: %zu sesiones colocadas (%zu tareas) y %zu sin "
      "colocar (día 0)\n",
      records.size(), exported, tasks, records.size() - exported);
  if (o.clashes) {
    std::printf(
        "Colocadas al azar (--clashes): hay profesores y aulas en dos sesiones "
        "a la vez.\n");
  } else {
    std::printf(
        "Colocadas sin coincidencias: ningún profesor, grupo o aula está "
        "en dos sesiones a la vez.\n");
  }
  if (did_not_fit > 0) {
    std::fprintf(stderr,
                 "horalia-standin: %zu %s sin coincidencias en las %zu "
                 "franjas de DIASHORAST: %s sin colocar, con día 0, como "
                 "las deja Horalia, y la importación no las exporta. Para "
                 "colocarlas, dé más días (--days) o deje --periods fuera.\n",
                 did_not_fit,
                 did_not_fit == 1 ? "sesión no cabe" : "sesiones no caben",
                 slots.size(), did_not_fit == 1 ? "queda" : "quedan");
  }

  if (o.manifest.empty()) return Status::OK();
  std::string out =
      "DIA\tHORA\tPROF\tCODGRUPO\tAULA\tASIG\tTAREA\tEXPORTED\t"
      "placa\tcurs\tgrup\tdia\thora\tdurada\taula\tmateria\tactivitat\n";
  for (const Record& r : records) {
    out += std::to_string(r.dia) + "\t" + HoraText(r.hora) + "\t" + r.prof +
           "\t" + r.codgrupo + "\t" + r.aula + "\t" + r.asig + "\t" + r.tarea +
           "\t" + (r.dia != 0 ? "1" : "0");
    for (const std::string& e : r.expected) out += "\t" + e;
    out += "\n";
  }
  std::unique_ptr<pontevia::access::WritableFile> file;
  PONTEVIA_RETURN_IF_ERROR(env->NewWritableFile(o.manifest, &file));
  PONTEVIA_RETURN_IF_ERROR(file->Append(out));
  return file->Close();
}

// The help reads as it prints: one source line a printed line.
// clang-format off
constexpr char kUsage[] =
    "Uso: horalia-standin --workdir CARPETA [--days N] [--periods N] [--half-hours]\n"
    "                     [--seed S] [--clashes] [--manifest ARCHIVO | --troubles]\n";

constexpr char kHelp[] =
    "\n"
    "Hace de Horalia en la demostración y en las pruebas: llena el marco de días y\n"
    "horas (DIASHORAST) y escribe la solución (SOLUC) con las sesiones de las líneas\n"
    "de asignaturas (ASIGT) que dejó la exportación en la carpeta de trabajo.\n"
    "\n"
    "  --workdir CARPETA   carpeta de trabajo con las tablas de una exportación\n"
    "  --days N            días de la semana, de 1 a 7 (por omisión, 5)\n"
    "  --periods N         periodos de cada día, de 1 a 99 (por omisión, 7, o 14 con\n"
    "                      --half-hours, y más si hacen falta: ver abajo)\n"
    "  --half-hours        periodos de media hora\n"
    "  --seed S            semilla: la misma semilla da la misma solución\n"
    "  --clashes           coloca al azar: profesores y aulas en dos sesiones a la\n"
    "                      vez, y algunos registros repetidos con día 0\n"
    "  --manifest ARCHIVO  escribe en ARCHIVO cada registro de SOLUC con lo que la\n"
    "                      importación debe escribir de él\n"
    "  --troubles          añade al final de SOLUC registros con problemas: códigos\n"
    "                      que ninguna tabla tiene, sesiones fuera del marco y\n"
    "                      coincidencias de un profesor, un aula y un grupo\n"
    "\n"
    "Sin --clashes, cada sesión va a una franja en la que su profesor, su grupo y su\n"
    "aula están libres; sin --periods, el día tiene los periodos que hagan falta para\n"
    "que quepan todas. Las que no caben quedan sin colocar, con día 0, como las deja\n"
    "Horalia, y se dice cuántas en la salida de errores.\n"
    "\n"
    "Códigos de salida: 0 hecho; 1 falta una tabla de la exportación o está dañada,\n"
    "no se puede escribir DIASHORAST, SOLUC o el manifiesto, o --troubles no encuentra\n"
    "sesiones que copiar; 2 argumentos incorrectos.\n";
// clang-format on

void Usage() { std::fprintf(stderr, "%s", kUsage); }

bool ParseInt(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    int number = 0;
    if (arg == "--workdir" && has_value) {
      o.workdir = argv[++i];
    } else if (arg == "--manifest" && has_value) {
      o.manifest = argv[++i];
    } else if (arg == "--days" && has_value &&
               ParseInt(argv[i + 1], 1, 7, &number)) {
      o.days = number;
      ++i;
    } else if (arg == "--periods" && has_value &&
               ParseInt(argv[i + 1], 1, kMaxPeriods, &number)) {
      o.periods = number;
      ++i;
    } else if (arg == "--seed" && has_value &&
               ParseInt(argv[i + 1], 0, 2147483647, &number)) {
      o.seed = static_cast<uint32_t>(number);
      ++i;
    } else if (arg == "--half-hours") {
      o.half_hours = true;
    } else if (arg == "--troubles") {
      o.troubles = true;
    } else if (arg == "--clashes") {
      o.clashes = true;
    } else if (arg == "--help" || arg == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else {
      std::fprintf(stderr, "Argumento no válido: %s\n", arg.c_str());
      Usage();
      return 2;
    }
  }
  // The manifest says what the import must write, which for these records
  // is not worked out.
  if (o.workdir.empty() || (o.troubles && !o.manifest.empty())) {
    Usage();
    return 2;
  }
  o.periods_given = o.periods != 0;
  if (o.periods == 0) o.periods = o.half_hours ? 14 : 7;
  Status status = Run(Env::Default(), o);
  if (!status.ok()) {
    std::fprintf(stderr, "horalia-standin: %s\n", status.message().c_str());
    return 1;
  }
  return 0;
}
