// AULAT, the rooms table: one record per AULA, with the room variant of the
// short code made from the description.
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

namespace aulat = access::aulat;

}  // namespace

Status BuildRoomsTable(const access::XmlSelection& source, BuildContext* ctx) {
  std::unique_ptr<access::TableBuilder> table;
  PONTEVIA_RETURN_IF_ERROR(
      access::TableBuilder::Create(ctx->env, ctx->folder, aulat::kTable.name,
                            access::DefinitionOf(aulat::kTable), &table));
  int64_t records = 0;

  UsedCodeList used;
  CodeChecker codes(aulat::kTable, aulat::kCodi, ctx->warnings);
  for (const access::XmlElement& room : source.Select(kRoomsPath)) {
    const std::string codi = ReadAttribute(room, "codi", ctx->warnings);
    codes.Check(room, codi);
    const std::string descripcio = ReadAttribute(room, "descripcio", ctx->warnings);
    ShortCodeOutcome how;
    const std::string code = MakeShortCode(descripcio, ShortCodeVariant::kRoom, &used, &how);
    if (ctx->facts) {
      ctx->facts->codes.Add(CodeTable::kRooms, room, descripcio, code, how);
    }

    PONTEVIA_RETURN_IF_ERROR(table->Add());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(aulat::kAbrev, code));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(aulat::kNombre, "(" + codi + ") " + descripcio));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(aulat::kCodi, codi));
    ++records;
  }

  PONTEVIA_RETURN_IF_ERROR(table->Finish());
  ctx->counts->push_back({aulat::kTable.name, records});
  return Status::OK();
}

}  // namespace pontevia::exporter
