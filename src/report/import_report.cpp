/*
 * Collects what an import reads from Horalia's solution and renders it as the import report.
 * OnFrameSlot takes the day-and-hour frame and OnSession each session; OnAssignmentLine,
 * OnAssignmentLinesUnread and OnName add the lines' hours and the elements' names. Codes are
 * interned into one Codes pool per element, and sessions reach the grid and the group-and-subject
 * counts through a short ring buffer. Analyse, cached until the next session or line, orders days
 * and starts, finds overlaps and compares placed sessions with the lines' hours. Render, used by
 * Html for a page in memory and by Write for one streamed to a file, writes the verdict, the
 * summary, four problem sections and a weekly grid for each group, teacher and room.
 */
#include "report/import_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "export/working_tables.h"
#include "report/html_page.h"
#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::report {
namespace {

using text::Format;
using text::N_;
using text::Tr;
using text::TrN;

// Turns a code or name as read from the tables into the text the page shows. Every text kept in
// the pools, the slots and the names goes through it once.
std::string U8(std::string_view ansi) { return text::ShownText(ansi); }

// The tables the report names, as their files are named.
const std::string kSolutionTable = access::soluc::kName;
const std::string kFrameTable = access::diashorast::kTable.name;
const std::string kLinesTable = access::asigt::kTable.name;
const std::string kNameTables[] = {
    access::proft::kTable.name, access::grupost::kTable.name,
    access::aulat::kTable.name, access::asignomt::kTable.name};

// Gives the shortest form of a number. to_string gives six decimals, then trailing zeros and a
// bare point are cut: 2.5 gives "2.500000", then "2.5", and 3.0 gives "3.000000", then "3".
std::string Number(double v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string Count(size_t n) { return std::to_string(n); }

// Days sort as numbers ("2" before "10"), other texts as texts.
bool DayLess(const std::string& a, const std::string& b) {
  char* ea = nullptr;
  char* eb = nullptr;
  // The numeric path is taken only when strtol consumes both texts whole and neither is empty. "2"
  // against "10" gives 2 < 10, while "2" against "lunes" compares as text.
  const long na = std::strtol(a.c_str(), &ea, 10);
  const long nb = std::strtol(b.c_str(), &eb, 10);
  if (*ea == '\0' && *eb == '\0' && !a.empty() && !b.empty()) return na < nb;
  return a < b;
}

// Minutes after midnight of "8:05" or "08:05"; -1 for anything else. Times
// sort by it: as texts, "8:30" would come after "10:00".
int Minutes(const std::string& clock) {
  int hours = 0, minutes = 0;
  size_t i = 0;
  for (; i < clock.size() && std::isdigit(static_cast<unsigned char>(clock[i]));
       ++i) {
    hours = hours * 10 + (clock[i] - '0');
    // Stopping past two digits keeps the sum far from overflow on a long run of digits.
    if (hours > 99) return -1;
  }
  // At least one hour digit must come, then ':' or '.', so "8.05" parses like "8:05". "08" and
  // ":05" give -1.
  if (i == 0 || i >= clock.size() || (clock[i] != ':' && clock[i] != '.'))
    return -1;
  const size_t digits = ++i;
  for (; i < clock.size() && std::isdigit(static_cast<unsigned char>(clock[i]));
       ++i) {
    minutes = minutes * 10 + (clock[i] - '0');
    if (minutes > 59) return -1;
  }
  // Exactly two minute digits must come, with nothing after them: "8:05" gives 8*60+5 = 485, while
  // "8:5" and "8:05h" give -1.
  if (i != clock.size() || i - digits != 2) return -1;
  return hours * 60 + minutes;
}

bool StartLess(const std::string& a, const std::string& b) {
  const int ma = Minutes(a), mb = Minutes(b);
  // Times that do not parse sort after all that do. Equal minutes, as for "8:05" and "08:05" or
  // two unparsable texts, fall back to comparing the text.
  if (ma != mb) return ma < 0 ? false : mb < 0 ? true : ma < mb;
  return a < b;
}

std::string Clock(int minutes) {
  char buffer[8];
  // The clock wraps past midnight: 23:30 plus 60 minutes is 1470, shown as "00:30".
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", minutes / 60 % 24,
                minutes % 60);
  return buffer;
}

// DayName uses these for day numbers 1 to 7, with 1 as lunes.
constexpr const char* kWeekdays[] = {
    N_("lunes"),   N_("martes"), N_("miércoles"), N_("jueves"),
    N_("viernes"), N_("sábado"), N_("domingo")};

constexpr const char* kTitle = N_("Informe de importación");

// The kinds of the overlaps and grids: 0 teacher, 1 room, 2 group; and the
// `what` of a problem each is (0 teacher, 1 group, 2 room, 3 subject).
constexpr int kWhatOfKind[] = {0, 2, 1};
// These are anchor prefixes by kind. The contents links and the grid sections both build "grupo-3"
// and the like from them, so the two always agree.
const char* const kKindIds[] = {"profesor", "aula", "grupo"};

// The kind of an element, as a sentence names it.
const char* KindWord(int what) {
  // Indexed by what (0 teacher, 1 group, 2 room, 3 subject), not by kind.
  static const char* const kWords[] = {N_("profesor"), N_("grupo"), N_("aula"),
                                       N_("materia")};
  return Tr(kWords[what]);
}

const char* KindTitle(int kind) {
  // Indexed by kind: 0 teacher, 1 room, 2 group.
  static const char* const kTitles[] = {N_("Horarios del profesorado"),
                                        N_("Horarios de las aulas"),
                                        N_("Horarios de los grupos")};
  return Tr(kTitles[kind]);
}

std::string Remedy(int what) {
  // By what; any value other than 0, 1 or 2 gets the subject's advice.
  switch (what) {
    case 0:
      return Tr(
          "En Horalia, compruebe que el profesor existe con esa abreviatura; "
          "si se creó allí y no en GestIB, GestIB no lo conoce: créelo en "
          "GestIB y vuelva a exportar (desde GestIB y con Pontevia).");
    case 1:
      return Tr(
          "Compruebe la abreviatura del grupo en Horalia; los grupos deben "
          "venir de GestIB, a través de la exportación con Pontevia.");
    case 2:
      return Tr(
          "Compruebe la abreviatura del aula en Horalia o cree el aula en "
          "GestIB y vuelva a exportar (desde GestIB y con Pontevia).");
  }
  return Tr(
      "Compruebe la abreviatura de la materia en Horalia o cree la materia "
      "en GestIB y vuelva a exportar (desde GestIB y con Pontevia).");
}

std::string More(size_t shown, size_t all) {
  // TrN picks singular or plural on the hidden count. With 120 counted and 100 shown, it reads "…
  // y 20 más …" and says the list is cut at 100.
  return Format(TrN("… y {0} más, que no se muestra: la lista se corta en "
                    "{1}. Corrija primero los de arriba y vuelva a importar.",
                    "… y {0} más, que no se muestran: la lista se corta en "
                    "{1}. Corrija primero los de arriba y vuelva a importar.",
                    all - shown),
                {Count(all - shown), Count(shown)});
}

// A cell of markup: `text` escaped, then the record numbers in small print.
void AppendCell(std::string* html, std::string_view text,
                std::string_view small = {}) {
  *html += "<td>";
  AppendEscaped(html, text);
  if (!small.empty()) {
    *html += "<br><small>";
    AppendEscaped(html, small);
    *html += "</small>";
  }
  *html += "</td>";
}

void BeginRow(std::string* html, std::string_view css_class) {
  // Clears the shared row buffer first, so each row starts empty. css_class goes in unescaped, so
  // it must be plain markup such as "aviso".
  html->clear();
  *html += css_class.empty() ? "<tr>" : "<tr class=\"";
  if (!css_class.empty()) {
    *html += css_class;
    *html += "\">";
  }
}

}  // namespace

