// PROFT, the teachers table: one record per staff post (PLACA), with the
// teacher variant of the short code.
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

namespace proft = access::proft;

// A name longer than its field (80 characters) keeps its end too: the last
// characters of a post's description usually tell posts apart.
std::string TeacherName(const std::string& descripcio) {
  constexpr size_t kWidth = proft::kTable.Width(proft::kNombre);
  constexpr size_t kEndKept = 5;
  if (descripcio.size() <= kWidth) return descripcio;
  return descripcio.substr(0, kWidth - kEndKept) + descripcio.substr(descripcio.size() - kEndKept);
}

}  // namespace

Status BuildTeachersTable(const access::XmlSelection& source, BuildContext* ctx) {
  std::unique_ptr<access::TableBuilder> table;
  PONTEVIA_RETURN_IF_ERROR(
      access::TableBuilder::Create(ctx->env, ctx->folder, proft::kTable.name,
                            access::DefinitionOf(proft::kTable), &table));
  int64_t records = 0;

  UsedCodeList used;
  CodeChecker codes(proft::kTable, proft::kCodi, ctx->warnings);
  for (const access::XmlElement& post : source.Select(kPostsPath)) {
    const std::string codi = ReadAttribute(post, "codi", ctx->warnings);
    codes.Check(post, codi);
    const std::string descripcio = ReadAttribute(post, "descripcio", ctx->warnings);
    const std::string name = TeacherName(descripcio);
    const std::string curta = ReadAttribute(post, "curta", ctx->warnings);
    ShortCodeOutcome how;
    const std::string code = MakeShortCode(curta, ShortCodeVariant::kTeacher, &used, &how);
    if (ctx->facts) {
      ctx->facts->codes.Add(CodeTable::kTeachers, post, curta, code, how);
    }

    PONTEVIA_RETURN_IF_ERROR(table->Add());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(proft::kAbrev, code));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(proft::kNombre, name));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(proft::kDepart, name));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(proft::kCodi, codi));
    ++records;
  }

  PONTEVIA_RETURN_IF_ERROR(table->Finish());
  ctx->counts->push_back({proft::kTable.name, records});
  return Status::OK();
}

}  // namespace pontevia::exporter
