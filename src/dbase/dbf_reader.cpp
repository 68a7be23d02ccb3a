/*
 * Checks a dBase header against the file size and decodes field values from their raw bytes.
 * ReadDbfLayout reads the fixed header little-endian and checks the version, lengths and record
 * count. It then parses the descriptors in the dBase IV layout; for versions 0x04 and 0x8C only,
 * it retries in the dBase 7 layout when that fails. Numbers take an exact fast path for plain
 * decimals, else from_chars on a copy with ',' turned into '.'. DbfNumberText rebuilds the comma
 * form from the trimmed digits, and the binary and logical decoders map type-specific bytes to
 * values.
 */
#include "dbase/dbf_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dbase/dbf_record.h"
#include "files/env_messages.h"
#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::access {
namespace {

// Reads a little-endian 16-bit value, so the caller must keep at + 1 inside b; bytes 0x41 0x01
// give 0x0141 = 321.
uint16_t U16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                               (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Reads the low half first, so four little-endian bytes 01 00 01 00 give 0x00010001 = 65537.
uint32_t U32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) |
         (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}

// Version bytes of the dBase III+/IV/5, FoxPro and Visual FoxPro families,
// which share the 32-byte descriptor layout. Memo files are never opened, so
// the memo variants read like the rest.
bool KnownVersion(uint8_t v) {
  switch (v) {
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x7B:
    case 0x83:
    case 0x8B:
    case 0x8C:
    case 0xCB:
    case 0xE5:
    case 0xF5:
    case 0xFB:
      return true;
    default:
      return false;
  }
}

// Gives the "0x%02X" form for messages, so 0x8C gives "0x8C"; eight bytes hold the four characters
// and the terminator.
std::string Hex(uint8_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

// Holds the offsets inside one descriptor, so that one parser reads both the 32-byte and the
// 48-byte layouts.
struct DescriptorShape {
  size_t first;  // offset of the first descriptor
  size_t size;   // bytes per descriptor
  size_t name_size;
  size_t type_at, width_at, decimals_at;
  size_t index_flag_at;  // == size when the layout has none
};

constexpr DescriptorShape kDbase4Shape = {
    dbf::kHeaderSize,          dbf::kDescriptorSize,
    dbf::kFieldNameSize,       dbf::kFieldTypeOffset,
    dbf::kFieldWidthOffset,    dbf::kFieldDecimalsOffset,
    dbf::kFieldIndexFlagOffset};
// This layout has no index flag, so index_flag_at equals size and ParseDescriptors never reads it.
constexpr DescriptorShape kDbase7Shape = {
    dbf::kDbase7HeaderSize,       dbf::kDbase7DescriptorSize,
    dbf::kDbase7FieldNameSize,    dbf::kDbase7FieldTypeOffset,
    dbf::kDbase7FieldWidthOffset, dbf::kDbase7FieldDecimalsOffset,
    dbf::kDbase7DescriptorSize};

// Parses the descriptors between shape.first and the header length. Returns
// "" on success, else what is wrong (Spanish, for the message).
std::string ParseDescriptors(std::string_view bytes, size_t header_length,
                             const DescriptorShape& shape,
                             std::vector<dbf::Field>* fields) {
  // Cleared first, so after an error *fields holds only the descriptors read before it; the caller
  // goes by the returned text, not by the vector.
  fields->clear();
  size_t pos = shape.first;
  size_t offset = 1;  // after the deletion flag
  while (true) {
    // Running off the header without meeting the terminator is an error, so every descriptor
    // accepted lies before header_length.
    if (pos >= header_length)
      return text::Tr("falta el byte 0x0D que cierra la lista de campos");
    // The terminator may come straight at shape.first; that gives zero fields, which ReadDbfLayout
    // then rejects.
    if (static_cast<uint8_t>(bytes[pos]) == dbf::kHeaderTerminator) return "";
    // This is the one-based field number, used only in messages.
    const int number = static_cast<int>(fields->size()) + 1;
    // Checked before substr, so that a partial descriptor at the end of the header is reported
    // instead of being read short.
    if (pos + shape.size > header_length) {
      return text::Format(
          text::Tr("la descripción del campo {0} pasa del final de la "
                   "cabecera"),
          {std::to_string(number)});
    }
    std::string_view d = bytes.substr(pos, shape.size);
    dbf::Field f;
    std::string_view name = d.substr(0, shape.name_size);
    // The name ends at the first NUL; when there is none, find gives npos and min keeps all
    // name_size bytes.
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    if (name.empty())
      return text::Format(text::Tr("el campo {0} no tiene nombre"),
                          {std::to_string(number)});
    f.name = std::string(name);
    f.type = d[shape.type_at];
    const uint8_t type = static_cast<uint8_t>(f.type);
    // Only printable ASCII other than the blank passes as a type letter; the letter itself is not
    // checked against a list here, and the readers judge it by type.
    if (type <= 0x20 || type >= 0x7F) {
      return text::Format(
          text::Tr("el campo {0} es de un tipo desconocido ({1})"),
          {text::ShownText(f.name), Hex(type)});
    }
    f.width = static_cast<uint8_t>(d[shape.width_at]);
    f.decimals = static_cast<uint8_t>(d[shape.decimals_at]);
    if (f.width == 0)
      return text::Format(text::Tr("el campo {0} tiene ancho 0"),
                          {text::ShownText(f.name)});
    // Only the dBase IV layout has this byte; in the dBase 7 layout the first test is false and
    // the read is skipped.
    f.indexed = shape.index_flag_at < shape.size && d[shape.index_flag_at] != 0;
    // Offsets add up the widths in descriptor order, so widths 10 and 5 give offsets 1 and 11.
    // ReadDbfLayout later checks each one against record_length.
    f.offset = offset;
    offset += static_cast<size_t>(f.width);
    fields->push_back(std::move(f));
    pos += shape.size;
  }
}

// Field bytes without surrounding blanks and 0x00 padding. Numbers are
// right-aligned, so leading blanks go eight at a time.
std::string_view TrimNumber(std::string_view b) {
  // The word loop skips only whole runs of eight blanks, and the byte order does not matter when
  // all eight bytes are equal. NULs and shorter runs fall through to the byte loops, so ten blanks
  // followed by "12" skip eight by word and two by byte, leaving "12".
  size_t s = 0, e = b.size();
  while (e - s >= 8 && dbf::Load64(b.data() + s) == dbf::kBlanks8) s += 8;
  while (s < e && (b[s] == ' ' || b[s] == '\0')) ++s;
  while (e > s && (b[e - 1] == ' ' || b[e - 1] == '\0')) --e;
  return b.substr(s, e - s);
}

}  // namespace

Status ReadDbfLayout(const std::string& path, std::string_view bytes,
                     DbfLayout* layout) {
  // With the whole file in memory, its length is the file size.
  return ReadDbfLayout(path, bytes, bytes.size(), layout);
}

Status ReadDbfLayout(const std::string& path, std::string_view head,
                     uint64_t file_size, DbfLayout* layout) {
  // Clamps the bytes to the file size, so a head buffer longer than the file can never lend bytes
  // to the header.
  std::string_view bytes =
      head.substr(0, std::min<uint64_t>(head.size(), file_size));
  // Every error goes through here, so each message names the path and ends with the remedy text.
  auto corrupt = [&path](const std::string& what) {
    return Status::Corrupt(
        text::Format(
            text::Tr("El archivo «{0}"
                     "» no es una tabla dBase válida o está dañado: {1}."),
            {path, what}) +
        text::Tr(kDamagedTableRemedy));
  };
  // The fixed header must be present before any offset inside it is read.
  if (bytes.size() < dbf::kHeaderSize) {
    return corrupt(
        text::Format(text::Tr("es más corto que la cabecera ({0} bytes)"),
                     {std::to_string(bytes.size())}));
  }
  DbfLayout l;
  l.version = static_cast<uint8_t>(bytes[dbf::kVersionOffset]);
  if (!KnownVersion(l.version))
    return corrupt(text::Format(text::Tr("la versión {0} no es de dBase"),
                                {Hex(l.version)}));
  l.record_count = U32(bytes, dbf::kRecordCountOffset);
  l.header_length = U16(bytes, dbf::kHeaderLengthOffset);
  l.record_length = U16(bytes, dbf::kRecordLengthOffset);
  l.production_index = bytes[dbf::kProductionIndexOffset] != 0;
  // The header must hold at least the fixed part plus the terminator byte, and it must lie inside
  // the bytes at hand. A head of min(file_size, 65536) bytes always meets this for a valid file,
  // since the 16-bit length is at most 65535.
  if (l.header_length < dbf::kHeaderSize + 1 ||
      l.header_length > bytes.size()) {
    return corrupt(text::Format(
        text::Tr("la longitud de la cabecera ({0} bytes) no cabe en el "
                 "archivo ({1} bytes)"),
        {std::to_string(l.header_length), std::to_string(file_size)}));
  }
  // A record needs the deletion flag plus at least one byte of field.
  if (l.record_length < 2) {
    return corrupt(
        text::Format(text::Tr("la longitud de registro ({0}) es imposible"),
                     {std::to_string(l.record_length)}));
  }
  std::string problem =
      ParseDescriptors(bytes, l.header_length, kDbase4Shape, &l.fields);
  // Only these two version bytes may hold the 48-byte layout. If that layout also fails, the dBase
  // IV problem is the one reported.
  if (!problem.empty() && (l.version == 0x04 || l.version == 0x8C)) {
    std::vector<dbf::Field> fields7;
    if (ParseDescriptors(bytes, l.header_length, kDbase7Shape, &fields7)
            .empty()) {
      problem.clear();
      l.fields = std::move(fields7);
      l.dbase7 = true;
    }
  }
  if (!problem.empty()) return corrupt(problem);
  if (l.fields.empty()) return corrupt(text::Tr("no define ningún campo"));
  // Offsets start at 1 and grow by the widths, so checking each end against record_length keeps
  // every field inside its record.
  for (const dbf::Field& f : l.fields) {
    if (f.offset + static_cast<size_t>(f.width) > l.record_length) {
      return corrupt(text::Format(
          text::Tr("el campo {0} pasa del final del registro (longitud {1})"),
          {text::ShownText(f.name), std::to_string(l.record_length)}));
    }
  }
  // Computed in 64 bits, since 2^32-1 records of 65535 bytes would overflow 32 bits.
  const uint64_t end = static_cast<uint64_t>(l.header_length) +
                       static_cast<uint64_t>(l.record_count) *
                           static_cast<uint64_t>(l.record_length);
  if (end > file_size) {
    // Here header_length <= file_size, so the subtraction cannot underflow. A header of 97,
    // records of 20 and a file of 157 bytes give 3 records present.
    const uint64_t present = (file_size - l.header_length) / l.record_length;
    return corrupt(text::Format(
        text::Tr("dice tener {0} registros, pero solo hay {1} en el archivo "
                 "(¿está cortado?)"),
        {std::to_string(l.record_count), std::to_string(present)}));
  }
  // A trailing 0x1A (or a stray byte or two) is no record; only whole
  // records past the counted ones are.
  l.records_past_count = (file_size - end) / l.record_length;
  *layout = std::move(l);
  return Status::OK();
}

// The common case, "[-]digits[.digits]" with at most 15 digits, without
// from_chars: the digits make an exact integer and dividing it by an exact
// power of ten rounds correctly, so the result is the same. False when the
// text is of another shape.
bool ParseSimpleDecimal(std::string_view t, double* value) {
  // Every power up to 1e15 is an exact double, and fraction never exceeds 15 because the digits
  // are capped.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3, 1e4,  1e5,
                                      1e6,  1e7,  1e8,  1e9, 1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  // t must not be empty; ParseDbfNumber calls this only after returning kBlank for empty text.
  const bool negative = t[0] == '-';
  if (negative) i = 1;
  // m stays below 10^15 < 2^53, so its conversion to double is exact.
  int64_t m = 0;
  int digits = 0, fraction = -1;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      m = m * 10 + (c - '0');
      // A sixteenth digit could pass 2^53, where m would no longer convert exactly, so such text
      // goes to from_chars.
      if (++digits > 15) return false;
      // fraction counts the digits after the point: "-12.50" gives m 1250 and fraction 2, so the
      // value is -12.5.
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  // A lone "-" or "." is rejected. "5." keeps fraction 0 and skips the division, and ".5" gives 5
  // / 10 = 0.5.
  if (digits == 0) return false;
  double v = static_cast<double>(m);
  if (fraction > 0) v /= kPow10[fraction];
  *value = negative ? -v : v;
  return true;
}

DbfNumber ParseDbfNumber(std::string_view bytes, double* value) {
  *value = 0;
  std::string_view t = TrimNumber(bytes);
  if (t.empty()) return DbfNumber::kBlank;
  if (ParseSimpleDecimal(t, value)) return DbfNumber::kValue;
  char buf[260];
  // The copy must fit buf with room to spare, so text of 260 bytes or more counts as bad.
  if (t.size() >= sizeof buf) return DbfNumber::kBad;
  size_t n = 0;
  size_t i = 0;
  if (t[0] == '+') {
    i = 1;  // from_chars takes no '+'
  } else if (t[0] == '-') {
    buf[n++] = '-';
    i = 1;
  }
  // A digit or a point must follow the sign: from_chars would also take
  // "inf" and "nan", which no dBase program writes.
  if (i >= t.size() ||
      !((t[i] >= '0' && t[i] <= '9') || t[i] == '.' || t[i] == ','))
    return DbfNumber::kBad;
  // The copy turns a decimal comma into a point, so "3,25" becomes "3.25".
  for (; i < t.size(); ++i) buf[n++] = t[i] == ',' ? '.' : t[i];
  double v = 0;
  // The general format also takes an exponent, so "1.5E+03" from an F field gives 1500.
  auto [end, ec] = std::from_chars(buf, buf + n, v, std::chars_format::general);
  // Trailing junk such as a second comma or an inner blank leaves end short of buf + n. An
  // out-of-range value sets ec. Both cases give kBad.
  if (ec != std::errc() || end != buf + n || !std::isfinite(v))
    return DbfNumber::kBad;
  *value = v;
  return DbfNumber::kValue;
}

bool DbfNumberText(std::string_view bytes, std::string* text) {
  double value;
  // The text is built from the bytes themselves, not from the double, so digits beyond double
  // precision are kept; the parse only validates them.
  const DbfNumber kind = ParseDbfNumber(bytes, &value);
  text->clear();
  if (kind == DbfNumber::kBad) return false;
  if (kind == DbfNumber::kBlank) return true;
  std::string_view t = TrimNumber(bytes);
  // For exponent text, the value is printed in fixed form and run through this function again, so
  // the zero and comma rules still apply: "1.5E+02" gives "150".
  if (t.find_first_of("eE") != std::string_view::npos) {
    // Exponent notation (F fields): go through the value, shortest form.
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return false;
    return DbfNumberText(std::string_view(buf, static_cast<size_t>(end - buf)),
                         text);
  }
  bool negative = false;
  // A leading '+' is dropped, and '-' is remembered.
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // Either mark counts as the decimal point, matching ParseDbfNumber.
  const size_t point = t.find_first_of(".,");
  std::string_view whole = t.substr(0, point);
  std::string_view fraction = point == std::string_view::npos
                                  ? std::string_view()
                                  : t.substr(point + 1);
  while (!whole.empty() && whole[0] == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (whole.empty() && fraction.empty()) {
    *text = "0";  // also "-0" and "-0.00"
    return true;
  }
  if (negative) text->push_back('-');
  if (whole.empty()) {
    text->push_back('0');
  } else {
    text->append(whole);
  }
  if (!fraction.empty()) {
    text->push_back(',');
    text->append(fraction);
  }
  return true;
}

// Blank, '?' and NUL read as false, so GetBool sees an unset value as false; GetText tells these
// apart by the byte itself.
int ParseDbfLogical(char byte) {
  switch (byte) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return 1;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
    case ' ':
    case '?':
    case '\0':
      return 0;
    default:
      return -1;
  }
}

bool ParseDbfBinaryNumber(char type, bool dbase7, std::string_view bytes,
                          double* value) {
  // Both lambdas fold the whole field into one word, most significant byte first or last; the
  // callers use them only for widths of 4 and 8.
  auto big_endian = [&bytes] {
    uint64_t u = 0;
    for (char c : bytes) u = u << 8 | static_cast<uint8_t>(c);
    return u;
  };
  auto little_endian = [&bytes] {
    uint64_t u = 0;
    for (size_t i = bytes.size(); i > 0; --i)
      u = u << 8 | static_cast<uint8_t>(bytes[i - 1]);
    return u;
  };
  // This applies only to the dBase 7 layout. All-zero bytes there would otherwise decode as 0 ^
  // 0x80000000 = -2147483648, not 0.
  const bool never_set =
      dbase7 && bytes.find_first_not_of('\0') == std::string_view::npos;
  if ((type == 'I' || type == '+') && bytes.size() == 4) {
    // In the dBase 7 layout the sign bit is flipped, so stored 0x80000001 reads as 1 and
    // 0x7FFFFFFF as -1.
    const uint32_t u = static_cast<uint32_t>(dbase7 ? big_endian() ^ 0x80000000u
                                                    : little_endian());
    *value = never_set ? 0 : static_cast<int32_t>(u);
    return true;
  }
  if ((type == 'O' && dbase7 && bytes.size() == 8) ||
      (type == 'B' && !dbase7 && bytes.size() == 8)) {
    // The 'B' field is the raw IEEE bits, little-endian.
    uint64_t u = little_endian();
    if (type == 'O') {
      // Positive values are stored with the sign bit set, negative ones with
      // every bit inverted, so that the bytes sort as the numbers do.
      u = big_endian();
      // Stored 1.0 is 0xBFF0000000000000, which has the top bit set, so the XOR gives
      // 0x3FF0000000000000. Stored -1.0 is 0x400FFFFFFFFFFFFF, which has the top bit clear, so ~
      // gives 0xBFF0000000000000.
      u = (u >> 63) ? u ^ (uint64_t{1} << 63) : ~u;
    }
    double d = 0;
    // memcpy moves the 64 bits into the double unchanged, with no numeric conversion.
    std::memcpy(&d, &u, sizeof d);
    *value = never_set ? 0 : d;
    return true;
  }
  return false;
}

}  // namespace pontevia::access
