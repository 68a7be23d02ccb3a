// Feeds raw bytes to the streaming selection the export reads GestIB's file
// with, and reads what the builders read from it; then to the XML loader
// (the libxml2 backend), reading the same and writing a value back into a new
// element. Any outcome but a crash, a hang or a sanitizer report is fine.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_document.h"
#include "xml/xml_node_impl.h"
#include "xml/xml_selection.h"

namespace {

using pontevia::access::XmlDocument;
using pontevia::access::XmlNode;

void ReadAttributes(const XmlNode& node, std::unique_ptr<XmlDocument>& doc) {
  static const char* const kNames[] = {"codi", "curs", "descripcio", "curta",
                                       "nom"};
  bool present = false;
  bool lossy = false;
  std::string last;
  for (const char* name : kNames) last = node.Attribute(name, &present, &lossy);
  (void)node.Line();
  (void)node.Name();
  XmlNode copy = doc->CreateElement("SESSIO");
  (void)copy.SetAttribute("placa", last);
  (void)copy.SetAttribute("placa", node.Name());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const char* const kPaths[] = {
      "/CENTRE/MATERIES/MATERIA", "/CENTRE/ACTIVITATS/ACTIVITAT",
      "/CENTRE/PLACES/PLACA", "/CENTRE/AULES/AULA", "/CENTRE/CURSOS/CURS"};
  pontevia::access::XmlSelection selection(
      {kPaths[0], kPaths[1], kPaths[2], kPaths[3], kPaths[4],
       "/CENTRE/CURSOS/CURS/GRUP"},
      {"codi", "curs", "descripcio", "curta", "nom"});
  if (pontevia::access::SelectXmlBytes(bytes, "fuzz.xml", &selection).ok()) {
    for (const char* path : kPaths) {
      for (const auto& element : selection.Select(path)) {
        bool present = false;
        bool lossy = false;
        for (const char* name :
             {"codi", "curs", "descripcio", "curta", "nom"}) {
          (void)element.Attribute(name, &present, &lossy);
        }
        (void)element.Line();
        for (const auto& group : element.Children("GRUP"))
          (void)group.Attribute("nom");
      }
    }
  }

  std::unique_ptr<XmlDocument> doc;
  if (!pontevia::access::LoadXmlBytes(bytes, "fuzz.xml", &doc).ok()) return 0;
  for (const char* path : kPaths) {
    for (const XmlNode& node : doc->SelectNodes(path)) {
      ReadAttributes(node, doc);
      for (const XmlNode& group : node.Children("GRUP"))
        ReadAttributes(group, doc);
    }
  }
  XmlNode root = doc->DocumentElement();
  ReadAttributes(root, doc);
  return 0;
}
