// What the import can tell, record by record, to whoever wants more than its
// summary: the import report collects it (unresolved codes with their
// records, overlaps, weekly timetables). The run works the same without one,
// and keeps no per-record state of its own, so a million-record solution
// costs no memory unless someone listens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pontevia::importer {

// Where an element stands among those of its table that the run told of
// (FrameSlot) or looked up (SessionRecord): the first record of its code.
// A listener may keep what it works out for an element by this number
// instead of looking the code up again for every session.
inline constexpr uint32_t kNoEntry = 0xFFFFFFFF;

// One slot of the day and hour frame, as the document writes it.
struct FrameSlot {
  std::string_view day;      // DIA, e.g. "1"
  std::string_view start;    // HORADESDE, e.g. "08:00"
  std::string_view minutes;  // MINUTOS
};

// One solution record written as a session. Codes are Horalia's short codes
// as the solution holds them (Windows-1252, without trailing blanks); a
// resolved flag is false when the code is not blank and no record of its table
// has it.
struct SessionRecord {
  int64_t record = 0;  // 1-based record number in the solution
  std::string_view teacher, group, room, subject, task;
  bool activity = false;  // a task: no group, room or subject
  bool teacher_resolved = true, group_resolved = true, room_resolved = true,
       subject_resolved = true;
  bool slot_found = false;
  double day = 0, hour = 0;  // as the solution holds them
  FrameSlot slot;            // valid when slot_found
  // Each resolved code's element: the same number for every session of that
  // code, counted from 0 in the order of the table's distinct codes;
  // kNoEntry when the code did not resolve or the run did not look it up (an
  // activity's group, room and subject). `slot_entry` counts the frame's
  // slots in the order OnFrameSlot told them.
  uint32_t teacher_entry = kNoEntry, group_entry = kNoEntry,
           room_entry = kNoEntry, subject_entry = kNoEntry,
           slot_entry = kNoEntry;
};

// One line of the assignment lines table: hours a group should have
// of a subject. Codes as that table holds them, without trailing blanks.
struct AssignmentLine {
  std::string_view group, subject;
  double hours = 0;
};

// What a name told by OnName belongs to: an element by its code (PROFT,
// GRUPOST, AULAT, ASIGNOMT), or a day of the frame by its DIA.
enum class NameKind { kTeacher, kGroup, kRoom, kSubject, kDay };

class ImportObserver {
 public:
  virtual ~ImportObserver() = default;
  // Every slot of the frame, once, before the first session, in the order
  // SessionRecord::slot_entry counts them.
  virtual void OnFrameSlot(const FrameSlot& slot) = 0;
  virtual void OnSession(const SessionRecord& session) = 0;
  // After the last session, every assignment line in record order; or, when
  // they cannot be read (the import does not need it and goes on), why not,
  // as a Spanish sentence.
  virtual void OnAssignmentLine(const AssignmentLine& line) {}
  virtual void OnAssignmentLinesUnread(const std::string& why) {}
  // After the assignment lines, the name staff know each element and each
  // day by, as the working tables hold them (Windows-1252, without trailing
  // blanks), in record order: the first record of a code is the one the
  // sessions resolved to. A table that cannot be read tells nothing; the
  // report then shows codes.
  virtual void OnName(NameKind kind, std::string_view code,
                      std::string_view name) {}
};

}  // namespace pontevia::importer
