// The subjects and activities table: one record per MATERIA, then
// one per ACTIVITAT, both in document order. Subjects get a short code;
// activities keep their GestIB identifier as their code and never take part
// in the subjects' numbering.
#include <memory>

#include "dbase/table_builder.h"
#include "export/code_checker.h"
#include "export/code_keeper.h"
#include "export/gestib_source.h"
#include "export/short_code.h"
#include "export/source_attributes.h"
#include "export/table_builders.h"
#include "export/working_tables.h"
#include "xml/xml_selection.h"

namespace pontevia::exporter {

namespace {

namespace asignomt = access::asignomt;

// Every record starts with four hours; the assignment lines step turns them
// into the lines' hours and sessions.
constexpr char kDefaultHours[] = "4";

// The hours of a subject or activity that was in the earlier export: the
// ones staff typed in Horalia, unless the table still holds the default.
std::string HoursFor(const EarlierElement* before, BuildContext* ctx) {
  // A record counts as kept only when the earlier table held something other than the default. For
  // example, an earlier "6" returns "6" and is counted once for each record; an earlier "4" is
  // neither returned as kept nor counted.
  if (before == nullptr || before->kept[0] == kDefaultHours)
    return kDefaultHours;
  NoteKeptValue(ctx, asignomt::kTable.name, "HORAS");
  return before->kept[0];
}

std::string Stored(int field, const std::string& value) {
  // The keepers receive codes and names through AsStored for the field they belong to, which is
  // the form the subjects table holds.
  return std::string(access::AsStored(asignomt::kTable, field, value));
}

}  // namespace

// Looks up the entry for this table and field by a linear search. The first note adds the entry
// with count 1, and later notes only increment it, so entries stay in order of first appearance.
void NoteKeptValue(BuildContext* ctx, const char* table, const char* field) {
  std::vector<KeptValue>& kept = ctx->carry->facts.values_kept;
  for (KeptValue& value : kept) {
    if (value.table == table && value.field == field) {
      ++value.count;
      return;
    }
  }
  kept.push_back({table, field, 1});
}

Status BuildSubjectsTable(const access::XmlSelection& source,
                          BuildContext* ctx) {
  // Any failed step below returns at once, skipping the Finish calls for the table and the
  // keepers.
  std::unique_ptr<access::TableBuilder> table;
  PONTEVIA_RETURN_IF_ERROR(access::TableBuilder::Create(
      ctx->env, ctx->folder, asignomt::kTable.name,
      access::DefinitionOf(asignomt::kTable), &table));
  int64_t records = 0;

  // Both keepers use the subject variant. The activities' keeper only tracks earlier elements and
  // never hands out codes.
  CodeKeeper subject_codes_kept(ElementKind::kSubject,
                                ShortCodeVariant::kSubject, ctx->carry.get());
  CodeKeeper activities_kept(ElementKind::kActivity, ShortCodeVariant::kSubject,
                             ctx->carry.get());
  // Subjects and activities are numbered apart in GestIB; each is checked
  // against its own kind.
  CodeChecker subject_codes(asignomt::kTable, asignomt::kCodi, ctx->warnings);
  CodeChecker activity_codes(asignomt::kTable, asignomt::kCodi, ctx->warnings);
  for (const access::XmlElement& subject : source.Select(kSubjectsPath)) {
    const std::string codi = ReadAttribute(subject, "codi", ctx->warnings);
    subject_codes.Check(subject, codi);
    const std::string curs = ReadAttribute(subject, "curs", ctx->warnings);
    const std::string descripcio =
        ReadAttribute(subject, "descripcio", ctx->warnings);
    const std::string curta = ReadAttribute(subject, "curta", ctx->warnings);
    // descripcio is left out of this check; its length is checked by WarnIfCut instead.
    for (const auto& [name, value] :
         {std::pair{"codi", &codi}, {"curs", &curs}, {"curta", &curta}}) {
      WarnIfEmpty(subject, name, *value, ctx->warnings);
    }
    WarnIfCut(subject, "descripcio", descripcio, asignomt::kTable,
              asignomt::kNombre, ctx->warnings);
    // CodeFor returns the code to write, how it was chosen, and the matching element of the
    // earlier export, or null when there is none.
    const CodeKeeper::Given given =
        subject_codes_kept.CodeFor(Stored(asignomt::kCodi, codi), curta,
                                   Stored(asignomt::kNombre, descripcio));
    const std::string& code = given.code;
    // facts may be null, in which case the code is not recorded for the report.
    if (ctx->facts) {
      ctx->facts->codes.Add(CodeTable::kSubjects, subject, curta, code,
                            given.how);
    }

    PONTEVIA_RETURN_IF_ERROR(table->Add());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCod, code));
    PONTEVIA_RETURN_IF_ERROR(
        table->SetText(asignomt::kCodLargo, SubjectFirstCut(curta)));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kNombre, descripcio));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCodi, codi));
    PONTEVIA_RETURN_IF_ERROR(
        table->SetText(asignomt::kHoras, HoursFor(given.before, ctx)));
    // Only subjects read "curs"; activity records leave this field unset.
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCodiCurs, curs));
    PONTEVIA_RETURN_IF_ERROR(table->SetBool(asignomt::kEsTarea, false));
    ++records;
  }

  for (const access::XmlElement& activity : source.Select(kActivitiesPath)) {
    const std::string codi = ReadAttribute(activity, "codi", ctx->warnings);
    activity_codes.Check(activity, codi);
    const std::string descripcio =
        ReadAttribute(activity, "descripcio", ctx->warnings);
    const std::string curta = ReadAttribute(activity, "curta", ctx->warnings);
    // Activities are checked for an empty codi only, since that is also the code they are written
    // under.
    WarnIfEmpty(activity, "codi", codi, ctx->warnings);
    WarnIfCut(activity, "descripcio", descripcio, asignomt::kTable,
              asignomt::kNombre, ctx->warnings);
    // The codi is given in two stored forms, one for the kCodi field and one for the kCod field,
    // because an activity's code is its codi.
    const EarlierElement* before = activities_kept.Track(
        Stored(asignomt::kCodi, codi), Stored(asignomt::kCod, codi),
        Stored(asignomt::kNombre, descripcio));

    PONTEVIA_RETURN_IF_ERROR(table->Add());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCod, codi));
    // The abbreviation is cut to its first 10 bytes, while subjects pass through SubjectFirstCut.
    PONTEVIA_RETURN_IF_ERROR(
        table->SetText(asignomt::kCodLargo, curta.substr(0, 10)));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kNombre, descripcio));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCodi, codi));
    PONTEVIA_RETURN_IF_ERROR(
        table->SetText(asignomt::kHoras, HoursFor(before, ctx)));
    // This flag is what tells an activity record apart from a subject record in the shared table.
    PONTEVIA_RETURN_IF_ERROR(table->SetBool(asignomt::kEsTarea, true));
    ++records;
  }

  PONTEVIA_RETURN_IF_ERROR(table->Finish());
  subject_codes_kept.Finish();
  activities_kept.Finish();
  // One count covers both kinds of record; for example, 30 subjects and 5 activities report 35.
  ctx->counts->push_back({asignomt::kTable.name, records});
  return Status::OK();
}

}  // namespace pontevia::exporter
