// A WritableFile that keeps what is written in a string: the bytes a writer
// makes, without a file (tests compare them; the import benchmark writes
// them with plain calls as its floor).
#pragma once

#include <string>
#include <string_view>

#include "files/env.h"

namespace pontevia::access {

class StringFile final : public WritableFile {
 public:
  // `out` must outlive the file; what is appended goes to its end.
  explicit StringFile(std::string* out) : out_(out) {}
  Status Append(std::string_view data) override {
    out_->append(data);
    return Status::OK();
  }
  Status Close() override { return Status::OK(); }

 private:
  std::string* out_;
};

}  // namespace pontevia::access
