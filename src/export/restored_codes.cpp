/*
 * Carries retired short codes from the current working set into the staged restored set's export
 * state, so codes handed out after the backup stay out of reach. Both sets' states are read
 * silently, and nothing happens unless both are present. Codes are compared by kind and folded
 * case, and the staged state is rewritten only when at least one code was added.
 */
#include "export/restored_codes.h"

#include <set>
#include <utility>
#include <vector>

#include "export/earlier_export.h"
#include "export/warning_log.h"
#include "facts/export_state.h"
#include "text/ansi.h"

namespace pontevia::exporter {

namespace {

constexpr ElementKind kKindsWithCodes[] = {
    ElementKind::kSubject, ElementKind::kTeacher, ElementKind::kRoom,
    ElementKind::kGroup};

// A code as the short-code rule tells codes apart: by kind, letter case
// folded.
using CodeKey = std::pair<int, std::string>;
CodeKey KeyOf(ElementKind kind, const std::string& code) {
  return {static_cast<int>(kind), text::FoldCaseCopy(code)};
}

}  // namespace

Status CarryRetiredCodes(access::Env* env, const std::string& workdir,
                         const std::string& staging) {
  // Neither reading warns anyone: a set that does not read carries nothing.
  WarningLog quiet(nullptr);
  const EarlierExport now = ReadEarlierExport(env, workdir, &quiet);
  const EarlierExport back = ReadEarlierExport(env, staging, &quiet);
  if (!now.present || !back.present) return Status::OK();

  std::set<CodeKey> held_back;
  for (ElementKind kind : kKindsWithCodes) {
    for (const EarlierElement& e : back.table(kind).records) {
      // Codes of the staged set's non-activity records count as held and are never retired.
      if (!e.activity) held_back.insert(KeyOf(kind, e.code));
    }
  }
  ExportState state = back.state;
  std::set<CodeKey> retired;
  for (const RetiredCode& r : state.retired)
    retired.insert(KeyOf(r.kind, r.code));
  bool added = false;
  auto retire = [&](RetiredCode code) {
    const CodeKey key = KeyOf(code.kind, code.code);
    // Empty codes, codes the staged tables hold and codes already retired are skipped; insert's
    // second being false also stops 'MAT' and 'mat' of one kind from being added twice.
    if (code.code.empty() || held_back.count(key) ||
        !retired.insert(key).second)
      return;
    state.retired.push_back(std::move(code));
    added = true;
  };
  // Codes the current set had already retired go first, then those its tables hold now.
  for (const RetiredCode& r : now.state.retired) retire(r);
  for (ElementKind kind : kKindsWithCodes) {
    for (const EarlierElement& e : now.table(kind).records) {
      if (!e.activity) retire({kind, e.code, e.codi, e.name, e.nivel, e.curso});
    }
  }
  if (!added) return Status::OK();
  return WriteExportState(env, staging, state);
}

}  // namespace pontevia::exporter
