// The groups table, then the subjects by level table, with DENIVEL and
// DECURSO of the subjects table.
//
// The groups table holds one record per GRUP of every CURS, course by course
// and group by group in document order. A group's short code is made from the
// level and course the user gave its course in the courses table, found by the
// course's code. Then every record of the subjects table takes the level and
// course of the first group of its course (by CODICURS) into the subjects by
// level table and into its own DENIVEL and DECURSO.
//
// Both lookups take the first record whose field is exactly equal (letter
// case counts, texts as the tables give them back). They go through hash
// maps built once, keeping the first record for each key, so that a large
// school costs one pass over each table instead of one per course or subject;
// the groups' map is filled as the groups table is written.
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "dbase/first_match_index.h"
#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "export/code_checker.h"
#include "export/code_keeper.h"
#include "export/gestib_source.h"
#include "export/short_code.h"
#include "export/source_attributes.h"
#include "export/table_builders.h"
#include "export/warning_log.h"
#include "export/working_tables.h"
#include "text/ansi.h"
#include "text/catalogue.h"
#include "xml/xml_selection.h"

namespace pontevia::exporter {

namespace {

namespace cursost = access::cursost;
namespace grupost = access::grupost;
namespace matib = access::matib;
namespace asignomt = access::asignomt;

// The source's courses: CODI as the groups table stores it -> its description.
using CourseNames = std::unordered_map<std::string, std::string>;

// The courses table: CODI -> the first record's NIVEL, CURSO and DESCRIPCIO, in
// the order of this enum.
enum { kLevel, kCourse, kDescription };

Status IndexCourses(BuildContext* ctx, access::FirstMatchIndex* courses) {
  std::unique_ptr<access::TableReader> table;
  PONTEVIA_RETURN_IF_ERROR(
      access::TableReader::Open(ctx->env, ctx->folder, cursost::kTable.name,
                                access::ShareMode::kExclusive, &table));
  int f[4];
  PONTEVIA_RETURN_IF_ERROR(access::ResolveFields(
      *table, cursost::kTable,
      {cursost::kCodi, cursost::kNivel, cursost::kCurso, cursost::kDescripcio},
      f));
  PONTEVIA_RETURN_IF_ERROR(access::FirstMatchIndex::Build(
      table.get(), f[0], {f[1], f[2], f[3]}, courses));
  return table->Close();
}

// "curso C1 («1r ESO»)", for warnings.
std::string CourseName(const std::string& code,
                       const std::string& description) {
  if (description.empty())
    return text::Format(text::Tr("curso {0}"), {text::ShownText(code)});
  return text::Format(text::Tr("curso {0} («{1}»)"),
                      {text::ShownText(code), text::ShownText(description)});
}

// What the level and course typed for a course do to its groups' short codes
// without a word otherwise: a third character of CURSO that the codes leave
// out, and groups of two courses that meet on one code and get numbered.
class GroupCodeNotes {
 public:
  explicit GroupCodeNotes(WarningLog* warnings) : warnings_(warnings) {}

  void Course(const std::string& code, const std::string& description,
              std::string_view course_in_level) {
    if (course_in_level.size() <= 2) return;
    warnings_->Report(
        WarningKind::kOther,
        text::Format(
            text::Tr("El CURSO «{0}» del {1}"
                     " tiene 3 caracteres, pero las abreviaturas "
                     "de sus grupos solo usan los 2 primeros "
                     "(«{2}»). Si otro curso del mismo NIVEL "
                     "empieza igual, sus grupos se numerarán; "
                     "para evitarlo, dé a uno de ellos otro "
                     "NIVEL u otro CURSO al exportar con "
                     "Pontevia."),
            {text::ShownText(course_in_level), CourseName(code, description),
             text::ShownText(course_in_level.substr(0, 2))}));
  }

