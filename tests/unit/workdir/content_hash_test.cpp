// The sizes and hashes a commit's journal vouches for are those of the files'
// whole contents, however the files are read to take them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/env.h"
#include "unit/testutil/temp_folder.h"
#include "workdir/table_commit.h"

namespace pontevia::workdir {
namespace {

// Files of many sizes, more of them than are hashed at once, so that files
// end at every point of a piece and others take their place.
TEST(HashFiles, GivesEveryFileTheSizeAndHashOfItsWholeContents) {
  testing::TempFolder dir;
  std::mt19937 random(7);
  std::vector<std::string> paths, contents;
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536},
                      size_t{65537}, size_t{300001}, size_t{3}, size_t{0},
                      (size_t{1} << 20) + 7, size_t{131072}}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    paths.push_back(dir.File("f" + std::to_string(paths.size())));
    testing::WriteBytes(paths.back(), bytes);
    contents.push_back(bytes);
  }
  std::vector<SizeAndHash> taken;
  size_t failed = 99;
  ASSERT_TRUE(HashFiles(access::Env::Default(), paths, &taken, &failed).ok());
  ASSERT_EQ(taken.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(taken[i].size, contents[i].size()) << i;
    EXPECT_EQ(taken[i].hash, ContentHash(contents[i])) << i;
  }

  // A file that cannot be read is the one named.
  paths.insert(paths.begin() + 6, dir.File("missing"));
  EXPECT_FALSE(HashFiles(access::Env::Default(), paths, &taken, &failed).ok());
  EXPECT_EQ(failed, 6u);
}

}  // namespace
}  // namespace pontevia::workdir
