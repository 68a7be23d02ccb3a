// The export run: read what it needs of the source document once, build the
// eight working tables in a staging folder in the fixed order of the steps
// below, and only when every step has succeeded put them in place of the
// working folder's tables.
//
// Horalia's working folder holds the school's only copy of what the user did
// in Horalia since the last export. So nothing in it changes until the new
// tables are complete: a broken document, a full disk or a table Horalia
// holds open stops the run with the folder exactly as it was. The new set
// goes in by a commit that a failure or a crash cannot leave halfway
// (table_commit.h), with copies of the old tables kept in Copias.
#include "export/export_run.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "export/code_keeper.h"
#include "export/gestib_source.h"
#include "export/table_builders.h"
#include "export/warning_log.h"
#include "export/working_tables.h"
#include "facts/export_state.h"
#include "text/ansi.h"
#include "text/catalogue.h"
#include "workdir/table_commit.h"
#include "workdir/working_folder.h"
#include "xml/xml_selection.h"

namespace pontevia::exporter {

namespace {

// Said after whatever stopped the run before anything was written.
std::string NothingChanged() {
  return text::Tr(" No se ha cambiado nada en la carpeta de trabajo.");
}

// The fixed order of the export. Each step reads what the earlier ones wrote:
// the groups read the courses as the user completed them and the subjects;
// the assignment lines read the groups and the subjects.
Status BuildAllTables(const access::XmlSelection& source, BuildContext* ctx,
                      bool* forced_exit) {
  bool force_exit_offered = false;
  PONTEVIA_RETURN_IF_ERROR(BuildSubjectsTable(source, ctx));
  PONTEVIA_RETURN_IF_ERROR(BuildTeachersTable(source, ctx));
  PONTEVIA_RETURN_IF_ERROR(BuildRoomsTable(source, ctx));
  PONTEVIA_RETURN_IF_ERROR(
      BuildCoursesTable(source, ctx, &force_exit_offered, forced_exit));
  PONTEVIA_RETURN_IF_ERROR(BuildGroupsTables(source, ctx));
  PONTEVIA_RETURN_IF_ERROR(BuildAssignmentLines(ctx));
  PONTEVIA_RETURN_IF_ERROR(BuildDayHourFrame(ctx));
  return Status::OK();
}

// A GestIB file with none of the school's elements would empty every table
// Horalia works on; whatever it is, it is not a school to export.
bool HoldsNoSchool(const access::XmlSelection& source) {
  for (const char* path :
       {kSubjectsPath, kPostsPath, kRoomsPath, kCoursesPath}) {
    if (!source.Select(path).empty()) return false;
  }
  return true;
}

// A kind of element that lost more than half of its members since the
// earlier export: most likely the wrong file, or one GestIB cut short.
std::vector<std::string> Alerts(const CrossRunFacts& facts) {
  std::vector<std::string> alerts;
  if (!facts.has_earlier) return alerts;
  for (ElementKind kind : {ElementKind::kSubject, ElementKind::kTeacher,
                           ElementKind::kRoom, ElementKind::kGroup}) {
    const KindChanges& k = facts.of(kind);
    const int64_t removed = static_cast<int64_t>(k.removed.size());
    if (k.before == 0 || removed * 2 <= k.before) continue;
    alerts.push_back(text::Format(
        text::TrN("¡Atención! De {0} {1} de la exportación anterior, {2}"
                  " ya no está en este archivo de GestIB: más de la mitad."
                  " Compruebe que ha elegido el archivo de GestIB correcto y "
                  "completo. Si no lo es, las tablas anteriores están en la "
                  "carpeta Copias de la carpeta de trabajo.",
                  "¡Atención! De {0} {1} de la exportación anterior, {2}"
                  " ya no están en este archivo de GestIB: más de la mitad."
                  " Compruebe que ha elegido el archivo de GestIB correcto y "
                  "completo. Si no lo es, las tablas anteriores están en la "
                  "carpeta Copias de la carpeta de trabajo.",
                  static_cast<unsigned long>(removed)),
        {std::to_string(k.before),
         k.before == 1 ? KindSingular(kind) : KindPlural(kind),
         std::to_string(removed)}));
  }
  return alerts;
}

// The file of retired codes for this export: the earlier ones still
// retired, those this export retired, and what it changed.
ExportState StateAfter(access::Env* env, const CarryOver& carry) {
  ExportState state;
  const std::tm now = env->LocalTimeNow();
  state.exported_at = access::LocalSeconds(now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &now);
  state.exported_stamp = stamp;
  state.retired = carry.retired;
  for (const KindChanges& kind : carry.facts.kinds) {
    for (const auto* list : {&kind.added, &kind.removed, &kind.renamed}) {
      state.changes.insert(state.changes.end(), list->begin(), list->end());
    }
  }
  return state;
}

// Deletes the staging folder on every way out of the run, unless it holds
// the only copies of tables that could not be put back.
class StagingFolder {
 public:
  StagingFolder(access::Env* env, std::string path)
      : env_(env), path_(std::move(path)) {}
  ~StagingFolder() {
    if (!keep_) (void)env_->RemoveDirectoryTree(path_);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const std::string& path() const { return path_; }
  bool* keep() { return &keep_; }

 private:
  access::Env* env_;
  std::string path_;
  bool keep_ = false;
};

// The run's warning log is handed to the front end only while the run lasts.
class WarningLogLoan {
 public:
  WarningLogLoan(UserInteraction* ui, WarningLog* log) : ui_(ui) {
    ui_->set_warning_log(log);
  }
  ~WarningLogLoan() { ui_->set_warning_log(nullptr); }
  WarningLogLoan(const WarningLogLoan&) = delete;
  WarningLogLoan& operator=(const WarningLogLoan&) = delete;