  // `typed`: the course has a level and a course. Without them (a forced
  // exit from the dialog) its groups meet others by their names alone; the
  // user was told then that the data would be incoherent, and there is no
  // level or course to suggest changing.
  void Group(const std::string& course, const std::string& description,
             bool typed, const std::string& base, const std::string& code) {
    const std::string first =
        text::FoldCaseCopy(UnnumberedCode(base, ShortCodeVariant::kGroup));
    auto [it, added] =
        first_course_.emplace(first, std::make_pair(course, description));
    if (added || !typed || it->second.first == course ||
        text::FoldCaseCopy(code) == first)
      return;
    if (!told_.insert({it->second.first, course}).second) return;
    warnings_->Report(
        WarningKind::kOther,
        text::Format(
            text::Tr("Los grupos del {0} y del {1}"
                     " tendrían la misma abreviatura («{2}»), así que los del "
                     "segundo que coinciden se han numerado («{3}»...). Para "
                     "distinguirlos mejor, dé a uno de los dos cursos otro "
                     "NIVEL u otro CURSO y vuelva a exportar con Pontevia."),
            {CourseName(it->second.first, it->second.second),
             CourseName(course, description),
             text::ShownText(UnnumberedCode(base, ShortCodeVariant::kGroup)),
             text::ShownText(code)}));
  }

