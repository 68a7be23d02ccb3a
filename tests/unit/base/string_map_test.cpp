/*
 * Exercises StringMap, where Insert keeps the value already stored for a key and reports through
 * an optional flag whether the key was new, and Find returns a pointer to the value or null. One
 * test grows the map to 100000 keys; the other checks that near-identical keys stay apart.
 */
#include "base/string_map.h"

#include <gtest/gtest.h>

#include <string>

namespace pontevia {
namespace {

TEST(StringMap, KeepsTheFirstValueOfEachKeyThroughEveryGrowth) {
  StringMap<int> map;
  for (int i = 0; i < 100000; ++i) {
    bool added = false;
    map.Insert("K" + std::to_string(i), i, &added);
    ASSERT_TRUE(added) << i;
  }
  bool added = true;
  // An existing key returns its stored value, 7, not the offered -1, and clears the flag.
  EXPECT_EQ(map.Insert("K7", -1, &added), 7);
  EXPECT_FALSE(added);
  ASSERT_EQ(map.size(), 100000u);
  // Stepping by 997 samples keys from across the whole range.
  for (int i = 0; i < 100000; i += 997) {
    const int* found = map.Find("K" + std::to_string(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, i);
  }
  EXPECT_EQ(map.Find("K100000"), nullptr);
}

TEST(StringMap, KeysCompareByteForByte) {
  // Empty, case, a trailing blank, a NUL inside, bytes over 127, and keys
  // longer than the arena's blocks all stay apart.
  const std::string long_a(70000, 'a');
  // long_b differs from long_a only in its last byte, so the two stay apart only if the whole key
  // is compared.
  const std::string long_b = long_a.substr(0, 69999) + "b";
  const std::string keys[] = {"",
                              "MAT",
                              "mat",
                              "MAT ",
                              std::string("M\0T", 3),
                              "\xD1"
                              "A",
                              long_a,
                              long_b};
  StringMap<int> map;
  // The keys array holds eight entries, so this inserts each of them once.
  for (int i = 0; i < 8; ++i) map.Insert(keys[i], i);
  ASSERT_EQ(map.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const int* found = map.Find(keys[i]);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, i);
  }
  EXPECT_FALSE(map.Contains("MA"));
  // Even the empty key is absent from a map that was never filled.
  EXPECT_FALSE(StringMap<int>().Contains(""));
}

}  // namespace
}  // namespace pontevia
