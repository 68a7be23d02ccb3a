// The report of an import, "Informe de importación.html" beside
// SolucioHorari.xml: first the verdict (can the document go to GestIB as it
// is, and what to do), then, when the solution is older than the last export,
// that warning; what was written, every session whose codes did not resolve
// (naming the element that held a code an export retired) or whose day and
// hour is not in the frame, the overlaps to review, the sessions placed per
// group and subject against the hours of its assignment lines, and the weekly
// timetable of every group, teacher and room, one printed page each. Every
// class is named as staff know it: subject, group, teacher, room, weekday and
// time. It listens to the run record by record and keeps each session in a
// few bytes, each code and each name once; the page is written in pieces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/status.h"
#include "facts/import_observer.h"
#include "facts/import_summary.h"
#include "files/env.h"
#include "report/session_grid.h"
#include "report/verdict.h"

namespace pontevia::report {

class HtmlPage;

inline constexpr char kImportReportName[] = "Informe de importación.html";

class ImportReport : public importer::ImportObserver {
 public:
  void OnFrameSlot(const importer::FrameSlot& slot) override;
  void OnSession(const importer::SessionRecord& session) override;
  void OnAssignmentLine(const importer::AssignmentLine& line) override;
  void OnAssignmentLinesUnread(const std::string& why) override;
  void OnName(importer::NameKind kind, std::string_view code,
              std::string_view name) override;

  // The sentence and colour that open the page; the command line and the
  // window end the run with the same sentence.
  Verdict VerdictFor(const importer::ImportSummary& summary) const;

  // True when the page has something staff should look at before handing
  // the timetable to GestIB: an unresolved code, a session outside the
  // frame, a teacher or room in two places at once, or a group and subject
  // whose sessions placed differ from the hours of its assignment lines.
  bool HasThingsToReview() const;

  // The page, for the run's `summary`; `when` is the date and time to show.
  std::string Html(const importer::ImportSummary& summary,
                   const std::string& when) const;
  // Writes the page beside summary.output_path, in pieces as it is made;
  // *path receives where.
  Status Write(access::Env* env, const importer::ImportSummary& summary,
               std::string* path) const;

  // Each list of the page (unresolved codes, sessions outside the frame,
  // overlaps, hours per group and subject) shows at most this many rows and
  // then says how many more there are. A school has a few thousand sessions,
  // so this is never reached by one; it keeps a solution of a million
  // records from making a page no browser opens.
  static constexpr size_t kListedRows = 20000;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  static constexpr uint16_t kNoSlot = 0xFFFF;

  // The codes of one kind, each kept once (Windows-1252, as the solution has
  // them); sessions refer to them by number.
  class Codes {
   public:
    uint32_t Id(std::string_view code);  // kNone for an empty code
    // The same for the code of the run's element `entry` (kNoEntry when it
    // has none): its code is looked up once, not once a session.
    uint32_t Id(uint32_t entry, std::string_view code);
    uint32_t Find(std::string_view code) const;  // kNone for a code not met
    const std::string& Text(uint32_t id) const { return texts_[id]; }
    size_t size() const { return texts_.size(); }
    // rank[id]: the code's place in text order.
    std::vector<uint32_t> Ranks() const;

   private:
    // Looked up by the record's own view of the code, without a copy.
    struct Hash {
      using is_transparent = void;
      size_t operator()(std::string_view code) const {
        return std::hash<std::string_view>()(code);
      }
    };
    std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> ids_;
    std::vector<std::string> texts_;
    std::vector<uint32_t> by_entry_;  // kNone where not yet met
  };

