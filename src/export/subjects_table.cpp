// ASIGNOMT, the subjects and activities table: one record per MATERIA, then
// one per ACTIVITAT, both in document order. Subjects get a short code;
// activities keep their GestIB identifier as their code and never take part
// in the subjects' numbering.
#include <memory>

#include "access/table_builder.h"
#include "access/working_tables.h"
#include "access/xml_selection.h"
#include "export/short_code.h"
#include "export/code_checker.h"
#include "export/gestib_source.h"
#include "export/source_attributes.h"
#include "export/table_builders.h"

namespace pontevia::exporter {

namespace {

namespace asignomt = access::asignomt;

// Every record starts with four hours; the assignment lines step turns them
// into the lines' hours and sessions.
constexpr char kDefaultHours[] = "4";

}  // namespace

Status BuildSubjectsTable(const access::XmlSelection& source, BuildContext* ctx) {
  std::unique_ptr<access::TableBuilder> table;
  PONTEVIA_RETURN_IF_ERROR(
      access::TableBuilder::Create(ctx->env, ctx->folder, asignomt::kTable.name,
                            access::DefinitionOf(asignomt::kTable), &table));
  int64_t records = 0;

  UsedCodeList used;
  // Subjects and activities are numbered apart in GestIB; each is checked
  // against its own kind.
  CodeChecker subject_codes(asignomt::kTable, asignomt::kCodi, ctx->warnings);
  CodeChecker activity_codes(asignomt::kTable, asignomt::kCodi, ctx->warnings);
  for (const access::XmlElement& subject : source.Select(kSubjectsPath)) {
    const std::string codi = ReadAttribute(subject, "codi", ctx->warnings);
    subject_codes.Check(subject, codi);
    const std::string curs = ReadAttribute(subject, "curs", ctx->warnings);
    const std::string descripcio = ReadAttribute(subject, "descripcio", ctx->warnings);
    const std::string curta = ReadAttribute(subject, "curta", ctx->warnings);
    ShortCodeOutcome how;
    const std::string code = MakeShortCode(curta, ShortCodeVariant::kSubject, &used, &how);
    if (ctx->facts) {
      ctx->facts->codes.Add(CodeTable::kSubjects, subject, curta, code, how);
    }

    PONTEVIA_RETURN_IF_ERROR(table->Add());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCod, code));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCodLargo, SubjectFirstCut(curta)));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kNombre, descripcio));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCodi, codi));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kHoras, kDefaultHours));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCodiCurs, curs));
    PONTEVIA_RETURN_IF_ERROR(table->SetBool(asignomt::kEsTarea, false));
    ++records;
  }

  for (const access::XmlElement& activity : source.Select(kActivitiesPath)) {
    const std::string codi = ReadAttribute(activity, "codi", ctx->warnings);
    activity_codes.Check(activity, codi);
    const std::string descripcio = ReadAttribute(activity, "descripcio", ctx->warnings);
    const std::string curta = ReadAttribute(activity, "curta", ctx->warnings);

    PONTEVIA_RETURN_IF_ERROR(table->Add());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCod, codi));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCodLargo, curta.substr(0, 10)));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kNombre, descripcio));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kCodi, codi));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(asignomt::kHoras, kDefaultHours));
    PONTEVIA_RETURN_IF_ERROR(table->SetBool(asignomt::kEsTarea, true));
    ++records;
  }

  PONTEVIA_RETURN_IF_ERROR(table->Finish());
  ctx->counts->push_back({asignomt::kTable.name, records});
  return Status::OK();
}

}  // namespace pontevia::exporter
