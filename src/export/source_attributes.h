// Reading the attributes of the source document's elements as the table
// builders need them: trimmed and in Windows-1252 (the XML surface does
// both). An element may lack an attribute a builder reads; that reads as the
// empty text and is reported, naming the element, the attribute and the line,
// so the user can mend the file while the export still goes on.
#pragma once

#include <string>
#include <string_view>

namespace pontevia::access {
class XmlElement;
struct WorkingTable;
}  // namespace pontevia::access

namespace pontevia::exporter {

class WarningLog;
struct WarningPlace;

// "elemento NAME de la línea N" (without the line where the backend gives
// none), for messages that point at an element; "El elemento ..." when it
// starts the sentence.
std::string ElementWhere(const access::XmlElement& element,
                         bool starts_sentence = false);

// `attribute` of `element`, for a warning's place (UTF-8).
WarningPlace PlaceOf(const access::XmlElement& element,
                     std::string_view attribute);

// The warning for an element that lacks an attribute, in the words staff use:
// which subject, teacher, room, course or group (by its GestIB code, when it
// has one), which datum is missing, what the export does instead and where
// the datum can be completed. `line` is 0 where the backend gives none.
std::string MissingAttributeMessage(std::string_view element, int line,
                                    std::string_view attribute,
                                    std::string_view code);

// The attribute's value; `warnings` must not be null.
std::string ReadAttribute(const access::XmlElement& element,
                          std::string_view name, WarningLog* warnings);

// Reports an attribute that is there but empty (trimmed), saying what the
// element lacks in Horalia for it: an element whose code is empty cannot be
// traced back to GestIB, a room without description or a post without
// abbreviation is left without a code of its own. An attribute that is not
// there at all has been reported by ReadAttribute already.
void WarnIfEmpty(const access::XmlElement& element, std::string_view name,
                 const std::string& value, WarningLog* warnings);

// Reports a text that the field at `position` of `table` keeps cut, naming
// the element, the attribute the text comes from (`attribute`) and what is
// lost, so that a description or name longer than Horalia's field does not
// lose its end in silence. `value` is the text as written to the field
// (Windows-1252, where one character is one byte); `stored`, when not
// empty, is what the builder made of it to fit (else its first characters).
void WarnIfCut(const access::XmlElement& element, std::string_view attribute,
               std::string_view value, const access::WorkingTable& table,
               int position, WarningLog* warnings,
               std::string_view stored = {});

}  // namespace pontevia::exporter
