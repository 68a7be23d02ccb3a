// The first-match lookup behind every lookup by code of both runs: the first
// record of a key wins, keys match exactly, and nothing is lost as it grows.
#include "access/first_match_index.h"

#include <gtest/gtest.h>

#include <string>

namespace pontevia::access {
namespace {

TEST(FirstMatchIndex, FirstOfAKeyWinsAndKeysMatchExactly) {
  FirstMatchIndex index;
  EXPECT_EQ(index.Find("A1"), nullptr) << "empty";
  EXPECT_TRUE(index.Add("A1", {"primer"}));
  EXPECT_FALSE(index.Add("A1", {"segon"}));
  EXPECT_TRUE(index.Add("a1", {"minúscula"}));
  EXPECT_TRUE(index.Add("", {"buit"}));
  const struct {
    const char* key;
    const char* want;  // null: not found
  } kCases[] = {{"A1", "primer"}, {"a1", "minúscula"}, {"", "buit"}, {"A1 ", nullptr}, {"A", nullptr}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    const FirstMatchIndex::Values* found = index.Find(c.key);
    if (c.want == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->at(0), c.want);
    }
  }
  EXPECT_EQ(index.size(), 3u);
}

// Growing past many table sizes keeps every key and its first values, and
// the walk gives them in the order they came.
TEST(FirstMatchIndex, KeepsEveryKeyAsItGrows) {
  FirstMatchIndex index;
  constexpr int kKeys = 100000;
  for (int i = 0; i < kKeys; ++i) ASSERT_TRUE(index.Add(std::to_string(i), {std::to_string(i * 2)}));
  for (int i = 0; i < kKeys; i += 7) ASSERT_FALSE(index.Add(std::to_string(i), {"otra"}));
  ASSERT_EQ(index.size(), static_cast<size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) {
    const FirstMatchIndex::Values* found = index.Find(std::to_string(i));
    ASSERT_NE(found, nullptr) << i;
    ASSERT_EQ(found->at(0), std::to_string(i * 2)) << i;
  }
  EXPECT_EQ(index.Find(std::to_string(kKeys)), nullptr);
  int expected = 0;
  for (const auto& [key, values] : index) ASSERT_EQ(key, std::to_string(expected++));
}

}  // namespace
}  // namespace pontevia::access
