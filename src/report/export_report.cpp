/*
 * Builds the HTML report of one export to Horalia's working tables from an ExportSummary, and
 * gives the window the verdict, closing warnings and review flag derived from the same summary.
 * Render fixes the page order: heading, verdict, alerts, trial note, a headerless summary table,
 * contents, then records per table, warnings, changes since the earlier export (only when there
 * was one), courses, and one code list per kCodeSections entry. ExportReportHtml renders into
 * memory and WriteExportReport streams the same page into a file. SourceNamedInExportReport reads
 * the GestIB path back out of a written page, so it depends on the layout Summary produces.
 * Sentences kept in tables are marked with N_ and translated with Tr where they are used.
 */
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
using text::Format;
using text::N_;
using text::Tr;
using text::TrN;

// Each value taken from the tables passes through ShownText before it reaches the page, so page
// text and table text are never mixed without conversion.
std::string U8(std::string_view ansi) { return text::ShownText(ansi); }

// Codes and short texts are quoted with guillemets, as the Spanish sentences around them expect.
std::string Quoted(std::string_view ansi) { return "«" + U8(ansi) + "»"; }

// `pattern`, a sentence for `n` things (from TrN), with `n` in it as {0}.
std::string Counted(const char* pattern, size_t n) {
  // TrN has already picked the singular or plural sentence for n, so only the number is
  // substituted: with n = 3 and "La propuesta ha creado {0} líneas." the result is "La propuesta
  // ha creado 3 líneas.".
  return Format(pattern, {std::to_string(n)});
}

// Ties a schema table to the words that describe it; the reference points at the schema's static
// table object.
struct TableNote {
  const access::WorkingTable& table;
  // Untranslated N_ text; Holds translates it when the row is written.
  const char* holds;
};

// What each table holds, in words a head of studies uses.
const TableNote kTableNotes[] = {
    {access::asignomt::kTable, N_("materias y actividades")},
    {access::proft::kTable, N_("profesorado (plazas de GestIB)")},
    {access::aulat::kTable, N_("aulas")},
    {access::cursost::kTable, N_("cursos, con su nivel y curso")},
    {access::grupost::kTable, N_("grupos")},
    {access::matib::kTable, N_("materias por nivel")},
    {access::asigt::kTable, N_("líneas de asignaturas (grupo y materia)")},
    {access::diashorast::kTable,
     N_("marco de días y horas; vacío, lo rellena Horalia")},
};

// Linear search by exact table name; a table the list does not know gets an empty "Contiene" cell
// rather than an error.
std::string Holds(const std::string& table) {
  for (const TableNote& note : kTableNotes) {
    if (table == note.table.name) return Tr(note.holds);
  }
  return "";
}

// One code list on the page. The id is used both as the heading's anchor and as the key of its
// contents entry, so the two must agree.
struct CodeSection {
  CodeTable table;
  const char* id;
  const char* title;    // in the contents
  const char* heading;  // {0}: how many records the list has
  // Why a code was numbered when an earlier record of the table already had
  // it: {0} the code, {1} that record ("60101 (Matemàtiques, ESO 1)").
  const char* taken;
  // Printed as the paragraph right under the list's heading.
  const char* made_of;  // what the code is made from
};

// The order here sets both the contents entries and the order of the lists, because Render walks
// this array twice.
constexpr CodeSection kCodeSections[] = {
    {CodeTable::kSubjects, "materias", N_("Abreviaturas de las materias"),
     N_("Abreviaturas de las materias ({0})"),
     N_("La abreviatura {0} ya era de la materia {1}; se le ha añadido un "
        "número para distinguirlas."),
     N_("Cada materia recibe en Horalia una abreviatura de hasta 10 "
        "caracteres, hecha de su texto corto en GestIB (atributo curta). Las "
        "actividades conservan su identificador de GestIB y no aparecen "
        "aquí.")},
    {CodeTable::kTeachers, "profesorado", N_("Abreviaturas del profesorado"),
     N_("Abreviaturas del profesorado ({0})"),
     N_("La abreviatura {0} ya era de la plaza {1}; se le ha añadido un "
        "número para distinguirlas."),
     N_("Cada plaza de GestIB recibe en Horalia una abreviatura de hasta 10 "
        "caracteres, hecha de su texto corto (atributo curta).")},
    {CodeTable::kRooms, "aulas", N_("Abreviaturas de las aulas"),
     N_("Abreviaturas de las aulas ({0})"),
     N_("La abreviatura {0} ya era del aula {1}; se le ha añadido un número "
        "para distinguirlas."),
     N_("Cada aula recibe en Horalia una abreviatura de hasta 10 caracteres, "
        "hecha del principio de su descripción.")},
    {CodeTable::kGroups, "grupos", N_("Abreviaturas de los grupos"),
     N_("Abreviaturas de los grupos ({0})"),
     N_("La abreviatura {0} ya era del grupo {1}; se le ha añadido un número "
        "para distinguirlas."),
     N_("Cada grupo recibe en Horalia una abreviatura hecha de los 5 primeros "
        "caracteres del nivel de su curso, los 2 primeros del curso y el "
        "nombre del grupo.")},
};

