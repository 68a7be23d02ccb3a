// What an export hands back when it ends: the plain facts its report
// renders and the front end's closing message tells. They are kept apart
// from the run that gathers them, so the renderer (report/) reads them
// without knowing the run. Texts are UTF-8 unless said otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "facts/export_facts.h"

namespace pontevia::exporter {

// kFrontEnd: found by the front end itself (a levels file, a typed answer).
enum class WarningKind { kMissingAttribute, kLossyText, kFrontEnd, kOther };

// Where in the source document a warning points; all empty for a warning
// about no element (a recovered folder, the document's encoding).
struct WarningPlace {
  std::string element;    // "MATERIA"
  std::string attribute;  // "curta"; empty when about the element as a whole
  int line = 0;           // 0 when the XML backend gives none
};

struct Warning {
  WarningKind kind;
  WarningPlace place;
  std::string message;  // UTF-8
};

struct TableCount {
  std::string table;  // as its file is named, without ".DBF"
  int64_t records = 0;
};

struct ExportSummary {
  std::string source_path;  // the GestIB XML file the run read
  std::string workdir;      // the working folder it wrote
  bool trial = false;       // a trial: no table changed
  // Sentences (UTF-8) that go before everything else in the summary, the
  // window's closing message and the report: a kind of element that lost
  // more than half of its members since the earlier export.
  std::vector<std::string> alerts;
  std::vector<TableCount> tables;     // in the order they were built
  std::vector<std::string> warnings;  // UTF-8, also passed to ui->Warn
  bool forced_exit =
      false;  // the level and course dialog was left by its forced exit
  std::string
      backup_folder;  // where the replaced tables were copied; empty if none
  // Courses whose level and course were filled in from the previous export
  // before the dialog opened.
  int64_t remembered_courses = 0;
  std::vector<Warning>
      every_warning;  // all of them, with where they point, for the report
  ExportFacts facts;  // for the report
  std::string report_path;  // where the report was written; empty if it was not
};

}  // namespace pontevia::exporter
