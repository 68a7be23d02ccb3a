/*
 * Reads the levels file into LevelEntry rows, stopping at the first line that breaks the format
 * and returning a status that names the file and line. ReadLevelsFile first refuses a path that is
 * not a regular file or does not exist, reads the whole file and drops a leading UTF-8 byte-order
 * mark. It then walks the text line by line. The first line, whatever it holds, picks the
 * separator and must be the header. Each later non-blank line is checked for control characters,
 * split by SplitLine, required to have three fields, converted to Windows-1252 and trimmed.
 */
#include "cli/levels_file.h"

#include <string_view>

#include "cli/commands.h"
#include "files/env.h"
#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::cli {

namespace {

// Splits one line at `separator`, honouring double-quoted fields ("" inside
// quotes is one quote). False for an unterminated quote.
bool SplitLine(std::string_view line, char separator,
               std::vector<std::string>* fields) {
  // Starting with one empty field means an empty line yields one field, and a trailing separator
  // yields an extra empty one: "a,b," gives three fields. A quote may open mid-field: `x"a""b"y`
  // gives `xa"by`.
  fields->assign(1, std::string());
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields->back().push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields->back().push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      fields->emplace_back();
    } else {
      fields->back().push_back(c);
    }
  }
  // Reaching the end still inside quotes is the only failure; the fields already split are left in
  // `fields` regardless.
  return !quoted;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters are folded, which is all the header words need.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

Status ReadLevelsFile(const std::string& path, std::vector<LevelEntry>* entries,
                      std::vector<std::string>* warnings) {
  // Only `entries` is reset; `warnings` is only appended to, so notes a caller already holds stay.
  entries->clear();
  access::Env* env = access::Env::Default();
  // Checked before FileExists so that a folder or a pipe gets its own reason rather than "No
  // existe archivo". A missing path gives an empty reason and falls through to the next check.
  if (std::string why = NotAFileReason(path); !why.empty()) {
    return Status::NotFound(text::Format(
        text::Tr("No es un archivo: {0} ({1}). Indique el archivo de niveles y "
                 "cursos."),
        {path, why}));
  }
  if (!env->FileExists(path))
    return Status::NotFound(
        text::Format(text::Tr("No existe archivo: {0}"), {path}));
  std::string contents;
  PONTEVIA_RETURN_IF_ERROR(env->ReadFile(path, &contents));
  std::string_view rest = contents;
  // The byte-order mark is removed before the header is read; with it, "codi" would not match.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);

  const std::string kHelp = text::Tr(
      " La primera línea debe ser codi,nivel,curso (o codi;nivel;curso) y cada "
      "línea siguiente el código GestIB de un curso, su nivel y su curso.");
  char separator = 0;
  int line_number = 0;
  std::vector<std::string> fields;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without '\n' is taken whole. A file that ends in '\n' adds no empty final line,
    // because `rest` is then empty.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Drops the '\r' of Windows line ends; a '\r' anywhere else stays and is refused below as a
    // control character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_number;
    // The count includes the header and blank lines, so it matches the line an editor shows. The
    // same number goes into entry.line.
    const std::string where = text::Format(text::Tr("«{0}», línea {1}: "),
                                           {path, std::to_string(line_number)});
    // `separator` is still 0 only on the first line, so this branch runs once. ';' is chosen only
    // when the header has ';' and no ','. "codi;nivel;curso" gives ';', and "codi,nivel;curso"
    // gives ',' and then fails the header check.
    if (separator == 0) {
      separator = line.find(';') != std::string_view::npos &&
                          line.find(',') == std::string_view::npos
                      ? ';'
                      : ',';
      if (!SplitLine(line, separator, &fields) || fields.size() != 3 ||
          Lower(text::Trim(fields[0])) != "codi" ||
          Lower(text::Trim(fields[1])) != "nivel" ||
          Lower(text::Trim(fields[2])) != "curso") {
        return Status::BadInput(
            where + text::Tr("la cabecera no es la esperada.") + kHelp);
      }
      continue;
    }
    // Blank lines are skipped only after the header; a blank first line fails as a wrong header.
    if (text::Trim(line).empty()) continue;
    // The scan runs over the raw line before splitting, so a control character inside quotes is
    // refused too; tab is let through.
    for (char c : line) {
      // A NUL or another control character (DEL among them) is no part of a
      // code, a level or a course; it would reach the courses table unseen and
      // break Horalia's lookups.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
        return Status::BadInput(
            where +
            text::Format(
                text::Tr("tiene un carácter de control (código {0}), que no "
                         "puede ir en un código, un nivel ni un curso. Guarde "
                         "el archivo de nuevo como texto."),
                {std::to_string(static_cast<unsigned char>(c))}));
      }
    }
    if (!SplitLine(line, separator, &fields)) {
      return Status::BadInput(where + text::Tr("unas comillas no se cierran.") +
                              kHelp);
    }
    if (fields.size() != 3) {
      return Status::BadInput(
          where +
          text::Format(text::Tr("tiene {0} columnas y deben ser 3."),
                       {std::to_string(fields.size())}) +
          kHelp);
    }
    // One flag is shared by the three conversions, so a line gives at most one warning. The
    // conversion comes before Trim.
    bool lossy = false;
    LevelEntry entry;
    entry.codi = std::string(text::Trim(text::Utf8ToAnsi(fields[0], &lossy)));
    entry.nivel = std::string(text::Trim(text::Utf8ToAnsi(fields[1], &lossy)));
    entry.curso = std::string(text::Trim(text::Utf8ToAnsi(fields[2], &lossy)));
    entry.line = line_number;
    if (lossy) {
      warnings->push_back(
          where + text::Tr("tiene caracteres que las tablas de Horalia no "
                           "pueden guardar; se han cambiado por «?»."));
    }
    entries->push_back(std::move(entry));
  }
  // Still 0 only if no line was read at all, that is an empty file or one holding just the
  // byte-order mark.
  if (separator == 0)
    return Status::BadInput(
        text::Format(text::Tr("«{0}» está vacío."), {path}) + kHelp);
  return Status::OK();
}

}  // namespace pontevia::cli
