// What the export reads of GestIB's file: the elements at five paths (and
// each course's groups) with the attributes the table builders use. The file
// is read once, as a stream, into a selection of just these (xml_selection.h).
#pragma once

#include "xml/xml_selection.h"

namespace pontevia::exporter {

inline constexpr char kSubjectsPath[] = "/CENTRE/MATERIES/MATERIA";
inline constexpr char kActivitiesPath[] = "/CENTRE/ACTIVITATS/ACTIVITAT";
inline constexpr char kPostsPath[] = "/CENTRE/PLACES/PLACA";
inline constexpr char kRoomsPath[] = "/CENTRE/AULES/AULA";
inline constexpr char kCoursesPath[] = "/CENTRE/CURSOS/CURS";
// A course's groups are its GRUP children.
inline constexpr char kGroupElement[] = "GRUP";
inline constexpr char kGroupsPath[] = "/CENTRE/CURSOS/CURS/GRUP";

// An empty selection asking for all of the above.
access::XmlSelection GestibSelection();

}  // namespace pontevia::exporter
