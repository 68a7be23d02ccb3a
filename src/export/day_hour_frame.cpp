// The day and hour frame: created empty, with its eleven fields,
// for Horalia to fill with the school's time slots. The import later reads
// DIHO (the day number followed by the period number, e.g. '312'), DIA,
// HORADESDE and MINUTOS from it.
#include <memory>

#include "dbase/table_builder.h"
#include "export/table_builders.h"
#include "export/working_tables.h"

namespace pontevia::exporter {

Status BuildDayHourFrame(BuildContext* ctx) {
  std::unique_ptr<access::TableBuilder> table;
  PONTEVIA_RETURN_IF_ERROR(access::TableBuilder::Create(
      ctx->env, ctx->folder, access::diashorast::kTable.name,
      access::DefinitionOf(access::diashorast::kTable), &table));
  PONTEVIA_RETURN_IF_ERROR(table->Finish());
  ctx->counts->push_back({access::diashorast::kTable.name, 0});
  return Status::OK();
}

}  // namespace pontevia::exporter
