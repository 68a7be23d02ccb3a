// The assignment lines table. After the user agrees, every group of the
// groups table gets one line for each record of the subjects table of its
// course (same CODICURS, letter case counts), in the groups table's record
// order and within a group in the subjects table's. Teacher and room stay empty
// for the user to fill in Horalia.
//
// The subjects table is walked once into a map from CODICURS to its records in
// order, instead of once per group.
#include "export/assignment_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/block_list.h"
#include "base/string_map.h"
#include "base/text_arena.h"
#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "export/table_builders.h"
#include "export/user_interaction.h"
#include "export/working_tables.h"
#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::exporter {

namespace {

namespace asigt = access::asigt;
namespace asignomt = access::asignomt;
namespace grupost = access::grupost;

// A number as the Spanish regional settings write it: optional blanks, an
// optional sign, digits with at most one decimal comma, an optional exponent.
bool ParseCommaNumber(std::string_view s, double* value) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::string plain;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') plain.push_back('-');
    ++i;
  }
  int digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits)
    plain.push_back(s[i]);
  if (i < s.size() && s[i] == ',') {
    plain.push_back('.');
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits)
      plain.push_back(s[i]);
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    plain.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain.push_back(s[i++]);
    int exponent_digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++exponent_digits) {
      plain.push_back(s[i]);
    }
    if (exponent_digits == 0) return false;
  }
  if (i != s.size()) return false;
  auto [end, ec] =
      std::from_chars(plain.data(), plain.data() + plain.size(), *value);
  return ec == std::errc() && end == plain.data() + plain.size() &&
         std::isfinite(*value);
}

// The subjects table: CODICURS -> its records' COD and HORAS, in record order.
// A large school has tens of thousands of subjects: each is a small record over
// one arena, chained to the next of its course, rather than two strings in a
// growing list per course.
class SubjectsByCourse {
 public:
  struct Line {
    uint32_t at;    // COD then HORAS, in text_
    uint8_t code;   // COD's size
    uint8_t hours;  // HORAS's size
    uint32_t next;  // the next line of the course, + 1; 0 for the last
  };

  void Add(std::string_view course, std::string_view code,
           std::string_view hours) {
    scratch_.assign(code).append(hours);
    lines_.push_back({text_.Store(scratch_), static_cast<uint8_t>(code.size()),
                      static_cast<uint8_t>(hours.size()), 0});
    const auto number = static_cast<uint32_t>(lines_.size());
    bool added = false;
    Ends& ends = by_course_.Insert(course, Ends{number, number}, &added);
    if (added) return;
    lines_[ends.last - 1].next = number;
    ends.last = number;
  }
  // The first line of `course`, + 1; 0 when it has none.
  uint32_t First(std::string_view course) const {
    const Ends* ends = by_course_.Find(course);
    return ends == nullptr ? 0 : ends->first;
  }
  const Line& line(uint32_t number) const { return lines_[number - 1]; }
  std::string_view Code(const Line& l) const {
    return text_.View(l.at, l.code);
  }
  std::string_view Hours(const Line& l) const {
    return text_.View(l.at, size_t{l.code} + l.hours).substr(l.code);
  }

 private:
  struct Ends {
    uint32_t first, last;  // line numbers, + 1
  };
  BlockList<Line> lines_;
  TextArena text_;
  StringMap<Ends> by_course_;
  std::string scratch_;
};

Status IndexSubjects(access::TableReader* subjects,
                     SubjectsByCourse* by_course) {
  int f[3];
  PONTEVIA_RETURN_IF_ERROR(access::ResolveFields(
      *subjects, asignomt::kTable,
      {asignomt::kCodiCurs, asignomt::kCod, asignomt::kHoras}, f));
  PONTEVIA_RETURN_IF_ERROR(subjects->First());
  while (!subjects->Eof()) {
    // COD and HORAS are 10 and 8 wide: their sizes fit a byte.
    by_course->Add(subjects->TextView(f[0]), subjects->TextView(f[1]),
                   subjects->TextView(f[2]));
    PONTEVIA_RETURN_IF_ERROR(subjects->Next());
  }
  return Status::OK();
}

// Pairs of group code and subject code (CGRUP, CASIG) that kept lines
// already cover: the proposal adds no line for them.
// A large school keeps a hundred thousand lines: one short key per pair.
class Covered {
 public:
  void Add(std::string_view group, std::string_view subject) {
    map_.Insert(Key(group, subject), true);
  }
  bool Has(std::string_view group, std::string_view subject) const {
    return map_.size() > 0 && map_.Contains(Key(group, subject));
  }