// Explains how an over-long code was shortened, with one sentence per table following that table's
// cutting rule; only the room sentence leaves out the base text, since it is the description
// itself.
std::string CutNote(const CodeGiven& c) {
  switch (c.table) {
    case CodeTable::kSubjects:
      return Format(Tr("El texto corto {0} tiene más de 10 caracteres: se han "
                       "tomado los 9 primeros y el último."),
                    {Quoted(c.base)});
    case CodeTable::kTeachers:
      return Format(Tr("El texto corto {0} tiene más de 10 caracteres: se han "
                       "tomado los 9 primeros."),
                    {Quoted(c.base)});
    case CodeTable::kRooms:
      return Tr(
          "La descripción tiene más de 10 caracteres: se han tomado los 10 "
          "primeros.");
    case CodeTable::kGroups:
      return Format(Tr("Nivel, curso y nombre juntos, {0}, pasan de 10 "
                       "caracteres: se han tomado los 8 primeros y los 2 "
                       "últimos."),
                    {Quoted(c.base)});
  }
  // Reached only for a table value outside the four cases above, giving no note.
  return "";
}

// The explanation of one code, empty when it is simply its text. `holder`
// names the record that had the code first ("60101 (Matemàtiques, 1r ESO)"),
// empty when unknown.
std::string Note(const CodeGiven& c, const CodeSection& section,
                 const std::string& holder) {
  // An empty code outranks every other fact about it: the row is red and nothing else is said.
  if (c.code.empty()) {
    return Tr(
        "Sin abreviatura: GestIB no da texto del que hacerla. Complete el "
        "dato en GestIB y vuelva a exportar.");
  }
  // A code an earlier export gave is not made again: why it reads as it
  // does is in the report of the export that made it.
  if (c.kept) {
    return Tr(
        "Conservada: es la que le dio una exportación anterior, que lo "
        "reconoce por su identificador de GestIB.");
  }
  // From here a cut note and a numbered note can both apply and are joined by a space, e.g. a
  // subject whose short text was cut and whose result was already taken gets CutNote's sentence
  // followed by the section's taken sentence.
  std::string note;
  if (c.cut) note = CutNote(c);
  if (c.numbered) {
    if (!note.empty()) note += " ";
    // The wanted code was itself empty and another code had already been left empty, so only a
    // number tells them apart.
    if (c.wanted.empty()) {
      note +=
          Tr("GestIB no da texto del que hacer la abreviatura y otra ya había "
             "quedado vacía: se ha numerado.");
    } else if (!holder.empty()) {
      // The holder is known, so the section's own sentence names which record had the code first.
      note += Format(Tr(section.taken), {Quoted(c.wanted), holder});
    } else {
      // No holder found among earlier rows: a general sentence, which also warns that the
      // comparison ignores case.
      note += Format(Tr("{0} ya estaba dada en esta tabla (sin distinguir "
                        "mayúsculas de minúsculas); se le ha añadido un "
                        "número para distinguirlas."),
                     {Quoted(c.wanted)});
    }
  }
  return note;
}

// Words for where a course's level or course value came from; the fallback covers values outside
// the enum.
std::string OriginText(LevelOrigin origin) {
  switch (origin) {
    case LevelOrigin::kMissing:
      return Tr("falta");
    case LevelOrigin::kTyped:
      return Tr("escrito en esta exportación");
    case LevelOrigin::kLevelsFile:
      return Tr("archivo de niveles");
    case LevelOrigin::kPreviousExport:
      return Tr("exportación anterior");
  }
  return "";
}

std::string Origins(const exporter::CourseLevels& c) {
  // When both values share an origin one word suffices; otherwise both are labelled, e.g. level
  // typed and course from the levels file gives "nivel: escrito en esta exportación; curso:
  // archivo de niveles".
  if (c.nivel_from == c.curso_from) return OriginText(c.nivel_from);
  return Format(Tr("nivel: {0}; curso: {1}"),
                {OriginText(c.nivel_from), OriginText(c.curso_from)});
}

// ------------------------------------------------- from the earlier export

using exporter::ElementChange;
using exporter::ElementKind;

// One kind of element in the changes section; the title is N_ text.
struct KindSection {
  ElementKind kind;
  const char* title;
};

// The order here is both the order of the rows in the changes table and the order of the per-kind
// headings beneath it.
constexpr KindSection kKindSections[] = {
    {ElementKind::kSubject, N_("Materias")},
    {ElementKind::kActivity, N_("Actividades")},
    {ElementKind::kTeacher, N_("Profesorado")},
    {ElementKind::kRoom, N_("Aulas")},
    {ElementKind::kGroup, N_("Grupos")},
};

// Names one field by its table and field index; FieldMeaning turns the index into the schema's
// field name to compare with a kept value.
struct FieldNote {
  const access::WorkingTable& table;
  int field;
  const char* what;
};

