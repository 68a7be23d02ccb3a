/*
 * Describes a restore to staff. BackupMadeBy names the export behind a backup from the files the
 * backup itself holds. RestoreVerdict gives the closing sentence. RestoreReportHtml lays out the
 * page from RestoreFacts gathered once the restore is done. WriteRestoreReport stamps that page
 * with the local time and writes it into the working folder. Nothing here changes the tables, so a
 * failure to write the page leaves the restore standing.
 */
#include "report/restore_report.h"

#include <ctime>

#include "export/working_tables.h"
#include "facts/export_state.h"
#include "report/export_report.h"
#include "report/html_page.h"
#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::report {

using text::Format;
using text::Tr;

// Each source is optional: an unreadable export state or an empty stamp leaves the date out, and a
// missing or unreadable export report leaves the source out; neither failure is passed on.
std::string BackupMadeBy(access::Env* env, const workdir::Backup& backup) {
  std::string when, source;
  exporter::ExportState state;
  if (exporter::ReadExportState(env, backup.path, &state).ok() &&
      !state.exported_stamp.empty()) {
    when = ShownStamp(state.exported_stamp);
  }
  std::string html;
  if (env->ReadFile(access::JoinPath(backup.path, access::kExportReportName),
                    &html)
          .ok()) {
    source = SourceNamedInExportReport(html);
  }
  // Four cases, from most to least known: date and source, date only, source only, and neither,
  // which gives an empty string the caller can skip.
  if (!when.empty() && !source.empty())
    return Format(Tr("la exportación del {0} de «{1}»"), {when, source});
  if (!when.empty()) return Format(Tr("la exportación del {0}"), {when});
  if (!source.empty()) return Format(Tr("la exportación de «{0}»"), {source});
  return "";
}

std::string RestoreVerdict(const RestoreFacts& facts) {
  return Format(Tr("Copia {0} restaurada: las tablas de trabajo de {1} son "
                   "ahora las que ella guardaba; puede abrirlas en Horalia."),
                {facts.backup.stamp, facts.workdir});
}

std::string RestoreReportHtml(const RestoreFacts& facts,
                              const std::string& when) {
  HtmlPage page(Tr("Informe de restauración"));
  page.Heading(1, Tr("Informe de restauración"));
  page.Paragraph(RestoreVerdict(facts), "veredicto bien");
  if (!facts.result.recovery_note.empty())
    page.Paragraph(facts.result.recovery_note, "aviso");
  for (const std::string& warning : facts.result.warnings)
    page.Paragraph(warning, "aviso");

  page.Heading(2, Tr("Qué se ha restaurado"));
  std::string made =
      Format(Tr("La copia {0}, hecha el {1}"),
             {facts.backup.stamp, workdir::WhenInWords(facts.backup.when)});
  // made_by is appended only when BackupMadeBy found something, so the sentence reads "La copia X,
  // hecha el Y." when it found nothing.
  if (!facts.made_by.empty())
    made += Format(Tr(", guardaba las tablas que puso {0}"), {facts.made_by});
  page.Paragraph(made + ".");
  page.BeginTable({Tr("Tabla"), Tr("Registros")});
  for (const workdir::BackupTable& t : facts.backup.tables)
    page.Row({text::AnsiToUtf8(t.name), std::to_string(t.records)});
  page.EndTable();

  page.Heading(2, Tr("Qué se ha sustituido"));
  // An empty replaced_backup means the folder held no tables before the restore, so nothing was
  // set aside.
  if (facts.result.replaced_backup.empty()) {
    page.Paragraph(
        Tr("La carpeta de trabajo no tenía tablas: no se ha sustituido nada."));
  } else {
    page.Paragraph(Format(
        Tr("Las tablas que había se han guardado en {0}. Si quiere volver a "
           "ellas, restaure esa copia (menú del sistema de la ventana, "
           "«Restaurar una copia…», o pontevia restore)."),
        {facts.result.replaced_backup}));
  }

  page.Heading(2, Tr("Qué hacer ahora"));
  page.Paragraph(
      Tr("Abra Horalia: verá las tablas tal como eran cuando se guardó la "
         "copia. Un horario (SOLUC) resuelto con otras tablas puede no "
         "corresponder a estas: antes de importarlo, compruébelo en Horalia "
         "o vuelva a resolverlo."));
  if (!when.empty())
    page.Paragraph(Format(Tr("Informe hecho el {0}."), {when}), "info");
  return page.Finish();
}

Status WriteRestoreReport(access::Env* env, const RestoreFacts& facts,
                          std::string* path) {
  const std::tm now = env->LocalTimeNow();
  char when[32] = "";
  // A clock that could not be read leaves the day 0: the report then says no
  // time.
  if (now.tm_mday != 0)
    std::strftime(when, sizeof when, "%d/%m/%Y %H:%M", &now);
  *path = access::JoinPath(facts.workdir, kRestoreReportName);
  // The whole page is built before writing starts, so the writer gets it in a single Append.
  const std::string html = RestoreReportHtml(facts, when);
  Status s = access::ReplaceFileContents(
      env, *path, [&](access::WritableFile* out) { return out->Append(html); });
  // The status is kept but its message is rewritten to say the restore itself succeeded and only
  // the report failed.
  if (!s.ok()) {
    return s.WithMessage(
        Format(Tr("La copia se ha restaurado, pero no se ha podido escribir el "
                  "informe «{0}»: {1}"),
               {*path, s.message()}));
  }
  return Status::OK();
}

}  // namespace pontevia::report
