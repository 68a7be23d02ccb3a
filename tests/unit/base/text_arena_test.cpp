#include "base/text_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pontevia {
namespace {

// Records lengthened a piece at a time must read back whole wherever the
// block ends fall, and the texts stored before them must not move.
TEST(TextArena, ExtendedTextsStayWholeAcrossBlocks) {
  TextArena arena;
  struct Kept {
    uint32_t at;
    std::string text;
  };
  std::vector<Kept> kept;
  const std::string long_piece(70000, 'L');  // longer than a block
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    uint32_t at = 0;
    const int pieces = 1 + i % 5;
    for (int p = 0; p < pieces; ++p) {
      std::string piece = i % 997 == 0 && p == 1
                              ? long_piece
                              : "piece" + std::to_string(i * 7 + p);
      at = arena.Extend(at, text.size(), piece);
      text += piece;
    }
    kept.push_back({at, text});
  }
  for (const Kept& k : kept) {
    ASSERT_EQ(arena.View(k.at, k.text.size()), k.text);
    ASSERT_EQ(std::string(arena.Data(k.at), k.text.size()), k.text);
  }
  // An empty piece changes nothing; an empty start stores afresh.
  const uint32_t at = arena.Extend(0, 0, "abc");
  EXPECT_EQ(arena.Extend(at, 3, ""), at);
  EXPECT_EQ(arena.View(at, 3), "abc");
}

}  // namespace
}  // namespace pontevia