 private:
  WarningLog* warnings_;
  // Folded unnumbered code -> the course (code, description) whose group took
  // it first.
  std::unordered_map<std::string, std::pair<std::string, std::string>>
      first_course_;
  std::set<std::pair<std::string, std::string>>
      told_;  // pairs of courses already named
};

// TURNO and MARCO of a group that was in the earlier export: what staff
// typed in Horalia since, unless the table still holds what that export
// wrote (TURNO blank, MARCO "0").
void KeepHoraliaValues(const EarlierElement* before,
                       access::TableBuilder* table, BuildContext* ctx) {
  if (before == nullptr) return;
  if (!before->kept[0].empty() &&
      table->SetText(grupost::kTurno, before->kept[0]).ok()) {
    NoteKeptValue(ctx, grupost::kTable.name, "TURNO");
  }
  if (before->kept[1] != "0" &&
      table->SetText(grupost::kMarco, before->kept[1]).ok()) {
    NoteKeptValue(ctx, grupost::kTable.name, "MARCO");
  }
}

std::string Stored(int field, std::string_view value) {
  return std::string(access::AsStored(grupost::kTable, field, value));
}

// `first_groups` receives, for every CODICURS, the NIVEL and CURSO of the
// first group written with it, as the table will give them back (cut to the
// field, trailing blanks removed): what reading the groups table back would
// give, without reading it back.
Status WriteGroups(const access::XmlSelection& source, BuildContext* ctx,
                   access::FirstMatchIndex* first_groups,
                   CourseNames* course_names) {
  std::unique_ptr<access::TableBuilder> table;
  PONTEVIA_RETURN_IF_ERROR(access::TableBuilder::Create(
      ctx->env, ctx->folder, grupost::kTable.name,
      access::DefinitionOf(grupost::kTable), &table));
  int64_t records = 0;

  const std::vector<access::XmlElement> courses = source.Select(kCoursesPath);
  access::FirstMatchIndex levels;
  // The courses table is read only when there is a course to look up.
  if (!courses.empty()) PONTEVIA_RETURN_IF_ERROR(IndexCourses(ctx, &levels));

  // One list for the groups of every course.
  CodeKeeper kept(ElementKind::kGroup, ShortCodeVariant::kGroup,
                  ctx->carry.get());
  CodeChecker codes(grupost::kTable, grupost::kCodi, ctx->warnings);
  GroupCodeNotes notes(ctx->warnings);
  for (const access::XmlElement& course : courses) {
    const std::string course_code =
        ReadAttribute(course, "codi", ctx->warnings);
    // A course not found reads as blank level, course and description.
    const access::FirstMatchIndex::Entry found = levels.Find(course_code);
    const std::string level(found[kLevel]), course_in_level(found[kCourse]),
        description(found[kDescription]);
    const std::vector<access::XmlElement> groups =
        course.Children(kGroupElement);
    if (!groups.empty())
      notes.Course(course_code, description, course_in_level);
    course_names->try_emplace(
        std::string(
            access::AsStored(grupost::kTable, grupost::kCodiCurs, course_code)),
        description);

    for (const access::XmlElement& group : groups) {
      const std::string codi = ReadAttribute(group, "codi", ctx->warnings);
      codes.Check(group, codi);
      const std::string nom = ReadAttribute(group, "nom", ctx->warnings);
      WarnIfEmpty(group, "codi", codi, ctx->warnings);
      WarnIfEmpty(group, "nom", nom, ctx->warnings);
      const std::string base = GroupCodeBase(level, course_in_level, nom);
      const std::string descrip = "(" + codi + ") " + description + " - " + nom;
      const CodeKeeper::Given given = kept.CodeFor(
          Stored(grupost::kCodi, codi), base,
          Stored(grupost::kDescrip, descrip), Stored(grupost::kNivel, level),
          Stored(grupost::kCurso, course_in_level));
      const std::string& code = given.code;
      if (ctx->facts) {
        ctx->facts->codes.Add(CodeTable::kGroups, group, base, code, given.how);
      }
      notes.Group(course_code, description,
                  !level.empty() && !course_in_level.empty(), base, code);

      PONTEVIA_RETURN_IF_ERROR(table->Add());
      PONTEVIA_RETURN_IF_ERROR(table->SetText(grupost::kAbrev, code));
      PONTEVIA_RETURN_IF_ERROR(table->SetText(grupost::kNivel, level));
      PONTEVIA_RETURN_IF_ERROR(
          table->SetText(grupost::kCurso, course_in_level));
      PONTEVIA_RETURN_IF_ERROR(table->SetText(grupost::kGrupo, nom));
      PONTEVIA_RETURN_IF_ERROR(table->SetText(grupost::kDescrip, descrip));
      PONTEVIA_RETURN_IF_ERROR(table->SetText(grupost::kMarco, "0"));
      PONTEVIA_RETURN_IF_ERROR(table->SetText(grupost::kCodi, codi));
      PONTEVIA_RETURN_IF_ERROR(table->SetText(grupost::kCodiCurs, course_code));
      KeepHoraliaValues(given.before, table.get(), ctx);
      first_groups->Add(
          access::AsStored(grupost::kTable, grupost::kCodiCurs, course_code),
          {std::string(
               access::AsStored(grupost::kTable, grupost::kNivel, level)),
           std::string(access::AsStored(grupost::kTable, grupost::kCurso,
                                        course_in_level))});
      ++records;
    }
  }

  PONTEVIA_RETURN_IF_ERROR(table->Finish());
  kept.Finish();
  ctx->counts->push_back({grupost::kTable.name, records});
  return Status::OK();
}

// Subjects that no group takes, by their course: they reach neither the
// subjects by level table nor the assignment lines, so Horalia never places
// them. Told once per course, naming the first few.
class SubjectsWithoutGroup {
 public:
  void Add(std::string_view course, std::string_view name) {
    auto [it, added] = by_course_.try_emplace(std::string(course));
    if (added) order_.push_back(it->first);
    Course& c = it->second;
    if (c.names.size() < kNamed) c.names.push_back(std::string(name));
    ++c.count;
  }

