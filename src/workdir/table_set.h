// Which files of the working folder make up one set of working tables: the
// files a commit moves in together, copies into Copias together, and a
// journal may name. Nothing else in the folder (Horalia's own files, its
// solution, whatever staff keep there) is ever moved, copied or removed by
// a commit or its undoing.
//
// The set is the caller's to say (the working tables' schema gives the one
// every run uses); this room only keeps the set whole.
#pragma once

#include <string>
#include <vector>

namespace pontevia::workdir {

struct TableSet {
  // Tables by their name without extension, upper case ("ASIGNOMT"): the
  // table's NAME.DBF and NAME.MDX belong to the set.
  std::vector<std::string> tables;
  // Whole file names that go in and out with the tables and describe them
  // ("Pontevia.codigos", the export's report).
  std::vector<std::string> companions;

  // True for a file of the set, in any letter case: the folder may come
  // from a system that wrote the names in lower case.
  bool Holds(const std::string& file_name) const;
};

}  // namespace pontevia::workdir
