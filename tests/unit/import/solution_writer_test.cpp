// The solution document written as a stream: the bytes the native XML
// backend writes for the same document, whatever the values hold.
#include "import/solution_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "files/env.h"
#include "files/string_file.h"
#include "unit/testutil/temp_folder.h"
#include "xml/xml_document.h"

namespace pontevia::importer {
namespace {

using Session = std::vector<std::pair<const char*, std::string>>;

// The document written by Session; checked on the way to give the same
// bytes as attributes written beforehand and passed to WrittenSession.
std::string Streamed(const std::vector<Session>& sessions) {
  std::string bytes, from_written;
  access::StringFile file(&bytes), written_file(&from_written);
  SolutionWriter writer(&file), written_writer(&written_file);
  EXPECT_TRUE(writer.Begin().ok());
  EXPECT_TRUE(written_writer.Begin().ok());
  for (const Session& s : sessions) {
    std::vector<SolutionWriter::Attribute> attributes;
    std::vector<std::string> written;
    for (const auto& [name, value] : s) {
      attributes.push_back({name, value});
      SolutionWriter::AppendAttribute(name, value, &written.emplace_back());
    }
    EXPECT_TRUE(writer.Session(attributes.data(), attributes.size()).ok());
    const std::vector<std::string_view> parts(written.begin(), written.end());
    EXPECT_TRUE(written_writer.WrittenSession(parts.data(), parts.size()).ok());
  }
  EXPECT_TRUE(writer.Finish().ok());
  EXPECT_TRUE(written_writer.Finish().ok());
  EXPECT_EQ(from_written, bytes);
  return bytes;
}

TEST(SolutionWriter, WritesTheDeclarationAndEscapesValues) {
  EXPECT_EQ(Streamed({}),
            "<?xml version=\"1.0\" "
            "encoding=\"UTF-8\"?>\n<HORARI><SESSIONS/></HORARI>\n");
  EXPECT_EQ(Streamed({{{"placa", "P1"},
                       {"aula", "R&D <1> \"x\"\t\n\r\x01"},
                       {"materia", "Matem\xE0tiques \x80"}},
                      {{"placa", ""}}}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HORARI><SESSIONS>"
            "<SESSIO placa=\"P1\" aula=\"R&amp;D &lt;1&gt; "
            "&quot;x&quot;&#9;&#10;&#13;?\" "
            "materia=\"Matem\xC3\xA0tiques \xE2\x82\xAC\"/>"
            "<SESSIO placa=\"\"/></SESSIONS></HORARI>\n");
}

// A document of several megabytes, with a value larger than the writer's
// whole buffer in the middle of it, comes out whole and in order.
TEST(SolutionWriter, LargeDocumentsAndHugeValuesKeepEveryByte) {
  std::vector<Session> sessions;
  std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HORARI><SESSIONS>";
  for (int i = 0; i < 60000; ++i) {
    const std::string value =
        i == 30000 ? std::string(3 << 20, 'h') : "valor-" + std::to_string(i);
    sessions.push_back({{"placa", value}, {"aula", std::to_string(i % 7)}});
    expected += "<SESSIO placa=\"" + value + "\" aula=\"" +
                std::to_string(i % 7) + "\"/>";
  }
  expected += "</SESSIONS></HORARI>\n";
  EXPECT_TRUE(Streamed(sessions) == expected);
}

#ifndef _WIN32
// Natively the document used to be built and saved by libxml2; the stream
// must give the same bytes for any value, so that nothing GestIB reads
// changes.
TEST(SolutionWriter, SameBytesAsTheNativeXmlBackend) {
  std::mt19937 random(20261213);
  const std::string alphabet =
      "aZ09 &<>\"'\t\n\r\x01\x1F\x7F\x80\x81\xA0\xE0\xFF;=/";
  std::vector<Session> sessions;
  for (int i = 0; i < 300; ++i) {
    Session s;
    for (const char* name : {"placa", "curs", "grup", "dia", "hora", "durada",
                             "aula", "materia", "activitat"}) {
      std::string value;
      for (int n = random() % 12; n > 0; --n)
        value.push_back(alphabet[random() % alphabet.size()]);
      s.push_back({name, value});
    }
    sessions.push_back(s);
  }
  for (size_t count : {size_t{0}, size_t{1}, sessions.size()}) {
    SCOPED_TRACE(count);
    const std::vector<Session> some(sessions.begin(), sessions.begin() + count);
    std::unique_ptr<access::XmlDocument> doc;
    ASSERT_TRUE(access::XmlDocument::Create(&doc).ok());
    access::XmlNode horari = doc->CreateElement("HORARI");
    ASSERT_TRUE(doc->AppendChild(horari).ok());
    access::XmlNode list = doc->CreateElement("SESSIONS");
    ASSERT_TRUE(horari.AppendChild(list).ok());
    for (const Session& s : some) {
      access::XmlNode session = doc->CreateElement("SESSIO");
      for (const auto& [name, value] : s)
        ASSERT_TRUE(session.SetAttribute(name, value).ok());
      ASSERT_TRUE(list.AppendChild(session).ok());
    }
    testing::TempFolder dir;
    const std::string path = dir.File("SolucioHorari.xml");
    ASSERT_TRUE(doc->Save(access::Env::Default(), path).ok());
    std::string saved;
    ASSERT_TRUE(access::Env::Default()->ReadFile(path, &saved).ok());
    EXPECT_EQ(Streamed(some), saved);
  }
}
#endif

}  // namespace
}  // namespace pontevia::importer
