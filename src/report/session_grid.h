// The placed sessions of an import as its report needs them, held by
// teacher, room and group and slot instead of one by one: a cell per element
// and slot keeps how many sessions were placed there and the first of them,
// and the few that share a cell with another (the overlaps) are kept apart.
// What it holds grows with the school (its elements times the frame's slots)
// and not with the sessions, so a solution of a million records costs the
// report no more memory than one of a few thousand. Past kKeptSharing
// sessions sharing cells, only their count is kept: a page listing more
// would be read by no one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/block_list.h"
#include "base/prefetch.h"

namespace pontevia::report {

// `Session` has the element numbers `teacher`, `room` and `group` (kNone for
// none), `slot` (kNoSlot outside the frame) and `record`.
template <typename Session>
class SessionGrid {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  static constexpr uint16_t kNoSlot = 0xFFFF;
  // The kinds of element: 0 teacher, 1 room, 2 group.
  static constexpr int kKinds = 3;
  static constexpr size_t kKeptSharing = 80000;

  static uint32_t EntityOf(const Session& s, int kind) {
    return kind == 0 ? s.teacher : kind == 1 ? s.room : s.group;
  }

  // The number of slots of the frame; before the first Add.
  void SetSlots(size_t slots) { slots_ = slots; }

  // `flagged`: the session has a problem of its own (a code that did not
  // resolve, no slot in the frame). Sessions come in record order.
  void Add(const Session& s, bool flagged) {
    sealed_ = false;
    if (s.slot == kNoSlot || s.slot >= slots_) {
      troubled_ += flagged;
      return;
    }
    // The session's three cells lie far apart: asked for together, so that
    // fetching them from memory overlaps.
    Cell* cells[kKinds];
    for (int kind = 0; kind < kKinds; ++kind) {
      const uint32_t entity = EntityOf(s, kind);
      cells[kind] = entity == kNone ? nullptr : &CellAt(kind, entity, s.slot);
      if (cells[kind] != nullptr) pontevia::Prefetch(cells[kind]);
    }
    bool troubled = flagged;
    uint32_t stored = kNone;
    for (int kind = 0; kind < kKinds; ++kind) {
      Cell* cell = cells[kind];
      if (cell == nullptr) continue;
      if (cell->count++ == 0) {
        // A session first in several cells is kept once.
        if (stored == kNone) {
          stored = static_cast<uint32_t>(firsts_.size());
          firsts_.push_back(s);
          counted_.push_back(false);
        }
        cell->first = stored;
        continue;
      }
      // A group in two places is a split class, not a fault; a teacher or a
      // room is, and so every session of the cell has a problem. The first
      // one of the cell has it from now on, unless it was counted already:
      // for a problem of its own or one in another cell.
      if (kind != 2) {
        troubled = true;
        if (cell->count == 2 && !counted_[cell->first]) {
          counted_[cell->first] = true;
          ++troubled_;
        }
      }
      if (sharing_.size() < kKeptSharing) {
        sharing_.push_back({Key(kind, EntityOf(s, kind), s.slot), s});
      } else {
        ++dropped_;
      }
    }
    if (stored != kNone) counted_[stored] = troubled;
    troubled_ += troubled;
  }

  // Sessions with a problem of their own or whose teacher or room is in two
  // places at once, each counted once.
  size_t troubled() const { return troubled_; }
  // Sessions sharing a cell that were counted but not kept.
  size_t dropped() const { return dropped_; }

  // How many sessions `entity` of `kind` has in `slot`.
  uint32_t Count(int kind, uint32_t entity, uint16_t slot) const {
    if (entity == kNone || slot >= slots_) return 0;
    const Cell* cell = cells_[kind].Find(size_t{entity} * slots_ + slot);
    return cell != nullptr ? cell->count : 0;
  }
  // True when `entity` of `kind` has a placed session.
  bool Placed(int kind, uint32_t entity) const {
    return entity < placed_[kind].size() && placed_[kind][entity];
  }
  // The elements of `kind` with a placed session, by number.
  size_t Elements(int kind) const { return placed_[kind].size(); }

  // Calls f(session) for the sessions kept in the cell, in record order;
  // returns how many were. REQUIRES: Seal() since the last Add.
  template <typename F>
  uint32_t ForEach(int kind, uint32_t entity, uint16_t slot, F f) const {
    if (Count(kind, entity, slot) == 0) return 0;
    const Cell& cell = *cells_[kind].Find(size_t{entity} * slots_ + slot);
    f(firsts_[cell.first]);
    uint32_t kept = 1;
    if (cell.count == 1) return kept;  // nothing of it among the shared
    const uint64_t key = Key(kind, entity, slot);
    auto it = std::lower_bound(sharing_.begin(), sharing_.end(), key,
                               [](const std::pair<uint64_t, Session>& p,
                                  uint64_t k) { return p.first < k; });
    for (; it != sharing_.end() && it->first == key; ++it, ++kept)
      f(it->second);
    return kept;
  }

