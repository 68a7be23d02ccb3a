/*
 * Builds the reports' HTML page as one string. The constructor writes the doctype, the head and
 * the inline style. Each method appends caller text inside the page's own markup, escaped through
 * AppendEscaped, except Raw, which appends markup as given. Finish closes body and html. Given a
 * WritableFile, the buffer goes to it whenever Raw, Row or EndTable leave it at 256 KiB or more,
 * and Finish writes what remains. The first failed write is kept in status_, and later pieces are
 * dropped.
 */
#include "report/html_page.h"

#include <array>

#include "text/catalogue.h"

namespace pontevia::report {
namespace {

// Plain, quiet, printable: staff read it on screen, print it for a meeting,
// or open it on a phone.
constexpr char kStyle[] = R"css(
body{font-family:"Segoe UI",Arial,sans-serif;margin:1.5em auto;max-width:60em;padding:0 1em;color:#222;line-height:1.4}
h1{font-size:1.5em;border-bottom:2px solid #2a5d9f;padding-bottom:.2em;color:#2a5d9f}
h2{font-size:1.2em;margin-top:1.6em;color:#2a5d9f}
h3{font-size:1em;margin-top:1.2em}
table{border-collapse:collapse;margin:.5em 0;font-size:.9em;max-width:100%}
th,td{border:1px solid #bbb;padding:.2em .5em;text-align:left;vertical-align:top}
th{background:#e8eef7}
tr.aviso td{background:#fde8e8}
tr.info td{background:#fff7dc}
p.bien{color:#1d6b2f}
p.aviso{color:#a01818}
p.nota{color:#6b5200}
p.veredicto{font-size:1.15em;font-weight:bold;padding:.6em .8em;border-radius:4px;border-left:.5em solid}
p.verde{background:#e3f4e6;color:#14522a;border-color:#2e8b47}
p.ambar{background:#fff3d6;color:#6b4a00;border-color:#e0a100}
p.rojo{background:#fde3e3;color:#8a1010;border-color:#c62828}
small{color:#666}
table.horario{width:100%;table-layout:fixed}
table.horario th:first-child{width:6.5em}
table.horario th{white-space:nowrap}
table.horario td{font-size:.8em;line-height:1.25}
table.horario td hr{border:0;border-top:1px dashed #bbb;margin:.15em 0}
p.leyenda{font-size:.8em;color:#444}
nav ul{columns:3 12em;padding-left:1.2em}
nav h2.indice{font-size:1em;margin:.8em 0 .2em}
nav ul.rejillas{columns:4 10em;font-size:.9em}
.scroll{overflow-x:auto}
@page{size:A4;margin:12mm}
@media print{body{margin:0;max-width:none;font-size:10pt}h2,h3{break-after:avoid}tr{break-inside:avoid}
section.rejilla{break-before:page;break-inside:avoid}section.rejilla h3{margin-top:0}
table.horario{font-size:8pt}table.horario td{font-size:7.5pt}table.denso td{font-size:6.5pt;line-height:1.15}
table.muy-denso td,table.muy-denso th{font-size:5.5pt;line-height:1.1;padding:.1em .3em}
p.veredicto{-webkit-print-color-adjust:exact;print-color-adjust:exact}}
)css";

}  // namespace

// Plain runs go in whole and each of & < > " ' is swapped for its entity. For "a<b", "a" goes in,
// then "&lt;", then "b".
void AppendEscaped(std::string* out, std::string_view text) {
  // Runs of plain characters go in whole, found by one table look-up a
  // byte: a large school's report escapes tens of megabytes of names and
  // codes.
  static constexpr auto kEntity = [] {
    // Bytes left null need no escaping. No byte of 0x80 or above is set, so UTF-8 multibyte
    // characters pass through untouched.
    std::array<const char*, 256> t{};
    t['&'] = "&amp;";
    t['<'] = "&lt;";
    t['>'] = "&gt;";
    t['"'] = "&quot;";
    t['\''] = "&#39;";
    return t;
  }();
  // plain marks where the run not yet appended begins. Each escaped byte first flushes the run
  // before it, then moves plain past itself.
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = kEntity[static_cast<unsigned char>(text[i])];
    if (entity == nullptr) continue;
    out->append(text.substr(plain, i - plain));
    out->append(entity);
    plain = i + 1;
  }
  // This is the run after the last escaped byte, or the whole text when nothing needed escaping.
  out->append(text.substr(plain));
}

std::string Escape(std::string_view text) {
  std::string out;
  // The text's size is a lower bound, since escaping only ever lengthens it.
  out.reserve(text.size());
  AppendEscaped(&out, text);
  return out;
}

// Delegates to the in-memory constructor for the head, then sets out_. The head waits in html_
// until a later Raw, Row, EndTable or Finish spills it.
HtmlPage::HtmlPage(std::string_view title, access::WritableFile* out)
    : HtmlPage(title) {
  out_ = out;
}

void HtmlPage::Spill(bool all) {
  // Under 256 KiB the write is put off unless all is set, as Finish sets it. With no out_ nothing
  // is spilled and the page stays whole in html_.
  constexpr size_t kPiece = 256 * 1024;
  if (out_ == nullptr || (!all && html_.size() < kPiece)) return;
  // Only the first failure is kept. The buffer is cleared even after one, so memory stays bounded
  // and later pieces are dropped.
  if (status_.ok()) status_ = out_->Append(html_);
  html_.clear();
}

void HtmlPage::Raw(std::string_view html) {
  html_ += html;
  Spill(false);
}

// The head carries the current language's code, the escaped title and the whole stylesheet, so the
// page needs no other file.
HtmlPage::HtmlPage(std::string_view title) {
  html_ = std::string("<!DOCTYPE html>\n<html lang=\"") +
          text::LanguageCode(text::CurrentLanguage()) +
          "\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, "
          "initial-scale=1\">\n"
          "<title>" +
          Escape(title) + "</title>\n<style>" + kStyle +
          "</style>\n</head>\n<body>\n";
}

// Pieces are appended one by one: no temporary strings per cell.
void HtmlPage::Heading(int level, std::string_view text, std::string_view id) {
  // The level is written as a single character, so only levels 0 to 9 give a one-digit tag.
  const char digit = static_cast<char>('0' + level);
  html_ += "<h";
  html_ += digit;
  if (!id.empty()) {
    html_ += " id=\"";
    AppendEscaped(&html_, id);
    html_ += '"';
  }
  html_ += '>';
  AppendEscaped(&html_, text);
  html_ += "</h";
  html_ += digit;
  html_ += ">\n";
}

// Like Heading, this only adds to the buffer. The next Raw, Row, EndTable or Finish is what writes
// it out.
void HtmlPage::Paragraph(std::string_view text, std::string_view css_class) {
  html_ += "<p";
  if (!css_class.empty()) {
    html_ += " class=\"";
    AppendEscaped(&html_, css_class);
    html_ += '"';
  }
  html_ += '>';
  AppendEscaped(&html_, text);
  html_ += "</p>\n";
}

void HtmlPage::Contents(
    const std::vector<std::pair<std::string, std::string>>& entries) {
  // Each id goes after '#' in the href, so it links somewhere only if it matches an id given to
  // Heading.
  html_ += "<nav><ul>\n";
  for (const auto& [id, text] : entries) {
    html_ += "<li><a href=\"#";
    AppendEscaped(&html_, id);
    html_ += "\">";
    AppendEscaped(&html_, text);
    html_ += "</a></li>\n";
  }
  html_ += "</ul></nav>\n";
}

void HtmlPage::BeginTable(const std::vector<std::string>& headers,
                          std::string_view css_class) {
  html_ += "<div class=\"scroll\"><table";
  if (!css_class.empty()) {
    html_ += " class=\"";
    AppendEscaped(&html_, css_class);
    html_ += '"';
  }
  html_ += ">\n";
  // With no headers the table opens without a heading row, as the import report's key-value
  // summary table uses it.
  if (headers.empty()) return;
  html_ += "<tr>";
  for (const std::string& h : headers) {
    html_ += "<th>";
    AppendEscaped(&html_, h);
    html_ += "</th>";
  }
  html_ += "</tr>\n";
}

void HtmlPage::Row(const std::vector<std::string>& cells,
                   std::string_view css_class) {
  html_ += "<tr";
  if (!css_class.empty()) {
    html_ += " class=\"";
    AppendEscaped(&html_, css_class);
    html_ += '"';
  }
  html_ += '>';
  for (const std::string& c : cells) {
    html_ += "<td>";
    AppendEscaped(&html_, c);
    html_ += "</td>";
  }
  html_ += "</tr>\n";
  // Rows, table ends, Raw and Finish are the only points at which a streamed page is written out.
  Spill(false);
}

void HtmlPage::EndTable() {
  html_ += "</table></div>\n";
  Spill(false);
}

// With out_ set, Spill(true) empties html_, so the returned string is empty and status() tells how
// the writes went.
std::string HtmlPage::Finish() {
  html_ += "</body>\n</html>\n";
  Spill(true);
  // The buffer is moved out, and the page is not to be used after this.
  return std::move(html_);
}

}  // namespace pontevia::report