  // One session, in 24 bytes. Only those a list or a grid cell shows are
  // kept (session_grid.h), never every one.
  struct Session {
    uint32_t record;
    uint32_t teacher, group, room;  // group and room kNone for an activity
    uint32_t subject;               // the task of an activity
    uint16_t slot;  // index into slots_, kNoSlot when outside the frame
    bool activity;
  };
  struct Problem {
    Session session;
    uint8_t what;  // 0 teacher, 1 group, 2 room, 3 subject
    uint32_t code;
  };
  struct SlotMiss {
    Session session;
    double day, hour;
  };
  struct Line {
    uint32_t group, subject;
    double hours;
  };
  struct Frame {
    std::string day, start, minutes;  // UTF-8
  };
  // What the page shows that needs the sessions sorted; worked out once,
  // when first asked for.
  struct Overlap {
    uint8_t kind;  // 0 teacher, 1 room, 2 group
    uint32_t entity;
    uint16_t slot;
  };
  struct Hours {
    uint32_t group, subject;
    double asigt = 0;
    int64_t placed = 0;
  };
  struct Analysis {
    std::vector<Overlap> overlaps;  // teachers, then rooms, then groups
    size_t faults = 0, group_overlaps = 0;
    // Sessions with a code that did not resolve, no slot in the frame, or a
    // teacher or room in two places at once.
    size_t troubled = 0;
    std::vector<Hours>
        hours;  // by group and subject text, the first kListedRows
    size_t hours_rows = 0, differ = 0;
    size_t hours_uncounted = 0;  // sessions past the pairs KeyCounts keeps
    // Per kind, the elements with a placed session in code order, and the
    // frame's slots in the order of the week: the weekly grids walk them.
    std::vector<uint32_t> elements[3];
    std::vector<uint16_t> week;
    // The frame's days and start times, in order, and per slot its day's
    // and its start's place among them.
    std::vector<std::string> days, starts;
    std::vector<uint32_t> slot_day, slot_start;
  };

  const Analysis& Analyse() const;
  bool HoursDiffer(const Hours& hours) const;
  uint32_t EntityOf(const Session& s, int kind) const;
  const Codes& CodesOf(int kind) const;
  void Render(HtmlPage* page, const importer::ImportSummary& summary,
              const std::string& when) const;
  void Grids(HtmlPage* page) const;
  // What staff call an element (`what` as Problem::what), its code when
  // the working tables gave no name.
  const std::string& NameOf(int what, uint32_t id) const;
  // "Matemáticas · 1r ESO A · Ana García · Aula 12".
  std::string ClassOf(const Session& s) const;
  // "lunes, 08:00–08:55"; empty for a session outside the frame.
  std::string WhenOf(const Session& s) const;
  std::string DayName(const std::string& day) const;
  std::string PeriodLabel(uint16_t slot) const;

  Codes teachers_, groups_, rooms_, subjects_;
  std::vector<Frame> slots_;
  std::unordered_map<std::string, uint16_t>
      slot_ids_;                         // day + '\0' + start (Windows-1252)
  std::vector<uint16_t> slot_of_entry_;  // by the run's slot numbers
  // Per kind (as Problem::what), the name of each code by its id; empty
  // when no table named it. Days by their DIA.
  std::vector<std::string> names_[4];
  std::unordered_map<std::string, std::string> day_names_;
  // A session told waits here for kAhead more before it goes into grid_
  // and placed_: its cells, which lie anywhere in memory, are asked for when
  // it comes and have arrived by the time they are filled. Settle adds the
  // waiting ones; Analyse does so before anything reads grid_ or placed_,
  // which therefore change in const members.
  struct Waiting {
    Session session;
    bool flagged;  // a problem of its own
  };
  static constexpr size_t kAhead = 16;
  void AddToGrid(const Waiting& w) const;
  void Settle() const;
  mutable Waiting waiting_[kAhead];
  mutable size_t waiting_first_ = 0, waiting_count_ = 0;
  // The placed sessions by element and slot; none is kept one by one.
  mutable SessionGrid<Session> grid_;
  bool grid_framed_ = false;  // the grid knows the frame's slots
  // Sessions placed per group and subject.
  mutable KeyCounts placed_;
  // The first kListedRows of each list, and how many there are.
  std::vector<Problem> unresolved_;
  std::vector<SlotMiss> slot_misses_;
  size_t unresolved_count_ = 0, slot_misses_count_ = 0;
  std::vector<Line> lines_;
  bool lines_read_ = false;   // at least one assignment line was told
  std::string lines_unread_;  // why the assignment lines could not be read;
                              // empty when it was
  mutable std::unique_ptr<Analysis>
      analysis_;  // dropped by every new session or line
};

}  // namespace pontevia::report
