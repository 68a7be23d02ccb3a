// A self-contained HTML page for the run reports: one file with its style
// inline and no script, readable on a phone and printable on A4. Every text
// handed in is UTF-8 and is escaped here; only the page's own markup is not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "files/env.h"

namespace pontevia::report {

// `text` with & < > " ' as character references.
std::string Escape(std::string_view text);
// The same, added to the end of *out.
void AppendEscaped(std::string* out, std::string_view text);

class HtmlPage {
 public:
  // The page is kept whole in memory and Finish() returns it.
  explicit HtmlPage(std::string_view title);
  // The page goes to `out` in pieces as it grows, so a page of a million
  // sessions never sits in memory whole; Finish() returns an empty string
  // and status() says whether every piece was written. `out` must outlive
  // the page.
  HtmlPage(std::string_view title, access::WritableFile* out);

  void Heading(int level, std::string_view text, std::string_view id = {});
  void Paragraph(std::string_view text, std::string_view css_class = {});
  // A list of links to the page's own headings: (id, text).
  void Contents(
      const std::vector<std::pair<std::string, std::string>>& entries);
  // A table; `css_class` of a row marks it ("aviso", "info").
  void BeginTable(const std::vector<std::string>& headers,
                  std::string_view css_class = {});
  void Row(const std::vector<std::string>& cells,
           std::string_view css_class = {});
  void EndTable();

  // Appends `html`, markup of the caller's own, as it stands: for pieces a
  // caller builds faster than one Row at a time. Texts in it must have gone
  // through Escape.
  void Raw(std::string_view html);

  // The whole page, or the rest of it written out; the object is spent.
  std::string Finish();
  // The first failure to write to `out`; OK for a page kept in memory.
  const Status& status() const { return status_; }

 private:
  // Hands what has built up to `out` once it is big enough to be worth a write.
  void Spill(bool all);

  std::string html_;
  access::WritableFile* out_ = nullptr;
  Status status_;
};

}  // namespace pontevia::report
