#include "report/import_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "report/html_page.h"
#include "text/ansi.h"

namespace pontevia::report {
namespace {

std::string U8(std::string_view ansi) { return text::ShownText(ansi); }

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
  static const char* const kNames[] = {"lunes", "martes", "miércoles", "jueves",
                                       "viernes", "sábado", "domingo"};
  char* end = nullptr;
  const long n = std::strtol(day.c_str(), &end, 10);
  if (*end == '\0' && n >= 1 && n <= 7) return kNames[n - 1];
  return "día " + day;
}

constexpr const char* kKinds[] = {"grupo", "profesor", "aula"};

std::string KindTitle(const std::string& kind) {
  if (kind == "grupo") return "Horarios de los grupos";
  if (kind == "profesor") return "Horarios del profesorado";
  return "Horarios de las aulas";
}

std::string Remedy(const std::string& what) {
  if (what == "profesor") {
    return "En Horalia, compruebe que el profesor existe con esa abreviatura; si se creó allí y no "
           "en GestIB, GestIB no lo conoce: créelo en GestIB y vuelva a exportar (desde GestIB "
           "y con Pontevia).";
  }
  if (what == "grupo") {
    return "Compruebe la abreviatura del grupo en Horalia; los grupos deben venir de GestIB, "
           "a través de la exportación con Pontevia.";
  }
  if (what == "aula") {
    return "Compruebe la abreviatura del aula en Horalia o cree el aula en GestIB y vuelva a "
           "exportar (desde GestIB y con Pontevia).";
  }
  return "Compruebe la abreviatura de la materia en Horalia o cree la materia en GestIB y vuelva "
         "a exportar (desde GestIB y con Pontevia).";
}

}  // namespace

void ImportReport::OnFrameSlot(const importer::FrameSlot& slot) {
  days_.insert(U8(slot.day));
  starts_.insert(U8(slot.start));
}

void ImportReport::OnSession(const importer::SessionRecord& s) {
  const std::pair<bool, std::pair<const char*, std::string_view>> codes[] = {
      {s.teacher_resolved, {"profesor", s.teacher}},
      {s.group_resolved, {"grupo", s.group}},
      {s.room_resolved, {"aula", s.room}},
      {s.subject_resolved, {"materia", s.subject}},
  };
  for (const auto& [resolved, what] : codes) {
    if (!resolved) unresolved_.push_back({s.record, what.first, U8(what.second)});
  }
  // A subject without a short code is still a class: its sessions meet the
  // assignment lines that have no code either.
  if (!s.activity && !s.group.empty()) {
    ++hours_[{U8(s.group), U8(s.subject)}].second;
  }
  if (!s.slot_found) {
    slot_misses_.emplace_back(s.record, "día " + Number(s.day) + ", hora " + Number(s.hour));
    return;
  }
  const std::string day = U8(s.slot.day);
  const std::string start = U8(s.slot.start);
  const std::string subject = s.activity ? U8(s.task) : U8(s.subject);
  const std::pair<const char*, std::string> entities[] = {
      {"grupo", s.activity ? std::string() : U8(s.group)},
      {"profesor", U8(s.teacher)},
      {"aula", s.activity ? std::string() : U8(s.room)},
  };
  for (const auto& [kind, code] : entities) {
    if (code.empty()) continue;
    std::string cell = subject;
    const std::string k = kind;
    if (k != "grupo" && !s.group.empty() && !s.activity) cell += " · " + U8(s.group);
    if (k != "profesor" && !s.teacher.empty()) cell += " · " + U8(s.teacher);
    if (k != "aula" && !s.room.empty() && !s.activity) cell += " · " + U8(s.room);
    grids_[k][code][{day, start}].push_back(cell);
    at_slot_[{k, code, day, start}].push_back(s.record);
  }
}

void ImportReport::OnAssignmentLine(const importer::AssignmentLine& line) {
  lines_read_ = true;
  hours_[{U8(line.group), U8(line.subject)}].first += line.hours;
}

void ImportReport::OnAssignmentLinesUnread(const std::string& why) { lines_unread_ = why; }

