// AULAT, the rooms table: one record per AULA, with the room variant of the
// short code made from the description.
#include <memory>

#include "access/table_builder.h"
#include "access/xml_document.h"
#include "export/short_code.h"
#include "export/code_checker.h"
#include "export/source_attributes.h"
#include "export/table_builders.h"

namespace pontevia::exporter {

namespace {

using access::FieldDef;
using access::FieldType;

enum { kAbrev, kNombre, kEdificio, kMaxAlum, kCodi };

const access::TableDef& RoomsDef() {
  static const access::TableDef def{{
      FieldDef{"ABREV", FieldType::kCharacter, 10},
      FieldDef{"NOMBRE", FieldType::kCharacter, 80},
      FieldDef{"EDIFICIO", FieldType::kCharacter, 1},
      FieldDef{"MAXALUM", FieldType::kInteger, 0},
      FieldDef{"CODI", FieldType::kCharacter, 60},
  },
  /*indexes=*/{}};
  return def;
}

}  // namespace

Status BuildRoomsTable(access::XmlDocument* doc, BuildContext* ctx) {
  std::unique_ptr<access::TableBuilder> table;
  PONTEVIA_RETURN_IF_ERROR(
      access::TableBuilder::Create(ctx->env, ctx->folder, "AULAT", RoomsDef(), &table));
  int64_t records = 0;

  UsedCodeList used;
  CodeChecker codes("AULAT", RoomsDef().fields[kCodi].width, ctx->warnings);
  for (const access::XmlNode& room : doc->SelectNodes("/CENTRE/AULES/AULA")) {
    const std::string codi = ReadAttribute(room, "codi", ctx->warnings);
    codes.Check(room, codi);
    const std::string descripcio = ReadAttribute(room, "descripcio", ctx->warnings);
    const std::string code = MakeShortCode(descripcio, ShortCodeVariant::kRoom, &used);

    PONTEVIA_RETURN_IF_ERROR(table->Add());
    PONTEVIA_RETURN_IF_ERROR(table->SetText(kAbrev, code));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(kNombre, "(" + codi + ") " + descripcio));
    PONTEVIA_RETURN_IF_ERROR(table->SetText(kCodi, codi));
    ++records;
  }

  PONTEVIA_RETURN_IF_ERROR(table->Finish());
  ctx->counts->push_back({"AULAT", records});
  return Status::OK();
}

}  // namespace pontevia::exporter