// The fields GestIB does not give, which staff fill in Horalia.
const FieldNote kFieldNotes[] = {
    {access::asignomt::kTable, access::asignomt::kHoras,
     N_("horas semanales de la materia")},
    {access::proft::kTable, access::proft::kDepart, N_("departamento")},
    {access::proft::kTable, access::proft::kDni, N_("DNI")},
    {access::aulat::kTable, access::aulat::kEdificio, N_("edificio")},
    {access::aulat::kTable, access::aulat::kMaxAlum, N_("alumnos que caben")},
    {access::grupost::kTable, access::grupost::kTurno, N_("turno")},
    {access::grupost::kTable, access::grupost::kMarco, N_("marco horario")},
};

// Matches a kept value against kFieldNotes by table name and field name; a field not in the list
// gets an empty "Qué es" cell.
std::string FieldMeaning(const exporter::KeptValue& v) {
  for (const FieldNote& note : kFieldNotes) {
    if (v.table == note.table.name &&
        v.field == note.table.FieldName(note.field))
      return Tr(note.what);
  }
  return "";
}

// Returns translated text as a pointer; the row cell converts it to a string.
const char* ChangeWord(ElementChange::What what) {
  switch (what) {
    case ElementChange::What::kAdded:
      return Tr("Nuevo en GestIB");
    case ElementChange::What::kRemoved:
      return Tr("Ya no está en GestIB");
    case ElementChange::What::kRenamed:
      return Tr("Cambia de nombre");
  }
  return "";
}

// Writes one row per change with the same mark; a rename shows the old name, an arrow and the new
// one, the others just the current name.
void ChangeRows(HtmlPage* page, const std::vector<ElementChange>& changes,
                const char* mark) {
  for (const ElementChange& c : changes) {
    const std::string name = c.what == ElementChange::What::kRenamed
                                 ? U8(c.old_name) + " → " + U8(c.name)
                                 : U8(c.name);
    page->Row({ChangeWord(c.what), U8(c.codi), U8(c.code), name}, mark);
  }
}

// Sentence on how many lines the proposal added, shared by the replaced and empty cases below.
std::string LinesProposed(size_t proposed) {
  return Counted(TrN("La propuesta ha creado {0} línea.",
                     "La propuesta ha creado {0} líneas.", proposed),
                 proposed);
}

// Describes the subject lines table across exports in one of three ways: the earlier table was
// empty, the earlier lines were replaced, or they were kept, in which case a table breaks them
// down.
void CrossRunLines(HtmlPage* page, const exporter::LinesCarried& lines) {
  page->Heading(3, Format(Tr("Líneas de asignaturas ({0})"),
                          {access::asigt::kTable.name}));
  // Nothing to keep: the proposal count is appended only when the proposal actually created lines.
  if (lines.earlier == 0) {
    std::string told =
        Tr("La tabla de líneas estaba vacía: no había líneas que conservar.");
    if (lines.proposed > 0) told += " " + LinesProposed(lines.proposed);
    page->Paragraph(told);
    return;
  }
  // Lines were replaced: the sentence ends with either the proposal count or the note that the
  // table is now empty.
  if (!lines.kept) {
    page->Paragraph(
        Counted(
            TrN("Tenía {0} línea de la exportación anterior y se ha elegido "
                "sustituirlas, como en una primera exportación: las anteriores "
                "están en la copia de las tablas sustituidas.",
                "Tenía {0} líneas de la exportación anterior y se ha elegido "
                "sustituirlas, como en una primera exportación: las anteriores "
                "están en la copia de las tablas sustituidas.",
                lines.earlier),
            lines.earlier) +
        " " +
        (lines.proposed > 0 ? LinesProposed(lines.proposed)
                            : std::string(Tr("La tabla ha quedado vacía."))));
    return;
  }
  page->Paragraph(Counted(
      TrN("Tenía {0} línea de la exportación anterior y se ha elegido "
          "conservarlas, con el profesor, el aula y las horas que se les "
          "dieron en Horalia.",
          "Tenía {0} líneas de la exportación anterior y se ha elegido "
          "conservarlas, con el profesor, el aula y las horas que se les "
          "dieron en Horalia.",
          lines.earlier),
      lines.earlier));
  // The Conservadas and Propuestas rows always appear; the three rows between them appear only
  // when their count is above zero and are marked "info".
  page->BeginTable({Tr("Líneas"), Tr("Cuántas"), Tr("Qué ha pasado")});
  page->Row({Tr("Conservadas"), std::to_string(lines.kept_lines),
             Tr("Su materia y su grupo siguen en GestIB.")});
  if (lines.teachers_blanked > 0) {
    page->Row({Tr("Sin su profesor"), std::to_string(lines.teachers_blanked),
               Tr("Su profesor ya no está en GestIB: el profesor ha quedado en "
                  "blanco. Asigne otro en Horalia.")},
              "info");
  }
  if (lines.rooms_blanked > 0) {
    page->Row({Tr("Sin su aula"), std::to_string(lines.rooms_blanked),
               Tr("Su aula ya no está en GestIB: el aula ha quedado en "
                  "blanco. Asigne otra en Horalia.")},
              "info");
  }
  if (lines.dropped > 0) {
    page->Row({Tr("Quitadas"), std::to_string(lines.dropped),
               Tr("Su materia o su grupo ya no está en GestIB.")},
              "info");
  }
  page->Row({Tr("Propuestas"), std::to_string(lines.proposed),
             Tr("Añadidas por la propuesta, solo para grupos y materias que "
                "no tenían ninguna línea.")});
  page->EndTable();
}

