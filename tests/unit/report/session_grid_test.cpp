// The report's grid of placed sessions answers as a list of every session
// would: how many share each cell and which (in record order), and how many
// sessions have a problem, each counted once, whatever order the clashes
// come in.
#include "report/session_grid.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace pontevia::report {
namespace {

struct Session {
  uint32_t record = 0;
  uint32_t teacher = 0, group = 0, room = 0;
  uint16_t slot = 0;
};
using Grid = SessionGrid<Session>;
constexpr uint32_t kNone = Grid::kNone;

// Small schools with many clashes, activities without room or group,
// sessions outside the frame and problems of their own.
TEST(SessionGrid, AgreesWithEverySessionKept) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    const int slots = 1 + random() % 4, teachers = 1 + random() % 4,
              rooms = 1 + random() % 4, groups = 1 + random() % 4;
    Grid grid;
    grid.SetSlots(slots);
    std::vector<std::pair<Session, bool>> all;
    const int sessions = random() % 40;
    for (int i = 0; i < sessions; ++i) {
      Session s;
      s.record = i + 1;
      s.teacher = random() % 8 == 0 ? kNone : random() % teachers;
      s.room = random() % 5 == 0 ? kNone : random() % rooms;
      s.group = random() % 5 == 0 ? kNone : random() % groups;
      s.slot = random() % 10 == 0 ? Grid::kNoSlot : random() % slots;
      const bool flagged = s.slot == Grid::kNoSlot || random() % 7 == 0;
      all.push_back({s, flagged});
      grid.Add(s, flagged);
    }
    grid.Seal();

    std::map<std::tuple<int, uint32_t, uint16_t>, std::vector<uint32_t>> cells;
    for (const auto& [s, flagged] : all) {
      if (s.slot == Grid::kNoSlot) continue;
      for (int kind = 0; kind < 3; ++kind) {
        const uint32_t e = Grid::EntityOf(s, kind);
        if (e != kNone) cells[{kind, e, s.slot}].push_back(s.record);
      }
    }
    size_t troubled = 0;
    for (const auto& [s, flagged] : all) {
      bool clash = false;
      if (s.slot != Grid::kNoSlot) {
        for (int kind : {0, 1}) {
          const uint32_t e = Grid::EntityOf(s, kind);
          clash = clash || (e != kNone && cells[{kind, e, s.slot}].size() > 1);
        }
      }
      troubled += flagged || clash;
    }
    EXPECT_EQ(grid.troubled(), troubled) << "round " << round;

    for (int kind = 0; kind < 3; ++kind) {
      for (uint32_t e = 0; e < 4; ++e) {
        bool placed = false;
        for (uint16_t slot = 0; slot < slots; ++slot) {
          const auto found = cells.find({kind, e, slot});
          const std::vector<uint32_t> expected =
              found == cells.end() ? std::vector<uint32_t>() : found->second;
          placed = placed || !expected.empty();
          std::vector<uint32_t> seen;
          EXPECT_EQ(
              grid.ForEach(kind, e, slot,
                           [&](const Session& s) { seen.push_back(s.record); }),
              expected.size());
          EXPECT_EQ(seen, expected) << "round " << round << " kind " << kind;
          EXPECT_EQ(grid.Count(kind, e, slot), expected.size());
        }
        EXPECT_EQ(grid.Placed(kind, e), placed);
      }
    }
  }
}

// Past what it keeps of the sessions sharing cells, the grid still counts
// them all: a page can say how many it does not show.
TEST(SessionGrid, CountsWhatItNoLongerKeeps) {
  Grid grid;
  grid.SetSlots(1);
  const size_t sessions = Grid::kKeptSharing + 10;
  for (uint32_t i = 0; i < sessions; ++i)
    grid.Add({i + 1, 0, kNone, kNone, 0}, false);
  grid.Seal();
  EXPECT_EQ(grid.Count(0, 0, 0), sessions);
  EXPECT_EQ(grid.ForEach(0, 0, 0, [](const Session&) {}),
            Grid::kKeptSharing + 1);
  EXPECT_EQ(grid.dropped(), sessions - 1 - Grid::kKeptSharing);
  EXPECT_EQ(grid.troubled(), sessions);
}

// Counts by key are exact for the keys it keeps; past them, the sessions are
// counted apart and no key is invented.
TEST(KeyCounts, CountsEachKeyAndThenWhatItCannotKeep) {
  KeyCounts counts;
  const uint32_t keys = KeyCounts::kKeptKeys;
  for (int round = 0; round < 2; ++round) {
    for (uint32_t i = 0; i < keys; ++i) counts.Add(i % 977, i);
  }
  counts.Add(0xFFFFFFFF, 0xFFFFFFFF);
  counts.Add(5, 5);  // kept already
  size_t kept = 0;
  bool exact = true;
  counts.ForEach([&](uint32_t high, uint32_t low, uint32_t sessions) {
    ++kept;
    exact = exact && high == low % 977 && sessions == (low == 5 ? 3u : 2u);
  });
  EXPECT_EQ(kept, keys);
  EXPECT_TRUE(exact);
  EXPECT_EQ(counts.uncounted(), 1u);
}

}  // namespace
}  // namespace pontevia::report
