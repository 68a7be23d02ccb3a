// The rooms table: one record per AULA, with the room variant of the
// short code made from the description.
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

namespace aulat = access::aulat;

std::string Stored(int field, const std::string& value) {
  return std::string(access::AsStored(aulat::kTable, field, value));
}

// EDIFICIO and MAXALUM of a room that was in the earlier export, which
// wrote both blank: whatever staff typed in Horalia since.
void KeepHoraliaValues(const EarlierElement* before,
                       access::TableBuilder* table, BuildContext* ctx) {
  if (before == nullptr) return;
  if (!before->kept[0].empty() &&
      table->SetText(aulat::kEdificio, before->kept[0]).ok()) {
    NoteKeptValue(ctx, aulat::kTable.name, "EDIFICIO");
  }
  // A number the field cannot hold again is left blank, as a new one is.
  if (!before->kept[1].empty() &&
      table->SetText(aulat::kMaxAlum, before->kept[1]).ok()) {
    NoteKeptValue(ctx, aulat::kTable.name, "MAXALUM");
  }
}

}  // namespace

Status BuildRoomsTable(const access::XmlSelection& source, BuildContext* ctx) {
  std::unique_ptr<access::TableBuilder> table;
  PONTEVIA_RETURN_IF_ERROR(access::TableBuilder::Create(
      ctx->env, ctx->folder, aulat::kTable.name,
      access::DefinitionOf(aulat::kTable), &table));
  int64_t records = 0;

  CodeKeeper kept(ElementKind::kRoom, ShortCodeVariant::kRoom,
                  ctx->carry.get());
  CodeChecker codes(aulat::kTable, aulat::kCodi, ctx->warnings);
  for (const access::XmlElement& room : source.Select(kRoomsPath)) {
    const std::string codi = ReadAttribute(room, "codi", ctx->warnings);
    codes.Check(room, codi);
    const std::string descripcio =
        ReadAttribute(room, "descripcio", ctx->warnings);
    WarnIfEmpty(room, "codi", codi, ctx->warnings);
    WarnIfEmpty(room, "descripcio", descripcio, ctx->warnings);
    const std::string nombre = "(" + codi + ") " + descripcio;
    WarnIfCut(room, "descripcio", nombre, aulat::kTable, aulat::kNombre,
              ctx->warnings);
    const CodeKeeper::Given given = kept.CodeFor(
        Stored(aulat::kCodi, codi), descripcio, Stored(aulat::kNombre, nombre));
    const std::string& code = given.code;
    if (ctx->facts) {
      ctx->facts->codes.Add(CodeTable::kRooms, room, descripcio, code,
                            given.how);
    }

    PONTEVIA_RETURN_IF_ERROR(table->Add());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(aulat::kAbrev, code));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(aulat::kNombre, nombre));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(aulat::kCodi, codi));
    KeepHoraliaValues(given.before, table.get(), ctx);
    ++records;
  }

  PONTEVIA_RETURN_IF_ERROR(table->Finish());
  kept.Finish();
  ctx->counts->push_back({aulat::kTable.name, records});
  return Status::OK();
}

}  // namespace pontevia::exporter