// "Comparada con la exportación anterior, del ... (tablas de ...)." with
// what is known of that export.
std::string ComparedWith(const exporter::CrossRunFacts& facts) {
  // Picks one of four sentences by which of the stamp and the source are known; an empty stamp
  // stays empty through ShownStamp, so it counts as unknown.
  const std::string when = ShownStamp(facts.earlier_stamp);
  const std::string& from = facts.earlier_from;
  if (!when.empty() && !from.empty()) {
    return Format(
        Tr("Comparada con la exportación anterior, del {0} (tablas de {1})."),
        {when, from});
  }
  if (!when.empty()) {
    return Format(Tr("Comparada con la exportación anterior, del {0}."),
                  {when});
  }
  if (!from.empty()) {
    return Format(Tr("Comparada con la exportación anterior (tablas de {0})."),
                  {from});
  }
  return Tr("Comparada con la exportación anterior.");
}

// Called only when the summary has an earlier export; every figure comes from
// summary.facts.cross_run.
void CrossRun(HtmlPage* page, const exporter::ExportSummary& summary) {
  const exporter::CrossRunFacts& facts = summary.facts.cross_run;
  page->Heading(2, Tr("Cambios desde la exportación anterior"), "cambios");
  page->Paragraph(
      ComparedWith(facts) + " " +
      Tr("Cada materia, profesor, aula y grupo conserva su abreviatura: se le "
         "reconoce por su identificador de GestIB. La abreviatura de un "
         "elemento que ya no está en GestIB queda retirada y no se da a "
         "ningún otro, para que un horario antiguo de Horalia no ponga sus "
         "clases en otro."));

  // The last three columns go on from "Abreviaturas conservadas": the codes
  // kept, new, reclaimed and retired.
  page->BeginTable({"", Tr("Antes"), Tr("Ahora"), Tr("Nuevos"),
                    Tr("Ya no están"), Tr("Cambian de nombre"),
                    Tr("Abreviaturas conservadas"), Tr("nuevas"),
                    Tr("recuperadas"), Tr("retiradas")});
  for (const KindSection& k : kKindSections) {
    const exporter::KindChanges& c = facts.of(k.kind);
    // A kind listed in facts.halved gets its row marked "aviso"; the rest are unmarked.
    bool halved = false;
    for (ElementKind h : facts.halved) halved |= h == k.kind;
    page->Row({Tr(k.title), std::to_string(c.before), std::to_string(c.now),
               std::to_string(c.added.size()), std::to_string(c.removed.size()),
               std::to_string(c.renamed.size()), std::to_string(c.codes_kept),
               std::to_string(c.codes_new), std::to_string(c.codes_reclaimed),
               std::to_string(c.codes_retired)},
              halved ? "aviso" : "");
  }
  page->EndTable();
  page->Paragraph(
      Tr("Recuperada: un elemento que vuelve a GestIB recibe la abreviatura "
         "que tenía. Retirada: la de un elemento que ya no está, que no se "
         "dará a otro."));

  // Detail for each kind, skipped entirely when it has no additions, removals, renames or recoded
  // groups.
  for (const KindSection& k : kKindSections) {
    const exporter::KindChanges& c = facts.of(k.kind);
    if (c.added.empty() && c.removed.empty() && c.renamed.empty() &&
        c.recoded.empty())
      continue;
    page->Heading(3, Tr(k.title));
    // The change table appears only for additions, removals or renames; recoded groups have their
    // own paragraph and table below.
    if (!c.added.empty() || !c.removed.empty() || !c.renamed.empty()) {
      page->BeginTable({Tr("Cambio"), Tr("Identificador GestIB"),
                        Tr("Abreviatura"), Tr("Nombre")});
      // Removals go first and are marked "info", then additions, then renames.
      ChangeRows(page, c.removed, "info");
      ChangeRows(page, c.added, "");
      ChangeRows(page, c.renamed, "");
      page->EndTable();
    }
    if (!c.recoded.empty()) {
      page->Paragraph(
          Counted(
              TrN("{0} grupo ha cambiado de nivel o de curso, y con ello de "
                  "abreviatura: en Horalia aparecen con la nueva.",
                  "{0} grupos han cambiado de nivel o de curso, y con ello de "
                  "abreviatura: en Horalia aparecen con la nueva.",
                  c.recoded.size()),
              c.recoded.size()),
          "nota");
      page->BeginTable({Tr("Identificador GestIB"), Tr("Grupo"),
                        Tr("Abreviatura anterior"), Tr("Abreviatura nueva")});
      for (const exporter::Recoded& r : c.recoded) {
        page->Row({U8(r.codi), U8(r.name), U8(r.old_code), U8(r.new_code)},
                  "info");
      }
      page->EndTable();
    }
  }

  // Values staff typed in Horalia that the new tables carried over; the empty case lists which
  // kinds of data would have counted.
  page->Heading(3, Tr("Datos escritos en Horalia que se conservan"));
  if (facts.values_kept.empty()) {
    page->Paragraph(
        Tr("Ninguno: las tablas anteriores no tenían datos de Horalia que "
           "GestIB no da (horas de las materias, departamento y DNI del "
           "profesorado, edificio y capacidad de las aulas, turno y marco de "
           "los grupos)."));
  } else {
    page->Paragraph(
        Tr("GestIB no da estos datos; se han tomado de las tablas anteriores "
           "para los elementos que siguen en GestIB."));
    page->BeginTable({Tr("Tabla"), Tr("Campo"), Tr("Qué es"),
                      Tr("Elementos que lo conservan")});
    for (const exporter::KeptValue& v : facts.values_kept) {
      page->Row({v.table, v.field, FieldMeaning(v), std::to_string(v.count)});
    }
    page->EndTable();
  }

  // The line section always closes the changes section, whatever the element changes were.
  CrossRunLines(page, facts.lines);
}

