#include "export/gestib_source.h"

#include <string>

namespace pontevia::exporter {

access::XmlSelection GestibSelection() {
  return access::XmlSelection(
      {kSubjectsPath, kActivitiesPath, kPostsPath, kRoomsPath, kCoursesPath,
       std::string(kCoursesPath) + "/" + kGroupElement},
      {"codi", "curs", "descripcio", "curta", "nom"});
}

}  // namespace pontevia::exporter
