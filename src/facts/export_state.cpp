/*
 * Writes and reads the export state file as lines of fields split by single blanks. The file holds
 * a header, one exportacion line with the seconds and the stamp, one retirado line per retired
 * code, one cambio line per change, and then fin. Kinds and change types are written as fixed
 * Spanish words, and each text field is percent-escaped so that no field holds a blank.
 * ParseExportState rebuilds the state line by line and rejects any deviation, and ReadExportState
 * and WriteExportState tie it to the file in the working folder.
 */
#include "facts/export_state.h"

#include <charconv>

#include "text/catalogue.h"

namespace pontevia::exporter {
namespace {

// The parser compares the first line with this text exactly, so any other header or number is read
// as corrupt.
constexpr char kHeader[] = "pontevia-codigos 1";

const char* KindWord(ElementKind kind) {
  switch (kind) {
    case ElementKind::kSubject:
      return "materia";
    case ElementKind::kActivity:
      return "actividad";
    case ElementKind::kTeacher:
      return "profesor";
    case ElementKind::kRoom:
      return "aula";
    case ElementKind::kGroup:
      return "grupo";
  }
  return "materia";
}

// Tries each kind's word in turn. When none matches, *kind is left unchanged and false is
// returned.
bool KindFromWord(std::string_view word, ElementKind* kind) {
  for (ElementKind k :
       {ElementKind::kSubject, ElementKind::kActivity, ElementKind::kTeacher,
        ElementKind::kRoom, ElementKind::kGroup}) {
    if (word == KindWord(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

const char* WhatWord(ElementChange::What what) {
  switch (what) {
    case ElementChange::What::kAdded:
      return "alta";
    case ElementChange::What::kRemoved:
      return "baja";
    case ElementChange::What::kRenamed:
      return "nombre";
  }
  return "alta";
}

bool WhatFromWord(std::string_view word, ElementChange::What* what) {
  for (auto w : {ElementChange::What::kAdded, ElementChange::What::kRemoved,
                 ElementChange::What::kRenamed}) {
    if (word == WhatWord(w)) {
      *what = w;
      return true;
    }
  }
  return false;
}

// A field on its line: blanks, control bytes, '%' and DEL as %XX, so that
// fields split on single blanks whatever a code holds ('Taller de ' ends in
// one); the empty text as a lone '%', which no escape can be.
void AppendField(std::string_view text, std::string* out) {
  out->push_back(' ');
  if (text.empty()) {
    out->push_back('%');
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // 'Taller de ' becomes 'Taller%20de%20', and '%' itself becomes '%25', so DecodeField can undo
    // every escape.
    if (b <= 0x20 || b == '%' || b == 0x7F) {
      out->push_back('%');
      out->push_back(kHex[b >> 4]);
      out->push_back(kHex[b & 15]);
    } else {
      out->push_back(c);
    }
  }
}

// Only uppercase hex digits are accepted, the same ones kHex gives AppendField.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeField(std::string_view field, std::string* out) {
  out->clear();
  // A lone '%' is the empty text. A truly empty field only comes from two blanks in a row, which
  // AppendField never writes.
  if (field == "%") return true;
  if (field.empty()) return false;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto b = static_cast<unsigned char>(field[i]);
    // A raw blank, control byte or DEL cannot come from AppendField, so it marks a damaged field.
    if (b <= 0x20 || b == 0x7F) return false;
    if (field[i] != '%') {
      out->push_back(field[i]);
      continue;
    }
    // An escape needs two more bytes. '%41' has size 3 and 0 + 2 < 3, so it is read, while a
    // trailing '%4' fails because 2 >= 2.
    if (i + 2 >= field.size()) return false;
    const int hi = HexValue(field[i + 1]), lo = HexValue(field[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// Splits on every single blank and keeps empty parts. A line without blanks, even an empty one,
// gives one part, so parts[0] always exists.
std::vector<std::string_view> SplitLine(std::string_view line) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t space = line.find(' ', start);
    parts.push_back(line.substr(start, space == std::string_view::npos
                                           ? std::string_view::npos
                                           : space - start));
    if (space == std::string_view::npos) return parts;
    start = space + 1;
  }
}

}  // namespace

// These pass through text::Tr, so sentences get translated nouns. The last return covers a value
// outside the enumerators.
const char* KindName(ElementKind kind) {
  switch (kind) {
    case ElementKind::kSubject:
      return text::Tr("la materia");
    case ElementKind::kActivity:
      return text::Tr("la actividad");
    case ElementKind::kTeacher:
      return text::Tr("el profesor");
    case ElementKind::kRoom:
      return text::Tr("el aula");
    case ElementKind::kGroup:
      return text::Tr("el grupo");
  }
  return text::Tr("el elemento");
}

const char* KindSingular(ElementKind kind) {
  switch (kind) {
    case ElementKind::kSubject:
      return text::Tr("materia");
    case ElementKind::kActivity:
      return text::Tr("actividad");
    case ElementKind::kTeacher:
      return text::Tr("profesor");
    case ElementKind::kRoom:
      return text::Tr("aula");
    case ElementKind::kGroup:
      return text::Tr("grupo");
  }
  return text::Tr("elemento");
}

const char* KindPlural(ElementKind kind) {
  switch (kind) {
    case ElementKind::kSubject:
      return text::Tr("materias");
    case ElementKind::kActivity:
      return text::Tr("actividades");
    case ElementKind::kTeacher:
      return text::Tr("profesores");
    case ElementKind::kRoom:
      return text::Tr("aulas");
    case ElementKind::kGroup:
      return text::Tr("grupos");
  }
  return text::Tr("elementos");
}

std::string SerializeExportState(const ExportState& state) {
  std::string out = std::string(kHeader) + "\n";
  out += "exportacion " + std::to_string(state.exported_at);
  AppendField(state.exported_stamp, &out);
  out += "\n";
  for (const RetiredCode& r : state.retired) {
    out += "retirado";
    AppendField(KindWord(r.kind), &out);
    for (const std::string* field :
         {&r.code, &r.codi, &r.name, &r.nivel, &r.curso}) {
      AppendField(*field, &out);
    }
    out += "\n";
  }
  for (const ElementChange& c : state.changes) {
    out += "cambio";
    AppendField(KindWord(c.kind), &out);
    AppendField(WhatWord(c.what), &out);
    for (const std::string* field : {&c.code, &c.codi, &c.name, &c.old_name})
      AppendField(*field, &out);
    out += "\n";
  }
  out += "fin\n";
  return out;
}

Status ParseExportState(const std::string& bytes, ExportState* state) {
  *state = ExportState();
  // One error value for every fault: it names the file but not the line.
  const Status bad = Status::Corrupt(text::Format(
      text::Tr("El archivo {0} de la carpeta de trabajo está dañado."),
      {kExportStateName}));
  size_t pos = 0;
  bool first = true, timed = false, ended = false;
  std::string fields[6];
  while (pos < bytes.size()) {
    const size_t end = bytes.find('\n', pos);
    // A last line without '\n', or any line after fin, makes the whole file corrupt.
    if (end == std::string::npos || ended) return bad;
    const std::string_view line(bytes.data() + pos, end - pos);
    pos = end + 1;
    if (first) {
      if (line != kHeader) return bad;
      first = false;
      continue;
    }
    if (line == "fin") {
      ended = true;
      continue;
    }
    const std::vector<std::string_view> parts = SplitLine(line);
    // Only one exportacion line is accepted. A second one fails !timed and falls to the final
    // else.
    if (parts[0] == "exportacion" && parts.size() == 3 && !timed) {
      const std::string_view number = parts[1];
      auto [at, ec] = std::from_chars(
          number.data(), number.data() + number.size(), state->exported_at);
      // The whole field must be the number. '17x' stops at 'x' and is rejected.
      if (ec != std::errc() || at != number.data() + number.size()) return bad;
      if (!DecodeField(parts[2], &state->exported_stamp)) return bad;
      timed = true;
    } else if (parts[0] == "retirado" && parts.size() == 7) {
      RetiredCode r;
      if (!KindFromWord(parts[1], &r.kind)) return bad;
      // Parts 2 to 6 decode into these five texts, in the order SerializeExportState wrote them.
      std::string* out[] = {&r.code, &r.codi, &r.name, &r.nivel, &r.curso};
      for (size_t i = 0; i < 5; ++i) {
        if (!DecodeField(parts[i + 2], out[i])) return bad;
      }
      state->retired.push_back(std::move(r));
    } else if (parts[0] == "cambio" && parts.size() == 7) {
      ElementChange c;
      if (!KindFromWord(parts[1], &c.kind) || !WhatFromWord(parts[2], &c.what))
        return bad;
      std::string* out[] = {&c.code, &c.codi, &c.name, &c.old_name};
      for (size_t i = 0; i < 4; ++i) {
        if (!DecodeField(parts[i + 3], out[i])) return bad;
      }
      state->changes.push_back(std::move(c));
    } else {
      return bad;
    }
  }
  // Both fin and the exportacion line are required, so a file cut anywhere before fin is rejected.
  if (!ended || !timed) return bad;
  return Status::OK();
}

Status ReadExportState(access::Env* env, const std::string& folder,
                       ExportState* state) {
  *state = ExportState();
  const std::string path = access::JoinPath(folder, kExportStateName);
  // A missing file gives NotFound and a damaged one gives Corrupt, so the two cases can be told
  // apart.
  if (!env->FileExists(path))
    return Status::NotFound(text::Format(text::Tr("No existe {0}."), {path}));
  std::string bytes;
  PONTEVIA_RETURN_IF_ERROR(env->ReadFile(path, &bytes));
  Status parsed = ParseExportState(bytes, state);
  // The state is reset so that no half-read lines remain. The message names the full path, not the
  // bare file name used by the parser's own error.
  if (!parsed.ok()) {
    *state = ExportState();
    return Status::Corrupt(
        text::Format(text::Tr("El archivo {0} está dañado."), {path}));
  }
  return Status::OK();
}

Status WriteExportState(access::Env* env, const std::string& folder,
                        const ExportState& state) {
  const std::string bytes = SerializeExportState(state);
  // The whole text is built before the file is opened, and the callback only appends it.
  return access::ReplaceFileContents(
      env, access::JoinPath(folder, kExportStateName),
      [&bytes](access::WritableFile* file) { return file->Append(bytes); });
}

}  // namespace pontevia::exporter