 private:
  // The group's size first, so that no two pairs share a key.
  std::string Key(std::string_view group, std::string_view subject) const {
    std::string key(1, static_cast<char>(group.size()));
    key.append(group).append(subject);
    return key;
  }
  StringMap<bool> map_;
};

Status ProposeLines(access::TableReader* groups, access::TableReader* subjects,
                    access::TableBuilder* lines, const Covered& covered,
                    int64_t* records) {
  SubjectsByCourse by_course;
  PONTEVIA_RETURN_IF_ERROR(IndexSubjects(subjects, &by_course));

  int f[6];
  PONTEVIA_RETURN_IF_ERROR(access::ResolveFields(
      *groups, grupost::kTable,
      {grupost::kAbrev, grupost::kTurno, grupost::kNivel, grupost::kCurso,
       grupost::kGrupo, grupost::kCodiCurs},
      f));
  PONTEVIA_RETURN_IF_ERROR(groups->First());
  while (!groups->Eof()) {
    for (uint32_t n = by_course.First(groups->TextView(f[5])); n != 0;) {
      const SubjectsByCourse::Line& subject = by_course.line(n);
      n = subject.next;
      if (covered.Has(groups->TextView(f[0]), by_course.Code(subject))) {
        continue;
      }
      PONTEVIA_RETURN_IF_ERROR(lines->Add());
      PONTEVIA_RETURN_IF_ERROR(
          lines->SetText(asigt::kCAsig, by_course.Code(subject)));
      PONTEVIA_RETURN_IF_ERROR(lines->SetText(asigt::kCProf, ""));
      PONTEVIA_RETURN_IF_ERROR(
          lines->SetText(asigt::kCGrup, groups->TextView(f[0])));
      PONTEVIA_RETURN_IF_ERROR(lines->SetText(asigt::kCAula, ""));
      PONTEVIA_RETURN_IF_ERROR(
          lines->SetText(asigt::kTurno, groups->TextView(f[1])));
      PONTEVIA_RETURN_IF_ERROR(
          lines->SetText(asigt::kNivel, groups->TextView(f[2])));
      PONTEVIA_RETURN_IF_ERROR(
          lines->SetText(asigt::kCurso, groups->TextView(f[3])));
      PONTEVIA_RETURN_IF_ERROR(
          lines->SetText(asigt::kGrupo, groups->TextView(f[4])));
      std::optional<double> hours = LineHours(by_course.Hours(subject));
      if (hours)
        PONTEVIA_RETURN_IF_ERROR(lines->SetFloat(asigt::kHoras, *hours));
      // The pattern follows the hours as the column holds them.
      Result<double> stored = lines->GetFloat(asigt::kHoras);
      if (!stored.ok()) return stored.status();
      PONTEVIA_RETURN_IF_ERROR(
          lines->SetText(asigt::kSesiones, SessionPattern(*stored)));
      ++*records;
    }
    PONTEVIA_RETURN_IF_ERROR(groups->Next());
  }
  return Status::OK();
}

// The code `code` stands for in the earlier tables, in this export: empty
// when it named nothing there (Horalia's own, or already dangling) or the
// element has left GestIB. Blank codes name nothing and stay as they are.
std::string CodeNow(const CarryOver& carry, ElementKind kind,
                    const std::string& code) {
  const EarlierTable& table = carry.earlier.table(kind);
  const EarlierElement* before = table.FindCode(code);
  if (before == nullptr || before->codi.empty()) return std::string();
  if (kind == ElementKind::kSubject && before->activity)
    kind = ElementKind::kActivity;
  const std::string* now =
      carry.now[static_cast<int>(kind)].Find(IdentityKey(kind, before->codi));
  return now == nullptr ? std::string() : *now;
}

bool Blank(const std::string& text) { return text::Trim(text).empty(); }

