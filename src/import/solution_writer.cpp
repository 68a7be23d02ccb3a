#include "import/solution_writer.h"

#include "access/env.h"
#include "access/xml_document.h"
#include "text/ansi.h"

namespace pontevia::importer {
namespace {

constexpr size_t kFlushAt = 1 << 16;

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
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '&': out->append("&amp;"); break;
      case '"': out->append("&quot;"); break;
      case '\n': out->append("&#10;"); break;
      case '\r': out->append("&#13;"); break;
      case '\t': out->append("&#9;"); break;
      default: out->push_back(c);
    }
  }
}

}  // namespace

Status SolutionWriter::Begin() {
  // Room for a full buffer and the element that passes the mark, so that
  // appending seldom has to move the bytes.
  buffer_.reserve(2 * kFlushAt);
  buffer_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HORARI><SESSIONS";
  return Status::OK();
}

void SolutionWriter::AppendAttribute(const char* name, std::string_view value, std::string* out) {
  out->push_back(' ');
  out->append(name);
  out->append("=\"");
  AppendValue(value, out);
  out->push_back('"');
}

Status SolutionWriter::Session(const Attribute* attributes, size_t count) {
  OpenSession();
  for (size_t i = 0; i < count; ++i) AppendAttribute(attributes[i].first, attributes[i].second, &buffer_);
  buffer_.append("/>");
  return FlushIfFull();
}

Status SolutionWriter::WrittenSession(const std::string_view* written, size_t count) {
  OpenSession();
  for (size_t i = 0; i < count; ++i) buffer_.append(written[i]);
  buffer_.append("/>");
  return FlushIfFull();
}

void SolutionWriter::OpenSession() {
  // SESSIONS is left open without its '>' until the first session, so that
  // a timetable without sessions closes it as an empty element.
  buffer_.append(any_session_ ? "<SESSIO" : "><SESSIO");
  any_session_ = true;
}

Status SolutionWriter::Finish() {
  buffer_.append(any_session_ ? "</SESSIONS></HORARI>\n" : "/></HORARI>\n");
  Status s = file_->Append(buffer_);
  buffer_.clear();
  return s;
}

Status SolutionWriter::FlushIfFull() {
  if (buffer_.size() < kFlushAt) return Status::OK();
  Status s = file_->Append(buffer_);
  buffer_.clear();
  return s;
}

}  // namespace pontevia::importer
