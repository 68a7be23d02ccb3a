#include "import/solution_writer.h"

#include <cstring>

#include "files/env.h"
#include "text/ansi.h"
#include "xml/xml_document.h"

namespace pontevia::importer {
namespace {

// A megabyte goes to the file at a time: the file writes it on a thread of
// its own while the next one is made. Each buffer has room past the mark
// for the session that reaches it; a session larger than that room (only
// one with very long values) gets a larger buffer.
constexpr size_t kFlushAt = 1 << 20;
constexpr size_t kRoomPastMark = 64 << 10;

// A value as it goes between quotes: control characters that XML 1.0 cannot
// carry become '?', as they do in every document the program writes; the
// rest is converted to UTF-8 and the markup characters, tabs and line ends
// are written as references so that a reader gets them back unchanged.
void AppendValue(std::string_view ansi, std::string* out) {
  // Codes and numbers, nearly every value, are plain printable ASCII that
  // needs nothing done: copied at once, without building a converted copy.
  bool plain = true;
  for (char c : ansi) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E || c == '<' || c == '>' || c == '&' || c == '"') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out->append(ansi);
    return;
  }
  for (char c : text::AnsiToUtf8(access::XmlWritableAnsi(ansi))) {
    switch (c) {
      case '<':
        out->append("&lt;");
        break;
      case '>':
        out->append("&gt;");
        break;
      case '&':
        out->append("&amp;");
        break;
      case '"':
        out->append("&quot;");
        break;
      case '\n':
        out->append("&#10;");
        break;
      case '\r':
        out->append("&#13;");
        break;
      case '\t':
        out->append("&#9;");
        break;
      default:
        out->push_back(c);
    }
  }
}

// Copies the n bytes of a piece of a session. Pieces are a few bytes to a
// few tens, where a call to memcpy, with its tests of the size, costs more
// than the copy: moves of fixed size, which may overlap, do it instead.
[[gnu::always_inline]] inline char* Put(char* dst, std::string_view piece) {
  const char* src = piece.data();
  const size_t n = piece.size();
  if (n > 64) {
    std::memcpy(dst, src, n);
  } else if (n >= 32) {
    std::memcpy(dst, src, 32);
    std::memcpy(dst + n - 32, src + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(dst, src, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
  return dst + n;
}

}  // namespace

Status SolutionWriter::Begin() {
  capacity_ = kFlushAt + kRoomPastMark;
  buffer_.reset(new char[capacity_]);
  used_ = 0;
  any_session_ = false;
  return Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HORARI><SESSIONS");
}

void SolutionWriter::AppendAttribute(const char* name, std::string_view value,
                                     std::string* out) {
  out->push_back(' ');
  out->append(name);
  out->append("=\"");
  AppendValue(value, out);
  out->push_back('"');
}

Status SolutionWriter::Session(const Attribute* attributes, size_t count) {
  element_.clear();
  for (size_t i = 0; i < count; ++i)
    AppendAttribute(attributes[i].first, attributes[i].second, &element_);
  const std::string_view written = element_;
  return WrittenSession(&written, 1);
}

Status SolutionWriter::WrittenSession(const std::string_view* written,
                                      size_t count) {
  // SESSIONS is left open without its '>' until the first session, so that
  // a timetable without sessions closes it as an empty element.
  constexpr std::string_view kFirst = "><SESSIO", kNext = "<SESSIO",
                             kEnd = "/>";
  size_t size = kFirst.size() + kEnd.size();
  for (size_t i = 0; i < count; ++i) size += written[i].size();
  PONTEVIA_RETURN_IF_ERROR(MakeRoom(size));
  char* at = Put(buffer_.get() + used_, any_session_ ? kNext : kFirst);
  any_session_ = true;
  for (size_t i = 0; i < count; ++i) at = Put(at, written[i]);
  at = Put(at, kEnd);
  used_ = static_cast<size_t>(at - buffer_.get());
  if (used_ < kFlushAt) return Status::OK();
  return Hand();
}

Status SolutionWriter::Finish() {
  PONTEVIA_RETURN_IF_ERROR(
      Write(any_session_ ? "</SESSIONS></HORARI>\n" : "/></HORARI>\n"));
  return Hand();
}

Status SolutionWriter::Write(std::string_view text) {
  PONTEVIA_RETURN_IF_ERROR(MakeRoom(text.size()));
  used_ = static_cast<size_t>(Put(buffer_.get() + used_, text) - buffer_.get());
  return Status::OK();
}

Status SolutionWriter::MakeRoom(size_t size) {
  if (used_ + size <= capacity_) return Status::OK();
  PONTEVIA_RETURN_IF_ERROR(Hand());
  if (size > capacity_) {
    capacity_ = size;
    buffer_.reset(new char[capacity_]);
  }
  return Status::OK();
}

Status SolutionWriter::Hand() {
  Status s = file_->AppendBuffer(&buffer_, capacity_, used_);
  used_ = 0;
  return s;
}

}  // namespace pontevia::importer