// Lookup only: a code never seen gives kNone and adds nothing, unlike Id.
uint32_t ImportReport::Codes::Find(std::string_view code) const {
  auto found = ids_.find(code);
  return found == ids_.end() ? kNone : found->second;
}

uint32_t ImportReport::Codes::Id(std::string_view code) {
  // An empty code is no element, so fields without one stay kNone.
  if (code.empty()) return kNone;
  if (auto found = ids_.find(code); found != ids_.end()) return found->second;
  // Ids are dense and follow first appearance (the first new code gets 0), so an id indexes texts_
  // and every per-id vector of the report.
  auto [it, added] =
      ids_.try_emplace(std::string(code), static_cast<uint32_t>(texts_.size()));
  if (added) texts_.push_back(U8(code));
  return it->second;
}

uint32_t ImportReport::Codes::Id(uint32_t entry, std::string_view code) {
  // Records without an entry number are interned by their code alone.
  if (entry == importer::kNoEntry) return Id(code);
  // by_entry_ grows with kNone to reach the entry. Once an entry has an id, later calls return it
  // without reading the code.
  if (entry >= by_entry_.size()) by_entry_.resize(entry + 1, kNone);
  uint32_t& id = by_entry_[entry];
  if (id == kNone) id = Id(code);
  return id;
}

