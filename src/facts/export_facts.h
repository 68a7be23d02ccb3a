// What an export did beyond filling the tables, gathered while it builds
// them, for the report staff read afterwards: the short code each subject,
// teacher, room and group received and how, and where each course's level
// and course came from. The run never reads any of it back, so gathering it
// cannot change a byte of a table. Texts are Windows-1252, as in the tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/block_list.h"
#include "base/text_arena.h"
#include "facts/cross_run_facts.h"
#include "xml/xml_selection.h"

namespace pontevia::exporter {

enum class CodeTable { kSubjects, kTeachers, kRooms, kGroups };

// How one code came out (export/short_code.h makes it).
struct ShortCodeOutcome {
  bool cut = false;  // the base text did not fit whole into the code
  bool numbered =
      false;  // the code it would have had was taken: a number was added
  std::string wanted;  // that code, when numbered
  // Not made now: the element kept (or took back) the code an earlier
  // export gave it, and cut and numbered are false.
  bool kept = false;
};

// One code as the report reads it. The element's texts are read from the
// source it came from; the code's texts are views into the CodeList that
// handed it out and live as long as the list.
struct CodeGiven {
  CodeTable table;
  std::string codi;    // GestIB's identifier
  std::string name;    // the readable name (descripcio; for a group, its nom)
  std::string course;  // the CURS code a subject or group belongs to; empty for
                       // the others
  std::string_view base;    // the text the code was made from
  std::string_view code;    // the short code the table holds
  std::string_view wanted;  // the code it would have had, when numbered
  bool cut = false;         // the base text did not fit whole into the code
  bool numbered = false;    // the wanted code was taken: a number was added
  bool kept = false;  // the element kept the code an earlier export gave it
};

// The codes of an export, in the order the tables received them. A large
// school hands out tens of thousands, kept until the report is written, so
// each is a small fixed record: its element's texts are not copied but read
// again from the source, which must outlive the list, and the code's own
// texts are one run of bytes.
class CodeList {
 public:
  // `element` is the subject, post, room or group; every element added
  // comes from one selection.
  void Add(CodeTable table, const access::XmlElement& element,
           std::string_view base, std::string_view code,
           const ShortCodeOutcome& how);
  size_t size() const { return entries_.size(); }
  CodeGiven operator[](size_t i) const;
  // The same without the element's texts (codi, name, course), which are
  // read from the source: for passes that only sort or count.
  CodeGiven Brief(size_t i) const;

 private:
  static constexpr int kTexts = 3;  // base, code, wanted
  struct Entry {
    uint32_t element;  // its number in source_
    uint32_t at;       // of its texts in text_
    uint16_t size[kTexts];
    CodeTable table;
    bool cut;
    bool numbered;
    bool kept;
  };
  const access::XmlSelection* source_ = nullptr;
  BlockList<Entry> entries_;
  TextArena text_;  // each entry's texts one after another
  std::string scratch_;
};

enum class LevelOrigin {
  kMissing,         // still empty
  kTyped,           // typed (or changed) by the user in this export
  kLevelsFile,      // from the command line's levels file
  kPreviousExport,  // pre-filled from the previous export and kept
};

struct CourseLevels {
  std::string codi;
  std::string descripcio;
  std::string nivel;
  std::string curso;
  LevelOrigin nivel_from = LevelOrigin::kMissing;
  LevelOrigin curso_from = LevelOrigin::kMissing;
};

struct ExportFacts {
  // The source the codes name their elements from, kept for the report.
  std::shared_ptr<const access::XmlSelection> source;
  CodeList codes;  // in the order the tables received them
  std::vector<CourseLevels>
      courses;  // in the courses table's record order, as the dialog left it
  std::string remembered_from;  // the courses table levels were pre-filled
                                // from; empty if none
  CrossRunFacts cross_run;      // what was carried over from the earlier export
};

}  // namespace pontevia::exporter