// The earlier lines the user chose to keep, each with every field it had,
// its codes followed to the elements' codes now: a line whose subject or
// group left GestIB goes; a teacher or room that left is blanked.
Status CarryLines(access::Env* env, const CarryOver& carry,
                  access::TableBuilder* lines, Covered* covered,
                  LinesCarried* facts, int64_t* records) {
  enum {
    kSubject = 0,
    kTeacher = 1,
    kGroup = 2,
    kRoom = 3,
    kNivel = 5,
    kCurso = 6
  };
  Status walked = ForEachEarlierLine(
      env, carry.earlier.folder, [&](EarlierLine* each) -> Status {
        EarlierLine& line = *each;
        if (!Blank(line[kSubject])) {
          line[kSubject] =
              CodeNow(carry, ElementKind::kSubject, line[kSubject]);
          if (line[kSubject].empty()) {
            ++facts->dropped;
            return Status::OK();
          }
        }
        if (!Blank(line[kGroup])) {
          const std::string now =
              CodeNow(carry, ElementKind::kGroup, line[kGroup]);
          if (now.empty()) {
            ++facts->dropped;
            return Status::OK();
          }
          if (now != line[kGroup]) {
            // The group's level or course changed, and its code with them.
            const EarlierElement* before =
                carry.earlier.groups.FindCode(line[kGroup]);
            if (const auto* levels = carry.group_levels.Find(
                    IdentityKey(ElementKind::kGroup, before->codi))) {
              line[kNivel] = levels->first;
              line[kCurso] = levels->second;
            }
            line[kGroup] = now;
          }
        }
        for (auto [field, kind, blanked] :
             {std::tuple{kTeacher, ElementKind::kTeacher,
                         &facts->teachers_blanked},
              std::tuple{kRoom, ElementKind::kRoom, &facts->rooms_blanked}}) {
          if (Blank(line[field])) continue;
          line[field] = CodeNow(carry, kind, line[field]);
          if (line[field].empty()) ++*blanked;
        }
        PONTEVIA_RETURN_IF_ERROR(lines->Add());
        for (int k = 0; k < static_cast<int>(line.size()); ++k) {
          Status set = lines->SetText(k, line[k]);
          // Hours the column cannot hold again are left blank, as the
          // proposal leaves hours it has none for.
          if (!set.ok() && k != asigt::kHoras) return set;
        }
        covered->Add(line[kGroup], line[kSubject]);
        ++facts->kept_lines;
        ++*records;
        return Status::OK();
      });
  if (walked.ok()) return walked;
  return walked.WithMessage(
      text::Format(text::Tr("No se pudieron leer las líneas de asignaturas "
                            "({0}) de la exportación anterior para "
                            "conservarlas: {1} Repita la exportación y "
                            "conteste que no se conserven: las anteriores "
                            "quedarán en la copia de la carpeta Copias."),
                   {asigt::kTable.name, walked.message()}));
}

}  // namespace

std::optional<double> LineHours(std::string_view horas) {
  std::string text(horas);
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  if (!ParseCommaNumber(text, &value)) return 1.0;
  return value;
}

std::string SessionPattern(double hours) {
  // Hours beyond any school's week only make the leading number long; the
  // field keeps its first 20 characters.
  const double n = std::ceil(std::min(hours, 1e15));
  if (!(n > 0)) return std::string();
  if (n <= 13) return std::string(static_cast<size_t>(n), '1');
  return std::to_string(static_cast<int64_t>(n) - 13) + std::string(13, '1');
}

Status BuildAssignmentLines(BuildContext* ctx) {
  std::unique_ptr<access::TableBuilder> lines;
  PONTEVIA_RETURN_IF_ERROR(access::TableBuilder::Create(
      ctx->env, ctx->folder, asigt::kTable.name,
      access::DefinitionOf(asigt::kTable), &lines));
  std::unique_ptr<access::TableReader> groups;
  PONTEVIA_RETURN_IF_ERROR(
      access::TableReader::Open(ctx->env, ctx->folder, grupost::kTable.name,
                                access::ShareMode::kExclusive, &groups));
  std::unique_ptr<access::TableReader> subjects;
  PONTEVIA_RETURN_IF_ERROR(
      access::TableReader::Open(ctx->env, ctx->folder, asignomt::kTable.name,
                                access::ShareMode::kExclusive, &subjects));

  int64_t records = 0;
  // Lines staff completed in Horalia since the earlier export (teachers,
  // rooms, real hours) are theirs: kept only when they say so.
  const CarryOver& carry = *ctx->carry;
  LinesCarried& facts = ctx->carry->facts.lines;
  Covered covered;
  if (carry.earlier.present && carry.earlier.lines_read &&
      carry.earlier.line_count > 0) {
    facts.earlier = carry.earlier.line_count;
    facts.kept = ctx->ui->KeepAssignmentLines(facts.earlier);
    if (facts.kept) {
      PONTEVIA_RETURN_IF_ERROR(
          CarryLines(ctx->env, carry, lines.get(), &covered, &facts, &records));
    }
  }
  if (ctx->ui->ConfirmAssignmentLines()) {
    const int64_t kept = records;
    PONTEVIA_RETURN_IF_ERROR(ProposeLines(groups.get(), subjects.get(),
                                          lines.get(), covered, &records));
    facts.proposed = records - kept;
  }

  PONTEVIA_RETURN_IF_ERROR(lines->Finish());
  PONTEVIA_RETURN_IF_ERROR(groups->Close());
  PONTEVIA_RETURN_IF_ERROR(subjects->Close());
  ctx->counts->push_back({asigt::kTable.name, records});
  return Status::OK();
}

}  // namespace pontevia::exporter
