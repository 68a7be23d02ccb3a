/*
 * Gives each element of one kind its short code for this export. It keeps the code the earlier
 * export gave the same GestIB identifier, takes back a code an earlier export retired, or else
 * makes a new one that avoids every earlier and retired code. Elements pass through CodeFor or
 * Track in document order, filling the shared CarryOver's identifier-to-code map and its change
 * facts. Finish comes once after them: it retires the codes of earlier elements that were not kept
 * and drops the reclaimed ones from the retired list.
 */
#include "export/code_keeper.h"

#include <utility>

#include "text/ansi.h"

namespace pontevia::exporter {
namespace {

// Subjects and activities are told apart by the activity flag; every other kind takes all its
// records.
bool OfKind(const EarlierElement& e, ElementKind kind) {
  if (kind == ElementKind::kSubject) return !e.activity;
  if (kind == ElementKind::kActivity) return e.activity;
  return true;
}

// Whether a group's code would be made from the same text: it takes the
// first 5 characters of the level and the first 2 of the course, so a
// change beyond them leaves its code as it is.
bool SameCodeLevels(std::string_view nivel_then, std::string_view curso_then,
                    std::string_view nivel, std::string_view curso) {
  // substr stops at the string's end, so short texts compare whole: "Bachi" matches "Bachillerato"
  // on its first 5 characters.
  return nivel_then.substr(0, 5) == nivel.substr(0, 5) &&
         curso_then.substr(0, 2) == curso.substr(0, 2);
}

ElementChange Change(ElementKind kind, ElementChange::What what,
                     std::string code, std::string codi, std::string name,
                     std::string old_name = {}) {
  ElementChange c;
  c.kind = kind;
  c.what = what;
  c.code = std::move(code);
  c.codi = std::move(codi);
  c.name = std::move(name);
  c.old_name = std::move(old_name);
  return c;
}

}  // namespace

CarryOver::CarryOver(EarlierExport earlier_export)
    : earlier(std::move(earlier_export)) {
  retired = earlier.state.retired;
  facts.has_earlier = earlier.present;
  facts.earlier_from = earlier.folder;
  facts.earlier_stamp = earlier.state.exported_stamp;
}

// Without an earlier export it returns before setting table_. Reserving every earlier and retired
// code of this kind in used_ keeps new codes from repeating them. reclaimed_ holds indices into
// carry_->retired, so that list must not be shortened between this constructor and Finish.
CodeKeeper::CodeKeeper(ElementKind kind, ShortCodeVariant variant,
                       CarryOver* carry)
    : kind_(kind), variant_(variant), carry_(carry) {
  if (!carry_->earlier.present) return;
  table_ = &carry_->earlier.table(kind_);
  kept_.assign(table_->records.size(), false);
  // Activities keep their GestIB identifier as their code: nothing to reserve.
  if (kind_ == ElementKind::kActivity) return;
  for (const EarlierElement& e : table_->records) {
    if (OfKind(e, kind_)) used_.Reserve(e.code);
  }
  reclaimed_.assign(carry_->retired.size(), false);
  for (size_t i = 0; i < carry_->retired.size(); ++i) {
    const RetiredCode& r = carry_->retired[i];
    if (r.kind != kind_) continue;
    used_.Reserve(r.code);
    if (!r.codi.empty())
      retired_by_identity_.try_emplace(IdentityKey(kind_, r.codi), i);
  }
}

// The code is case-folded, so "Ab" and "AB" count as one code; only the first claim returns true.
bool CodeKeeper::Claim(std::string_view code) {
  bool added = false;
  claimed_.Insert(text::FoldCaseCopy(code), true, &added);
  return added;
}

// Counts the element, then matches it to the earlier element with the same key. Keys of two
// characters or fewer, the empty key included, never match and are not put in seen_.
const EarlierElement* CodeKeeper::Continuing(const std::string& key,
                                             const std::string& name) {
  ++records_;
  ++carry_->facts.of(kind_).now;
  if (table_ == nullptr) return nullptr;
  // A second element with an identifier already met is not the earlier
  // one: that one is the first, as every lookup by code finds the first.
  bool first = false;
  if (key.size() <= 2) return nullptr;
  seen_.Insert(key, true, &first);
  if (!first) return nullptr;
  const EarlierElement* before = table_->FindIdentity(key);
  KindChanges& facts = carry_->facts.of(kind_);
  if (before == nullptr) return nullptr;
  if (before->name != name) {
    facts.renamed.push_back(Change(kind_, ElementChange::What::kRenamed,
                                   before->code, before->codi, name,
                                   before->name));
  }
  return before;
}

CodeKeeper::Given CodeKeeper::CodeFor(const std::string& codi,
                                      std::string_view base,
                                      const std::string& name,
                                      std::string_view nivel,
                                      std::string_view curso) {
  const std::string key =
      codi.empty() ? std::string() : IdentityKey(kind_, codi);
  Given given;
  given.before = Continuing(key, name);
  KindChanges& facts = carry_->facts.of(kind_);
  const bool first_of_identity =
      !key.empty() && !carry_->now[static_cast<int>(kind_)].Contains(key);
  auto remember = [&](const std::string& code) {
    if (first_of_identity)
      carry_->now[static_cast<int>(kind_)].Insert(key, code);
    if (kind_ == ElementKind::kGroup && first_of_identity) {
      carry_->group_levels.Insert(
          key, std::make_pair(std::string(nivel), std::string(curso)));
    }
  };

  if (given.before != nullptr) {
    const EarlierElement& before = *given.before;
    const bool same_levels =
        kind_ != ElementKind::kGroup ||
        SameCodeLevels(before.nivel, before.curso, nivel, curso);
    // The earlier code stays only if a group's level and course still give the same code and no
    // element has claimed it yet. Otherwise the element falls through to a new code and is
    // reported as recoded.
    if (same_levels && Claim(before.code)) {
      given.code = before.code;
      given.how.kept = true;
      // The pointer difference is the record's position in the earlier table; Finish reads it to
      // tell which codes stay.
      kept_[given.before - table_->records.data()] = true;
      ++facts.codes_kept;
      remember(given.code);
      return given;
    }
  } else if (table_ != nullptr && first_of_identity && seen_.Contains(key)) {
    // New in this export; back in GestIB when an earlier export retired its
    // code, which it then takes again.
    auto it = retired_by_identity_.find(key);
    // reclaimed_ stops two elements from taking back one retired code. For activities both lookups
    // are empty, so nothing is reclaimed.
    if (it != retired_by_identity_.end() && !reclaimed_[it->second]) {
      const RetiredCode& r = carry_->retired[it->second];
      const bool same_levels = kind_ != ElementKind::kGroup ||
                               SameCodeLevels(r.nivel, r.curso, nivel, curso);
      if (same_levels && Claim(r.code)) {
        reclaimed_[it->second] = true;
        given.code = r.code;
        given.how.kept = true;
        ++facts.codes_reclaimed;
        facts.added.push_back(
            Change(kind_, ElementChange::What::kAdded, given.code, codi, name));
        remember(given.code);
        return given;
      }
    }
  }

  given.code = MakeShortCode(base, variant_, &used_, &given.how);
  Claim(given.code);
  if (table_ != nullptr) {
    ++facts.codes_new;
    if (given.before != nullptr) {
      // The same group under a new level or course: its old code retires.
      facts.recoded.push_back({codi, name, given.before->code, given.code});
    } else if (first_of_identity || key.empty()) {
      // A repeated identifier gets a new code but is reported neither as added nor as recoded.
      facts.added.push_back(
          Change(kind_, ElementChange::What::kAdded, given.code, codi, name));
    }
  }
  remember(given.code);
  return given;
}

// For codes chosen elsewhere: records the mapping and the kept or added fact as CodeFor does,
// without checking levels or claiming the code.
const EarlierElement* CodeKeeper::Track(const std::string& codi,
                                        const std::string& code,
                                        const std::string& name) {
  const std::string key =
      codi.empty() ? std::string() : IdentityKey(kind_, codi);
  const EarlierElement* before = Continuing(key, name);
  const bool first_of_identity =
      !key.empty() && !carry_->now[static_cast<int>(kind_)].Contains(key);
  if (first_of_identity) carry_->now[static_cast<int>(kind_)].Insert(key, code);
  if (before != nullptr) {
    kept_[before - table_->records.data()] = true;
    ++carry_->facts.of(kind_).codes_kept;
  } else if (table_ != nullptr && (first_of_identity || key.empty())) {
    carry_->facts.of(kind_).added.push_back(
        Change(kind_, ElementChange::What::kAdded, code, codi, name));
  }
  return before;
}

void CodeKeeper::Finish() {
  KindChanges& facts = carry_->facts.of(kind_);
  if (table_ == nullptr) return;
  for (const EarlierElement& e : table_->records) {
    if (!OfKind(e, kind_)) continue;
    ++facts.before;
    if (kept_[&e - table_->records.data()]) continue;
    const std::string key =
        e.codi.empty() ? std::string() : IdentityKey(kind_, e.codi);
    // Only the record its identifier first resolves to can be reported removed, and only when no
    // element of this export had that identifier. Every unkept record with a code still retires
    // it, even one that came back under a new code.
    const bool identified = !key.empty() && table_->FindIdentity(key) == &e;
    const bool left = !identified || !seen_.Contains(key);
    if (left && identified) {
      facts.removed.push_back(
          Change(kind_, ElementChange::What::kRemoved, e.code, e.codi, e.name));
    }
    // An activity's code is its GestIB identifier: it never retires.
    if (kind_ == ElementKind::kActivity || e.code.empty()) continue;
    carry_->retired.push_back(
        {kind_, e.code, e.codi, e.name, e.nivel, e.curso});
    ++facts.codes_retired;
  }
  // The codes taken back are no longer retired.
  std::vector<RetiredCode> still;
  still.reserve(carry_->retired.size());
  for (size_t i = 0; i < carry_->retired.size(); ++i) {
    // New retirements sit past the end of reclaimed_, so the bound check keeps them; older indices
    // still hold because nothing was removed before this loop.
    if (i < reclaimed_.size() && reclaimed_[i]) continue;
    still.push_back(std::move(carry_->retired[i]));
  }
  carry_->retired = std::move(still);
}

}  // namespace pontevia::exporter
