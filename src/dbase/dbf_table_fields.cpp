// Reading and writing the fields of a table's current record, by name and
// by position, with the messages that name the table, field and record of
// whatever went wrong. What a field's bytes mean is the dBase format's
// (dbf_reader.h decodes, dbf_writer.h encodes); where the record lives is the
// record store's business (dbf_table_rep.h).
#include <charconv>
#include <cmath>
#include <cstring>

#include "dbase/dbf_reader.h"
#include "dbase/dbf_table_rep.h"
#include "dbase/dbf_writer.h"
#include "files/env_messages.h"
#include "text/ansi.h"

namespace pontevia::access {
namespace {

using internal::TableRep;

// Field names and field bytes are Windows-1252; every message below passes them through here so
// that the Spanish text stays UTF-8 throughout.
std::string U8(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

// Both 'N' and 'F' hold a number as text in the record, so every reader and writer in this file
// treats them alike.
bool IsNumeric(const dbf::Field& f) {
  return f.type == dbf::kTypeNumeric || f.type == dbf::kTypeFloat;
}

// The nearest whole number, halves to the even neighbour (0.5 -> 0, 1.5 -> 2,
// -2.5 -> -2), independent of the floating-point rounding mode.
double RoundHalfEven(double v) {
  const double down = std::floor(v);
  const double diff = v - down;
  if (diff < 0.5) return down;
  if (diff > 0.5) return down + 1;
  // Only an exact half reaches this line: 2.5 gives down 2, which is even, so 2; -2.5 gives down
  // -3, fmod -1, so -2.
  return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

// A number as text the way the working tables hold numbers in character
// fields: shortest form, comma as decimal separator.
std::string NumberAsText(double v) {
  // std::to_chars without a format gives the shortest text that reads back the same value, so 2.5
  // becomes "2.5" and then "2,5". Should the conversion fail, the result is empty.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, ec == std::errc() ? static_cast<size_t>(end - buf) : 0);
  for (char& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

// The Spanish wording for the kind a field has, used by WrongKind. 'N' and 'F' share a phrase but
// keep their letter, and an unknown type byte is shown through text::ShownText.
std::string KindName(char type) {
  switch (type) {
    case 'C':
      return "de texto (C)";
    case 'N':
    case 'F':
      return std::string("numérico (") + type + ")";
    case 'L':
      return "lógico (L)";
    case 'D':
      return "de fecha (D)";
    case 'M':
      return "memo (M)";
    default:
      return "de tipo " + text::ShownText(std::string_view(&type, 1));
  }
}

// For a name of at most 16 bytes the key holds every byte, so equal keys mean byte-for-byte equal
// names. From 8 bytes up, head and tail are the first and last 8 bytes, which overlap below 16.
// For 4 to 7 bytes they are the first and last 4. Below 4, each byte i goes into bits 8i of head.
// Keys compare bytes exactly, so they are case-sensitive.
TableRep::NameKey KeyOf(std::string_view s) {
  TableRep::NameKey k;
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

// Every call by name starts here, so it is kept inline in them.
inline int FindField(const TableRep& r, std::string_view field) {
  // Only names of 16 bytes or fewer have exact keys, so only they try the hash. A miss, such as
  // "nombre" for a stored "NOMBRE", falls through to the case-insensitive walk. That walk returns
  // the first match, and longer names always take it.
  if (field.size() <= 16) {
    const int f = r.FindStored(KeyOf(field));
    if (f >= 0) return f;
  }
  for (size_t f = 0; f < r.fields.size(); ++f) {
    if (text::EqualsIgnoreCase(r.fields[f].name, field))
      return static_cast<int>(f);
  }
  return -1;
}

}  // namespace

namespace internal {

// Fills name_keys with one entry per field, keeping indices aligned with fields, and builds an
// open-addressing table of field positions. A slot holding -1 is empty.
void TableRep::BuildNameKeys() {
  name_keys.clear();
  // The size is a power of two, at least 16 and at least twice the field count, so the table is at
  // most half full and every probe ends at an empty slot. With 20 fields the loop goes 16, 32, 64.
  size_t size = 16;
  while (size < 2 * fields.size()) size *= 2;
  name_table.assign(size, -1);
  name_mask = size - 1;
  for (size_t f = 0; f < fields.size(); ++f) {
    const std::string& field_name = fields[f].name;
    // A name longer than 16 bytes gets a key that is never inserted, so the search for it always
    // walks.
    name_keys.push_back(field_name.size() <= 16 ? KeyOf(field_name)
                                                : NameKey{~uint64_t{0}, 0, 0});
    // FindStored runs before this field is inserted, so it finds only an earlier field with the
    // same name.
    if (field_name.size() > 16 || FindStored(name_keys[f]) >= 0)
      continue;  // a repeated name: the first one counts
    // Linear probing: the next slot, wrapping through name_mask.
    size_t i = HashOf(name_keys[f]) & name_mask;
    while (name_table[i] >= 0) i = (i + 1) & name_mask;
    name_table[i] = static_cast<int>(f);
  }
}

int TableRep::Find(std::string_view field) const {
  return FindField(*this, field);
}

// Field names in messages are converted from the stored Windows-1252 bytes.
std::string TableRep::FieldName(int f) const { return U8(fields[f].name); }

Status TableRep::NoSuchField(std::string_view field) const {
  return Status::InvalidArgument("La tabla " + name + " no tiene el campo «" +
                                 U8(field) + "».");
}
// Positions are zero-based, but the message counts fields from 1.
Status TableRep::BadFieldIndex(int f) const {
  return Status::InvalidArgument("La tabla " + name +
                                 " no tiene el campo número " +
                                 std::to_string(f + 1) + ".");
}
Status TableRep::Closed() const {
  return Status::InvalidArgument("La tabla " + name + " ya está cerrada.");
}
Status TableRep::NotEditing(int f) const {
  return Status::InvalidArgument("No se puede escribir el campo " +
                                 FieldName(f) + " de la tabla " + name +
                                 ": no hay ningún registro en edición.");
}
Status TableRep::NoCurrentRecord() const {
  return Status::InvalidArgument(
      "No se puede editar la tabla " + name +
      ": no hay registro actual (está al final de la tabla).");
}
Status TableRep::ForeignIndex() const {
  return Status::InvalidArgument(
      "La tabla " + name + " (" + path +
      ") tiene un índice de producción (.MDX) que este programa no sabe "
      "actualizar, así que solo se puede leer.");
}
// The message quotes the field's raw bytes and the current record number, so the bad value can be
// found in the file.
Status TableRep::NotANumber(int f) const {
  return Status::Corrupt(
      "El campo " + FieldName(f) + " del registro " +
      std::to_string(RecordNumber()) + " de la tabla " + name + " (" + path +
      ") no contiene un número válido: «" + U8(FieldBytes(f)) + "».");
}
Status TableRep::NotALogical(int f) const {
  return Status::Corrupt(
      "El campo " + FieldName(f) + " del registro " +
      std::to_string(RecordNumber()) + " de la tabla " + name + " (" + path +
      ") no contiene un valor lógico válido: «" + U8(FieldBytes(f)) + "».");
}
// Says which kind the field has as well as which one was needed: "no es
// numérico" alone leaves the reader guessing what it is instead.
Status TableRep::WrongKind(int f, const char* wanted) const {
  return Status::InvalidArgument(
      "El campo " + FieldName(f) + " de la tabla " + name + " es " +
      KindName(fields[f].type) + " y no " + wanted +
      ", como necesita Pontevia. La tabla no es la que espera; "
      "vuelva a exportar con Pontevia para rehacerla.");
}
Status TableRep::DoesNotFit(int f, const std::string& value) const {
  return Status::InvalidArgument(
      "El valor " + value + " no cabe en el campo " + FieldName(f) +
      " de la tabla " + name + " (ancho " + std::to_string(fields[f].width) +
      ", " + std::to_string(fields[f].decimals) + " decimales).");
}
Status TableRep::CutShort() const {
  return Status::Corrupt(
      "El archivo «" + path + "» de la tabla " + name +
      " se ha acortado mientras se leía: ¿lo está cambiando otro programa?");
}

// The count is the record count held by the rep. The message ends with the shared remedy text.
Status TableRep::AllDamaged() const {
  return Status::Corrupt("La tabla " + name + " («" + path +
                         "») está dañada: entre sus " + std::to_string(count) +
                         " registros no hay ninguno válido (su marca de "
                         "borrado no es ni un espacio ni "
                         "«*»; en un archivo dañado suelen ser bytes nulos)." +
                         kDamagedTableRemedy);
}

Status TableRep::PutNumber(int f, double v) {
  // FormatDbfNumber writes directly into the record buffer through Writable(f) and returns false
  // when the value does not fit the width and decimals. The message then shows the value in comma
  // form.
  if (!FormatDbfNumber(v, fields[f].width, fields[f].decimals, Writable(f))) {
    return DoesNotFit(f, NumberAsText(v));
  }
  return Status::OK();
}

Result<double> TableRep::ReadNumber(int f) const {
  // v starts at 0, which covers the blank case described below.
  double v = 0;
  if (IsNumeric(fields[f])) {
    // The numeric field's bytes go to the parser untrimmed, while a character field is trimmed
    // first below.
    if (ParseDbfNumber(FieldBytes(f), &v) == DbfNumber::kBad)
      return NotANumber(f);
    return v;
  }
  if (fields[f].type == dbf::kTypeCharacter) {
    // A number kept as text: blank is 0, the comma or the point separates
    // decimals.
    if (ParseDbfNumber(text::Trim(FieldBytes(f)), &v) == DbfNumber::kBad)
      return NotANumber(f);
    return v;
  }
  // Any remaining type is tried as a binary number; the dbase7 flag is passed to
  // ParseDbfBinaryNumber. Otherwise the field has the wrong kind.
  if (ParseDbfBinaryNumber(fields[f].type, dbase7, FieldBytes(f), &v)) return v;
  return WrongKind(f, "numérico");
}

}  // namespace internal

Result<int> Table::FieldIndex(std::string_view field) const {
  const int f = FindField(*rep_, field);
  // -1 from FindField means no field matched either by key or by the case-insensitive walk.
  if (f < 0) return rep_->NoSuchField(field);
  return f;
}

// Declares var in the caller's scope, so each by-name call below resolves the name once. It then
// forwards to the by-position overload, which does every other check.
#define PONTEVIA_FIELD_OR_RETURN(var, field) \
  const int var = FindField(*rep_, field);   \
  if (var < 0) return rep_->NoSuchField(field)

Status Table::SetText(std::string_view field, std::string_view value) {
  PONTEVIA_FIELD_OR_RETURN(f, field);
  return SetText(f, value);
}
Status Table::SetBool(std::string_view field, bool value) {
  PONTEVIA_FIELD_OR_RETURN(f, field);
  return SetBool(f, value);
}
Status Table::SetFloat(std::string_view field, double value) {
  PONTEVIA_FIELD_OR_RETURN(f, field);
  return SetFloat(f, value);
}
Status Table::SetInteger(std::string_view field, int64_t value) {
  PONTEVIA_FIELD_OR_RETURN(f, field);
  return SetInteger(f, value);
}
Result<std::string> Table::GetText(std::string_view field) const {
  PONTEVIA_FIELD_OR_RETURN(f, field);
  return GetText(f);
}
Result<double> Table::GetFloat(std::string_view field) const {
  PONTEVIA_FIELD_OR_RETURN(f, field);
  return GetFloat(f);
}
Result<int64_t> Table::GetInteger(std::string_view field) const {
  PONTEVIA_FIELD_OR_RETURN(f, field);
  return GetInteger(f);
}
Result<std::string> Table::GetNumberText(std::string_view field) const {
  PONTEVIA_FIELD_OR_RETURN(f, field);
  return GetNumberText(f);
}
Result<bool> Table::GetBool(std::string_view field) const {
  PONTEVIA_FIELD_OR_RETURN(f, field);
  return GetBool(f);
}

#undef PONTEVIA_FIELD_OR_RETURN

// CheckWritable runs first, so every branch below works on a valid field of a pending record.
Status Table::SetTextSlow(int f, std::string_view value) {
  PONTEVIA_RETURN_IF_ERROR(rep_->CheckWritable(f));
  const dbf::Field& d = rep_->fields[f];
  if (d.type == dbf::kTypeCharacter) {
    rep_->PutText(f, value);
    return Status::OK();
  }
  if (IsNumeric(d)) {
    // Surrounding blanks are trimmed. An all-blank text clears the field, a number goes through
    // PutNumber (which can fail as DoesNotFit), and anything else is rejected with the text
    // quoted.
    std::string_view t = text::Trim(value);
    double v = 0;
    switch (ParseDbfNumber(t, &v)) {
      case DbfNumber::kBlank:
        rep_->PutText(f, "");
        return Status::OK();
      case DbfNumber::kValue:
        return rep_->PutNumber(f, v);
      case DbfNumber::kBad:
        return Status::InvalidArgument(
            "El texto «" + U8(value) +
            "» no es un número y no se puede guardar en "
            "el campo " +
            rep_->FieldName(f) + " de la tabla " + rep_->name + ".");
    }
  }
  if (d.type == dbf::kTypeLogical) {
    std::string_view t = text::Trim(value);
    // -2 marks the empty text. Only the first character of the trimmed text decides the value.
    const int b = t.empty() ? -2 : ParseDbfLogical(t[0]);
    // 'S' and 's' are accepted even when ParseDbfLogical rejects them. In that case b is negative,
    // not 0, so "S" stores 'T'. A blank stores ' '.
    if (t.empty() || b >= 0 || t[0] == 'S' || t[0] == 's') {
      rep_->Writable(f)[0] = t.empty() ? ' ' : (b == 0 ? 'F' : 'T');
      return Status::OK();
    }
    return Status::InvalidArgument(
        "El texto «" + U8(value) + "» no es un valor lógico para el campo " +
        rep_->FieldName(f) + " de la tabla " + rep_->name + ".");
  }
  return rep_->WrongKind(f, "de un tipo que este programa sepa escribir");
}

Status Table::SetBool(int f, bool value) {
  PONTEVIA_RETURN_IF_ERROR(rep_->CheckWritable(f));
  // A logical field takes the single byte; a character field gets "T" or "F" through PutText.
  const char c = value ? 'T' : 'F';
  switch (rep_->fields[f].type) {
    case dbf::kTypeLogical:
      rep_->Writable(f)[0] = c;
      return Status::OK();
    case dbf::kTypeCharacter:
      rep_->PutText(f, std::string_view(&c, 1));
      return Status::OK();
    default:
      return rep_->WrongKind(f, "lógico");
  }
}

Status Table::SetFloat(int f, double value) {
  Rep& r = *rep_;
  // The common case first, without building a Status for the checks.
  if (cursor_.writable && static_cast<size_t>(f) < r.fields.size() &&
      IsNumeric(r.fields[f]) &&
      FormatDbfNumber(value, r.fields[f].width, r.fields[f].decimals,
                      r.Writable(f))) {
    return Status::OK();
  }
  PONTEVIA_RETURN_IF_ERROR(rep_->CheckWritable(f));
  const dbf::Field& d = rep_->fields[f];
  if (IsNumeric(d)) return rep_->PutNumber(f, value);
  if (d.type == dbf::kTypeCharacter) {
    rep_->PutText(f, NumberAsText(value));
    return Status::OK();
  }
  return rep_->WrongKind(f, "numérico");
}

Status Table::SetInteger(int f, int64_t value) {
  PONTEVIA_RETURN_IF_ERROR(rep_->CheckWritable(f));
  const dbf::Field& d = rep_->fields[f];
  if (IsNumeric(d)) {
    // The value reaches FormatDbfInteger as int64_t rather than double.
    if (!FormatDbfInteger(value, d.width, d.decimals, rep_->Writable(f))) {
      return rep_->DoesNotFit(f, std::to_string(value));
    }
    return Status::OK();
  }
  if (d.type == dbf::kTypeCharacter) {
    // A character field receives plain decimal digits, with no separator.
    rep_->PutText(f, std::to_string(value));
    return Status::OK();
  }
  return rep_->WrongKind(f, "numérico");
}

Result<std::string> Table::GetText(int f) const {
  // A character field, the common case, without building a Status first.
  if (cursor_.record != nullptr &&
      static_cast<size_t>(f) < cursor_.field_count &&
      cursor_.slots[f].type == dbf::kTypeCharacter) {
    return std::string(TextView(f));
  }
  PONTEVIA_RETURN_IF_ERROR(rep_->CheckReadable(f));
  const dbf::Field& d = rep_->fields[f];
  if (IsNumeric(d)) return GetNumberText(f);
  if (d.type == dbf::kTypeLogical) {
    // A byte the parser rejects is corrupt. ' ', '?' and '\0' get past that check and read as the
    // empty text.
    const int b = ParseDbfLogical(rep_->FieldBytes(f)[0]);
    if (b < 0) return rep_->NotALogical(f);
    const char c = rep_->FieldBytes(f)[0];
    if (c == ' ' || c == '?' || c == '\0') return std::string();
    return std::string(b ? "T" : "F");
  }
  // Other kinds, such as 'D' or 'M', come back as their stored bytes without trailing blanks.
  return std::string(TextView(f));
}

Result<std::string> Table::GetNumberText(int f) const {
  PONTEVIA_RETURN_IF_ERROR(rep_->CheckReadable(f));
  const dbf::Field& d = rep_->fields[f];
  if (IsNumeric(d)) {
    std::string out;
    // DbfNumberText produces the shape given in the header, for example "3" or "2,5", and fails on
    // bytes that are not a number.
    if (!DbfNumberText(rep_->FieldBytes(f), &out)) return rep_->NotANumber(f);
    return out;
  }
  if (d.type == dbf::kTypeCharacter) return std::string(TextView(f));
  return rep_->WrongKind(f, "numérico");
}

Result<double> Table::GetFloat(int f) const {
  PONTEVIA_RETURN_IF_ERROR(rep_->CheckReadable(f));
  return rep_->ReadNumber(f);
}

Result<int64_t> Table::GetInteger(int f) const {
  PONTEVIA_RETURN_IF_ERROR(rep_->CheckReadable(f));
  Result<double> v = rep_->ReadNumber(f);
  if (!v.ok()) return v.status();
  // Halves go to even, so 2.5 reads as 2 and 3.5 as 4.
  const double r = RoundHalfEven(*v);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) {
    return Status::InvalidArgument(
        "El valor del campo " + rep_->FieldName(f) + " del registro " +
        std::to_string(rep_->RecordNumber()) + " de la tabla " + rep_->name +
        " es demasiado grande para un número entero.");
  }
  return static_cast<int64_t>(r);
}

Result<bool> Table::GetBool(int f) const {
  PONTEVIA_RETURN_IF_ERROR(rep_->CheckReadable(f));
  // Only a logical field can be read as a bool; a character field holding "T" is WrongKind here.
  if (rep_->fields[f].type != dbf::kTypeLogical)
    return rep_->WrongKind(f, "lógico");
  const int b = ParseDbfLogical(rep_->FieldBytes(f)[0]);
  if (b < 0) return rep_->NotALogical(f);
  // Only a parse result of 1 is true; any other accepted byte reads as false.
  return b == 1;
}

}  // namespace pontevia::access