// A value that is only blanks counts as missing: a level of "  " makes the course lack.
bool Lacks(const exporter::CourseLevels& c) {
  return text::Trim(c.nivel).empty() || text::Trim(c.curso).empty();
}

// The summary rows: source file, date, working folder, backup, remembered levels, warning count
// and, if set, the forced exit.
void Summary(HtmlPage* page, const exporter::ExportSummary& summary,
             const std::string& when) {
  // The first row names the GestIB file: SourceNamedInExportReport reads it
  // back from there.
  page->BeginTable({});
  page->Row({Tr("Archivo de GestIB"), summary.source_path});
  page->Row({Tr("Fecha"), when});
  page->Row({Tr("Carpeta de trabajo de Horalia"), summary.workdir});
  std::string copies = summary.backup_folder;
  // A trial replaces no table, so the backup folder is ignored; outside a trial an empty folder
  // means there was nothing to replace.
  if (summary.trial) {
    copies = Tr("Ninguna: en una prueba no se sustituye ninguna tabla.");
  } else if (copies.empty()) {
    copies = Tr("Ninguna: la carpeta no tenía tablas que sustituir.");
  }
  page->Row({Tr("Copia de las tablas sustituidas"), copies});
  page->Row({Tr("Niveles y cursos recordados de"),
             summary.facts.remembered_from.empty()
                 ? Tr("ninguna exportación anterior")
                 : summary.facts.remembered_from});
  // The count row is marked "aviso" only when there is at least one warning.
  page->Row({Tr("Avisos"), std::to_string(summary.every_warning.size())},
            summary.every_warning.empty() ? "" : "aviso");
  if (summary.forced_exit) {
    page->Row({Tr("Salida forzada"),
               Tr("Sí: hay cursos sin nivel o curso, y los datos recogidos "
                  "serán incoherentes.")},
              "aviso");
  }
  page->EndTable();
}

// One row per table in the summary, with its record count and, when known, what it holds.
void Tables(HtmlPage* page, const exporter::ExportSummary& summary) {
  page->Heading(2, Tr("Registros por tabla"), "tablas");
  page->BeginTable({Tr("Tabla"), Tr("Registros"), Tr("Contiene")});
  for (const exporter::TableCount& t : summary.tables) {
    page->Row({t.table, std::to_string(t.records), Holds(t.table)});
  }
  page->EndTable();
}

// The heading carries the full count; an empty list gets one of two reassuring sentences,
// otherwise every warning is listed.
void Warnings(HtmlPage* page, const exporter::ExportSummary& summary) {
  page->Heading(2,
                Format(Tr("Avisos ({0})"),
                       {std::to_string(summary.every_warning.size())}),
                "avisos");
  if (summary.every_warning.empty()) {
    // Short codes made by cutting an abbreviation, or numbered because the
    // code was taken, are by design and told in the code lists below; the
    // claim that everything passed as it was must not hide them.
    const exporter::CodeList& codes = summary.facts.codes;
    bool changed_codes = false;
    // Scans the codes of every table and stops at the first one that was cut or numbered.
    for (size_t i = 0; i < codes.size() && !changed_codes; ++i) {
      const exporter::CodeGiven code = codes.Brief(i);
      changed_codes = code.cut || code.numbered;
    }
    page->Paragraph(
        changed_codes
            ? Tr("Ningún aviso. Las abreviaturas de Horalia se han hecho a "
                 "partir de las de GestIB, cortadas o numeradas donde no "
                 "cabían o se repetían (vea las listas de códigos); lo demás "
                 "ha pasado tal cual a las tablas.")
            : Tr("Ningún aviso: todo lo que se ha leído del archivo de GestIB "
                 "ha pasado tal cual a las tablas."),
        "bien");
    return;
  }
  page->Paragraph(
      Tr("Cada aviso señala algo que no ha pasado tal cual a las tablas. La "
         "exportación ha seguido; corríjalo en GestIB y vuelva a exportar si "
         "afecta al horario. Aquí están todos, aunque la ventana de avisos "
         "muestre solo los primeros."),
      "aviso");
  page->BeginTable({Tr("Línea"), Tr("Elemento"), Tr("Atributo"), Tr("Aviso")});
  for (const exporter::Warning& w : summary.every_warning) {
    // A warning without a positive line number gets an empty "Línea" cell.
    page->Row({w.place.line > 0 ? std::to_string(w.place.line) : "",
               w.place.element, w.place.attribute, w.message},
              "aviso");
  }
  page->EndTable();
}

