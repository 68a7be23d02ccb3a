/*
 * Tells whether a file name belongs to a TableSet by comparing names upper-cased in ASCII:
 * companions match whole, tables match with .DBF or .MDX added.
 */
#include "workdir/table_set.h"

namespace pontevia::workdir {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) {
    // Only ASCII a to z change; bytes above 127 stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

bool TableSet::Holds(const std::string& file_name) const {
  const std::string upper = Upper(file_name);
  for (const std::string& name : companions) {
    if (upper == Upper(name)) return true;
  }
  for (const std::string& table : tables) {
    if (upper == Upper(table) + ".DBF" || upper == Upper(table) + ".MDX")
      return true;
  }
  return false;
}

}  // namespace pontevia::workdir