  void Tell(const CourseNames& courses, WarningLog* warnings) const {
    for (const std::string& code : order_) {
      const Course& c = by_course_.at(code);
      std::string names;
      for (size_t i = 0; i < c.names.size(); ++i) {
        if (i > 0)
          names += i + 1 == c.names.size() &&
                           c.count == static_cast<int64_t>(c.names.size())
                       ? " y "
                       : ", ";
        names += "«" + text::ShownText(c.names[i]) + "»";
      }
      if (c.count > static_cast<int64_t>(c.names.size())) {
        names += text::Format(
            text::Tr(" y {0} más"),
            {std::to_string(c.count - static_cast<int64_t>(c.names.size()))});
      }
      const unsigned long n = static_cast<unsigned long>(c.count);
      auto course = courses.find(code);
      if (course != courses.end()) {
        warnings->Report(
            WarningKind::kOther,
            text::Format(
                text::TrN("El {0} no tiene ningún grupo en GestIB. La materia "
                          "{1} de ese curso no entra en {2} ni en las líneas "
                          "de asignaturas, así que Horalia no la pondrá en el "
                          "horario. Cree los grupos del curso en GestIB y "
                          "vuelva a exportar.",
                          "El {0} no tiene ningún grupo en GestIB. Las "
                          "materias {1} de ese curso no entran en {2} ni en "
                          "las líneas de asignaturas, así que Horalia no las "
                          "pondrá en el horario. Cree los grupos del curso en "
                          "GestIB y vuelva a exportar.",
                          n),
                {CourseName(code, course->second), names, matib::kTable.name}));
      } else {
        warnings->Report(
            WarningKind::kOther,
            text::Format(
                text::TrN("La materia {0} es del curso {1}, que no está entre "
                          "los cursos del archivo de GestIB: no tiene grupo, "
                          "así que no entra en {2} ni en las líneas de "
                          "asignaturas y Horalia no la pondrá en el horario. "
                          "Revise en GestIB el curso de esa materia y vuelva "
                          "a exportar.",
                          "Las materias {0} son del curso {1}, que no está "
                          "entre los cursos del archivo de GestIB: no tienen "
                          "grupo, así que no entran en {2} ni en las líneas "
                          "de asignaturas y Horalia no las pondrá en el "
                          "horario. Revise en GestIB el curso de esas "
                          "materias y vuelva a exportar.",
                          n),
                {names, text::ShownText(code), matib::kTable.name}));
      }
    }
  }

