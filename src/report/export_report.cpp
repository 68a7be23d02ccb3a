#include "report/export_report.h"

#include <ctime>
#include <string>
#include <vector>

#include "base/string_map.h"
// The working tables' schema names the tables and fields the page tells of;
// it is a description of the files, not the run that writes them.
#include "export/working_tables.h"
#include "report/html_page.h"
#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::report {
namespace {

using exporter::CodeGiven;
using exporter::CodeTable;
using exporter::LevelOrigin;

std::string U8(std::string_view ansi) { return text::ShownText(ansi); }

std::string Quoted(std::string_view ansi) { return "«" + U8(ansi) + "»"; }

struct TableNote {
  const access::WorkingTable& table;
  const char* holds;
};

// What each table holds, in words a head of studies uses.
const TableNote kTableNotes[] = {
    {access::asignomt::kTable, "materias y actividades"},
    {access::proft::kTable, "profesorado (plazas de GestIB)"},
    {access::aulat::kTable, "aulas"},
    {access::cursost::kTable, "cursos, con su nivel y curso"},
    {access::grupost::kTable, "grupos"},
    {access::matib::kTable, "materias por nivel"},
    {access::asigt::kTable, "líneas de asignaturas (grupo y materia)"},
    {access::diashorast::kTable,
     "marco de días y horas; vacío, lo rellena Horalia"},
};

std::string Holds(const std::string& table) {
  for (const TableNote& note : kTableNotes) {
    if (table == note.table.name) return note.holds;
  }
  return "";
}

struct CodeSection {
  CodeTable table;
  const char* id;
  const char* title;
  const char* one;      // "la materia", to name an earlier record
  const char* made_of;  // what the code is made from
};

constexpr CodeSection kCodeSections[] = {
    {CodeTable::kSubjects, "materias", "Abreviaturas de las materias",
     "la materia",
     "Cada materia recibe en Horalia una abreviatura de hasta 10 caracteres, "
     "hecha de su texto "
     "corto en GestIB (atributo curta). Las actividades conservan su "
     "identificador de GestIB y no "
     "aparecen aquí."},
    {CodeTable::kTeachers, "profesorado", "Abreviaturas del profesorado",
     "la plaza",
     "Cada plaza de GestIB recibe en Horalia una abreviatura de hasta 10 "
     "caracteres, hecha de su "
     "texto corto (atributo curta)."},
    {CodeTable::kRooms, "aulas", "Abreviaturas de las aulas", "el aula",
     "Cada aula recibe en Horalia una abreviatura de hasta 10 caracteres, "
     "hecha del principio de "
     "su descripción."},
    {CodeTable::kGroups, "grupos", "Abreviaturas de los grupos", "el grupo",
     "Cada grupo recibe en Horalia una abreviatura hecha de los 5 primeros "
     "caracteres del nivel "
     "de su curso, los 2 primeros del curso y el nombre del grupo."},
};

std::string CutNote(const CodeGiven& c) {
  switch (c.table) {
    case CodeTable::kSubjects:
      return "El texto corto " + Quoted(c.base) +
             " tiene más de 10 caracteres: se han tomado los 9 primeros y el "
             "último.";
    case CodeTable::kTeachers:
      return "El texto corto " + Quoted(c.base) +
             " tiene más de 10 caracteres: se han tomado los 9 primeros.";
    case CodeTable::kRooms:
      return "La descripción tiene más de 10 caracteres: se han tomado los 10 "
             "primeros.";
    case CodeTable::kGroups:
      return "Nivel, curso y nombre juntos, " + Quoted(c.base) +
             ", pasan de 10 caracteres: se han tomado los 8 primeros y los 2 "
             "últimos.";
  }
  return "";
}

// The explanation of one code, empty when it is simply its text. `holder`
// names the record that had the code first ("60101 (Matemàtiques, 1r ESO)"),
// empty when unknown.
std::string Note(const CodeGiven& c, const CodeSection& section,
                 const std::string& holder) {
  if (c.code.empty()) {
    return "Sin abreviatura: GestIB no da texto del que hacerla. Complete el "
           "dato en GestIB y "
           "vuelva a exportar.";
  }
  // A code an earlier export gave is not made again: why it reads as it
  // does is in the report of the export that made it.
  if (c.kept) {
    return "Conservada: es la que le dio una exportación anterior, que lo "
           "reconoce por su "
           "identificador de GestIB.";
  }
  std::string note;
  if (c.cut) note = CutNote(c);
  if (c.numbered) {
    if (!note.empty()) note += " ";
    if (c.wanted.empty()) {
      note +=
          "GestIB no da texto del que hacer la abreviatura y otra ya había "
          "quedado vacía: "
          "se ha numerado.";
    } else if (!holder.empty()) {
      // "de el aula" is not Spanish: the article joins the preposition.
      const std::string one = section.one;
      const std::string of =
          one.rfind("el ", 0) == 0 ? "del " + one.substr(3) : "de " + one;
      note +=
          "La abreviatura " + Quoted(c.wanted) + " ya era " + of + " " + holder;
      note += "; se le ha añadido un número para distinguirlas.";
    } else {
      note += Quoted(c.wanted) +
              " ya estaba dada en esta tabla (sin distinguir mayúsculas de "
              "minúsculas); se le ha "
              "añadido un número para distinguirlas.";
    }
  }
  return note;
}

std::string OriginText(LevelOrigin origin) {
  switch (origin) {
    case LevelOrigin::kMissing:
      return "falta";
    case LevelOrigin::kTyped:
      return "escrito en esta exportación";
    case LevelOrigin::kLevelsFile:
      return "archivo de niveles";
    case LevelOrigin::kPreviousExport:
      return "exportación anterior";
  }
  return "";
}

std::string Origins(const exporter::CourseLevels& c) {
  if (c.nivel_from == c.curso_from) return OriginText(c.nivel_from);
  return "nivel: " + OriginText(c.nivel_from) +
         "; curso: " + OriginText(c.curso_from);
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ------------------------------------------------- from the earlier export

using exporter::ElementChange;
using exporter::ElementKind;

struct KindSection {
  ElementKind kind;
  const char* title;
};

constexpr KindSection kKindSections[] = {
    {ElementKind::kSubject, "Materias"},
    {ElementKind::kActivity, "Actividades"},
    {ElementKind::kTeacher, "Profesorado"},
    {ElementKind::kRoom, "Aulas"},
    {ElementKind::kGroup, "Grupos"},
};

struct FieldNote {
  const access::WorkingTable& table;
  int field;
  const char* what;
};

// The fields GestIB does not give, which staff fill in Horalia.
const FieldNote kFieldNotes[] = {
    {access::asignomt::kTable, access::asignomt::kHoras,
     "horas semanales de la materia"},
    {access::proft::kTable, access::proft::kDepart, "departamento"},
    {access::proft::kTable, access::proft::kDni, "DNI"},
    {access::aulat::kTable, access::aulat::kEdificio, "edificio"},
    {access::aulat::kTable, access::aulat::kMaxAlum, "alumnos que caben"},
    {access::grupost::kTable, access::grupost::kTurno, "turno"},
    {access::grupost::kTable, access::grupost::kMarco, "marco horario"},
};

std::string FieldMeaning(const exporter::KeptValue& v) {
  for (const FieldNote& note : kFieldNotes) {
    if (v.table == note.table.name &&
        v.field == note.table.FieldName(note.field))
      return note.what;
  }
  return "";
}

const char* ChangeWord(ElementChange::What what) {
  switch (what) {
    case ElementChange::What::kAdded:
      return "Nuevo en GestIB";
    case ElementChange::What::kRemoved:
      return "Ya no está en GestIB";
    case ElementChange::What::kRenamed:
      return "Cambia de nombre";
  }
  return "";
}

void ChangeRows(HtmlPage* page, const std::vector<ElementChange>& changes,
                const char* mark) {
  for (const ElementChange& c : changes) {
    const std::string name = c.what == ElementChange::What::kRenamed
                                 ? U8(c.old_name) + " → " + U8(c.name)
                                 : U8(c.name);
    page->Row({ChangeWord(c.what), U8(c.codi), U8(c.code), name}, mark);
  }
}

void CrossRunLines(HtmlPage* page, const exporter::LinesCarried& lines) {
  page->Heading(3, std::string("Líneas de asignaturas (") +
                       access::asigt::kTable.name + ")");
  if (lines.earlier == 0) {
    page->Paragraph(
        "La tabla de líneas estaba vacía: no había líneas que conservar." +
        (lines.proposed > 0 ? " La propuesta ha creado " +
                                  Plural(lines.proposed, "línea.", "líneas.")
                            : std::string()));
    return;
  }
  if (!lines.kept) {
    page->Paragraph(
        "Tenía " + Plural(lines.earlier, "línea", "líneas") +
        " de la exportación anterior y se ha elegido sustituirlas, como en una "
        "primera exportación: las anteriores están en la copia de las tablas "
        "sustituidas." +
        (lines.proposed > 0 ? " La propuesta ha creado " +
                                  Plural(lines.proposed, "línea.", "líneas.")
                            : std::string(" La tabla ha quedado vacía.")));
    return;
  }
  page->Paragraph("Tenía " + Plural(lines.earlier, "línea", "líneas") +
                  " de la exportación anterior y se ha elegido conservarlas, "
                  "con el profesor, el "
                  "aula y las horas que se les dieron en Horalia.");
  page->BeginTable({"Líneas", "Cuántas", "Qué ha pasado"});
  page->Row({"Conservadas", std::to_string(lines.kept_lines),
             "Su materia y su grupo siguen en GestIB."});
  if (lines.teachers_blanked > 0) {
    page->Row({"Sin su profesor", std::to_string(lines.teachers_blanked),
               "Su profesor ya no está en GestIB: el profesor ha quedado en "
               "blanco. Asigne otro "
               "en Horalia."},
              "info");
  }
  if (lines.rooms_blanked > 0) {
    page->Row({"Sin su aula", std::to_string(lines.rooms_blanked),
               "Su aula ya no está en GestIB: el aula ha quedado en blanco. "
               "Asigne otra en "
               "Horalia."},
              "info");
  }
  if (lines.dropped > 0) {
    page->Row({"Quitadas", std::to_string(lines.dropped),
               "Su materia o su grupo ya no está en GestIB."},
              "info");
  }
  page->Row({"Propuestas", std::to_string(lines.proposed),
             "Añadidas por la propuesta, solo para grupos y materias que no "
             "tenían ninguna "
             "línea."});
  page->EndTable();
}

void CrossRun(HtmlPage* page, const exporter::ExportSummary& summary) {
  const exporter::CrossRunFacts& facts = summary.facts.cross_run;
  page->Heading(2, "Cambios desde la exportación anterior", "cambios");
  std::string intro = "Comparada con la exportación anterior";
  if (!facts.earlier_stamp.empty())
    intro += ", del " + ShownStamp(facts.earlier_stamp);
  if (!facts.earlier_from.empty())
    intro += " (tablas de " + facts.earlier_from + ")";
  page->Paragraph(
      intro +
      ". Cada materia, profesor, aula y grupo conserva su abreviatura: se le "
      "reconoce por su identificador de GestIB. La abreviatura de un elemento "
      "que ya "
      "no está en GestIB queda retirada y no se da a ningún otro, para que un "
      "horario antiguo de Horalia no ponga sus clases en otro.");

  page->BeginTable({"", "Antes", "Ahora", "Nuevos", "Ya no están",
                    "Cambian de nombre", "Abreviaturas conservadas", "nuevas",
                    "recuperadas", "retiradas"});
  for (const KindSection& k : kKindSections) {
    const exporter::KindChanges& c = facts.of(k.kind);
    bool halved = false;
    for (ElementKind h : facts.halved) halved |= h == k.kind;
    page->Row({k.title, std::to_string(c.before), std::to_string(c.now),
               std::to_string(c.added.size()), std::to_string(c.removed.size()),
               std::to_string(c.renamed.size()), std::to_string(c.codes_kept),
               std::to_string(c.codes_new), std::to_string(c.codes_reclaimed),
               std::to_string(c.codes_retired)},
              halved ? "aviso" : "");
  }
  page->EndTable();
  page->Paragraph(
      "Recuperada: un elemento que vuelve a GestIB recibe la abreviatura que "
      "tenía. "
      "Retirada: la de un elemento que ya no está, que no se dará a otro.");

  for (const KindSection& k : kKindSections) {
    const exporter::KindChanges& c = facts.of(k.kind);
    if (c.added.empty() && c.removed.empty() && c.renamed.empty() &&
        c.recoded.empty())
      continue;
    page->Heading(3, k.title);
    if (!c.added.empty() || !c.removed.empty() || !c.renamed.empty()) {
      page->BeginTable(
          {"Cambio", "Identificador GestIB", "Abreviatura", "Nombre"});
      ChangeRows(page, c.removed, "info");
      ChangeRows(page, c.added, "");
      ChangeRows(page, c.renamed, "");
      page->EndTable();
    }
    if (!c.recoded.empty()) {
      page->Paragraph(
          Plural(c.recoded.size(), "grupo ha cambiado", "grupos han cambiado") +
              " de nivel o de curso, y con ello de abreviatura: en Horalia "
              "aparecen con la nueva.",
          "nota");
      page->BeginTable({"Identificador GestIB", "Grupo", "Abreviatura anterior",
                        "Abreviatura nueva"});
      for (const exporter::Recoded& r : c.recoded) {
        page->Row({U8(r.codi), U8(r.name), U8(r.old_code), U8(r.new_code)},
                  "info");
      }
      page->EndTable();
    }
  }

  page->Heading(3, "Datos escritos en Horalia que se conservan");
  if (facts.values_kept.empty()) {
    page->Paragraph(
        "Ninguno: las tablas anteriores no tenían datos de Horalia que GestIB "
        "no da "
        "(horas de las materias, departamento y DNI del profesorado, edificio "
        "y "
        "capacidad de las aulas, turno y marco de los grupos).");
  } else {
    page->Paragraph(
        "GestIB no da estos datos; se han tomado de las tablas anteriores para "
        "los "
        "elementos que siguen en GestIB.");
    page->BeginTable(
        {"Tabla", "Campo", "Qué es", "Elementos que lo conservan"});
    for (const exporter::KeptValue& v : facts.values_kept) {
      page->Row({v.table, v.field, FieldMeaning(v), std::to_string(v.count)});
    }
    page->EndTable();
  }

  CrossRunLines(page, facts.lines);
}

bool Lacks(const exporter::CourseLevels& c) {
  return text::Trim(c.nivel).empty() || text::Trim(c.curso).empty();
}

constexpr char kSourceLabel[] = "Archivo de GestIB";

void Summary(HtmlPage* page, const exporter::ExportSummary& summary,
             const std::string& when) {
  page->BeginTable({});
  page->Row({kSourceLabel, summary.source_path});
  page->Row({"Fecha", when});
  page->Row({"Carpeta de trabajo de Horalia", summary.workdir});
  std::string copies = summary.backup_folder;
  if (summary.trial) {
    copies = "Ninguna: en una prueba no se sustituye ninguna tabla.";
  } else if (copies.empty()) {
    copies = "Ninguna: la carpeta no tenía tablas que sustituir.";
  }
  page->Row({"Copia de las tablas sustituidas", copies});
  page->Row(
      {"Niveles y cursos recordados de", summary.facts.remembered_from.empty()
                                             ? "ninguna exportación anterior"
                                             : summary.facts.remembered_from});
  page->Row({"Avisos", std::to_string(summary.every_warning.size())},
            summary.every_warning.empty() ? "" : "aviso");
  if (summary.forced_exit) {
    page->Row({"Salida forzada",
               "Sí: hay cursos sin nivel o curso, y los datos recogidos serán "
               "incoherentes."},
              "aviso");
  }
  page->EndTable();
}

void Tables(HtmlPage* page, const exporter::ExportSummary& summary) {
  page->Heading(2, "Registros por tabla", "tablas");
  page->BeginTable({"Tabla", "Registros", "Contiene"});
  for (const exporter::TableCount& t : summary.tables) {
    page->Row({t.table, std::to_string(t.records), Holds(t.table)});
  }
  page->EndTable();
}

void Warnings(HtmlPage* page, const exporter::ExportSummary& summary) {
  page->Heading(2,
                "Avisos (" + std::to_string(summary.every_warning.size()) + ")",
                "avisos");
  if (summary.every_warning.empty()) {
    // Short codes made by cutting an abbreviation, or numbered because the
    // code was taken, are by design and told in the code lists below; the
    // claim that everything passed as it was must not hide them.
    const exporter::CodeList& codes = summary.facts.codes;
    bool changed_codes = false;
    for (size_t i = 0; i < codes.size() && !changed_codes; ++i) {
      const exporter::CodeGiven code = codes.Brief(i);
      changed_codes = code.cut || code.numbered;
    }
    page->Paragraph(
        changed_codes ? "Ningún aviso. Las abreviaturas de Horalia se han "
                        "hecho a partir de las de "
                        "GestIB, cortadas o numeradas donde no cabían o se "
                        "repetían (vea las listas "
                        "de códigos); lo demás ha pasado tal cual a las tablas."
                      : "Ningún aviso: todo lo que se ha leído del archivo de "
                        "GestIB ha pasado tal "
                        "cual a las tablas.",
        "bien");
    return;
  }
  page->Paragraph(
      "Cada aviso señala algo que no ha pasado tal cual a las tablas. La "
      "exportación "
      "ha seguido; corríjalo en GestIB y vuelva a exportar si afecta al "
      "horario. "
      "Aquí están todos, aunque la ventana de avisos muestre solo los "
      "primeros.",
      "aviso");
  page->BeginTable({"Línea", "Elemento", "Atributo", "Aviso"});
  for (const exporter::Warning& w : summary.every_warning) {
    page->Row({w.place.line > 0 ? std::to_string(w.place.line) : "",
               w.place.element, w.place.attribute, w.message},
              "aviso");
  }
  page->EndTable();
}

void Courses(HtmlPage* page, const exporter::ExportSummary& summary) {
  const auto& courses = summary.facts.courses;
  page->Heading(2, "Cursos: nivel y curso", "cursos");
  size_t lacking = 0, remembered = 0;
  for (const auto& c : courses) {
    lacking += Lacks(c);
    remembered += c.nivel_from == LevelOrigin::kPreviousExport &&
                  c.curso_from == LevelOrigin::kPreviousExport;
  }
  std::string intro =
      "Con el nivel y el curso se forman las abreviaturas de los grupos.";
  if (remembered > 0) {
    intro += " " + Plural(remembered, "curso ha tomado", "cursos han tomado") +
             " su nivel y curso de la exportación anterior, sin escribirlos de "
             "nuevo.";
  }
  page->Paragraph(intro);
  if (lacking > 0) {
    page->Paragraph(
        Plural(lacking, "curso queda", "cursos quedan") +
            " sin nivel o sin curso (en rojo): sus grupos tendrán abreviaturas "
            "incompletas. Vuelva a exportar y complételos.",
        "aviso");
  }
  if (courses.empty()) {
    page->Paragraph("El archivo de GestIB no trae ningún curso.");
    return;
  }
  page->BeginTable(
      {"Código GestIB", "Descripción", "Nivel", "Curso", "De dónde vienen"});
  for (const auto& c : courses) {
    page->Row(
        {U8(c.codi), U8(c.descripcio), U8(c.nivel), U8(c.curso), Origins(c)},
        Lacks(c) ? "aviso" : "");
  }
  page->EndTable();
}

void Codes(HtmlPage* page, const exporter::ExportSummary& summary,
           const CodeSection& section) {
  const exporter::CodeList& codes = summary.facts.codes;
  std::vector<uint32_t> rows;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes.Brief(i).table == section.table)
      rows.push_back(static_cast<uint32_t>(i));
  }
  page->Heading(
      2, section.title + std::string(" (") + std::to_string(rows.size()) + ")",
      section.id);
  page->Paragraph(section.made_of);
  if (rows.empty()) {
    page->Paragraph("Ninguno en el archivo de GestIB.");
    return;
  }
  size_t numbered = 0, cut = 0, none = 0;
  for (uint32_t i : rows) {
    const CodeGiven c = codes.Brief(i);
    numbered += c.numbered;
    cut += c.cut;
    none += c.code.empty();
  }
  if (numbered + cut > 0) {
    // Only the kinds there are: "0 numeradas y 1 recortada" reads as a fault.
    std::string marked;
    if (numbered > 0)
      marked =
          Plural(numbered, "abreviatura numerada", "abreviaturas numeradas");
    if (cut > 0) {
      marked += numbered > 0 ? " y " + Plural(cut, "recortada", "recortadas")
                             : Plural(cut, "abreviatura recortada",
                                      "abreviaturas recortadas");
    }
    page->Paragraph(
        marked + ", en amarillo y con la razón; Horalia " +
            (numbered + cut == 1 ? "la mostrará así." : "las mostrará así."),
        "nota");
  }
  if (none > 0) {
    page->Paragraph(
        Plural(none, "queda", "quedan") + " sin abreviatura, en rojo.",
        "aviso");
  }
  // Subjects and groups belong to a course: named by its level and course
  // ("ESO 1"), as staff say it, or else its description, one subject of the
  // same name in several courses is told apart.
  // Each course's name as the page shows it, found by its code.
  std::vector<std::string> course_names;
  StringMap<uint32_t> course_at;
  for (const auto& course : summary.facts.courses) {
    bool added = false;
    course_at.Insert(course.codi, static_cast<uint32_t>(course_names.size()),
                     &added);
    if (added)
      course_names.push_back(U8(Lacks(course)
                                    ? course.descripcio
                                    : course.nivel + " " + course.curso));
  }
  const bool by_course = section.table == CodeTable::kSubjects ||
                         section.table == CodeTable::kGroups;
  std::vector<std::string> headers = {"Identificador GestIB", "Nombre"};
  if (by_course) headers.push_back("Curso");
  headers.insert(headers.end(), {"Abreviatura", "Observación"});
  // The first holder of each code, to name whom a numbered code gave way to.
  StringMap<uint32_t> holders;
  page->BeginTable(headers);
  auto course_of = [&course_names, &course_at](const CodeGiven& c) {
    // The courses table keeps a course's code cut to its width, as its key.
    const size_t width = access::cursost::kTable.Width(access::cursost::kCodi);
    const uint32_t* found = course_at.Find(
        text::TrimRightBlanks(std::string_view(c.course).substr(0, width)));
    return found != nullptr ? course_names[*found] : U8(c.course);
  };
  for (uint32_t i : rows) {
    const CodeGiven c = codes[i];
    std::string holder;
    if (c.numbered) {
      if (const uint32_t* found = holders.Find(text::FoldCaseCopy(c.wanted))) {
        const CodeGiven h = codes[*found];
        holder = U8(h.codi) + " (" + U8(h.name);
        if (by_course) holder += ", " + course_of(h);
        holder += ")";
        if (h.code != c.wanted) {
          holder += ", como " + Quoted(h.code) +
                    " (no se distinguen mayúsculas de minúsculas)";
        }
      }
    }
    holders.Insert(text::FoldCaseCopy(c.code), i);
    const char* mark = c.code.empty()          ? "aviso"
                       : (c.numbered || c.cut) ? "info"
                                               : "";
    std::vector<std::string> cells = {U8(c.codi), U8(c.name)};
    if (by_course) cells.push_back(course_of(c));
    cells.insert(cells.end(), {U8(c.code), Note(c, section, holder)});
    page->Row(cells, mark);
  }
  page->EndTable();
}

}  // namespace