bool ImportReport::HoursDiffer(const std::pair<double, int64_t>& hours) const {
  return lines_read_ && lines_unread_.empty() &&
         std::abs(hours.first - static_cast<double>(hours.second)) > 0.001;
}

bool ImportReport::HasThingsToReview() const {
  if (!unresolved_.empty() || !slot_misses_.empty()) return true;
  for (const auto& [key, hours] : hours_) {
    if (HoursDiffer(hours)) return true;
  }
  for (const auto& [key, records] : at_slot_) {
    if (records.size() > 1 && key[0] != "grupo") return true;
  }
  return false;
}

std::string ImportReport::Html(const importer::ImportRequest& request,
                               const importer::ImportSummary& summary,
                               const std::string& when) const {
  HtmlPage page("Informe de importación");
  page.Heading(1, "Informe de importación del horario");
  page.BeginTable({});
  page.Row({"Fecha", when});
  page.Row({"Carpeta de trabajo de Horalia", request.workdir});
  page.Row({"Horario escrito", summary.output_path});
  page.Row({"Sesiones escritas", std::to_string(summary.sessions)});
  page.Row({"Registros con día 0 (sin colocar, no se exportan)",
            std::to_string(summary.skipped_day_zero)});
  page.Row({"Horas en medias horas", summary.half_hours ? "sí" : "no"});
  page.EndTable();

  std::vector<std::pair<std::string, std::string>> contents = {
      {"codigos", "Códigos sin resolver"}, {"franjas", "Días y horas sin franja"},
      {"solapes", "Coincidencias que revisar"}, {"horas", "Horas por grupo y materia"}};
  for (const char* kind : kKinds) contents.emplace_back(kind, KindTitle(kind));
  page.Contents(contents);

  page.Heading(2, "Códigos sin resolver", "codigos");
  if (unresolved_.empty()) {
    page.Paragraph("Todos los códigos de la solución se han encontrado en las tablas de la "
                   "exportación.", "bien");
  } else {
    page.Paragraph("Estas sesiones llegan a GestIB sin el dato indicado: el código que Horalia "
                   "guardó no está en las tablas que escribió la última exportación.", "aviso");
    page.BeginTable({"Registro de SOLUC", "Dato", "Código", "Qué hacer"});
    for (const Problem& p : unresolved_) {
      page.Row({std::to_string(p.record), p.what, p.code, Remedy(p.what)}, "aviso");
    }
    page.EndTable();
  }

  page.Heading(2, "Días y horas sin franja", "franjas");
  if (slot_misses_.empty()) {
    page.Paragraph("Todas las sesiones tienen su franja en el marco de días y horas (DIASHORAST).",
                   "bien");
  } else {
    page.Paragraph("Estas sesiones llegan a GestIB sin día ni hora: su día y hora no está en el "
                   "marco DIASHORAST. Revise el marco horario en Horalia y vuelva a importar.",
                   "aviso");
    page.BeginTable({"Registro de SOLUC", "Día y hora en SOLUC"});
    for (const auto& [record, what] : slot_misses_) page.Row({std::to_string(record), what}, "aviso");
    page.EndTable();
  }

  page.Heading(2, "Coincidencias que revisar", "solapes");
  // The counts first: a long list reads better knowing what it holds.
  int faults = 0, groups = 0;
  for (const auto& [key, records] : at_slot_) {
    if (records.size() > 1) ++(key[0] == "grupo" ? groups : faults);
  }
  if (faults + groups == 0) {
    page.Paragraph("No hay coincidencias.", "bien");
  } else {
    page.Paragraph(std::to_string(faults) + " de un profesor o un aula en dos sesiones a la vez " +
                       "(en rojo: revíselas en Horalia) y " + std::to_string(groups) +
                       " de un grupo (en amarillo: suelen ser desdobles u optativas).",
                   faults > 0 ? "aviso" : "");
    page.BeginTable({"Quién", "Cuándo", "Registros de SOLUC", "Nota"});
  }
  for (const auto& [key, records] : at_slot_) {
    if (records.size() < 2) continue;
    std::string list;
    for (int64_t r : records) list += (list.empty() ? "" : ", ") + std::to_string(r);
    const bool group = key[0] == "grupo";
    page.Row({key[0] + " " + key[1], DayName(key[2]) + ", " + key[3], list,
              group ? "Un grupo en dos sesiones a la vez: es normal en desdobles y optativas."
                    : "No puede estar en dos sitios a la vez: revíselo en Horalia."},
             group ? "info" : "aviso");
  }
  if (faults + groups > 0) page.EndTable();

  page.Heading(2, "Horas por grupo y materia", "horas");
  if (!lines_unread_.empty()) {
    page.Paragraph("No se han podido leer las líneas de asignaturas (ASIGT), así que no se "
                   "comparan las horas: " + lines_unread_, "aviso");
  } else if (!lines_read_) {
    page.Paragraph("La tabla de líneas de asignaturas (ASIGT) está vacía: no hay horas con las "
                   "que comparar las sesiones colocadas.");
  } else {
    int differ = 0;
    for (const auto& [key, hours] : hours_) differ += HoursDiffer(hours);
    page.Paragraph("Sesiones colocadas de cada grupo en cada materia frente a las horas de sus "
                   "líneas de asignaturas (ASIGT). Las sesiones de día 0, sin colocar, no "
                   "cuentan.");
    if (differ == 0) {
      page.Paragraph("Todas coinciden.", "bien");
    } else {
      page.Paragraph(std::to_string(differ) + (differ == 1 ? " no coincide" : " no coinciden") +
                         " (en rojo): revise en Horalia las sesiones que faltan por colocar o "
                         "que sobran.",
                     "aviso");
    }
    page.BeginTable({"Grupo", "Materia", "Horas en ASIGT", "Sesiones colocadas", "Diferencia"});
    for (const auto& [key, hours] : hours_) {
      const double difference = static_cast<double>(hours.second) - hours.first;
      const bool differs = HoursDiffer(hours);
      page.Row({key.first, key.second.empty() ? "(sin abreviatura)" : key.second,
                Number(hours.first), std::to_string(hours.second),
                differs ? (difference > 0 ? "+" : "") + Number(difference) : ""},
               differs ? "aviso" : "");
    }
    page.EndTable();
  }

  std::vector<std::string> days(days_.begin(), days_.end());
  std::sort(days.begin(), days.end(), DayLess);
  std::vector<std::string> headers = {"Hora"};
  for (const std::string& d : days) headers.push_back(DayName(d));
  for (const char* kind : kKinds) {
    page.Heading(2, KindTitle(kind), kind);
    auto found = grids_.find(kind);
    if (found == grids_.end()) {
      page.Paragraph("Ninguna sesión.");
      continue;
    }
    for (const auto& [code, grid] : found->second) {
      page.Heading(3, std::string(kind) + " " + code);
      page.BeginTable(headers, "horario");
      for (const std::string& start : starts_) {
        std::vector<std::string> row = {start};
        for (const std::string& d : days) {
          auto cell = grid.find({d, start});
          std::string text;
          if (cell != grid.end()) {
            for (const std::string& c : cell->second) text += (text.empty() ? "" : " / ") + c;
          }
          row.push_back(text);
        }
        page.Row(row);
      }
      page.EndTable();
    }
  }
  return page.Finish();
}

Status ImportReport::Write(access::Env* env, const importer::ImportRequest& request,
                           const importer::ImportSummary& summary, std::string* path) const {
  std::time_t now = std::time(nullptr);
  char when[32] = "";
  if (const std::tm* t = std::localtime(&now)) std::strftime(when, sizeof when, "%d/%m/%Y %H:%M", t);
  *path = access::FolderOf(summary.output_path) + kImportReportName;
  const std::string html = Html(request, summary, when);
  Status s = access::ReplaceFileContents(env, *path,
                                         [&html](access::WritableFile* out) { return out->Append(html); });
  if (!s.ok()) {
    return s.WithMessage("El horario se ha escrito, pero no el informe «" + *path + "»: " +
                         s.message());
  }
  return Status::OK();
}

}  // namespace pontevia::report
