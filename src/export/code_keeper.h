// Short codes that never move from one export to the next.
//
// Horalia's solution names every class by short codes, and the import turns
// them back into GestIB identifiers through the tables of the last export.
// If an export handed out codes afresh, one subject added in GestIB before
// its namesakes would shift the codes of those that did not change, and an
// older solution would then reach the wrong subjects. So an element that was
// in the earlier export (same GestIB identifier) keeps its code, even when
// its name changed; a group keeps it while the part of its level and course
// that its code is made of stays the same. A new element gets its code by the
// usual rule (short_code.h), but never one that another element holds now or
// held in an earlier export of this folder: every earlier code and every
// retired code is reserved before the first record is made. An element that
// left GestIB retires its code.
//
// Without an earlier export nothing is reserved and every code comes out as
// the usual rule alone gives it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/string_map.h"
#include "export/earlier_export.h"
#include "export/short_code.h"
#include "facts/cross_run_facts.h"

namespace pontevia::exporter {

// What one export carries over from the earlier one, shared by its
// builders: the earlier export, and what each builder leaves for the later
// ones and for the file of retired codes.
struct CarryOver {
  EarlierExport earlier;
  // IdentityKey -> the code the element has in this export (its first
  // element, as every lookup by code finds the first).
  StringMap<std::string> now[kElementKinds];
  // Group identity -> its NIVEL and CURSO in this export.
  StringMap<std::pair<std::string, std::string>> group_levels;
  // For the next export's Pontevia.codigos: every retired code, and what
  // this export changed.
  std::vector<RetiredCode> retired;
  CrossRunFacts
      facts;  // what the report tells; its changes also go into the file

  // Starts from `earlier`: its retired codes stay retired.
  explicit CarryOver(EarlierExport earlier_export = {});
};

class CodeKeeper {
 public:
  // One per table builder (the subjects' builder keeps one for its
  // subjects and tracks its activities with Track). `carry` must outlive it.
  CodeKeeper(ElementKind kind, ShortCodeVariant variant, CarryOver* carry);
  CodeKeeper(const CodeKeeper&) = delete;
  CodeKeeper& operator=(const CodeKeeper&) = delete;

  struct Given {
    std::string code;
    ShortCodeOutcome how;
    // The element in the earlier export, when this is the same one; null
    // for a new element (or a second element with an identifier already
    // seen in this export).
    const EarlierElement* before = nullptr;
  };

  // The code for the next record, in the order records are written. Texts
  // as the table will give them back: `codi` its identifier, `name` its
  // NOMBRE (a group's DESCRIP), `nivel` and `curso` a group's.
  Given CodeFor(const std::string& codi, std::string_view base,
                const std::string& name, std::string_view nivel = {},
                std::string_view curso = {});

  // For records whose code is not made here (activities keep their GestIB
  // identifier): notes them as added, kept or renamed.
  const EarlierElement* Track(const std::string& codi, const std::string& code,
                              const std::string& name);

  // After the last record: the earlier elements that left, and the codes
  // that retire with them.
  void Finish();

 private:
  const EarlierElement* Continuing(const std::string& key,
                                   const std::string& name);
  // Takes `code` for this export; false when an element already has it.
  bool Claim(std::string_view code);

  ElementKind kind_;
  ShortCodeVariant variant_;
  CarryOver* carry_;
  const EarlierTable* table_ = nullptr;  // null for a first export
  UsedCodeList used_;
  StringMap<bool> seen_;     // identities met in this export
  StringMap<bool> claimed_;  // folded codes given in this export
  // Retired codes of this kind from earlier exports: identity -> its place
  // in carry_->retired, for an element that comes back.
  std::unordered_map<std::string, size_t> retired_by_identity_;
  std::vector<bool> reclaimed_;  // by place in carry_->retired
  std::vector<bool> kept_;       // by earlier record: it kept its code
  int64_t records_ = 0;
};

}  // namespace pontevia::exporter
