// The help carries every page in Spanish and in Catalan: the Catalan
// contents list the same pages in the same order, from ca/, the help file
// takes them all in, and each Catalan page keeps the anchors the other pages
// link to.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace pontevia {
namespace {

std::string ReadHelp(const std::string& relative) {
  std::ifstream in(std::string(PONTEVIA_SOURCE_DIR) + "/help/" + relative,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

std::vector<std::string> Matches(const std::string& text, const char* re) {
  std::vector<std::string> out;
  const std::regex pattern(re);
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end;
       it != end; ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

TEST(HelpPages, EverySpanishPageHasItsCatalanTwin) {
  const char* kLocal = R"re(name="Local" value="([^"]+)")re";
  const std::vector<std::string> spanish = Matches(ReadHelp("toc.hhc"), kLocal);
  const std::vector<std::string> catalan =
      Matches(ReadHelp("ca/toc.hhc"), kLocal);
  ASSERT_FALSE(spanish.empty());
  std::vector<std::string> expected;
  for (const std::string& page : spanish) expected.push_back("ca/" + page);
  EXPECT_EQ(catalan, expected);

  const std::string project = ReadHelp("gestib.hhp");
  for (const std::string& page : spanish) {
    SCOPED_TRACE(page);
    EXPECT_NE(project.find("\n" + page + "\n"), std::string::npos);
    EXPECT_NE(project.find("\nca/" + page + "\n"), std::string::npos);
    const char* kId = R"re(id="([^"]+)")re";
    const std::vector<std::string> ids = Matches(ReadHelp(page), kId);
    const std::vector<std::string> ca_ids =
        Matches(ReadHelp("ca/" + page), kId);
    EXPECT_EQ(std::set<std::string>(ca_ids.begin(), ca_ids.end()),
              std::set<std::string>(ids.begin(), ids.end()));
  }
}

}  // namespace
}  // namespace pontevia
