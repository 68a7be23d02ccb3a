/*
 * Builds an empty selection asking for the six element paths the export reads and the five
 * attributes its builders use.
 */
#include "export/gestib_source.h"

namespace pontevia::exporter {

access::XmlSelection GestibSelection() {
  return access::XmlSelection({kSubjectsPath, kActivitiesPath, kPostsPath,
                               kRoomsPath, kCoursesPath, kGroupsPath},
                              {"codi", "curs", "descripcio", "curta", "nom"});
}

}  // namespace pontevia::exporter
