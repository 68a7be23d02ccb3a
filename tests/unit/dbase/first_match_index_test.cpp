// The first-match lookup behind every lookup by code of both runs: the first
// record of a key wins, keys match exactly, and nothing is lost as it grows.
#include "dbase/first_match_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pontevia::access {
namespace {

TEST(FirstMatchIndex, FirstOfAKeyWinsAndKeysMatchExactly) {
  FirstMatchIndex index;
  EXPECT_FALSE(index.Find("A1")) << "empty";
  EXPECT_TRUE(index.Add("A1", {"primer"}));
  EXPECT_FALSE(index.Add("A1", {"segon"}));
  EXPECT_TRUE(index.Add("a1", {"minúscula"}));
  EXPECT_TRUE(index.Add("", {"buit"}));
  const struct {
    const char* key;
    const char* want;  // null: not found
  } kCases[] = {{"A1", "primer"},
                {"a1", "minúscula"},
                {"", "buit"},
                {"A1 ", nullptr},
                {"A", nullptr}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    const FirstMatchIndex::Entry found = index.Find(c.key);
    if (c.want == nullptr) {
      EXPECT_FALSE(found);
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found.key(), c.key);
      EXPECT_EQ(found[0], c.want);
    }
  }
  EXPECT_EQ(index.size(), 3u);
}

// An entry gives back each of its values as it came, however many there
// are and whatever their lengths, empty ones and odd sizes included; past
// the last one, and on a key not found, a value reads empty.
TEST(FirstMatchIndex, EntriesGiveBackEveryValue) {
  const std::vector<std::vector<std::string>> kValues = {
      {},
      {""},
      {"", "", ""},
      {"a", "bc", "def"},
      {std::string(300, 'x'), "", "y"},
      {"Plaça", "1"}};
  auto key = [](size_t i) {
    return std::string("k").append(std::to_string(i));
  };
  FirstMatchIndex index;
  for (size_t i = 0; i < kValues.size(); ++i)
    ASSERT_TRUE(index.Add(key(i), kValues[i]));
  for (size_t i = 0; i < kValues.size(); ++i) {
    SCOPED_TRACE(i);
    const FirstMatchIndex::Entry found = index.Find(key(i));
    ASSERT_TRUE(found);
    EXPECT_EQ(found.key(), key(i));
    ASSERT_EQ(found.size(), kValues[i].size());
    for (size_t v = 0; v < kValues[i].size(); ++v)
      EXPECT_EQ(found[v], kValues[i][v]);
    EXPECT_EQ(found[kValues[i].size()], "");
  }
  EXPECT_EQ(index.Find("k").size(), 0u);
  EXPECT_EQ(index.Find("k")[0], "");
}

// Growing past many table sizes keeps every key and its first values, and
// the walk gives them in the order they came.
TEST(FirstMatchIndex, KeepsEveryKeyAsItGrows) {
  FirstMatchIndex index;
  constexpr int kKeys = 100000;
  for (int i = 0; i < kKeys; ++i)
    ASSERT_TRUE(index.Add(std::to_string(i), {std::to_string(i * 2)}));
  for (int i = 0; i < kKeys; i += 7)
    ASSERT_FALSE(index.Add(std::to_string(i), {"otra"}));
  ASSERT_EQ(index.size(), static_cast<size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) {
    const FirstMatchIndex::Entry found = index.Find(std::to_string(i));
    ASSERT_TRUE(found) << i;
    ASSERT_EQ(found[0], std::to_string(i * 2)) << i;
  }
  EXPECT_FALSE(index.Find(std::to_string(kKeys)));
  for (size_t i = 0; i < index.size(); ++i)
    ASSERT_EQ(index.at(i).key(), std::to_string(i));
}

}  // namespace
}  // namespace pontevia::access