// Counts courses lacking a level or course, and those whose level and course both came from the
// earlier export; one remembered value alone does not count.
void Courses(HtmlPage* page, const exporter::ExportSummary& summary) {
  const auto& courses = summary.facts.courses;
  page->Heading(2, Tr("Cursos: nivel y curso"), "cursos");
  size_t lacking = 0, remembered = 0;
  for (const auto& c : courses) {
    lacking += Lacks(c);
    remembered += c.nivel_from == LevelOrigin::kPreviousExport &&
                  c.curso_from == LevelOrigin::kPreviousExport;
  }
  std::string intro =
      Tr("Con el nivel y el curso se forman las abreviaturas de los grupos.");
  if (remembered > 0) {
    intro +=
        " " + Counted(TrN("{0} curso ha tomado su nivel y curso de la "
                          "exportación anterior, sin escribirlos de nuevo.",
                          "{0} cursos han tomado su nivel y curso de la "
                          "exportación anterior, sin escribirlos de nuevo.",
                          remembered),
                      remembered);
  }
  page->Paragraph(intro);
  if (lacking > 0) {
    page->Paragraph(
        Counted(
            TrN("{0} curso queda sin nivel o sin curso (en rojo): sus grupos "
                "tendrán abreviaturas incompletas. Vuelva a exportar y "
                "complételos.",
                "{0} cursos quedan sin nivel o sin curso (en rojo): sus grupos "
                "tendrán abreviaturas incompletas. Vuelva a exportar y "
                "complételos.",
                lacking),
            lacking),
        "aviso");
  }
  // With no courses the intro is still written, then a sentence takes the place of the table.
  if (courses.empty()) {
    page->Paragraph(Tr("El archivo de GestIB no trae ningún curso."));
    return;
  }
  page->BeginTable({Tr("Código GestIB"), Tr("Descripción"), Tr("Nivel"),
                    Tr("Curso"), Tr("De dónde vienen")});
  for (const auto& c : courses) {
    page->Row(
        {U8(c.codi), U8(c.descripcio), U8(c.nivel), U8(c.curso), Origins(c)},
        Lacks(c) ? "aviso" : "");
  }
  page->EndTable();
}

// How many codes of a list were numbered or cut, shown in yellow.
std::string NumberedOrCut(size_t numbered, size_t cut) {
  // Only the kinds there are: "0 numeradas y 1 recortada" reads as a fault.
  if (cut == 0) {
    // Only numbered codes: the count is in the sentence, e.g. 1 gives "1 abreviatura numerada, …".
    return Counted(
        TrN("{0} abreviatura numerada, en amarillo y con la razón; Horalia la "
            "mostrará así.",
            "{0} abreviaturas numeradas, en amarillo y con la razón; Horalia "
            "las "
            "mostrará así.",
            numbered),
        numbered);
  }
  // Only cut codes. Codes calls this only when numbered + cut is above zero, so both counts are
  // never zero here.
  if (numbered == 0) {
    return Counted(
        TrN("{0} abreviatura recortada, en amarillo y con la razón; Horalia la "
            "mostrará así.",
            "{0} abreviaturas recortadas, en amarillo y con la razón; Horalia "
            "las "
            "mostrará así.",
            cut),
        cut);
  }
  // TRANSLATORS: {0} is how many codes were numbered ("3 abreviaturas
  // numeradas"), {1} how many were cut ("2 recortadas").
  return Format(
      Tr("{0} y {1}, en amarillo y con la razón; Horalia las mostrará así."),
      {Counted(TrN("{0} abreviatura numerada", "{0} abreviaturas numeradas",
                   numbered),
               numbered),
       Counted(TrN("{0} recortada", "{0} recortadas", cut), cut)});
}

