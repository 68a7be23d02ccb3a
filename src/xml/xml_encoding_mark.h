// A file that starts with the UTF-8 byte-order mark but declares another
// encoding (encoding="windows-1252", say) says two things at once. libxml2
// believes the declaration and MSXML the mark, so the same file would give
// garbled accents on one build and not on the other. Both builds settle it
// here, before the parser sees the bytes, the way the UTF-16 marks already
// are: the mark wins, when the text really is UTF-8, and the user is told.
#pragma once

#include <string>

#include "base/status.h"

namespace pontevia::access {

// When `bytes` start with the UTF-8 mark and the XML declaration names
// another encoding: if the rest is valid UTF-8, rewrites the declaration to
// say UTF-8 (lines and columns stay where they were) and sets *note to a
// Spanish warning naming `file_name` and the declared encoding; if it is not,
// fails with kBadInput, since nobody can tell how its accented letters were
// meant. Otherwise leaves everything as it is and clears *note.
Status ReconcileUtf8Mark(const std::string& file_name, std::string* bytes,
                         std::string* note);

}  // namespace pontevia::access
