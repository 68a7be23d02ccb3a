// SolucioHorari.xml written as it is made, session by session, so that the
// memory an import needs does not grow with the number of sessions and both
// builds write the same bytes: the UTF-8 declaration, no indentation, the
// attributes in the order given, escaped as XML requires.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/status.h"

namespace pontevia::access {
class WritableFile;
}

namespace pontevia::importer {

class SolutionWriter {
 public:
  // `file` must outlive the writer; nothing is written until Begin.
  explicit SolutionWriter(access::WritableFile* file) : file_(file) {}

  // The declaration and the opening of HORARI and SESSIONS.
  Status Begin();

  // One SESSIO element. Names are plain ASCII; values are Windows-1252, as
  // the tables hold them.
  using Attribute = std::pair<const char*, std::string_view>;
  Status Session(const Attribute* attributes, size_t count);

  // ` name="value"` as Session writes the attribute, appended to `out`: an
  // attribute that many sessions share can be written once and handed to
  // WrittenSession each time.
  static void AppendAttribute(const char* name, std::string_view value,
                              std::string* out);

  // One SESSIO element whose attributes are `written`, one after another,
  // each made by AppendAttribute: the same bytes as Session.
  Status WrittenSession(const std::string_view* written, size_t count);

  // Closes SESSIONS and HORARI and hands the rest of the buffer to the file.
  Status Finish();

 private:
  // Puts `text` into the buffer.
  Status Write(std::string_view text);
  // Hands the buffer to the file unless `size` more bytes fit in it.
  Status MakeRoom(size_t size);

  // Hands the buffer's bytes to the file, which may keep the buffer and
  // give back another of the same size.
  Status Hand();

  access::WritableFile* file_;
  std::unique_ptr<char[]> buffer_;  // its first used_ bytes wait for the file
  size_t capacity_ = 0;
  size_t used_ = 0;
  std::string element_;  // Session's attributes, written
  bool any_session_ = false;
};

}  // namespace pontevia::importer
