// Fields by name, what their bytes mean (dbf_reader.h decodes, dbf_writer.h
// encodes), and the messages that name the table, field and record of
// whatever went wrong.
#include "dbase/dbf_shape.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "dbase/dbf_reader.h"
#include "dbase/dbf_record.h"
#include "dbase/dbf_writer.h"
#include "files/env_messages.h"
#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::access::internal {
namespace {

// Table bytes are ANSI and messages are UTF-8, so names and values shown in messages pass through
// here.
std::string U8(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

bool IsNumeric(const dbf::Field& f) {
  return f.type == dbf::kTypeNumeric || f.type == dbf::kTypeFloat;
}

// An N field with no decimals is an integer; F is always a float, whatever its decimals.
FieldType KindOf(const dbf::Field& f) {
  switch (f.type) {
    case dbf::kTypeCharacter:
      return FieldType::kCharacter;
    case dbf::kTypeLogical:
      return FieldType::kLogical;
    case dbf::kTypeNumeric:
      return f.decimals == 0 ? FieldType::kInteger : FieldType::kFloat;
    case dbf::kTypeFloat:
      return FieldType::kFloat;
    default:
      return FieldType::kOther;
  }
}

// The nearest whole number, halves to the even neighbour (0.5 -> 0, 1.5 -> 2,
// -2.5 -> -2), independent of the floating-point rounding mode.
double RoundHalfEven(double v) {
  // floor keeps diff in [0, 1). For -2.5, down is -3 and diff is 0.5; fmod(-3, 2) is -1, not 0, so
  // the result is -2.
  const double down = std::floor(v);
  const double diff = v - down;
  if (diff < 0.5) return down;
  if (diff > 0.5) return down + 1;
  return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

// A number as text the way the working tables hold numbers in character
// fields: shortest form, comma as decimal separator.
std::string NumberAsText(double v) {
  // to_chars with no format gives the shortest form that reads back the same. 2.5 gives "2,5", and
  // on error the result is empty.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, ec == std::errc() ? static_cast<size_t>(end - buf) : 0);
  for (char& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

std::string KindName(char type) {
  switch (type) {
    case 'C':
      return text::Tr("de texto (C)");
    case 'N':
    case 'F':
      // N and F share one label that shows the letter, e.g. "numérico (F)".
      return text::Format(text::Tr("numérico ({0})"),
                          {std::string_view(&type, 1)});
    case 'L':
      return text::Tr("lógico (L)");
    case 'D':
      return text::Tr("de fecha (D)");
    case 'M':
      return text::Tr("memo (M)");
    default:
      return text::Format(text::Tr("de tipo {0}"),
                          {text::ShownText(std::string_view(&type, 1))});
  }
}

}  // namespace

// Packs a name of up to 16 bytes into two words plus its size. For 8 to 16 bytes, head covers
// bytes 0-7 and tail the last 8; for 4 to 7 bytes, the first and last 4. Each byte is covered, so
// two names of the same size get equal keys only when their bytes are equal; case counts.
TableShape::NameKey TableShape::KeyOf(std::string_view s) {
  NameKey k;
  k.size = s.size();
  if (s.size() >= 8) {
    std::memcpy(&k.head, s.data(), 8);
    std::memcpy(&k.tail, s.data() + s.size() - 8, 8);
  } else if (s.size() >= 4) {
    uint32_t h, t;
    std::memcpy(&h, s.data(), 4);
    std::memcpy(&t, s.data() + s.size() - 4, 4);
    k.head = h;
    k.tail = t;
  } else {
    for (size_t i = 0; i < s.size(); ++i)
      k.head |= static_cast<uint64_t>(static_cast<uint8_t>(s[i])) << (8 * i);
  }
  return k;
}

void TableShape::Complete() {
  // Everything built here derives from fields and record_length, so it must run again whenever
  // those change.
  defs.clear();
  slots.clear();
  text_fields = 0;
  for (const dbf::Field& f : fields) {
    defs.push_back(FieldDef{f.name, KindOf(f), f.width, f.decimals, f.type});
    // Only the first 64 fields can have a bit; text fields beyond them get none.
    if (f.type == dbf::kTypeCharacter && slots.size() < 64)
      text_fields |= uint64_t{1} << slots.size();
    slots.push_back(Slot{static_cast<uint32_t>(f.offset),
                         static_cast<uint32_t>(f.width), f.type});
  }
  // The blank record is all spaces, the flag byte included, and MemoryStore::NewRecord appends it
  // as each new record.
  blank.assign(record_length, ' ');

  name_keys_.clear();
  // The size is a power of two, at least 16 and at least twice the field count. 20 fields give 64,
  // so at most half the slots fill and each probe ends at an empty one.
  size_t size = 16;
  while (size < 2 * fields.size()) size *= 2;
  name_table_.assign(size, -1);
  name_mask_ = size - 1;
  for (size_t f = 0; f < fields.size(); ++f) {
    const std::string& field_name = fields[f].name;
    // Names over 16 bytes get a placeholder key and stay out of the hash table; Find reaches them
    // only through its scan.
    name_keys_.push_back(field_name.size() <= 16 ? KeyOf(field_name)
                                                 : NameKey{~uint64_t{0}, 0, 0});
    // A name already stored is not added again, so lookups return the first of a repeated name.
    if (field_name.size() > 16 || FindStored(name_keys_[f]) >= 0)
      continue;  // a repeated name: the first one counts
    // Linear probing, with the mask wrapping the index around the table.
    size_t i = HashOf(name_keys_[f]) & name_mask_;
    while (name_table_[i] >= 0) i = (i + 1) & name_mask_;
    name_table_[i] = static_cast<int>(f);
  }
}

// Tries an exact match through the hash first, then a case-insensitive scan in field order; -1
// when neither finds the name.
int TableShape::Find(std::string_view field) const {
  if (field.size() <= 16) {
    const int f = FindStored(KeyOf(field));
    if (f >= 0) return f;
  }
  for (size_t f = 0; f < fields.size(); ++f) {
    if (text::EqualsIgnoreCase(fields[f].name, field))
      return static_cast<int>(f);
  }
  return -1;
}

// --- messages ---------------------------------------------------------------

std::string TableShape::FieldName(int f) const { return U8(fields[f].name); }

Status TableShape::NoSuchField(std::string_view field) const {
  return Status::InvalidArgument(text::Format(
      text::Tr("La tabla {0} no tiene el campo «{1}»."), {name, U8(field)}));
}
// Shown one-based, so index 0 appears as field 1.
Status TableShape::BadFieldIndex(int f) const {
  return Status::InvalidArgument(
      text::Format(text::Tr("La tabla {0} no tiene el campo número {1}."),
                   {name, std::to_string(f + 1)}));
}
Status TableShape::Closed() const {
  return Status::InvalidArgument(
      text::Format(text::Tr("La tabla {0} ya está cerrada."), {name}));
}
Status TableShape::NotEditing(int f) const {
  return Status::InvalidArgument(
      text::Format(text::Tr("No se puede escribir el campo {0} de la tabla {1}"
                            ": no hay ningún registro en edición."),
                   {FieldName(f), name}));
}
Status TableShape::ForeignIndex() const {
  return Status::InvalidArgument(text::Format(
      text::Tr("La tabla {0} ({1}) tiene un índice de producción (.MDX) que "
               "este programa no sabe actualizar, así que solo se puede leer."),
      {name, path}));
}
// number is the record number as the caller counts it, and the field bytes are shown converted to
// UTF-8.
Status TableShape::NotANumber(const char* record, uint32_t number,
                              int f) const {
  return Status::Corrupt(text::Format(
      text::Tr("El campo {0} del registro {1} de la tabla {2} ({3})"
               " no contiene un número válido: «{4}»."),
      {FieldName(f), std::to_string(number), name, path,
       U8(FieldBytes(record, f))}));
}
Status TableShape::NotALogical(const char* record, uint32_t number,
                               int f) const {
  return Status::Corrupt(text::Format(
      text::Tr("El campo {0} del registro {1} de la tabla {2} ({3}) no "
               "contiene un valor lógico válido: «{4}»."),
      {FieldName(f), std::to_string(number), name, path,
       U8(FieldBytes(record, f))}));
}
// Says which kind the field has as well as which one was needed: "no es
// numérico" alone leaves the reader guessing what it is instead.
Status TableShape::WrongKind(int f, const char* wanted) const {
  return Status::InvalidArgument(text::Format(
      text::Tr("El campo {0} de la tabla {1} es {2} y no {3}, como necesita "
               "Pontevia. La tabla no es la que espera; vuelva a exportar con "
               "Pontevia para rehacerla."),
      {FieldName(f), name, KindName(fields[f].type), text::Tr(wanted)}));
}
Status TableShape::DoesNotFit(int f, const std::string& value) const {
  return Status::InvalidArgument(text::Format(
      text::Tr("El valor {0} no cabe en el campo {1} de la tabla {2} (ancho "
               "{3}, {4} decimales)."),
      {value, FieldName(f), name, std::to_string(fields[f].width),
       std::to_string(fields[f].decimals)}));
}
Status TableShape::CutShort() const {
  return Status::Corrupt(text::Format(
      text::Tr("El archivo «{0}» de la tabla {1}"
               " se ha acortado mientras se leía: ¿lo está cambiando otro "
               "programa?"),
      {path, name}));
}
Status TableShape::AllDamaged(uint32_t count) const {
  return Status::Corrupt(
      text::Format(text::Tr("La tabla {0} («{1}») está dañada: entre sus {2}"
                            " registros no hay ninguno válido (su marca de "
                            "borrado no es ni un espacio ni «*»; en un archivo "
                            "dañado suelen ser bytes nulos)."),
                   {name, path, std::to_string(count)}) +
      text::Tr(kDamagedTableRemedy));
}

// --- reads ------------------------------------------------------------------

Result<double> TableShape::ReadNumber(const char* record, uint32_t number,
                                      int f) const {
  // kBlank needs no case of its own: ParseDbfNumber has already set v to 0.
  double v = 0;
  const std::string_view bytes = FieldBytes(record, f);
  if (IsNumeric(fields[f])) {
    if (ParseDbfNumber(bytes, &v) == DbfNumber::kBad)
      return NotANumber(record, number, f);
    return v;
  }
  if (fields[f].type == dbf::kTypeCharacter) {
    // A number kept as text: blank is 0, the comma or the point separates
    // decimals.
    if (ParseDbfNumber(text::Trim(bytes), &v) == DbfNumber::kBad)
      return NotANumber(record, number, f);
    return v;
  }
  // Other types try the binary decoders; only a type or width they reject ends in WrongKind.
  if (ParseDbfBinaryNumber(fields[f].type, dbase7, bytes, &v)) return v;
  return WrongKind(f, text::N_("numérico"));
}

Result<std::string> TableShape::GetText(const char* record, uint32_t number,
                                        int f) const {
  const dbf::Field& d = fields[f];
  // N and F go through the comma form of GetNumberText, not their raw bytes.
  if (IsNumeric(d)) return GetNumberText(record, number, f);
  if (d.type == dbf::kTypeLogical) {
    const char c = FieldBytes(record, f)[0];
    const int b = ParseDbfLogical(c);
    if (b < 0) return NotALogical(record, number, f);
    // An unset logical gives "", kept apart from "F", though GetBool reads both as false.
    if (c == ' ' || c == '?' || c == '\0') return std::string();
    return std::string(b ? "T" : "F");
  }
  return std::string(TrimmedField(record, slots[f]));
}

Result<std::string> TableShape::GetNumberText(const char* record,
                                              uint32_t number, int f) const {
  const dbf::Field& d = fields[f];
  if (IsNumeric(d)) {
    std::string out;
    if (!DbfNumberText(FieldBytes(record, f), &out))
      return NotANumber(record, number, f);
    return out;
  }
  // A character field is returned as stored, without checking that it holds a number.
  if (d.type == dbf::kTypeCharacter)
    return std::string(TrimmedField(record, slots[f]));
  return WrongKind(f, text::N_("numérico"));
}

Result<double> TableShape::GetFloat(const char* record, uint32_t number,
                                    int f) const {
  return ReadNumber(record, number, f);
}

Result<int64_t> TableShape::GetInteger(const char* record, uint32_t number,
                                       int f) const {
  Result<double> v = ReadNumber(record, number, f);
  if (!v.ok()) return v.status();
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const double r = RoundHalfEven(*v);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) {
    return Status::InvalidArgument(text::Format(
        text::Tr("El valor del campo {0} del registro {1} de la tabla {2} es "
                 "demasiado grande para un número entero."),
        {FieldName(f), std::to_string(number), name}));
  }
  return static_cast<int64_t>(r);
}

Result<bool> TableShape::GetBool(const char* record, uint32_t number,
                                 int f) const {
  if (fields[f].type != dbf::kTypeLogical)
    return WrongKind(f, text::N_("lógico"));
  // A blank, '?' or NUL byte reads as false here.
  const int b = ParseDbfLogical(FieldBytes(record, f)[0]);
  if (b < 0) return NotALogical(record, number, f);
  return b == 1;
}

// --- writes -----------------------------------------------------------------

void TableShape::PutText(char* record, int f, std::string_view value) const {
  // Text longer than the field is cut without error, and shorter text is padded with blanks.
  dbf::PutText(value, static_cast<size_t>(fields[f].width),
               record + fields[f].offset);
}

Status TableShape::PutNumber(char* record, int f, double v) const {
  // FormatDbfNumber reports a value that does not fit the width and decimals; the message shows
  // that value in the comma form.
  if (!FormatDbfNumber(v, fields[f].width, fields[f].decimals,
                       record + fields[f].offset)) {
    return DoesNotFit(f, NumberAsText(v));
  }
  return Status::OK();
}

Status TableShape::SetText(char* record, int f, std::string_view value) const {
  const dbf::Field& d = fields[f];
  // Character fields store the text as given, cut to the width.
  if (d.type == dbf::kTypeCharacter) {
    PutText(record, f, value);
    return Status::OK();
  }
  if (IsNumeric(d)) {
    std::string_view t = text::Trim(value);
    double v = 0;
    switch (ParseDbfNumber(t, &v)) {
      case DbfNumber::kBlank:
        // Blank text blanks the whole field, which reads back as kBlank.
        PutText(record, f, "");
        return Status::OK();
      case DbfNumber::kValue:
        return PutNumber(record, f, v);
      case DbfNumber::kBad:
        return Status::InvalidArgument(text::Format(
            text::Tr("El texto «{0}» no es un número y no se puede guardar en "
                     "el campo {1} de la tabla {2}."),
            {U8(value), FieldName(f), name}));
    }
  }
  if (d.type == dbf::kTypeLogical) {
    std::string_view t = text::Trim(value);
    const int b = t.empty() ? -2 : ParseDbfLogical(t[0]);
    // Only the first character counts, so "no" writes 'F' and "Tal" writes 'T'. 'S' or 's' gives
    // -1 from ParseDbfLogical, which is not 0, so it writes 'T'. Empty text writes the unset
    // blank.
    if (t.empty() || b >= 0 || t[0] == 'S' || t[0] == 's') {
      record[d.offset] = t.empty() ? ' ' : (b == 0 ? 'F' : 'T');
      return Status::OK();
    }
    return Status::InvalidArgument(text::Format(
        text::Tr("El texto «{0}» no es un valor lógico para el campo {1} de "
                 "la tabla {2}."),
        {U8(value), FieldName(f), name}));
  }
  // D, M and every other type are rejected for text.
  return WrongKind(f, text::N_("de un tipo que este programa sepa escribir"));
}

Status TableShape::SetBool(char* record, int f, bool value) const {
  const char c = value ? 'T' : 'F';
  switch (fields[f].type) {
    case dbf::kTypeLogical:
      record[fields[f].offset] = c;
      return Status::OK();
    case dbf::kTypeCharacter:
      // A character field gets "T" or "F", padded to its width.
      PutText(record, f, std::string_view(&c, 1));
      return Status::OK();
    default:
      return WrongKind(f, text::N_("lógico"));
  }
}

Status TableShape::SetFloat(char* record, int f, double value) const {
  const dbf::Field& d = fields[f];
  if (IsNumeric(d)) return PutNumber(record, f, value);
  if (d.type == dbf::kTypeCharacter) {
    // The shortest comma form is stored, cut without error if it is wider than the field.
    PutText(record, f, NumberAsText(value));
    return Status::OK();
  }
  return WrongKind(f, text::N_("numérico"));
}

Status TableShape::SetInteger(char* record, int f, int64_t value) const {
  const dbf::Field& d = fields[f];
  if (IsNumeric(d)) {
    // The int64 goes straight to FormatDbfInteger without passing through double, which would lose
    // integers above 2^53.
    if (!FormatDbfInteger(value, d.width, d.decimals, record + d.offset))
      return DoesNotFit(f, std::to_string(value));
    return Status::OK();
  }
  if (d.type == dbf::kTypeCharacter) {
    PutText(record, f, std::to_string(value));
    return Status::OK();
  }
  return WrongKind(f, text::N_("numérico"));
}

}  // namespace pontevia::access::internal