// Writes one code list: the indices of the codes belonging to this section's table, in list order,
// then a heading with their count, notes on numbered, cut and missing codes, and a table row for
// each.
void Codes(HtmlPage* page, const exporter::ExportSummary& summary,
           const CodeSection& section) {
  const exporter::CodeList& codes = summary.facts.codes;
  std::vector<uint32_t> rows;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes.Brief(i).table == section.table)
      rows.push_back(static_cast<uint32_t>(i));
  }
  page->Heading(2, Format(Tr(section.heading), {std::to_string(rows.size())}),
                section.id);
  page->Paragraph(Tr(section.made_of));
  if (rows.empty()) {
    page->Paragraph(Tr("Ninguno en el archivo de GestIB."));
    return;
  }
  // Summed over this table's codes only; a code can be both numbered and cut and then counts in
  // both.
  size_t numbered = 0, cut = 0, none = 0;
  for (uint32_t i : rows) {
    const CodeGiven c = codes.Brief(i);
    numbered += c.numbered;
    cut += c.cut;
    none += c.code.empty();
  }
  if (numbered + cut > 0) page->Paragraph(NumberedOrCut(numbered, cut), "nota");
  if (none > 0) {
    page->Paragraph(Counted(TrN("{0} queda sin abreviatura, en rojo.",
                                "{0} quedan sin abreviatura, en rojo.", none),
                            none),
                    "aviso");
  }
  // Subjects and groups belong to a course: named by its level and course
  // ("ESO 1"), as staff say it, or else its description, one subject of the
  // same name in several courses is told apart.
  // Each course's name as the page shows it, found by its code.
  std::vector<std::string> course_names;
  StringMap<uint32_t> course_at;
  // Maps each course code to its shown name; the name is pushed only when the key is new, so the
  // stored index always equals the name's position, and a repeated code keeps its first name.
  for (const auto& course : summary.facts.courses) {
    bool added = false;
    course_at.Insert(course.codi, static_cast<uint32_t>(course_names.size()),
                     &added);
    if (added)
      course_names.push_back(U8(Lacks(course)
                                    ? course.descripcio
                                    : course.nivel + " " + course.curso));
  }
  // Only subjects and groups get a course column.
  const bool by_course = section.table == CodeTable::kSubjects ||
                         section.table == CodeTable::kGroups;
  std::vector<std::string> headers = {Tr("Identificador GestIB"), Tr("Nombre")};
  if (by_course) headers.push_back(Tr("Curso"));
  headers.insert(headers.end(), {Tr("Abreviatura"), Tr("Observación")});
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
      // Holders is searched before the current row is added, so a numbered code can only be
      // matched with a row earlier in the list; the key is case-folded.
      if (const uint32_t* found = holders.Find(text::FoldCaseCopy(c.wanted))) {
        const CodeGiven h = codes[*found];
        holder = U8(h.codi) + " (" + U8(h.name);
        if (by_course) holder += ", " + course_of(h);
        holder += ")";
        // The holder was found through the case-folded key, so a different spelling means the
        // codes differ only in case, e.g. wanted "Mat" against an earlier "MAT".
        if (h.code != c.wanted) {
          holder = Format(
              Tr("{0}, como {1} (no se distinguen mayúsculas de minúsculas)"),
              {holder, Quoted(h.code)});
        }
      }
    }
    holders.Insert(text::FoldCaseCopy(c.code), i);
    // Red for an empty code, yellow for a cut or numbered one, no mark otherwise.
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

// Returns the GestIB path written in the summary's first row of a report, or an empty string when
// the markup is not found.
std::string SourceNamedInExportReport(std::string_view html) {
  // The file is in the first row of the summary, the page's first table
  // without headers; found by the page's markup and not by the row's label,
  // so that a report written in either language is read.
  const size_t table = html.find("<table>\n<tr><td>");
  if (table == std::string_view::npos) return "";
  constexpr std::string_view kBetweenCells = "</td><td>";
  const size_t label_end = html.find(kBetweenCells, table);
  if (label_end == std::string_view::npos) return "";
  const size_t from = label_end + kBetweenCells.size();
  const size_t end = html.find("</td>", from);
  // A "</tr>" before the end of the cell means the first row has no second cell, so nothing is
  // taken from a later row.
  if (end == std::string_view::npos || html.find("</tr>", table) < end)
    return "";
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
  // Undoes the page's escaping: at each position the five entities are tried, and anything else,
  // including an '&' that starts none of them, is copied unchanged; "A&amp;B" gives "A&B".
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

// Requires exactly eight digits, a dash at index 8, and six digits after it; any other string, the
// empty one included, is returned unchanged.
std::string ShownStamp(const std::string& stamp) {
  // "20261213-104512"
  const bool digits =
      stamp.size() == 15 && stamp[8] == '-' &&
      stamp.find_first_not_of("0123456789", 0) == 8 &&
      stamp.find_first_not_of("0123456789", 9) == std::string::npos;
  if (!digits) return stamp;
  // Rearranged as day, month, year, hour and minute, taken from positions 6, 4, 0, 9 and 11; the
  // seconds are dropped.
  return stamp.substr(6, 2) + "/" + stamp.substr(4, 2) + "/" +
         stamp.substr(0, 4) + " " + stamp.substr(9, 2) + ":" +
         stamp.substr(11, 2);
}

std::vector<std::string> ExportClosingWarnings(
    const exporter::ExportSummary& summary) {
  // Alerts come first, then each warning not already equal to one of the alerts; repeats among the
  // warnings themselves are kept.
  std::vector<std::string> out = summary.alerts;
  for (const std::string& w : summary.warnings) {
    bool told = false;
    for (const std::string& alert : summary.alerts) told |= alert == w;
    if (!told) out.push_back(w);
  }
  return out;
}

// True on the first of: an alert, a warning, a forced exit, a course lacking level or course, or a
// numbered or empty code; codes that were only cut do not count.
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
  // The verdict is chosen in order: lacking courses or a forced exit (red), then codes left empty
  // (red), then alerts or warnings (amber), and only then the plain success sentence.
  size_t lacking = 0, no_code = 0;
  for (const auto& c : summary.facts.courses) lacking += Lacks(c);
  const exporter::CodeList& codes = summary.facts.codes;
  for (size_t i = 0; i < codes.size(); ++i)
    no_code += codes.Brief(i).code.empty();
  const size_t warnings = summary.every_warning.size();
  Verdict v;
  // The trial wording asks to complete the courses at the real export; the real one asks to export
  // again before working in Horalia.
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
    // Reached with no empty codes and no lacking courses, so only alerts or warnings remain.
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
      // No warnings here, so amber came from alerts alone, and the sentence points to the alert at
      // the top of the report.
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
    // The colour is left as Verdict sets it by default; only the sentence changes between trial
    // and real export.
    v.sentence =
        summary.trial
            ? Tr("La prueba no ha encontrado nada que corregir: puede exportar "
                 "de verdad y abrir las tablas en Horalia.")
            : Tr("Las tablas están listas: puede abrirlas en Horalia.");
  }
  return v;
}

