#include "report/import_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "export/working_tables.h"
#include "report/html_page.h"
#include "text/ansi.h"

namespace pontevia::report {
namespace {

std::string U8(std::string_view ansi) { return text::ShownText(ansi); }

// The tables the report names, as their files are named.
const std::string kSolutionTable = access::soluc::kName;
const std::string kFrameTable = access::diashorast::kTable.name;
const std::string kLinesTable = access::asigt::kTable.name;

std::string Number(double v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Days sort as numbers ("2" before "10"), other texts as texts.
bool DayLess(const std::string& a, const std::string& b) {
  char* ea = nullptr;
  char* eb = nullptr;
  const long na = std::strtol(a.c_str(), &ea, 10);
  const long nb = std::strtol(b.c_str(), &eb, 10);
  if (*ea == '\0' && *eb == '\0' && !a.empty() && !b.empty()) return na < nb;
  return a < b;
}

std::string DayName(const std::string& day) {
  static const char* const kNames[] = {
      "lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"};
  char* end = nullptr;
  const long n = std::strtol(day.c_str(), &end, 10);
  if (*end == '\0' && n >= 1 && n <= 7) return kNames[n - 1];
  return "día " + day;
}

constexpr const char* kKinds[] = {"grupo", "profesor", "aula"};

constexpr char kTitle[] = "Informe de importación";

std::string KindTitle(const std::string& kind) {
  if (kind == "grupo") return "Horarios de los grupos";
  if (kind == "profesor") return "Horarios del profesorado";
  return "Horarios de las aulas";
}

std::string Remedy(const std::string& what) {
  if (what == "profesor") {
    return "En Horalia, compruebe que el profesor existe con esa abreviatura; "
           "si se creó allí y no "
           "en GestIB, GestIB no lo conoce: créelo en GestIB y vuelva a "
           "exportar (desde GestIB "
           "y con Pontevia).";
  }
  if (what == "grupo") {
    return "Compruebe la abreviatura del grupo en Horalia; los grupos deben "
           "venir de GestIB, "
           "a través de la exportación con Pontevia.";
  }
  if (what == "aula") {
    return "Compruebe la abreviatura del aula en Horalia o cree el aula en "
           "GestIB y vuelva a "
           "exportar (desde GestIB y con Pontevia).";
  }
  return "Compruebe la abreviatura de la materia en Horalia o cree la materia "
         "en GestIB y vuelva "
         "a exportar (desde GestIB y con Pontevia).";
}

const char* const kWhat[] = {"profesor", "grupo", "aula", "materia"};

// The kinds of the overlaps and grids: 0 teacher, 1 room, 2 group.
const char* const kKindNames[] = {"profesor", "aula", "grupo"};

std::string More(size_t shown, size_t all, const char* what) {
  return "… y " + std::to_string(all - shown) + " " + what +
         " más, que no se muestran: la lista se "
         "corta en " +
         std::to_string(shown) +
         ". Corrija primero los de arriba y vuelva a importar.";
}

}  // namespace

uint32_t ImportReport::Codes::Find(std::string_view code) const {
  auto found = ids_.find(code);
  return found == ids_.end() ? kNone : found->second;
}

uint32_t ImportReport::Codes::Id(std::string_view code) {
  if (code.empty()) return kNone;
  if (auto found = ids_.find(code); found != ids_.end()) return found->second;
  auto [it, added] =
      ids_.try_emplace(std::string(code), static_cast<uint32_t>(texts_.size()));
  if (added) texts_.push_back(U8(code));
  return it->second;
}

uint32_t ImportReport::Codes::Id(uint32_t entry, std::string_view code) {
  if (entry == importer::kNoEntry) return Id(code);
  if (entry >= by_entry_.size()) by_entry_.resize(entry + 1, kNone);
  uint32_t& id = by_entry_[entry];
  if (id == kNone) id = Id(code);
  return id;
}

std::vector<uint32_t> ImportReport::Codes::Ranks() const {
  std::vector<uint32_t> order(texts_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [this](uint32_t a, uint32_t b) { return texts_[a] < texts_[b]; });
  std::vector<uint32_t> rank(texts_.size());
  for (uint32_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
  return rank;
}

void ImportReport::OnFrameSlot(const importer::FrameSlot& slot) {
  // A frame of more slots than a week could hold is not a frame; its extra
  // slots are left out of the grids rather than mixed up.
  if (slots_.size() >= kNoSlot) {
    slot_of_entry_.push_back(kNoSlot);
    return;
  }
  std::string key(slot.day);
  key += '\0';
  key += slot.start;
  auto [it, added] = slot_ids_.try_emplace(
      std::move(key), static_cast<uint16_t>(slots_.size()));
  if (added) slots_.push_back({U8(slot.day), U8(slot.start)});
  slot_of_entry_.push_back(it->second);
}

void ImportReport::OnSession(const importer::SessionRecord& s) {
  analysis_.reset();
  Session session;
  session.record = static_cast<uint32_t>(s.record);
  session.activity = s.activity;
  session.teacher = teachers_.Id(s.teacher_entry, s.teacher);
  // An activity has no group, room or subject of its own: it shows its task.
  session.group = s.activity ? kNone : groups_.Id(s.group_entry, s.group);
  session.room = s.activity ? kNone : rooms_.Id(s.room_entry, s.room);
  session.subject = s.activity ? subjects_.Id(s.task)
                               : subjects_.Id(s.subject_entry, s.subject);
  // The codes of an activity's own fields are looked up only when they are
  // to be listed.
  const bool resolved[] = {s.teacher_resolved, s.group_resolved,
                           s.room_resolved, s.subject_resolved};
  for (uint8_t what = 0; what < 4; ++what) {
    if (resolved[what]) continue;
    uint32_t code = kNone;
    switch (what) {
      case 0:
        code = session.teacher;
        break;
      case 1:
        code = s.activity ? groups_.Id(s.group) : session.group;
        break;
      case 2:
        code = s.activity ? rooms_.Id(s.room) : session.room;
        break;
      default:
        code = s.activity ? subjects_.Id(s.subject) : session.subject;
        break;
    }
    unresolved_.push_back({session.record, what, code});
  }
  session.slot = kNoSlot;
  if (!s.slot_found) {
    slot_misses_.push_back({session.record, s.day, s.hour});
  } else if (s.slot_entry < slot_of_entry_.size()) {
    session.slot = slot_of_entry_[s.slot_entry];
  } else {
    std::string key(s.slot.day);
    key += '\0';
    key += s.slot.start;
    auto found = slot_ids_.find(key);
    if (found != slot_ids_.end()) session.slot = found->second;
  }
  sessions_.push_back(session);
}

void ImportReport::OnAssignmentLine(const importer::AssignmentLine& line) {
  analysis_.reset();
  lines_read_ = true;
  lines_.push_back(
      {groups_.Id(line.group), subjects_.Id(line.subject), line.hours});
}

void ImportReport::OnAssignmentLinesUnread(const std::string& why) {
  lines_unread_ = why;
}

bool ImportReport::HoursDiffer(const Hours& hours) const {
  return lines_read_ && lines_unread_.empty() &&
         std::abs(hours.asigt - static_cast<double>(hours.placed)) > 0.001;
}

uint32_t ImportReport::EntityOf(const Session& s, int kind) const {
  return kind == 0 ? s.teacher : kind == 1 ? s.room : s.group;
}

const ImportReport::Codes& ImportReport::CodesOf(int kind) const {
  return kind == 0 ? teachers_ : kind == 1 ? rooms_ : groups_;
}

const ImportReport::Analysis& ImportReport::Analyse() const {
  if (analysis_) return *analysis_;
  auto a = std::make_unique<Analysis>();

  // The frame's days and start times in order, and where each slot stands
  // among them: the overlaps sort by it, the weekly grids place cells by it.
  std::vector<std::string>& days = a->days;
  std::vector<std::string>& starts = a->starts;
  for (const Frame& f : slots_) {
    days.push_back(f.day);
    starts.push_back(f.start);
  }
  std::sort(days.begin(), days.end(), DayLess);
  days.erase(std::unique(days.begin(), days.end()), days.end());
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  a->slot_day.resize(slots_.size());
  a->slot_start.resize(slots_.size());
  std::vector<uint32_t> slot_rank(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    const auto day =
        std::lower_bound(days.begin(), days.end(), slots_[i].day, DayLess) -
        days.begin();
    const auto start =
        std::lower_bound(starts.begin(), starts.end(), slots_[i].start) -
        starts.begin();
    a->slot_day[i] = static_cast<uint32_t>(day);
    a->slot_start[i] = static_cast<uint32_t>(start);
    slot_rank[i] = static_cast<uint32_t>(day * starts.size() + start);
  }

  // Overlaps: per kind, the placed sessions by code, slot and record; a run
  // of one code and one slot longer than one is an overlap.
  const size_t slot_ranks = days.size() * starts.size();
  for (int kind = 0; kind < 3; ++kind) {
    const std::vector<uint32_t> rank = CodesOf(kind).Ranks();
    std::vector<uint32_t>& order = a->by_entity[kind];
    // Sorted by counting, a pass by slot and then a stable one by code: the
    // sessions come in record order, so each slot keeps its records in
    // order, and a million sessions sort in two walks.
    std::vector<uint32_t> by_slot;
    {
      std::vector<uint32_t> first(slot_ranks + 1, 0);
      for (const Session& s : sessions_) {
        if (s.slot != kNoSlot && EntityOf(s, kind) != kNone)
          ++first[slot_rank[s.slot] + 1];
      }
      for (size_t i = 1; i <= slot_ranks; ++i) first[i] += first[i - 1];
      by_slot.resize(first[slot_ranks]);
      for (uint32_t i = 0; i < sessions_.size(); ++i) {
        const Session& s = sessions_[i];
        if (s.slot != kNoSlot && EntityOf(s, kind) != kNone)
          by_slot[first[slot_rank[s.slot]]++] = i;
      }
    }
    {
      std::vector<uint32_t> first(rank.size() + 1, 0);
      for (uint32_t i : by_slot)
        ++first[rank[EntityOf(sessions_[i], kind)] + 1];
      for (size_t i = 1; i <= rank.size(); ++i) first[i] += first[i - 1];
      order.resize(by_slot.size());
      for (uint32_t i : by_slot)
        order[first[rank[EntityOf(sessions_[i], kind)]]++] = i;
    }
    for (size_t begin = 0; begin < order.size();) {
      const Session& first = sessions_[order[begin]];
      size_t end = begin + 1;
      while (end < order.size() && sessions_[order[end]].slot == first.slot &&
             EntityOf(sessions_[order[end]], kind) == EntityOf(first, kind)) {
        ++end;
      }
      if (end - begin > 1) {
        ++(kind == 2 ? a->group_overlaps : a->faults);
        if (a->overlaps.size() < kListedRows) {
          a->overlaps.push_back(
              {static_cast<uint8_t>(kind), begin, end - begin});
        }
      }
      begin = end;
    }
  }

  // Hours: sessions of each group and subject (a subject without a code is
  // still a class, and meets the lines without one) against the assignment
  // lines, both sorted by group and subject text.
  const std::vector<uint32_t> group_rank = groups_.Ranks();
  const std::vector<uint32_t> subject_rank = subjects_.Ranks();
  auto key = [&](uint32_t group, uint32_t subject) {
    return (static_cast<uint64_t>(group_rank[group]) << 32) |
           (subject == kNone ? 0 : subject_rank[subject] + 1);
  };
  std::vector<std::pair<uint64_t, double>>
      counted;  // key, hours (1 per session)
  for (const Session& s : sessions_) {
    if (!s.activity && s.group != kNone)
      counted.emplace_back(key(s.group, s.subject), -1);
  }
  for (const Line& l : lines_) {
    if (l.group != kNone)
      counted.emplace_back(key(l.group, l.subject), l.hours);
  }
  std::sort(counted.begin(), counted.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<uint32_t> group_of(group_rank.size()),
      subject_of(subject_rank.size());
  for (uint32_t i = 0; i < group_rank.size(); ++i) group_of[group_rank[i]] = i;
  for (uint32_t i = 0; i < subject_rank.size(); ++i)
    subject_of[subject_rank[i]] = i;
  for (size_t begin = 0; begin < counted.size();) {
    Hours h;
    const uint64_t k = counted[begin].first;
    h.group = group_of[k >> 32];
    const uint32_t subject = static_cast<uint32_t>(k & 0xFFFFFFFF);
    h.subject = subject == 0 ? kNone : subject_of[subject - 1];
    size_t end = begin;
    for (; end < counted.size() && counted[end].first == k; ++end) {
      if (counted[end].second < 0) {
        ++h.placed;
      } else {
        h.asigt += counted[end].second;
      }
    }
    const bool differs = HoursDiffer(h);
    a->differ += differs;
    ++a->hours_rows;
    if (a->hours.size() < kListedRows) a->hours.push_back(h);
    begin = end;
  }
  analysis_ = std::move(a);
  return *analysis_;
}

bool ImportReport::HasThingsToReview() const {
  if (!unresolved_.empty() || !slot_misses_.empty()) return true;
  const Analysis& a = Analyse();
  return a.faults > 0 || a.differ > 0;
}

std::string ImportReport::Html(const importer::ImportSummary& summary,
                               const std::string& when) const {
  HtmlPage page(kTitle);
  Render(&page, summary, when);
  return page.Finish();
}

void ImportReport::Render(HtmlPage* page_ptr,
                          const importer::ImportSummary& summary,
                          const std::string& when) const {
  HtmlPage& page = *page_ptr;
  const Analysis& a = Analyse();
  page.Heading(1, "Informe de importación del horario");
  // A solution older than the last export comes before everything else: it
  // may be a timetable for elements GestIB no longer has.
  if (!summary.stale_warning.empty())
    page.Paragraph(summary.stale_warning, "aviso");
  // The run's other warnings (a table whose header counts fewer records than
  // it holds, damaged records, an interrupted export put right) come next:
  // each may mean sessions missing from the document.
  for (const std::string& warning : summary.warnings) {
    if (warning != summary.stale_warning) page.Paragraph(warning, "aviso");
  }
  page.BeginTable({});
  page.Row({"Fecha", when});
  page.Row({"Carpeta de trabajo de Horalia", summary.workdir});
  page.Row({"Horario escrito", summary.output_path});
  page.Row({"Sesiones escritas", std::to_string(summary.sessions)});
  page.Row({"Registros con día 0 (sin colocar, no se exportan)",
            std::to_string(summary.skipped_day_zero)});
  page.Row({"Horas en medias horas", summary.half_hours ? "sí" : "no"});
  page.EndTable();

  std::vector<std::pair<std::string, std::string>> contents = {
      {"codigos", "Códigos sin resolver"},
      {"franjas", "Días y horas sin franja"},
      {"solapes", "Coincidencias que revisar"},
      {"horas", "Horas por grupo y materia"}};
  for (const char* kind : kKinds) contents.emplace_back(kind, KindTitle(kind));
  page.Contents(contents);

  page.Heading(2, "Códigos sin resolver", "codigos");
  if (unresolved_.empty()) {
    page.Paragraph(
        "Todos los códigos de la solución se han encontrado en las tablas de "
        "la "
        "exportación.",
        "bien");
  } else {
    page.Paragraph(
        "Estas sesiones llegan a GestIB sin el dato indicado: el código que "
        "Horalia "
        "guardó no está en las tablas que escribió la última exportación.",
        "aviso");
    page.BeginTable(
        {"Registro de " + kSolutionTable, "Dato", "Código", "Qué hacer"});
    const Codes* pools[] = {&teachers_, &groups_, &rooms_, &subjects_};
    std::string remedies[4];
    for (int what = 0; what < 4; ++what) remedies[what] = Remedy(kWhat[what]);
    // A code an export retired: the row names the element that held it, gone
    // from GestIB, and no abbreviation to check would bring it back.
    std::unordered_map<uint64_t, std::string> retired;
    for (const importer::ImportSummary::RetiredCodeMet& r :
         summary.retired_codes) {
      if (r.what < 0 || r.what > 3) continue;
      const Codes& pool = *pools[r.what];
      const uint32_t id = pool.Find(r.code);
      if (id == kNone) continue;
      std::string said = r.sentence;
      if (!said.empty())
        said[0] = static_cast<char>(
            std::toupper(static_cast<unsigned char>(said[0])));
      retired.emplace((static_cast<uint64_t>(r.what) << 32) | id,
                      said +
                          ". Genere de nuevo el horario en Horalia y repita la "
                          "importación.");
    }
    const size_t shown = std::min(unresolved_.size(), kListedRows);
    for (size_t i = 0; i < shown; ++i) {
      const Problem& p = unresolved_[i];
      const std::string* remedy = &remedies[p.what];
      if (!retired.empty()) {
        auto found =
            retired.find((static_cast<uint64_t>(p.what) << 32) | p.code);
        if (found != retired.end()) remedy = &found->second;
      }
      page.Row({std::to_string(p.record), kWhat[p.what],
                pools[p.what]->Text(p.code), *remedy},
               "aviso");
    }
    page.EndTable();
    if (shown < unresolved_.size())
      page.Paragraph(More(shown, unresolved_.size(), "códigos"), "aviso");
  }

  page.Heading(2, "Días y horas sin franja", "franjas");
  if (slot_misses_.empty()) {
    page.Paragraph(
        "Todas las sesiones tienen su franja en el marco de días y horas (" +
            kFrameTable + ").",
        "bien");
  } else {
    page.Paragraph(
        "Estas sesiones llegan a GestIB sin día ni hora: su día y hora no está "
        "en el "
        "marco " +
            kFrameTable +
            ". Revise el marco horario en Horalia y vuelva a importar.",
        "aviso");
    page.BeginTable(
        {"Registro de " + kSolutionTable, "Día y hora en " + kSolutionTable});
    const size_t shown = std::min(slot_misses_.size(), kListedRows);
    for (size_t i = 0; i < shown; ++i) {
      const SlotMiss& m = slot_misses_[i];
      page.Row({std::to_string(m.record),
                "día " + Number(m.day) + ", hora " + Number(m.hour)},
               "aviso");
    }
    page.EndTable();
    if (shown < slot_misses_.size()) {
      page.Paragraph(More(shown, slot_misses_.size(), "sesiones"), "aviso");
    }
  }

  page.Heading(2, "Coincidencias que revisar", "solapes");
  // The counts first: a long list reads better knowing what it holds.
  if (a.faults + a.group_overlaps == 0) {
    page.Paragraph("No hay coincidencias.", "bien");
  } else {
    page.Paragraph(
        std::to_string(a.faults) +
            " de un profesor o un aula en dos sesiones a la vez " +
            "(en rojo: revíselas en Horalia) y " +
            std::to_string(a.group_overlaps) +
            " de un grupo (en amarillo: suelen ser desdobles u optativas).",
        a.faults > 0 ? "aviso" : "");
    page.BeginTable(
        {"Quién", "Cuándo", "Registros de " + kSolutionTable, "Nota"});
    for (const Overlap& o : a.overlaps) {
      const std::vector<uint32_t>& order = a.by_entity[o.kind];
      const Session& first = sessions_[order[o.begin]];
      std::string list;
      for (size_t i = o.begin; i < o.begin + o.count; ++i) {
        if (!list.empty()) list += ", ";
        list += std::to_string(sessions_[order[i]].record);
      }
      const bool group = o.kind == 2;
      const Frame& when_at = slots_[first.slot];
      page.Row(
          {std::string(kKindNames[o.kind]) + " " +
               CodesOf(o.kind).Text(EntityOf(first, o.kind)),
           DayName(when_at.day) + ", " + when_at.start, list,
           group
               ? "Un grupo en dos sesiones a la vez: es normal en desdobles y "
                 "optativas."
               : "No puede estar en dos sitios a la vez: revíselo en Horalia."},
          group ? "info" : "aviso");
    }
    page.EndTable();
    const size_t all = a.faults + a.group_overlaps;
    if (a.overlaps.size() < all)
      page.Paragraph(More(a.overlaps.size(), all, "coincidencias"), "aviso");
  }

  page.Heading(2, "Horas por grupo y materia", "horas");
  if (!lines_unread_.empty()) {
    page.Paragraph("No se han podido leer las líneas de asignaturas (" +
                       kLinesTable +
                       "), así que no se "
                       "comparan las horas: " +
                       lines_unread_,
                   "aviso");
  } else if (!lines_read_) {
    page.Paragraph("La tabla de líneas de asignaturas (" + kLinesTable +
                   ") está vacía: no hay horas con las "
                   "que comparar las sesiones colocadas.");
  } else {
    page.Paragraph(
        "Sesiones colocadas de cada grupo en cada materia frente a las horas "
        "de sus "
        "líneas de asignaturas (" +
        kLinesTable +
        "). Las sesiones de día 0, sin colocar, no "
        "cuentan.");
    if (a.differ == 0) {
      page.Paragraph("Todas coinciden.", "bien");
    } else {
      page.Paragraph(std::to_string(a.differ) +
                         (a.differ == 1 ? " no coincide" : " no coinciden") +
                         " (en rojo): revise en Horalia las sesiones que "
                         "faltan por colocar o "
                         "que sobran.",
                     "aviso");
    }
    page.BeginTable({"Grupo", "Materia", "Horas en " + kLinesTable,
                     "Sesiones colocadas", "Diferencia"});
    for (const Hours& h : a.hours) {
      const double difference = static_cast<double>(h.placed) - h.asigt;
      const bool differs = HoursDiffer(h);
      std::string shown_difference;
      if (differs) {
        if (difference > 0) shown_difference = "+";
        shown_difference += Number(difference);
      }
      page.Row({groups_.Text(h.group),
                h.subject == kNone ? std::string("(sin abreviatura)")
                                   : subjects_.Text(h.subject),
                Number(h.asigt), std::to_string(h.placed), shown_difference},
               differs ? "aviso" : "");
    }
    page.EndTable();
    if (a.hours.size() < a.hours_rows) {
      page.Paragraph(More(a.hours.size(), a.hours_rows, "grupos y materias"),
                     "aviso");
    }
  }

  Grids(&page);
}

void ImportReport::Grids(HtmlPage* page) const {
  const Analysis& a = Analyse();
  const std::vector<std::string>& days = a.days;
  const std::vector<std::string>& starts = a.starts;
  std::vector<uint32_t> cell_of(
      slots_.size());  // start row * days + day column
  for (size_t i = 0; i < slots_.size(); ++i) {
    cell_of[i] =
        static_cast<uint32_t>(a.slot_start[i] * days.size() + a.slot_day[i]);
  }
  std::vector<std::string> headers = {"Hora"};
  for (const std::string& d : days) headers.push_back(DayName(d));

  std::vector<std::string> cells(days.size() * starts.size());
  std::string rows;
  for (int kind : {2, 0, 1}) {  // groups, teachers, rooms
    const char* name = kKindNames[kind];
    page->Heading(2, KindTitle(name), name);
    const std::vector<uint32_t>& order = a.by_entity[kind];
    if (order.empty()) {
      page->Paragraph("Ninguna sesión.");
      continue;
    }
    for (size_t begin = 0; begin < order.size();) {
      const uint32_t code = EntityOf(sessions_[order[begin]], kind);
      for (std::string& c : cells) c.clear();
      size_t end = begin;
      for (;
           end < order.size() && EntityOf(sessions_[order[end]], kind) == code;
           ++end) {
        const Session& s = sessions_[order[end]];
        std::string& cell = cells[cell_of[s.slot]];
        if (!cell.empty()) cell += " / ";
        // What the session is, then who and where, leaving out this grid's own.
        const std::pair<bool, const std::string*> parts[] = {
            {s.subject != kNone,
             s.subject != kNone ? &subjects_.Text(s.subject) : nullptr},
            {kind != 2 && s.group != kNone,
             s.group != kNone ? &groups_.Text(s.group) : nullptr},
            {kind != 0 && s.teacher != kNone,
             s.teacher != kNone ? &teachers_.Text(s.teacher) : nullptr},
            {kind != 1 && s.room != kNone,
             s.room != kNone ? &rooms_.Text(s.room) : nullptr},
        };
        bool first = true;
        for (const auto& [shown, text] : parts) {
          if (!shown) continue;
          if (!first) cell += " · ";
          cell += *text;
          first = false;
        }
      }
      page->Heading(3, std::string(name) + " " + CodesOf(kind).Text(code));
      page->BeginTable(headers, "horario");
      for (size_t row = 0; row < starts.size(); ++row) {
        rows.clear();
        rows += "<tr><td>";
        AppendEscaped(&rows, starts[row]);
        rows += "</td>";
        for (size_t day = 0; day < days.size(); ++day) {
          rows += "<td>";
          AppendEscaped(&rows, cells[row * days.size() + day]);
          rows += "</td>";
        }
        rows += "</tr>\n";
        page->Raw(rows);
      }
      page->EndTable();
      begin = end;
    }
  }
}

Status ImportReport::Write(access::Env* env,
                           const importer::ImportSummary& summary,
                           std::string* path) const {
  const std::tm now = env->LocalTimeNow();
  char when[32] = "";
  // A clock that could not be read leaves the day 0: the report then says no
  // time.
  if (now.tm_mday != 0)
    std::strftime(when, sizeof when, "%d/%m/%Y %H:%M", &now);
  *path = access::FolderOf(summary.output_path) + kImportReportName;
  Status s =
      access::ReplaceFileContents(env, *path, [&](access::WritableFile* out) {
        HtmlPage page(kTitle, out);
        Render(&page, summary, when);
        page.Finish();
        return page.status();
      });
  if (!s.ok()) {
    return s.WithMessage("El horario se ha escrito, pero no el informe «" +
                         *path + "»: " + s.message());
  }
  return Status::OK();
}

}  // namespace pontevia::report
