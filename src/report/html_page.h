// A self-contained HTML page for the run reports: one file with its style
// inline and no script, readable on a phone and printable on A4. Every text
// handed in is UTF-8 and is escaped here; only the page's own markup is not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pontevia::report {

// `text` with & < > " ' as character references.
std::string Escape(std::string_view text);

class HtmlPage {
 public:
  explicit HtmlPage(std::string_view title);

  void Heading(int level, std::string_view text, std::string_view id = {});
  void Paragraph(std::string_view text, std::string_view css_class = {});
  // A list of links to the page's own headings: (id, text).
  void Contents(const std::vector<std::pair<std::string, std::string>>& entries);
  // A table; `css_class` of a row marks it ("aviso", "info").
  void BeginTable(const std::vector<std::string>& headers, std::string_view css_class = {});
  void Row(const std::vector<std::string>& cells, std::string_view css_class = {});
  void EndTable();

  // The whole page; the object is spent.
  std::string Finish();

 private:
  std::string html_;
};

}  // namespace pontevia::report