  // Asks for the cells of `s` to be fetched from memory, some sessions
  // before it is added.
  void Prefetch(const Session& s) const {
    if (s.slot >= slots_) return;
    for (int kind = 0; kind < kKinds; ++kind) {
      const uint32_t entity = EntityOf(s, kind);
      if (entity == kNone) continue;
      if (const Cell* cell =
              cells_[kind].Find(size_t{entity} * slots_ + s.slot))
        pontevia::Prefetch(cell);
    }
  }

  // Asks for the first session of the cell to be fetched from memory, before
  // ForEach reads it: a grid asks for all its cells' first, then reads them.
  void Prefetch(int kind, uint32_t entity, uint16_t slot) const {
    if (entity == kNone || slot >= slots_) return;
    const Cell* cell = cells_[kind].Find(size_t{entity} * slots_ + slot);
    if (cell != nullptr && cell->count != 0)
      pontevia::Prefetch(&firsts_[cell->first]);
  }

  // Orders the shared sessions by cell, each cell's in record order.
  void Seal() const {
    if (sealed_) return;
    std::stable_sort(
        sharing_.begin(), sharing_.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    sealed_ = true;
  }

 private:
  struct Cell {
    uint32_t count = 0;
    uint32_t first = 0;  // the first session placed there, in firsts_
  };
  // Per kind, a row of a cell per slot for each element, by its number, in
  // blocks that never move: elements are numbered as they are met, and
  // their rows come without copying those before.
  class Cells {
   public:
    const Cell* Find(size_t at) const {
      return (at >> kShift) < blocks_.size()
                 ? &blocks_[at >> kShift][at & kMask]
                 : nullptr;
    }
    Cell& At(size_t at) {
      while ((at >> kShift) >= blocks_.size())
        blocks_.push_back(std::make_unique<Cell[]>(kMask + 1));
      return blocks_[at >> kShift][at & kMask];
    }

   private:
    static constexpr size_t kShift = 12;
    static constexpr size_t kMask = (size_t{1} << kShift) - 1;
    std::vector<std::unique_ptr<Cell[]>> blocks_;
  };

  Cell& CellAt(int kind, uint32_t entity, uint16_t slot) {
    if (entity >= placed_[kind].size())
      placed_[kind].resize(size_t{entity} + 1);
    placed_[kind][entity] = true;
    return cells_[kind].At(size_t{entity} * slots_ + slot);
  }
  static uint64_t Key(int kind, uint32_t entity, uint16_t slot) {
    return (static_cast<uint64_t>(kind) << 48) |
           (static_cast<uint64_t>(entity) << 16) | slot;
  }

  size_t slots_ = 0;
  Cells cells_[kKinds];
  std::vector<bool> placed_[kKinds];  // the element has a session
  // The sessions first in a cell: no more than the cells, however many
  // sessions there are; and whether each was counted as troubled.
  BlockList<Session> firsts_;
  std::vector<bool> counted_;
  mutable std::vector<std::pair<uint64_t, Session>> sharing_;
  mutable bool sealed_ = true;
  size_t troubled_ = 0, dropped_ = 0;
};

// Sessions counted by a key of two numbers (a group and a subject), in a table
// of its own that holds no more than kKeptKeys keys: a school has a few
// thousand, and a solution that spreads sessions over more is told by how many
// sessions went uncounted rather than held whole.
class KeyCounts {
 public:
  static constexpr size_t kKeptKeys = size_t{1} << 17;

  void Add(uint32_t high, uint32_t low) {
    if (slots_.empty()) slots_.resize(1024);
    for (;;) {
      size_t at = Hash(high, low) & (slots_.size() - 1);
      for (; slots_[at].count != 0 &&
             (slots_[at].high != high || slots_[at].low != low);
           at = (at + 1) & (slots_.size() - 1)) {
      }
      if (slots_[at].count != 0) {
        ++slots_[at].count;
        return;
      }
      if (used_ >= kKeptKeys) {
        ++uncounted_;
        return;
      }
      if (2 * (used_ + 1) <= slots_.size()) {
        slots_[at] = {high, low, 1};
        ++used_;
        return;
      }
      Grow();
    }
  }
  // Asks for the key's place to be fetched from memory, some keys before it
  // is added.
  void Prefetch(uint32_t high, uint32_t low) const {
    if (!slots_.empty())
      pontevia::Prefetch(&slots_[Hash(high, low) & (slots_.size() - 1)]);
  }
  // Sessions whose key came past kKeptKeys others.
  size_t uncounted() const { return uncounted_; }
  // Calls f(high, low, sessions) for every key kept, in no order.
  template <typename F>
  void ForEach(F f) const {
    for (const Slot& slot : slots_) {
      if (slot.count != 0) f(slot.high, slot.low, slot.count);
    }
  }

 private:
  struct Slot {
    uint32_t high = 0, low = 0;
    uint32_t count = 0;  // 0: empty
  };
  static size_t Hash(uint32_t high, uint32_t low) {
    const uint64_t key = (static_cast<uint64_t>(high) << 32) | low;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20);
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.count == 0) continue;
      size_t at = Hash(slot.high, slot.low) & (slots_.size() - 1);
      while (slots_[at].count != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0, uncounted_ = 0;
};

}  // namespace pontevia::report