 private:
  static constexpr size_t kNamed = 3;
  struct Course {
    std::vector<std::string> names;
    int64_t count = 0;
  };
  std::unordered_map<std::string, Course> by_course_;
  std::vector<std::string>
      order_;  // courses in the order their first subject came
};

// The subjects table as the subjects' builder left it, while it is copied.
const std::string kSubjectsWithoutLevels =
    std::string(asignomt::kTable.name) + "_SIN_NIVEL";

// `first_groups`: CODICURS -> the first group's NIVEL and CURSO.
//
// The subjects table takes its DENIVEL and DECURSO by being copied, record
// by record, into a new one beside the subjects by level table, rather than by
// editing it: an edit holds the whole table in memory, a copy only a window of
// each side. Every other field is copied as the table gives it back, which is
// how it was written.
Status WriteSubjectsByLevel(BuildContext* ctx,
                            const access::FirstMatchIndex& first_groups,
                            const CourseNames& course_names) {
  const std::string without_levels =
      access::JoinPath(ctx->folder, kSubjectsWithoutLevels + ".DBF");
  PONTEVIA_RETURN_IF_ERROR(ctx->env->RenameFile(
      access::JoinPath(ctx->folder,
                       std::string(asignomt::kTable.name) + ".DBF"),
      without_levels));
  std::unique_ptr<access::TableReader> subjects;
  PONTEVIA_RETURN_IF_ERROR(
      access::TableReader::Open(ctx->env, ctx->folder, kSubjectsWithoutLevels,
                                access::ShareMode::kExclusive, &subjects));
  std::unique_ptr<access::TableBuilder> with_levels;
  PONTEVIA_RETURN_IF_ERROR(access::TableBuilder::Create(
      ctx->env, ctx->folder, asignomt::kTable.name,
      access::DefinitionOf(asignomt::kTable), &with_levels));
  std::unique_ptr<access::TableBuilder> by_level;
  PONTEVIA_RETURN_IF_ERROR(access::TableBuilder::Create(
      ctx->env, ctx->folder, matib::kTable.name,
      access::DefinitionOf(matib::kTable), &by_level));
  int64_t records = 0;

  // Positions in the copy are the enum's; in the table read, resolved.
  int f[asignomt::kDeCurso + 1];
  PONTEVIA_RETURN_IF_ERROR(access::ResolveFields(
      *subjects, asignomt::kTable,
      {asignomt::kCod, asignomt::kCodLargo, asignomt::kNombre, asignomt::kCodi,
       asignomt::kHoras, asignomt::kCodiCurs, asignomt::kEsTarea,
       asignomt::kDeNivel, asignomt::kDeCurso},
      f));
  SubjectsWithoutGroup without_group;
  PONTEVIA_RETURN_IF_ERROR(subjects->First());
  while (!subjects->Eof()) {
    PONTEVIA_RETURN_IF_ERROR(with_levels->Add());
    for (int k = asignomt::kCod; k <= asignomt::kDeCurso; ++k) {
      if (k == asignomt::kEsTarea) {
        Result<std::string> logical = subjects->GetText(f[k]);
        if (!logical.ok()) return logical.status();
        PONTEVIA_RETURN_IF_ERROR(with_levels->SetText(k, *logical));
      } else {
        PONTEVIA_RETURN_IF_ERROR(
            with_levels->SetText(k, subjects->TextView(f[k])));
      }
    }
    if (const access::FirstMatchIndex::Entry found =
            first_groups.Find(subjects->TextView(f[asignomt::kCodiCurs]))) {
      const std::string_view level = found[0], course = found[1];
      PONTEVIA_RETURN_IF_ERROR(by_level->Add());
      PONTEVIA_RETURN_IF_ERROR(by_level->SetText(
          matib::kAbrev, subjects->TextView(f[asignomt::kCod])));
      PONTEVIA_RETURN_IF_ERROR(by_level->SetText(
          matib::kAbrev8, subjects->TextView(f[asignomt::kCodLargo])));
      PONTEVIA_RETURN_IF_ERROR(by_level->SetText(
          matib::kNombre, subjects->TextView(f[asignomt::kNombre])));
      PONTEVIA_RETURN_IF_ERROR(by_level->SetText(matib::kNivel, level));
      PONTEVIA_RETURN_IF_ERROR(by_level->SetText(matib::kCurso, course));
      ++records;
      PONTEVIA_RETURN_IF_ERROR(with_levels->SetText(asignomt::kDeNivel, level));
      PONTEVIA_RETURN_IF_ERROR(
          with_levels->SetText(asignomt::kDeCurso, course));
    } else if (const std::string_view course =
                   subjects->TextView(f[asignomt::kCodiCurs]);
               !course.empty()) {
      // Activities have no course; a subject with none was told as it was read.
      without_group.Add(course, subjects->TextView(f[asignomt::kNombre]));
    }
    PONTEVIA_RETURN_IF_ERROR(subjects->Next());
  }

  // The subjects table first: the subjects by level table's index is built as
  // it finishes, and needs no other table's buffers beside it.
  PONTEVIA_RETURN_IF_ERROR(with_levels->Finish());
  PONTEVIA_RETURN_IF_ERROR(subjects->Close());
  subjects.reset();  // lets go of the file, so that it can be removed
  PONTEVIA_RETURN_IF_ERROR(ctx->env->RemoveFile(without_levels));
  PONTEVIA_RETURN_IF_ERROR(by_level->Finish());
  without_group.Tell(course_names, ctx->warnings);
  ctx->counts->push_back({matib::kTable.name, records});
  return Status::OK();
}

}  // namespace

Status BuildGroupsTables(const access::XmlSelection& source,
                         BuildContext* ctx) {
  access::FirstMatchIndex first_groups;
  CourseNames course_names;
  PONTEVIA_RETURN_IF_ERROR(
      WriteGroups(source, ctx, &first_groups, &course_names));
  return WriteSubjectsByLevel(ctx, first_groups, course_names);
}

}  // namespace pontevia::exporter
