/*
 * Settles a file that begins with the UTF-8 mark yet declares another encoding in its XML
 * declaration. ReconcileUtf8Mark finds the encoding value by scanning the declaration by hand, and
 * any missing or malformed part leaves the bytes as they are for the parser to judge.
 * FirstBadUtf8Line checks the text after the mark as strict UTF-8, and the declared name is
 * overwritten with "UTF-8" only when that check passes.
 */
#include "xml/xml_encoding_mark.h"

#include <cstdint>
#include <string_view>

#include "text/catalogue.h"

namespace pontevia::access {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The line (from 1) of the first byte that breaks UTF-8, or 0 when none does.
int FirstBadUtf8Line(std::string_view s) {
  // Lines are counted on '\n' only. A sequence fails on a lead byte outside C2 to F4, a truncated
  // tail, a byte that is not a continuation, an overlong form, a value past 10FFFF or a surrogate;
  // E0 80 80, for example, decodes to 0, below the 0x800 minimum.
  int line = 1;
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n') ++line;
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t min = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return line;
    }
    if (i + len > s.size()) return line;
    for (size_t k = 1; k < len; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return line;
      cp = cp << 6 | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return line;
    i += len;
  }
  return 0;
}

// Lower-cased in ASCII, so "UTF-8", "utf-8" and "Utf8" all count as already agreeing with the
// mark.
bool IsUtf8Name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "utf-8" || lower == "utf8";
}

}  // namespace

Status ReconcileUtf8Mark(const std::string& file_name, std::string* bytes,
                         std::string* note) {
  note->clear();
  std::string_view all = *bytes;
  if (all.substr(0, kUtf8Mark.size()) != kUtf8Mark) return Status::OK();
  const size_t decl = kUtf8Mark.size();
  // The declaration must start right after the mark; without one there is no named encoding to
  // contradict the mark.
  if (all.substr(decl, 5) != "<?xml") return Status::OK();
  const size_t decl_end = all.find("?>", decl);
  if (decl_end == std::string_view::npos)
    return Status::OK();  // the parser will say so
  const std::string_view declaration = all.substr(decl, decl_end - decl);
  // The first "encoding" inside the declaration is taken, and whitespace may stand on either side
  // of '=', as XML allows.
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return Status::OK();
  at += 8;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at >= declaration.size() || declaration[at] != '=') return Status::OK();
  ++at;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at >= declaration.size() ||
      (declaration[at] != '"' && declaration[at] != '\'')) {
    return Status::OK();
  }
  const char quote = declaration[at];
  const size_t value_begin = at + 1;
  const size_t value_end = declaration.find(quote, value_begin);
  if (value_end == std::string_view::npos) return Status::OK();
  const std::string declared(
      declaration.substr(value_begin, value_end - value_begin));
  if (IsUtf8Name(declared)) return Status::OK();

  // Everything after the mark is checked, the declaration included; the mark holds no newline, so
  // the line counted is the file's own line.
  if (int line = FirstBadUtf8Line(all.substr(decl)); line != 0) {
    return Status::BadInput(text::Format(
        text::Tr("El archivo «{0}» empieza con la marca de UTF-8, pero su "
                 "declaración dice encoding=\"{1}\" y su texto no es UTF-8 "
                 "(línea {2}): no se puede saber cómo leer sus letras "
                 "acentuadas. Vuelva a exportar el archivo desde GestIB sin "
                 "modificarlo."),
        {file_name, declared, std::to_string(line)}));
  }
  // The declaration starts at decl, so decl + value_begin places the value within the whole
  // buffer; no newline is added or removed, so every later line keeps its number.
  bytes->replace(decl + value_begin, value_end - value_begin, "UTF-8");
  *note = text::Format(
      text::Tr("El archivo «{0}» empieza con la marca de UTF-8, pero su "
               "declaración dice encoding=\"{1}\". Se ha leído como UTF-8, lo "
               "que indica la marca y lo que es su texto; compruebe los "
               "acentos de los nombres en Horalia."),
      {file_name, declared});
  return Status::OK();
}

}  // namespace pontevia::access