 private:
  UserInteraction* ui_;
};

class BusyGuard {
 public:
  explicit BusyGuard(UserInteraction* ui) : ui_(ui) { ui_->SetBusy(true); }
  ~BusyGuard() { ui_->SetBusy(false); }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  UserInteraction* ui_;
};

}  // namespace

Status RunExport(access::Env* env, const ExportRequest& request,
                 UserInteraction* ui, ExportSummary* summary) {
  *summary = ExportSummary();
  summary->source_path = request.source_path;
  summary->workdir = request.workdir;
  summary->trial = request.trial;
  if (request.source_path.empty() || !env->FileExists(request.source_path)) {
    return Status::NotFound(kNoFileMessage);
  }
  if (!env->DirectoryExists(request.workdir)) {
    return Status::NotFound(text::Format(
        text::Tr("No existe la carpeta de trabajo de Horalia «{0}». Pontevia "
                 "escribe las tablas en la carpeta de Horalia y no la crea: "
                 "compruebe que Horalia está instalado. No se ha cambiado "
                 "nada."),
        {request.workdir}));
  }

  // Held to the end of the run; opening it first puts right whatever a dead
  // run left, before anything is read.
  std::unique_ptr<workdir::WorkingFolder> folder;
  PONTEVIA_RETURN_IF_ERROR(workdir::WorkingFolder::Open(
      env, request.workdir, access::WorkingTableSet(), &folder, request.trial));
  WarningLog warnings(ui);
  WarningLogLoan loan(ui, &warnings);
  for (const std::string& told : request.told_before)
    warnings.Keep(WarningKind::kFrontEnd, told);
  if (!folder->recovery_note().empty())
    warnings.Report(WarningKind::kOther, folder->recovery_note());

  // Kept with the report's facts, which name the elements from it.
  auto read = std::make_shared<access::XmlSelection>(GestibSelection());
  const access::XmlSelection& source = *read;
  std::string encoding_note;
  Status loaded = access::XmlSelection::Read(env, request.source_path,
                                             read.get(), &encoding_note);
  if (!loaded.ok())
    return loaded.WithMessage(loaded.message() + NothingChanged());
  // Any other XML file (a timetable solution, another program's export) would
  // load without error and, finding none of the school's elements, replace
  // Horalia's tables with empty ones.
  const std::string& root = source.RootName();
  if (root != "CENTRE") {
    return Status::BadInput(
        text::Format(
            text::Tr("El archivo «{0}»"
                     " no es una exportación de datos de un centro de GestIB: "
                     "su elemento principal es {1} y debería ser CENTRE."),
            {request.source_path, text::AnsiToUtf8(root)}) +
        // A solution document is the one XML file staff
        // handle besides GestIB's: name the mix-up.
        (root == "HORARI"
             ? std::string(text::Tr(" Parece un horario (como "
                                    "SolucioHorari.xml), no los datos del "
                                    "centro."))
             : std::string()) +
        text::Tr(" Elija el archivo XML que exporta GestIB.") +
        NothingChanged());
  }
  if (HoldsNoSchool(source)) {
    return Status::BadInput(
        text::Format(
            text::Tr(
                "El archivo «{0}»"
                " no tiene ninguna materia, ningún profesor, ningún aula ni"
                " ningún curso: exportarlo dejaría vacías las tablas de "
                "Horalia. Compruebe que es la exportación completa de "
                "datos del centro de GestIB y vuelva a exportarla desde "
                "GestIB."),
            {request.source_path}) +
        NothingChanged());
  }

  BusyGuard busy(ui);
  std::string staging_path;
  Status s = folder->NewStagingFolder(&staging_path);
  if (!s.ok()) return s.WithMessage(s.message() + NothingChanged());
  StagingFolder staging(env, staging_path);

  if (!encoding_note.empty())
    warnings.Report(WarningKind::kOther, encoding_note);
  BuildContext ctx;
  ctx.env = env;
  ctx.folder = staging.path();
  ctx.ui = ui;
  ctx.warnings = &warnings;
  ctx.counts = &summary->tables;
  ctx.workdir = request.workdir;
  ctx.facts = &summary->facts;
  ctx.carry = std::make_shared<CarryOver>(
      ReadEarlierExport(env, request.workdir, &warnings));

  summary->facts.source = std::move(read);
  s = BuildAllTables(source, &ctx, &summary->forced_exit);
  // The retired codes go in with the tables, by the same commit, so that
  // the two can never come from different exports.
  if (s.ok())
    s = WriteExportState(env, staging.path(), StateAfter(env, *ctx.carry));
  summary->alerts = Alerts(ctx.carry->facts);
  summary->facts.cross_run = std::move(ctx.carry->facts);
  if (!s.ok() && s.code() != StatusCode::kIncomplete &&
      s.code() != StatusCode::kCancelled) {
    s = s.WithMessage(s.message() + NothingChanged());
  }
  warnings.Finish();
  summary->warnings = warnings.messages();
  summary->every_warning = warnings.TakeAll();
  summary->remembered_courses = ctx.remembered_courses;
  if (!s.ok()) return s;

  if (request.trial) {
    // A trial has nothing to show but its report, beside the tables it
    // left alone.
    if (!request.write_report) return Status::OK();
    const std::string path =
        access::JoinPath(request.workdir, kTrialExportReportName);
    PONTEVIA_RETURN_IF_ERROR(request.write_report(env, *summary, path));
    summary->report_path = path;
    return Status::OK();
  }
  // The report is staged with the tables and goes in by the same commit:
  // whatever stops the run, the folder holds the old tables with their
  // report or the new ones with theirs, and the old report goes to Copias
  // with the tables it described.
  std::vector<std::string> commit_notes;
  s = workdir::CommitStagedTables(
      env, request.workdir, access::WorkingTableSet(), staging.path(),
      &summary->backup_folder, staging.keep(), &commit_notes,
      [&](const std::string& backup_path) {
        summary->backup_folder = backup_path;
        if (!request.write_report) return Status::OK();
        return request.write_report(
            env, *summary,
            access::JoinPath(staging.path(), access::kExportReportName));
      });
  // What the commit itself had to tell (a flush not confirmed, an old copy
  // not pruned) comes after the report was written.
  for (const std::string& note : commit_notes)
    warnings.Report(WarningKind::kOther, note);
  for (std::string& told : warnings.messages())
    summary->warnings.push_back(std::move(told));
  if (!s.ok()) {
    summary->backup_folder.clear();
    return s;
  }
  if (request.write_report) {
    summary->report_path =
        access::JoinPath(request.workdir, access::kExportReportName);
  }
  return Status::OK();
}

}  // namespace pontevia::exporter