std::string SourceNamedInExportReport(std::string_view html) {
  const std::string cell = std::string("<tr><td>") + kSourceLabel + "</td><td>";
  const size_t start = html.find(cell);
  if (start == std::string_view::npos) return "";
  const size_t from = start + cell.size();
  const size_t end = html.find("</td>", from);
  if (end == std::string_view::npos) return "";
  // Back from the five entities the page escapes.
  static const struct {
    std::string_view entity;
    char plain;
  } kEntities[] = {{"&amp;", '&'},
                   {"&lt;", '<'},
                   {"&gt;", '>'},
                   {"&quot;", '"'},
                   {"&#39;", '\''}};
  std::string out;
  for (size_t i = from; i < end;) {
    bool replaced = false;
    for (const auto& e : kEntities) {
      if (html.substr(i, e.entity.size()) == e.entity) {
        out += e.plain;
        i += e.entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += html[i++];
  }
  return out;
}

std::string ShownStamp(const std::string& stamp) {
  // "20261213-104512"
  const bool digits =
      stamp.size() == 15 && stamp[8] == '-' &&
      stamp.find_first_not_of("0123456789", 0) == 8 &&
      stamp.find_first_not_of("0123456789", 9) == std::string::npos;
  if (!digits) return stamp;
  return stamp.substr(6, 2) + "/" + stamp.substr(4, 2) + "/" +
         stamp.substr(0, 4) + " " + stamp.substr(9, 2) + ":" +
         stamp.substr(11, 2);
}

std::vector<std::string> ExportClosingWarnings(
    const exporter::ExportSummary& summary) {
  std::vector<std::string> out = summary.alerts;
  for (const std::string& w : summary.warnings) {
    bool told = false;
    for (const std::string& alert : summary.alerts) told |= alert == w;
    if (!told) out.push_back(w);
  }
  return out;
}

bool ExportHasThingsToReview(const exporter::ExportSummary& summary) {
  if (!summary.alerts.empty()) return true;
  if (!summary.every_warning.empty() || summary.forced_exit) return true;
  for (const auto& c : summary.facts.courses) {
    if (Lacks(c)) return true;
  }
  const exporter::CodeList& codes = summary.facts.codes;
  for (size_t i = 0; i < codes.size(); ++i) {
    const CodeGiven c = codes.Brief(i);
    if (c.numbered || c.code.empty()) return true;
  }
  return false;
}

Verdict ExportVerdict(const exporter::ExportSummary& summary) {
  using text::Format;
  using text::Tr;
  using text::TrN;
  size_t lacking = 0, no_code = 0;
  for (const auto& c : summary.facts.courses) lacking += Lacks(c);
  const exporter::CodeList& codes = summary.facts.codes;
  for (size_t i = 0; i < codes.size(); ++i)
    no_code += codes.Brief(i).code.empty();
  const size_t warnings = summary.every_warning.size();
  Verdict v;
  if (lacking > 0 || summary.forced_exit) {
    v.colour = Verdict::kRed;
    v.sentence =
        summary.trial
            ? Format(TrN("A {0} curso le falta el nivel o el curso: "
                         "complételo al exportar de verdad, o sus grupos "
                         "llegarán a Horalia con abreviaturas incompletas.",
                         "A {0} cursos les falta el nivel o el curso: "
                         "complételos al exportar de verdad, o sus grupos "
                         "llegarán a Horalia con abreviaturas incompletas.",
                         lacking),
                     {std::to_string(lacking)})
            : Format(TrN("A {0} curso le falta el nivel o el curso: vuelva a "
                         "exportar y complételo antes de trabajar en Horalia.",
                         "A {0} cursos les falta el nivel o el curso: vuelva "
                         "a exportar y complételos antes de trabajar en "
                         "Horalia.",
                         lacking),
                     {std::to_string(lacking)});
  } else if (no_code > 0) {
    v.colour = Verdict::kRed;
    v.sentence = Format(
        TrN("{0} elemento se ha quedado sin abreviatura: complete sus datos "
            "en GestIB y vuelva a exportar antes de trabajar en Horalia.",
            "{0} elementos se han quedado sin abreviatura: complete sus datos "
            "en GestIB y vuelva a exportar antes de trabajar en Horalia.",
            no_code),
        {std::to_string(no_code)});
  } else if (!summary.alerts.empty() || warnings > 0) {
    v.colour = Verdict::kAmber;
    if (summary.trial) {
      v.sentence = Format(
          TrN("La prueba ha terminado con {0} aviso: revíselo en el informe "
              "antes de exportar de verdad.",
              "La prueba ha terminado con {0} avisos: revíselos en el informe "
              "antes de exportar de verdad.",
              warnings),
          {std::to_string(warnings)});
    } else if (warnings == 0) {
      v.sentence =
          Tr("Puede abrir las tablas en Horalia, pero antes compruebe que el "
             "archivo de GestIB es el que quería: lea el aviso que encabeza el "
             "informe.");
    } else {
      v.sentence =
          Format(TrN("Puede abrir las tablas en Horalia, pero revise antes el "
                     "aviso del informe.",
                     "Puede abrir las tablas en Horalia, pero revise antes los "
                     "{0} avisos del informe.",
                     warnings),
                 {std::to_string(warnings)});
    }
  } else {
    v.sentence =
        summary.trial
            ? Tr("La prueba no ha encontrado nada que corregir: puede exportar "
                 "de verdad y abrir las tablas en Horalia.")
            : Tr("Las tablas están listas: puede abrirlas en Horalia.");
  }
  return v;
}

namespace {

const char* TitleOf(const exporter::ExportSummary& summary) {
  return summary.trial ? "Informe de exportación (prueba)"
                       : "Informe de exportación";
}

void Render(HtmlPage* page, const exporter::ExportSummary& summary,
            const std::string& when) {
  page->Heading(1, summary.trial
                       ? "Informe de una exportación de prueba a Horalia"
                       : "Informe de la exportación a Horalia");
  const Verdict verdict = ExportVerdict(summary);
  page->Paragraph(verdict.sentence,
                  std::string("veredicto ") + VerdictClass(verdict.colour));
  // What no one may miss: right below the verdict.
  for (const std::string& alert : summary.alerts)
    page->Paragraph(alert, "aviso");
  if (summary.trial) {
    page->Paragraph(
        "Prueba: las tablas se han construido aparte y se han descartado. No "
        "ha "
        "cambiado ninguna tabla de la carpeta de trabajo; esto es lo que "
        "dejaría una "
        "exportación de verdad.",
        "aviso");
  }
  Summary(page, summary, when);

  const bool earlier = summary.facts.cross_run.has_earlier;
  std::vector<std::pair<std::string, std::string>> contents = {
      {"tablas", "Registros por tabla"}, {"avisos", "Avisos"}};
  if (earlier)
    contents.emplace_back("cambios", "Cambios desde la exportación anterior");
  contents.emplace_back("cursos", "Cursos: nivel y curso");
  for (const CodeSection& section : kCodeSections)
    contents.emplace_back(section.id, section.title);
  page->Contents(contents);

  Tables(page, summary);
  Warnings(page, summary);
  if (earlier) CrossRun(page, summary);
  Courses(page, summary);
  for (const CodeSection& section : kCodeSections)
    Codes(page, summary, section);
}

}  // namespace

std::string ExportReportHtml(const exporter::ExportSummary& summary,
                             const std::string& when) {
  HtmlPage page(TitleOf(summary));
  Render(&page, summary, when);
  return page.Finish();
}

Status WriteExportReport(access::Env* env,
                         const exporter::ExportSummary& summary,
                         const std::string& path) {
  std::time_t now = std::time(nullptr);
  char when[32] = "";
  if (const std::tm* t = std::localtime(&now))
    std::strftime(when, sizeof when, "%d/%m/%Y %H:%M", t);
  const std::string told =
      summary.trial ? "La prueba ha terminado, pero no se ha podido escribir "
                      "su informe «"
                    : "No se ha podido escribir el informe de la exportación «";
  // Written in pieces as it is made: a large school's page never sits in
  // memory whole.
  Status s =
      access::ReplaceFileContents(env, path, [&](access::WritableFile* out) {
        HtmlPage page(TitleOf(summary), out);
        Render(&page, summary, when);
        page.Finish();
        return page.status();
      });
  if (!s.ok()) return s.WithMessage(told + path + "»: " + s.message());
  return Status::OK();
}

}  // namespace pontevia::report