namespace {

// The page title marks a trial, so reports of trials and real exports can be told apart.
const char* TitleOf(const exporter::ExportSummary& summary) {
  return summary.trial ? Tr("Informe de exportación (prueba)")
                       : Tr("Informe de exportación");
}

void Render(HtmlPage* page, const exporter::ExportSummary& summary,
            const std::string& when) {
  page->Heading(1, summary.trial
                       ? Tr("Informe de una exportación de prueba a Horalia")
                       : Tr("Informe de la exportación a Horalia"));
  const Verdict verdict = ExportVerdict(summary);
  // The verdict's colour becomes a CSS class next to "veredicto", so the page colours it the way
  // the window does.
  page->Paragraph(verdict.sentence,
                  std::string("veredicto ") + VerdictClass(verdict.colour));
  // What no one may miss: right below the verdict.
  for (const std::string& alert : summary.alerts)
    page->Paragraph(alert, "aviso");
  if (summary.trial) {
    page->Paragraph(
        Tr("Prueba: las tablas se han construido aparte y se han descartado. "
           "No ha cambiado ninguna tabla de la carpeta de trabajo; esto es lo "
           "que dejaría una exportación de verdad."),
        "aviso");
  }
  Summary(page, summary, when);

  const bool earlier = summary.facts.cross_run.has_earlier;
  // The contents list is built in the same order as the sections written below, and each id
  // matches the anchor passed to that section's Heading; "cambios" is added exactly when CrossRun
  // will be written.
  std::vector<std::pair<std::string, std::string>> contents = {
      {"tablas", Tr("Registros por tabla")}, {"avisos", Tr("Avisos")}};
  if (earlier) {
    contents.emplace_back("cambios",
                          Tr("Cambios desde la exportación anterior"));
  }
  contents.emplace_back("cursos", Tr("Cursos: nivel y curso"));
  for (const CodeSection& section : kCodeSections)
    contents.emplace_back(section.id, Tr(section.title));
  page->Contents(contents);

  Tables(page, summary);
  Warnings(page, summary);
  if (earlier) CrossRun(page, summary);
  Courses(page, summary);
  for (const CodeSection& section : kCodeSections)
    Codes(page, summary, section);
}

}  // namespace

// Without a file the page is kept in memory and Finish returns it whole.
std::string ExportReportHtml(const exporter::ExportSummary& summary,
                             const std::string& when) {
  HtmlPage page(TitleOf(summary));
  Render(&page, summary, when);
  return page.Finish();
}

Status WriteExportReport(access::Env* env,
                         const exporter::ExportSummary& summary,
                         const std::string& path) {
  // Local time, formatted as day/month/year hour:minute; if localtime fails, the date stays empty.
  std::time_t now = std::time(nullptr);
  char when[32] = "";
  if (const std::tm* t = std::localtime(&now))
    std::strftime(when, sizeof when, "%d/%m/%Y %H:%M", t);
  // Written in pieces as it is made: a large school's page never sits in
  // memory whole.
  Status s =
      access::ReplaceFileContents(env, path, [&](access::WritableFile* out) {
        // The same Render as ExportReportHtml, but handed piece by piece to the file
        // ReplaceFileContents opens; the page's status decides whether the replacement succeeds.
        HtmlPage page(TitleOf(summary), out);
        Render(&page, summary, when);
        page.Finish();
        return page.status();
      });
  if (!s.ok()) {
    // The failure keeps its status code but gets a message naming the report's path and the
    // original error, worded to say whether a trial or a real export had finished.
    return s.WithMessage(Format(
        summary.trial ? Tr("La prueba ha terminado, pero no se ha podido "
                           "escribir su informe «{0}»: {1}")
                      : Tr("No se ha podido escribir el informe de la "
                           "exportación «{0}»: {1}"),
        {path, s.message()}));
  }
  return Status::OK();
}

}  // namespace pontevia::report