std::vector<uint32_t> ImportReport::Codes::Ranks() const {
  // Sorts the ids by shown text and inverts that order, so rank[id] is the id's position. Texts
  // "B" and "A" for ids 0 and 1 give ranks 1 and 0. Equal texts still get distinct ranks here.
  std::vector<uint32_t> order(texts_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [this](uint32_t a, uint32_t b) { return texts_[a] < texts_[b]; });
  std::vector<uint32_t> rank(texts_.size());
  for (uint32_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
  return rank;
}

void ImportReport::OnFrameSlot(const importer::FrameSlot& slot) {
  // A frame of more slots than a week could hold is not a frame; its extra
  // slots are left out of the grids rather than mixed up.
  if (slots_.size() >= kNoSlot) {
    slot_of_entry_.push_back(kNoSlot);
    return;
  }
  // A slot is keyed by its day and start joined by a null byte. A repeated pair gets the id of its
  // first record, while slot_of_entry_ still gets one entry per frame record.
  std::string key(slot.day);
  key += '\0';
  key += slot.start;
  auto [it, added] = slot_ids_.try_emplace(
      std::move(key), static_cast<uint16_t>(slots_.size()));
  // The minutes kept are those of the pair's first record.
  if (added) slots_.push_back({U8(slot.day), U8(slot.start), U8(slot.minutes)});
  slot_of_entry_.push_back(it->second);
}

void ImportReport::OnSession(const importer::SessionRecord& s) {
  // Any new session makes the cached analysis stale.
  analysis_.reset();
  Session session;
  session.record = static_cast<uint32_t>(s.record);
  session.activity = s.activity;
  // The entry overloads use the record the session resolved to when there is one, so sessions
  // pointing at one record share an id.
  session.teacher = teachers_.Id(s.teacher_entry, s.teacher);
  // An activity has no group, room or subject of its own: it shows its task.
  session.group = s.activity ? kNone : groups_.Id(s.group_entry, s.group);
  session.room = s.activity ? kNone : rooms_.Id(s.room_entry, s.room);
  session.subject = s.activity ? subjects_.Id(s.task)
                               : subjects_.Id(s.subject_entry, s.subject);
  session.slot = kNoSlot;
  // There are three ways to a slot. A session with none found joins the misses, kept up to
  // kListedRows and all counted. A known frame entry maps through slot_of_entry_. Otherwise the
  // day and start are looked up by key, and a pair missing from the frame leaves kNoSlot.
  if (!s.slot_found) {
    if (slot_misses_.size() < kListedRows)
      slot_misses_.push_back({session, s.day, s.hour});
    ++slot_misses_count_;
  } else if (s.slot_entry < slot_of_entry_.size()) {
    session.slot = slot_of_entry_[s.slot_entry];
  } else {
    std::string key(s.slot.day);
    key += '\0';
    key += s.slot.start;
    auto found = slot_ids_.find(key);
    if (found != slot_ids_.end()) session.slot = found->second;
  }
  // The codes of an activity's own fields are looked up only when they are
  // to be listed.
  const bool resolved[] = {s.teacher_resolved, s.group_resolved,
                           s.room_resolved, s.subject_resolved};
  // flagged travels with the session into the grid and is set when its slot or any of its codes is
  // missing.
  bool flagged = !s.slot_found;
  for (uint8_t what = 0; what < 4; ++what) {
    if (resolved[what]) continue;
    flagged = true;
    uint32_t code = kNone;
    switch (what) {
      case 0:
        code = session.teacher;
        break;
      case 1:
        // An activity kept no group, room or subject of its own, so that code is interned here
        // only because it must be listed.
        code = s.activity ? groups_.Id(s.group) : session.group;
        break;
      case 2:
        code = s.activity ? rooms_.Id(s.room) : session.room;
        break;
      default:
        code = s.activity ? subjects_.Id(s.subject) : session.subject;
        break;
    }
    // Only the first kListedRows problems are kept for the table. unresolved_count_ counts them
    // all, for the line saying how many more there are.
    if (unresolved_.size() < kListedRows)
      unresolved_.push_back({session, what, code});
    ++unresolved_count_;
  }
  // The grid takes the frame's slot count at the first session, so all frame slots must have
  // arrived before any session.
  if (!grid_framed_) {
    grid_.SetSlots(slots_.size());
    grid_framed_ = true;
  }
  // This is a ring of kAhead waiting sessions. Once it is full, the oldest goes into the grid
  // before the new one is queued, so each session's Prefetch comes kAhead sessions before its Add.
  if (waiting_count_ == kAhead) {
    AddToGrid(waiting_[waiting_first_]);
    waiting_first_ = (waiting_first_ + 1) % kAhead;
    --waiting_count_;
  }
  grid_.Prefetch(session);
  if (!session.activity && session.group != kNone)
    placed_.Prefetch(session.group, session.subject);
  // The new session is queued at the ring's end, the index wrapping modulo kAhead.
  waiting_[(waiting_first_ + waiting_count_++) % kAhead] = {session, flagged};
}

void ImportReport::AddToGrid(const Waiting& w) const {
  // Only sessions with a group and not an activity count toward group-and-subject hours.
  grid_.Add(w.session, w.flagged);
  if (!w.session.activity && w.session.group != kNone)
    placed_.Add(w.session.group, w.session.subject);
}

void ImportReport::Settle() const {
  // Empties the ring in arrival order. The ring and the grid are changed here from a const method,
  // as caches filled late.
  for (; waiting_count_ > 0; --waiting_count_) {
    AddToGrid(waiting_[waiting_first_]);
    waiting_first_ = (waiting_first_ + 1) % kAhead;
  }
}

void ImportReport::OnAssignmentLine(const importer::AssignmentLine& line) {
  analysis_.reset();
  lines_read_ = true;
  // Interns the group and the subject even when no session uses them, so a line for a class never
  // placed still gets a row in the hours table.
  lines_.push_back(
      {groups_.Id(line.group), subjects_.Id(line.subject), line.hours});
}

void ImportReport::OnAssignmentLinesUnread(const std::string& why) {
  // A non-empty reason turns the hours comparison off, and the reason is shown in its place.
  lines_unread_ = why;
}

void ImportReport::OnName(importer::NameKind kind, std::string_view code,
                          std::string_view name) {
  if (name.empty()) return;
  // Day names go to their own map by code, and the first name given for a day is kept.
  if (kind == importer::NameKind::kDay) {
    day_names_.try_emplace(U8(code), U8(name));
    return;
  }
  const int what = kind == importer::NameKind::kTeacher ? 0
                   : kind == importer::NameKind::kGroup ? 1
                   : kind == importer::NameKind::kRoom  ? 2
                                                        : 3;
  const Codes* pools[] = {&teachers_, &groups_, &rooms_, &subjects_};
  // Only the codes the solution used are named: the rest would cost memory
  // and show nowhere.
  const uint32_t id = pools[what]->Find(code);
  if (id == kNone) return;
  std::vector<std::string>& names = names_[what];
  // names grows to the pool's size only when needed. Ids interned later may lie past its end, and
  // NameOf then shows their code.
  if (names.size() <= id) names.resize(pools[what]->size());
  // The first record of a code is the one its sessions resolved to.
  if (names[id].empty()) names[id] = U8(name);
}

// Falls back to the code's own text when the code got no name.
const std::string& ImportReport::NameOf(int what, uint32_t id) const {
  const std::vector<std::string>& names = names_[what];
  if (id < names.size() && !names[id].empty()) return names[id];
  const Codes* pools[] = {&teachers_, &groups_, &rooms_, &subjects_};
  return pools[what]->Text(id);
}

std::string ImportReport::ClassOf(const Session& s) const {
  std::string out;
  // The parts go as subject, group, teacher, room, joined by " · ", with each missing part left
  // out. An activity shows its task and teacher.
  const std::pair<int, uint32_t> parts[] = {
      {3, s.subject}, {1, s.group}, {0, s.teacher}, {2, s.room}};
  for (const auto& [what, id] : parts) {
    if (id == kNone) continue;
    if (!out.empty()) out += " · ";
    out += NameOf(what, id);
  }
  return out;
}

std::string ImportReport::DayName(const std::string& day) const {
  if (auto found = day_names_.find(day); found != day_names_.end())
    return found->second;
  char* end = nullptr;
  const long n = std::strtol(day.c_str(), &end, 10);
  // A day code with no name shows as a weekday if it is a number from 1 to 7 (1 is lunes), and
  // otherwise as "día" and the code.
  if (*end == '\0' && n >= 1 && n <= 7) return Tr(kWeekdays[n - 1]);
  return Format(Tr("día {0}"), {day});
}

std::string ImportReport::PeriodLabel(uint16_t slot) const {
  const Frame& f = slots_[slot];
  const int start = Minutes(f.start);
  char* end = nullptr;
  const long minutes = std::strtol(f.minutes.c_str(), &end, 10);
  // A start that does not parse, or minutes that are not a whole number from 1 to 1440, leave the
  // start alone. "8:00" with "55" gives 480+55 = 535, shown as "8:00–08:55".
  if (start < 0 || f.minutes.empty() || *end != '\0' || minutes <= 0 ||
      minutes > 24 * 60) {
    return f.start;
  }
  return f.start + "–" + Clock(start + static_cast<int>(minutes));
}

std::string ImportReport::WhenOf(const Session& s) const {
  // A session without a slot has no time of day. Callers that need a word write "sin franja"
  // themselves.
  if (s.slot == kNoSlot) return "";
  return DayName(slots_[s.slot].day) + ", " + PeriodLabel(s.slot);
}

bool ImportReport::HoursDiffer(const Hours& hours) const {
  // Hours are compared only when lines were read and none failed. The 0.001 margin absorbs
  // floating error, so 2.5 hours against 2 placed differs and 3.0 against 3 does not.
  return lines_read_ && lines_unread_.empty() &&
         std::abs(hours.asigt - static_cast<double>(hours.placed)) > 0.001;
}

uint32_t ImportReport::EntityOf(const Session& s, int kind) const {
  // Kinds follow the grids' numbering: 0 teacher, 1 room, 2 group.
  return kind == 0 ? s.teacher : kind == 1 ? s.room : s.group;
}

const ImportReport::Codes& ImportReport::CodesOf(int kind) const {
  return kind == 0 ? teachers_ : kind == 1 ? rooms_ : groups_;
}

const ImportReport::Analysis& ImportReport::Analyse() const {
  // The result stays cached until OnSession or OnAssignmentLine resets it.
  if (analysis_) return *analysis_;
  // Sessions still waiting in the ring must reach the grid before it is sealed and read.
  Settle();
  auto a = std::make_unique<Analysis>();

  // The frame's days and start times in order, and where each slot stands
  // among them: the overlaps sort by it, the weekly grids place cells by it.
  std::vector<std::string>& days = a->days;
  std::vector<std::string>& starts = a->starts;
  for (const Frame& f : slots_) {
    days.push_back(f.day);
    starts.push_back(f.start);
  }
  // Sorting then removing duplicates lets lower_bound below find each slot's exact position.
  std::sort(days.begin(), days.end(), DayLess);
  days.erase(std::unique(days.begin(), days.end()), days.end());
  std::sort(starts.begin(), starts.end(), StartLess);
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  a->slot_day.resize(slots_.size());
  a->slot_start.resize(slots_.size());
  std::vector<uint32_t> slot_rank(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    const auto day =
        std::lower_bound(days.begin(), days.end(), slots_[i].day, DayLess) -
        days.begin();
    const auto start = std::lower_bound(starts.begin(), starts.end(),
                                        slots_[i].start, StartLess) -
                       starts.begin();
    a->slot_day[i] = static_cast<uint32_t>(day);
    a->slot_start[i] = static_cast<uint32_t>(start);
    // Slots are ranked day first. With 5 starts, day index 2 at start index 3 ranks 2*5+3 = 13, so
    // the week lists the first day's hours before the next day's.
    slot_rank[i] = static_cast<uint32_t>(day * starts.size() + start);
  }

  // Overlaps: per kind, the cells of one element and one slot that hold
  // more than one session, by code and slot.
  std::vector<uint16_t>& week = a->week;
  for (uint16_t i = 0; i < slots_.size(); ++i) week.push_back(i);
  std::sort(week.begin(), week.end(), [&](uint16_t x, uint16_t y) {
    return slot_rank[x] < slot_rank[y];
  });
  // The grid is sealed before Placed, Count and ForEach are asked of it.
  grid_.Seal();
  for (int kind = 0; kind < 3; ++kind) {
    const std::vector<uint32_t> rank = CodesOf(kind).Ranks();
    std::vector<uint32_t>& elements = a->elements[kind];
    // Only elements with a placed session get a grid or an overlap check.
    for (uint32_t id = 0; id < grid_.Elements(kind); ++id) {
      if (grid_.Placed(kind, id)) elements.push_back(id);
    }
    // Elements go by their code's text, which is the order of both the contents and the grids.
    std::sort(elements.begin(), elements.end(),
              [&](uint32_t x, uint32_t y) { return rank[x] < rank[y]; });
    for (uint32_t entity : elements) {
      for (uint16_t slot : week) {
        // A cell holding two or more sessions is an overlap. Group overlaps are counted apart from
        // teacher and room faults.
        if (grid_.Count(kind, entity, slot) < 2) continue;
        ++(kind == 2 ? a->group_overlaps : a->faults);
        if (a->overlaps.size() < kListedRows)
          a->overlaps.push_back({static_cast<uint8_t>(kind), entity, slot});
      }
    }
  }
  a->troubled = grid_.troubled();

  // Hours: sessions of each group and subject (a subject without a code is
  // still a class, and meets the lines without one) against the assignment
  // lines, both sorted by group and subject text.
  const std::vector<uint32_t> group_rank = groups_.Ranks();
  const std::vector<uint32_t> subject_rank = subjects_.Ranks();
  auto key = [&](uint32_t group, uint32_t subject) {
    // The group rank goes in the high 32 bits and the subject rank plus one in the low, so no
    // subject (0) sorts first within its group. Group rank 3 with subject rank 7 gives (3<<32)|8.
    return (static_cast<uint64_t>(group_rank[group]) << 32) |
           (subject == kNone ? 0 : subject_rank[subject] + 1);
  };
  // key, then hours of a line or, as a negative number, sessions placed
  std::vector<std::pair<uint64_t, double>> counted;
  placed_.ForEach([&](uint32_t group, uint32_t subject, uint32_t sessions) {
    // Placed counts go in negated, so one sorted vector holds both kinds and the merge below tells
    // them apart by sign.
    counted.emplace_back(key(group, subject), -static_cast<double>(sessions));
  });
  a->hours_uncounted = placed_.uncounted();
  for (const Line& l : lines_) {
    if (l.group != kNone)
      counted.emplace_back(key(l.group, l.subject), l.hours);
  }
  // Only the key is compared, so equal keys end up adjacent in no set order, which the merge does
  // not need.
  std::sort(counted.begin(), counted.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<uint32_t> group_of(group_rank.size()),
      subject_of(subject_rank.size());
  // These invert the ranks, turning a key's halves back into ids.
  for (uint32_t i = 0; i < group_rank.size(); ++i) group_of[group_rank[i]] = i;
  for (uint32_t i = 0; i < subject_rank.size(); ++i)
    subject_of[subject_rank[i]] = i;
  for (size_t begin = 0; begin < counted.size();) {
    Hours h;
    const uint64_t k = counted[begin].first;
    h.group = group_of[k >> 32];
    const uint32_t subject = static_cast<uint32_t>(k & 0xFFFFFFFF);
    h.subject = subject == 0 ? kNone : subject_of[subject - 1];
    size_t end = begin;
    // Folds every entry of one key. Placed sessions add up in placed, and the hours of several
    // lines for the same group and subject add up in asigt.
    for (; end < counted.size() && counted[end].first == k; ++end) {
      if (counted[end].second < 0) {
        h.placed += static_cast<int64_t>(-counted[end].second);
      } else {
        h.asigt += counted[end].second;
      }
    }
    const bool differs = HoursDiffer(h);
    // differ and hours_rows count every row, even those past kListedRows, so the verdict and the
    // "more" line see them all.
    a->differ += differs;
    ++a->hours_rows;
    if (a->hours.size() < kListedRows) a->hours.push_back(h);
    begin = end;
  }
  analysis_ = std::move(a);
  return *analysis_;
}

bool ImportReport::HasThingsToReview() const {
  // The kept lists are cheap to test and, when not empty, give the answer without building the
  // analysis.
  if (!unresolved_.empty() || !slot_misses_.empty()) return true;
  const Analysis& a = Analyse();
  return a.faults > 0 || a.differ > 0;
}

Verdict ImportReport::VerdictFor(const importer::ImportSummary& summary) const {
  const Analysis& a = Analyse();
  Verdict v;
  const std::string sessions = std::to_string(summary.sessions);
  // The verdict is red on any troubled session and amber on warnings or differing hours. Otherwise
  // it keeps the Verdict's default colour.
  if (a.troubled > 0) {
    v.colour = Verdict::kRed;
    v.sentence =
        Format(TrN("{0} de las {1} sesiones de SolucioHorari.xml tiene un "
                   "problema: resuélvalo en Horalia y vuelva a importar antes "
                   "de llevarlo a GestIB.",
                   "{0} de las {1} sesiones de SolucioHorari.xml tienen un "
                   "problema: resuélvalos en Horalia y vuelva a importar "
                   "antes de llevarlo a GestIB.",
                   a.troubled),
               {Count(a.troubled), sessions});
  } else if (!summary.warnings.empty() || a.differ > 0) {
    v.colour = Verdict::kAmber;
    v.sentence = Format(
        TrN("SolucioHorari.xml tiene {0} sesión y puede llevarlo a GestIB, "
            "pero revise antes los avisos del informe.",
            "SolucioHorari.xml tiene {0} sesiones y puede llevarlo a GestIB, "
            "pero revise antes los avisos del informe.",
            static_cast<unsigned long>(summary.sessions)),
        {sessions});
  } else {
    v.sentence =
        Format(TrN("SolucioHorari.xml tiene {0} sesión: puede llevarlo a "
                   "GestIB.",
                   "SolucioHorari.xml tiene {0} sesiones: puede llevarlo a "
                   "GestIB.",
                   static_cast<unsigned long>(summary.sessions)),
               {sessions});
  }
  return v;
}

std::string ImportReport::Html(const importer::ImportSummary& summary,
                               const std::string& when) const {
  // The page is kept in memory, and Finish returns all of it.
  HtmlPage page(Tr(kTitle));
  Render(&page, summary, when);
  return page.Finish();
}

void ImportReport::Render(HtmlPage* page_ptr,
                          const importer::ImportSummary& summary,
                          const std::string& when) const {
  HtmlPage& page = *page_ptr;
  const Analysis& a = Analyse();
  page.Heading(1, Tr("Informe de importación del horario"));
  const Verdict verdict = VerdictFor(summary);
  page.Paragraph(verdict.sentence,
                 std::string("veredicto ") + VerdictClass(verdict.colour));
  // A solution older than the last export comes right below the verdict:
  // it may be a timetable for elements GestIB no longer has.
  if (!summary.stale_warning.empty())
    page.Paragraph(summary.stale_warning, "aviso");
  // The run's other warnings (a table whose header counts fewer records than
  // it holds, damaged records, an interrupted export put right) come next:
  // each may mean sessions missing from the document.
  for (const std::string& warning : summary.warnings) {
    // stale_warning already stands under the verdict, and skipping it here keeps it from showing
    // twice.
    if (warning != summary.stale_warning) page.Paragraph(warning, "aviso");
  }
  page.BeginTable({});
  page.Row({Tr("Fecha"), when});
  page.Row({Tr("Carpeta de trabajo de Horalia"), summary.workdir});
  page.Row({Tr("Horario escrito"), summary.output_path});
  page.Row({Tr("Sesiones escritas"), std::to_string(summary.sessions)});
  page.Row({Tr("Registros con día 0 (sin colocar, no se exportan)"),
            std::to_string(summary.skipped_day_zero)});
  page.Row(
      {Tr("Horas en medias horas"), summary.half_hours ? Tr("sí") : Tr("no")});
  page.EndTable();

  // The contents: the problems, then every grid by its name, so a teacher
  // finds their own timetable in one click.
  std::string nav = "<nav><ul>\n";
  const std::pair<const char*, const char*> sections[] = {
      {"codigos", N_("Códigos sin resolver")},
      {"franjas", N_("Días y horas sin franja")},
      {"solapes", N_("Coincidencias que revisar")},
      {"horas", N_("Horas por grupo y materia")}};
  for (const auto& [id, title] : sections) {
    nav += "<li><a href=\"#";
    nav += id;
    nav += "\">";
    AppendEscaped(&nav, Tr(title));
    nav += "</a></li>\n";
  }
  nav += "</ul>\n";
  // Groups, then teachers, then rooms: the same order in which Grids writes them.
  for (int kind : {2, 0, 1}) {
    nav += "<h2 class=\"indice\"><a href=\"#";
    nav += kKindIds[kind];
    nav += "\">";
    AppendEscaped(&nav, KindTitle(kind));
    nav += "</a></h2>\n<ul class=\"rejillas\">";
    size_t n = 0;
    // Each link goes out through Raw as soon as it is built, so thousands of elements never pile
    // up in one string.
    for (const uint32_t code : a.elements[kind]) {
      nav += "<li><a href=\"#";
      nav += kKindIds[kind];
      nav += '-';
      // The number is the element's place in a.elements, the same n that Grids gives its section,
      // so each link lands on its grid.
      nav += std::to_string(n++);
      nav += "\">";
      AppendEscaped(&nav, NameOf(kWhatOfKind[kind], code));
      nav += "</a></li>";
      page.Raw(nav);
      nav.clear();
    }
    nav += "</ul>\n";
  }
  nav += "</nav>\n";
  page.Raw(nav);

  std::string row;
  page.Heading(2, Tr("Códigos sin resolver"), "codigos");
  if (unresolved_.empty()) {
    page.Paragraph(Tr("Todos los códigos de la solución se han encontrado en "
                      "las tablas de la exportación."),
                   "bien");
  } else {
    page.Paragraph(
        Tr("Estas sesiones llegan a GestIB sin el dato indicado: el código "
           "que Horalia guardó no está en las tablas que escribió la última "
           "exportación."),
        "aviso");
    page.BeginTable(
        {Tr("Clase"), Tr("Cuándo"), Tr("Dato sin resolver"), Tr("Qué hacer")});
    const Codes* pools[] = {&teachers_, &groups_, &rooms_, &subjects_};
    std::string remedies[4];
    for (int what = 0; what < 4; ++what) remedies[what] = Remedy(what);
    // A code an export retired: the row names the element that held it, gone
    // from GestIB, and no abbreviation to check would bring it back.
    std::unordered_map<uint64_t, std::string> retired;
    for (const importer::ImportSummary::RetiredCodeMet& r :
         summary.retired_codes) {
      // A what outside the four pools, or a code this solution never used, has no row to change.
      if (r.what < 0 || r.what > 3) continue;
      const Codes& pool = *pools[r.what];
      const uint32_t id = pool.Find(r.code);
      if (id == kNone) continue;
      // The key packs what into the high 32 bits and the id into the low ones, as the lookup below
      // builds it.
      retired.emplace((static_cast<uint64_t>(r.what) << 32) | id, r.alone);
    }
    const std::string redo =
        Tr("Genere de nuevo el horario en Horalia y repita la importación.");
    // The template keeps a literal "{0}", filled later with each row's record number.
    const std::string record_of =
        Format(Tr("registro {0} de {1}"), {"{0}", kSolutionTable});
    const size_t shown = unresolved_.size();
    for (size_t i = 0; i < shown; ++i) {
      const Problem& p = unresolved_[i];
      const Session& s = p.session;
      // A retired code swaps the usual advice for regenerating the timetable, since the element
      // that held it is gone.
      const std::string* remedy = &remedies[p.what];
      const std::string* was = nullptr;
      if (!retired.empty()) {
        auto found =
            retired.find((static_cast<uint64_t>(p.what) << 32) | p.code);
        if (found != retired.end()) {
          was = &found->second;
          remedy = &redo;
        }
      }
      const std::string what =
          was == nullptr
              ? Format(Tr("{0} con el código {1}, que no está en {2}"),
                       {KindWord(p.what), pools[p.what]->Text(p.code),
                        kNameTables[p.what]})
              // TRANSLATORS: {3} is a sentence of its own naming the
              // element, gone from GestIB, that held the code.
              : Format(Tr("{0} con el código {1}, que no está en {2}. {3}"),
                       {KindWord(p.what), pools[p.what]->Text(p.code),
                        kNameTables[p.what], *was});
      BeginRow(&row, "aviso");
      AppendCell(&row, ClassOf(s),
                 Format(record_of, {std::to_string(s.record)}));
      AppendCell(&row, s.slot == kNoSlot ? Tr("sin franja") : WhenOf(s));
      AppendCell(&row, what);
      AppendCell(&row, *remedy);
      row += "</tr>\n";
      page.Raw(row);
    }
    page.EndTable();
    // Rows past the kept ones are only counted.
    if (shown < unresolved_count_)
      page.Paragraph(More(shown, unresolved_count_), "aviso");
  }

  page.Heading(2, Tr("Días y horas sin franja"), "franjas");
  if (slot_misses_.empty()) {
    page.Paragraph(Format(Tr("Todas las sesiones tienen su franja en el marco "
                             "de días y horas ({0})."),
                          {kFrameTable}),
                   "bien");
  } else {
    page.Paragraph(
        Format(Tr("Estas sesiones llegan a GestIB sin día ni hora: su día y "
                  "hora no está en el marco {0}. Revise el marco horario en "
                  "Horalia o coloque de nuevo la sesión, y vuelva a importar."),
               {kFrameTable}),
        "aviso");
    page.BeginTable(
        {Tr("Clase"), Format(Tr("Día y hora en {0}"), {kSolutionTable})});
    const std::string record_of =
        Format(Tr("registro {0} de {1}"), {"{0}", kSolutionTable});
    const size_t shown = slot_misses_.size();
    for (size_t i = 0; i < shown; ++i) {
      const SlotMiss& m = slot_misses_[i];
      const Session& s = m.session;
      BeginRow(&row, "aviso");
      AppendCell(&row, ClassOf(s),
                 Format(record_of, {std::to_string(s.record)}));
      // Day and hour are shown as read from the solution, through Number, so 3 shows as "3" and
      // 2.5 as "2.5".
      AppendCell(&row, Format(Tr("día {0}, hora {1}"),
                              {Number(m.day), Number(m.hour)}));
      row += "</tr>\n";
      page.Raw(row);
    }
    page.EndTable();
    if (shown < slot_misses_count_)
      page.Paragraph(More(shown, slot_misses_count_), "aviso");
  }

  page.Heading(2, Tr("Coincidencias que revisar"), "solapes");
  // The counts first: a long list reads better knowing what it holds.
  if (a.faults + a.group_overlaps == 0) {
    page.Paragraph(Tr("No hay coincidencias."), "bien");
  } else {
    // The counts paragraph is marked as a warning only when a teacher or room clashes. Group
    // overlaps alone leave it plain.
    page.Paragraph(
        Format(Tr("{0} de un profesor o un aula en dos sesiones a la vez (en "
                  "rojo: revíselas en Horalia) y {1} de un grupo (en "
                  "amarillo: suelen ser desdobles u optativas)."),
               {Count(a.faults), Count(a.group_overlaps)}),
        a.faults > 0 ? "aviso" : "");
    page.BeginTable({Tr("Quién"), Tr("Cuándo"), Tr("Clases"), Tr("Qué hacer")});
    const std::string group_note =
        Tr("Un grupo en dos sesiones a la vez: es normal en desdobles y "
           "optativas.");
    const std::string fault_note =
        Tr("No puede estar en dos sitios a la vez: cambie una de las sesiones "
           "en Horalia.");
    // A few classes by name say what collides; the records say the rest.
    constexpr size_t kClassesNamed = 4;
    for (const Overlap& o : a.overlaps) {
      Session first{};
      // The row's who and when come from the first session in the cell whose record is not 0.
      grid_.ForEach(o.kind, o.entity, o.slot, [&](const Session& s) {
        if (first.record == 0) first = s;
      });
      // count is every session in the cell, while ForEach below visits only those the grid kept.
      const uint32_t count = grid_.Count(o.kind, o.entity, o.slot);
      const bool group = o.kind == 2;
      BeginRow(&row, group ? "info" : "aviso");
      AppendCell(&row,
                 std::string(KindWord(kWhatOfKind[o.kind])) + " " +
                     NameOf(kWhatOfKind[o.kind], EntityOf(first, o.kind)));
      AppendCell(&row, WhenOf(first));
      row += "<td>";
      std::string records;
      size_t i = 0;
      // Past what the grid keeps of a crowded cell, its records are counted.
      const uint32_t kept =
          grid_.ForEach(o.kind, o.entity, o.slot, [&](const Session& s) {
            // Up to four classes are named, and each kept session's record number goes in the
            // small print.
            if (i++ < kClassesNamed) {
              AppendEscaped(&row, ClassOf(s));
              row += "<br>";
            }
            if (!records.empty()) records += ", ";
            records += std::to_string(s.record);
          });
      if (kept < count)
        records += " " + Format(Tr("… y {0} más"), {Count(count - kept)});
      // Names stop at four, while records run up to what the grid kept. With 7 sessions and 5
      // kept, the cell shows four names and "… y 3 más", then five records and "… y 2 más".
      if (count > kClassesNamed) {
        AppendEscaped(
            &row, Format(Tr("… y {0} más"), {Count(count - kClassesNamed)}));
        row += "<br>";
      }
      row += "<small>";
      AppendEscaped(
          &row, Format(Tr("registros de {0}: {1}"), {kSolutionTable, records}));
      row += "</small></td>";
      AppendCell(&row, group ? group_note : fault_note);
      row += "</tr>\n";
      page.Raw(row);
    }
    page.EndTable();
    const size_t all = a.faults + a.group_overlaps;
    // a.overlaps holds at most kListedRows of all the overlaps counted.
    if (a.overlaps.size() < all)
      page.Paragraph(More(a.overlaps.size(), all), "aviso");
  }

  page.Heading(2, Tr("Horas por grupo y materia"), "horas");
  if (!lines_unread_.empty()) {
    page.Paragraph(Format(Tr("No se han podido leer las líneas de asignaturas "
                             "({0}), así que no se comparan las horas: {1}"),
                          {kLinesTable, lines_unread_}),
                   "aviso");
  } else if (!lines_read_) {
    page.Paragraph(
        Format(Tr("La tabla de líneas de asignaturas ({0}) está vacía: no hay "
                  "horas con las que comparar las sesiones colocadas."),
               {kLinesTable}));
  } else {
    page.Paragraph(Format(
        Tr("Sesiones colocadas de cada grupo en cada materia frente a las "
           "horas de sus líneas de asignaturas ({0}). Las sesiones de día 0, "
           "sin colocar, no cuentan."),
        {kLinesTable}));
    if (a.differ == 0) {
      page.Paragraph(Tr("Todas coinciden."), "bien");
    } else {
      page.Paragraph(
          Format(TrN("{0} no coincide (en rojo): revise en Horalia las "
                     "sesiones que faltan por colocar o que sobran.",
                     "{0} no coinciden (en rojo): revise en Horalia las "
                     "sesiones que faltan por colocar o que sobran.",
                     a.differ),
                 {Count(a.differ)}),
          "aviso");
    }
    page.BeginTable({Tr("Grupo"), Tr("Materia"),
                     Format(Tr("Horas en {0}"), {kLinesTable}),
                     Tr("Sesiones colocadas"), Tr("Diferencia")});
    for (const Hours& h : a.hours) {
      // Placed minus hours: 4 placed against 3 hours shows "+1", and 2 against 2.5 shows "-0.5".
      const double difference = static_cast<double>(h.placed) - h.asigt;
      const bool differs = HoursDiffer(h);
      std::string shown_difference;
      if (differs) {
        if (difference > 0) shown_difference = "+";
        shown_difference += Number(difference);
      }
      // A session with no subject shows as "(sin abreviatura)". The difference cell stays empty
      // unless the row differs.
      page.Row(
          {NameOf(1, h.group),
           h.subject == kNone ? Tr("(sin abreviatura)") : NameOf(3, h.subject),
           Number(h.asigt), std::to_string(h.placed), shown_difference},
          differs ? "aviso" : "");
    }
    page.EndTable();
    if (a.hours.size() < a.hours_rows)
      page.Paragraph(More(a.hours.size(), a.hours_rows), "aviso");
    // hours_uncounted comes from placed_, and these sessions appear in no row of the table.
    if (a.hours_uncounted > 0) {
      page.Paragraph(
          Format(TrN("{0} sesión más no se cuenta aquí: la solución reparte "
                     "las sesiones entre más grupos y materias de los que "
                     "tiene un centro. Revise en Horalia el horario generado.",
                     "{0} sesiones más no se cuentan aquí: la solución "
                     "reparte las sesiones entre más grupos y materias de los "
                     "que tiene un centro. Revise en Horalia el horario "
                     "generado.",
                     a.hours_uncounted),
                 {Count(a.hours_uncounted)}),
          "aviso");
    }
  }

  // The grids come last, each in a section that printing starts on a new page.
  Grids(&page);
}

// Each grid is a section of its own that printing starts on a new page and
// never splits: a teacher takes away one sheet. The first grid of a kind
// carries the kind's heading, so no page is left with a heading alone.
void ImportReport::Grids(HtmlPage* page) const {
  const Analysis& a = Analyse();
  const std::vector<std::string>& days = a.days;
  const std::vector<std::string>& starts = a.starts;
  std::vector<uint32_t> cell_of(
      slots_.size());  // start row * days + day column
  // For each start row, the first slot with that start gives the row its label and duration.
  std::vector<uint16_t> row_slot(starts.size(), kNoSlot);
  for (size_t i = 0; i < slots_.size(); ++i) {
    cell_of[i] =
        static_cast<uint32_t>(a.slot_start[i] * days.size() + a.slot_day[i]);
    if (row_slot[a.slot_start[i]] == kNoSlot)
      row_slot[a.slot_start[i]] = static_cast<uint16_t>(i);
  }
  // The header row is built once and copied into every grid.
  std::string head = "<thead><tr><th>";
  AppendEscaped(&head, Tr("Hora"));
  head += "</th>";
  for (const std::string& d : days) {
    head += "<th>";
    AppendEscaped(&head, DayName(d));
    head += "</th>";
  }
  head += "</tr></thead>\n";
  std::vector<std::string> row_labels;
  for (uint16_t slot : row_slot) row_labels.push_back(PeriodLabel(slot));

  // There is one cell per start and day, reused for every element.
  std::vector<std::string> cells(days.size() * starts.size());
  std::vector<uint32_t> legend;  // subject ids shown by code in this grid
  // These flag the ids already in this grid's legend. append_legend clears them again after each
  // grid.
  std::vector<bool> in_legend(subjects_.size());
  std::vector<uint32_t> group_legend;  // group ids shown by code
  std::vector<bool> in_group_legend(groups_.size());
  // What a cell shows of an element, escaped once and not once a cell: a code
  // is in thousands of them. The subjects' codes in bold; the groups' codes,
  // the teachers' and rooms' names each on a line of its own. All in one
  // block, so that the many cells reading them find them near each other.
  std::string pieces;
  std::vector<uint32_t> piece_at[4];  // per id, where its piece begins; one
                                      // more at the end
  const Codes* pools[] = {&teachers_, &groups_, &rooms_, &subjects_};
  for (int what = 0; what < 4; ++what) {
    piece_at[what].reserve(pools[what]->size() + 1);
    for (uint32_t id = 0; id < pools[what]->size(); ++id) {
      piece_at[what].push_back(static_cast<uint32_t>(pieces.size()));
      // A subject's piece is its code in bold. Every other piece begins with a line break, so it
      // stacks under the subject.
      pieces += what == 3 ? "<b>" : "<br>";
      // Groups and subjects show by code, teachers and rooms by name.
      AppendEscaped(&pieces, what == 1 || what == 3 ? pools[what]->Text(id)
                                                    : NameOf(what, id));
      if (what == 3) pieces += "</b>";
    }
    // The extra offset at the end lets piece() take any id's length as the next offset minus its
    // own.
    piece_at[what].push_back(static_cast<uint32_t>(pieces.size()));
  }
  auto piece = [&](int what, uint32_t id) {
    const uint32_t begin = piece_at[what][id];
    return std::string_view(pieces.data() + begin,
                            piece_at[what][id + 1] - begin);
  };
  // The legends sort by text; texts that are equal share a rank, so that
  // comparing ranks answers as comparing the texts does.
  auto text_ranks = [](const Codes& codes) {
    std::vector<uint32_t> order(codes.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return codes.Text(a) < codes.Text(b);
    });
    std::vector<uint32_t> rank(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      // Equal texts share the rank of the first: "FIS", "MAT", "MAT" rank 0, 1, 1, so two ids
      // showing the same code compare equal.
      rank[order[i]] = i > 0 && codes.Text(order[i]) == codes.Text(order[i - 1])
                           ? rank[order[i - 1]]
                           : static_cast<uint32_t>(i);
    }
    return rank;
  };
  const std::vector<uint32_t> subject_rank = text_ranks(subjects_),
                              group_rank = text_ranks(groups_);
  std::string html;
  for (int kind : {2, 0, 1}) {  // groups, teachers, rooms
    const std::vector<uint32_t>& elements = a.elements[kind];
    const int what = kWhatOfKind[kind];
    // A kind with no placed session still gets its heading, so its contents link has a target.
    if (elements.empty()) {
      page->Heading(2, KindTitle(kind), kKindIds[kind]);
      page->Paragraph(Tr("Ninguna sesión."));
      continue;
    }
    // The sessions of an element's cells lie all over memory: those of the
    // next element are asked for while this one's are written.
    for (const uint16_t slot : a.week) grid_.Prefetch(kind, elements[0], slot);
    size_t n = 0;
    for (size_t e = 0; e < elements.size(); ++e) {
      const uint32_t code = elements[e];
      const uint32_t next = e + 1 < elements.size() ? elements[e + 1] : kNone;
      // Cells and legend lists are emptied for each element. The legend flags were already cleared
      // by append_legend.
      for (std::string& c : cells) c.clear();
      legend.clear();
      group_legend.clear();
      for (const uint16_t slot : a.week) {
        grid_.Prefetch(kind, next, slot);
        const uint32_t all = grid_.Count(kind, code, slot);
        // An empty cell stays empty and skips the ForEach.
        if (all == 0) continue;
        // cell_of puts the slot at its start row and day column.
        std::string& cell = cells[cell_of[slot]];
        const uint32_t kept =
            grid_.ForEach(kind, code, slot, [&](const Session& s) {
              // The subject by its short code (the legend names it), then
              // who and where by name, leaving out this grid's own. A
              // group's name runs long ("1r d'Educació Secundària
              // Obligatòria - A"): its code keeps the cell to a few lines
              // and the legend names it.
              std::string_view parts[5];
              size_t count = 0, size = 0;
              // Sessions sharing a cell are separated by a rule line.
              if (!cell.empty()) parts[count++] = "<hr>";
              if (s.subject != kNone) {
                parts[count++] = piece(3, s.subject);
                if (!in_legend[s.subject]) {
                  in_legend[s.subject] = true;
                  legend.push_back(s.subject);
                }
              }
              // A grid never repeats its own element: a group's grid leaves out the group, a
              // teacher's the teacher, a room's the room.
              if (kind != 2 && s.group != kNone) {
                parts[count++] = piece(1, s.group);
                if (!in_group_legend[s.group]) {
                  in_group_legend[s.group] = true;
                  group_legend.push_back(s.group);
                }
              }
              if (kind != 0 && s.teacher != kNone)
                parts[count++] = piece(0, s.teacher);
              if (kind != 1 && s.room != kNone)
                parts[count++] = piece(2, s.room);
              // Sizes come first, then one resize and plain copies, so the cell grows once per
              // session rather than once per part.
              for (size_t i = 0; i < count; ++i) size += parts[i].size();
              size_t at = cell.size();
              cell.resize(at + size);
              for (size_t i = 0; i < count; ++i) {
                std::memcpy(cell.data() + at, parts[i].data(), parts[i].size());
                at += parts[i].size();
              }
            });
        // Past what the grid keeps of a crowded cell, the rest is counted.
        if (kept < all) {
          cell += "<hr>";
          AppendEscaped(&cell, Format(Tr("… y {0} más"), {Count(all - kept)}));
        }
      }
      html.clear();
      html += "<section class=\"rejilla\" id=\"";
      html += kKindIds[kind];
      html += '-';
      html += std::to_string(n);
      html += "\">\n";
      page->Raw(html);
      // The kind's heading goes inside the first section, so printing puts it on the same page as
      // the first grid.
      if (n == 0) page->Heading(2, KindTitle(kind), kKindIds[kind]);
      std::string title =
          std::string(KindWord(what)) + " " + NameOf(what, code);
      // The code is added in brackets only when it differs from the name shown.
      if (NameOf(what, code) != CodesOf(kind).Text(code))
        title += " (" + CodesOf(kind).Text(code) + ")";
      page->Heading(3, title);
      html.clear();
      // A long day prints smaller, so that the grid still fits its page.
      html += starts.size() > 16   ? "<table class=\"horario muy-denso\">\n"
              : starts.size() > 10 ? "<table class=\"horario denso\">\n"
                                   : "<table class=\"horario\">\n";
      html += head;
      for (size_t r = 0; r < starts.size(); ++r) {
        html += "<tr><th>";
        AppendEscaped(&html, row_labels[r]);
        html += "</th>";
        for (size_t day = 0; day < days.size(); ++day) {
          html += "<td>";
          html += cells[r * days.size() + day];  // markup made above
          html += "</td>";
        }
        html += "</tr>\n";
      }
      html += "</table>\n";
      // A legend for the codes the grid shows: its subjects and groups, by
      // name.
      bool any = false;
      // Subjects first, then groups, each by its rank; an element whose name
      // is its code needs no line.
      auto append_legend = [&](auto& ids, const auto& rank, auto& listed,
                               int kind, const auto& codes) {
        std::sort(ids.begin(), ids.end(),
                  [&](uint32_t x, uint32_t y) { return rank[x] < rank[y]; });
        for (uint32_t id : ids) {
          // Each flag is cleared as its id is reached, even for ids skipped below, so both flag
          // vectors start the next grid all false.
          listed[id] = false;
          // A code whose name is just the code needs no line.
          if (NameOf(kind, id) == codes.Text(id)) continue;
          // The paragraph opens at the first line it needs, so a grid with nothing to name has no
          // legend.
          html += any ? "; " : "<p class=\"leyenda\">";
          any = true;
          html += "<b>";
          AppendEscaped(&html, codes.Text(id));
          html += "</b> ";
          AppendEscaped(&html, NameOf(kind, id));
        }
      };
      append_legend(legend, subject_rank, in_legend, 3, subjects_);
      append_legend(group_legend, group_rank, in_group_legend, 1, groups_);
      if (any) html += "</p>\n";
      html += "</section>\n";
      page->Raw(html);
      ++n;
    }
  }
}

Status ImportReport::Write(access::Env* env,
                           const importer::ImportSummary& summary,
                           std::string* path) const {
  // The time shown comes from env's local clock.
  const std::tm now = env->LocalTimeNow();
  char when[32] = "";
  // A clock that could not be read leaves the day 0: the report then says no
  // time.
  if (now.tm_mday != 0)
    std::strftime(when, sizeof when, "%d/%m/%Y %H:%M", &now);
  *path = access::FolderOf(summary.output_path) + kImportReportName;
  // The report goes beside the written timetable, in the folder of output_path. Its page is
  // streamed into the file.
  Status s =
      access::ReplaceFileContents(env, *path, [&](access::WritableFile* out) {
        // Finish writes the last piece. The page's status, not Finish's empty string, tells
        // whether every piece was written.
        HtmlPage page(Tr(kTitle), out);
        Render(&page, summary, when);
        page.Finish();
        return page.status();
      });
  if (!s.ok()) {
    // The failure comes back with a message naming the report's path and the original message.
    return s.WithMessage(
        Format(Tr("El horario se ha escrito, pero no el informe «{0}»: {1}"),
               {*path, s.message()}));
  }
  return Status::OK();
}

}  // namespace pontevia::report
