// The teachers table: one record per staff post (PLACA), with the
// teacher variant of the short code.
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

namespace proft = access::proft;

// A name longer than its field (80 characters) keeps its end too: the last
// characters of a post's description usually tell posts apart.
std::string TeacherName(const std::string& descripcio) {
  constexpr size_t kWidth = proft::kTable.Width(proft::kNombre);
  constexpr size_t kEndKept = 5;
  if (descripcio.size() <= kWidth) return descripcio;
  return descripcio.substr(0, kWidth - kEndKept) +
         descripcio.substr(descripcio.size() - kEndKept);
}

std::string Stored(int field, const std::string& value) {
  return std::string(access::AsStored(proft::kTable, field, value));
}

// DEPART and DNI of a teacher who was in the earlier export: what staff
// typed in Horalia, unless the table still holds what that export wrote
// (DEPART a copy of the name, DNI blank).
Status KeepHoraliaValues(const EarlierElement* before,
                         access::TableBuilder* table, BuildContext* ctx) {
  if (before == nullptr) return Status::OK();
  const std::string& depart = before->kept[0];
  const std::string& dni = before->kept[1];
  const std::string& nombre = before->kept[2];
  if (depart != Stored(proft::kDepart, nombre)) {
    PONTEVIA_RETURN_IF_ERROR(table->SetText(proft::kDepart, depart));
    NoteKeptValue(ctx, proft::kTable.name, "DEPART");
  }
  if (!dni.empty()) {
    // A number the field cannot hold again is left blank, as a new one is.
    if (table->SetText(proft::kDni, dni).ok())
      NoteKeptValue(ctx, proft::kTable.name, "DNI");
  }
  return Status::OK();
}

}  // namespace

Status BuildTeachersTable(const access::XmlSelection& source,
                          BuildContext* ctx) {
  std::unique_ptr<access::TableBuilder> table;
  PONTEVIA_RETURN_IF_ERROR(access::TableBuilder::Create(
      ctx->env, ctx->folder, proft::kTable.name,
      access::DefinitionOf(proft::kTable), &table));
  int64_t records = 0;

  CodeKeeper kept(ElementKind::kTeacher, ShortCodeVariant::kTeacher,
                  ctx->carry.get());
  CodeChecker codes(proft::kTable, proft::kCodi, ctx->warnings);
  for (const access::XmlElement& post : source.Select(kPostsPath)) {
    const std::string codi = ReadAttribute(post, "codi", ctx->warnings);
    codes.Check(post, codi);
    const std::string descripcio =
        ReadAttribute(post, "descripcio", ctx->warnings);
    const std::string name = TeacherName(descripcio);
    const std::string curta = ReadAttribute(post, "curta", ctx->warnings);
    WarnIfEmpty(post, "codi", codi, ctx->warnings);
    WarnIfEmpty(post, "curta", curta, ctx->warnings);
    // NOMBRE keeps the start and the last characters of a long name; DEPART
    // holds the same name in fewer characters, by design, and is not told.
    WarnIfCut(post, "descripcio", descripcio, proft::kTable, proft::kNombre,
              ctx->warnings, name);
    const CodeKeeper::Given given = kept.CodeFor(
        Stored(proft::kCodi, codi), curta, Stored(proft::kNombre, name));
    const std::string& code = given.code;
    if (ctx->facts) {
      ctx->facts->codes.Add(CodeTable::kTeachers, post, curta, code, given.how);
    }

    PONTEVIA_RETURN_IF_ERROR(table->Add());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(proft::kAbrev, code));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(proft::kNombre, name));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(proft::kDepart, name));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(proft::kCodi, codi));
    PONTEVIA_RETURN_IF_ERROR(KeepHoraliaValues(given.before, table.get(), ctx));
    ++records;
  }

  PONTEVIA_RETURN_IF_ERROR(table->Finish());
  kept.Finish();
  ctx->counts->push_back({proft::kTable.name, records});
  return Status::OK();
}

}  // namespace pontevia::exporter
