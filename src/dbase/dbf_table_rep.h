// The inside of a Table, shared by the files of the engine: what every open
// table keeps whatever its use (fields, position, pending edit, the cursor
// its inline calls read), and the interface of the three ways of keeping its
// records, one file each:
//   dbf_window_store.cpp  an opened table that is only read
//   dbf_stream_store.cpp  a created table that is only appended to
//   dbf_memory_store.cpp  anything else: the whole file in memory
// A table starts in the first or second and moves to the third on its first
// use that the others cannot serve; it never moves back. Part of the
// engine: only its own files include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbase/dbf_format.h"
#include "dbase/dbf_record.h"
#include "dbase/dbf_table.h"
#include "files/env.h"
#include "dbase/mdx_writer.h"
#include "base/status.h"

namespace pontevia::access::internal {

struct TableRep;

enum class Mode { kBrowse, kEdit, kAppend };

enum class Storage { kWindow, kStream, kMemory };

// Buffers of this size keep a walk or a stream of records as cheap as
// sequential I/O of the same bytes, whatever the table's size. An export
// holds three at once (a table copied record by record into another while
// a third is written), so they are kept no larger than that needs.
constexpr size_t kWindowBytes = 1 << 19;

// An index tag's keys as MdxTag holds them.
using IndexKeys = MdxKeys;

// Where the records of an open table live. Every call gets the table's
// common state; a store keeps only what its own way of keeping needs.
class RecordStore {
 public:
  explicit RecordStore(Storage kind) : kind_(kind) {}
  virtual ~RecordStore() = default;

  // Not virtual: the walk asks for it once per record.
  Storage kind() const { return kind_; }

  // Brings record r.pos (< r.count), which is not among the records at
  // hand, within reach. A failure says what went wrong; the table then
  // stands at its end.
  virtual Status Reach(TableRep& r) = 0;

  // Makes room for at least one blank record after the last one, for an
  // Append. A failure leaves the table as it was.
  virtual Status NewRecord(TableRep& r) = 0;

  // The record being appended, in the first slot of the room, is posted
  // into a table with index tags; r.count does not count it yet.
  virtual void Posted(TableRep& r) = 0;

  // Records not marked deleted; false when they cannot be read now.
  virtual bool CountLive(const TableRep& r, int64_t* n) const = 0;

  // Hands over the header and every record as one string, for the memory
  // store that takes its place. On failure the table keeps this store.
  virtual Status TakeImage(TableRep& r, std::string* image) = 0;

  // Close, in this order: the records still held go to the file; the keys
  // of index tag k, in record order; the table written and put in place.
  virtual Status FlushRecords(TableRep& r) = 0;
  virtual IndexKeys TakeKeys(TableRep& r, size_t k) = 0;
  virtual Status Save(TableRep& r) = 0;

 private:
  const Storage kind_;
};

// An opened table read through a window of the held file.
std::unique_ptr<RecordStore> NewWindowStore(const TableRep& r);
// A created table whose records stream into NAME.DBF.tmp, created here
// with `header` written first. The store removes the file if the table is
// abandoned.
Status NewStreamStore(TableRep& r, std::string header,
                      std::unique_ptr<RecordStore>* out);
// The whole file in memory: `image` holds the header and r.count records.
std::unique_ptr<RecordStore> NewMemoryStore(TableRep& r, std::string image);

struct TableRep {
  Env* env = nullptr;
  std::string name;  // without extension
  std::string path;  // NAME.DBF
  std::string mdx_path;
  std::unique_ptr<FileLock> lock;  // opened tables
  std::vector<FieldDef> defs;
  std::vector<dbf::Field> fields;
  std::vector<IndexDef> indexes;  // created tables only
  std::vector<int> index_fields;  // the field of each index
  size_t header_length = 0;
  size_t record_length = 0;
  std::string blank;  // a blank record, read at the end of the table

  std::unique_ptr<RecordStore> store;
  // The records at hand, which the walk and appends reach without asking
  // the store: `held` records back to back at `records`, the first of them
  // record number `held_first`, followed by `room` blank slots ready for
  // appends. The store keeps them up to date.
  char* records = nullptr;
  uint32_t held_first = 0;
  uint32_t held = 0;
  uint32_t room = 0;

  uint32_t count =
      0;  // records, deleted ones included; a pending append is not counted
  mutable int64_t live = -1;  // records not deleted; -1 until counted
  uint32_t pos = 0;  // current record; == count at the end (or while appending)
  const char* cur = nullptr;  // its bytes
  Mode mode = Mode::kBrowse;
  bool dirty = false;
  bool closed = false;
  bool foreign_index =
      false;            // opened with a production index we cannot rebuild
  bool dbase7 = false;  // dBase 7 layout: decides how binary numbers read
  // What the file holds that the walk leaves out (Table::Warnings).
  uint64_t past_count =
      0;  // whole records after the last one the header counts
  uint32_t damaged =
      0;  // records whose flag is neither blank nor '*' met so far
  uint32_t damage_checked =
      0;  // records before this one are counted in `damaged`
  std::vector<uint32_t> damaged_numbers;  // the first few of them, from 1
  bool seen_live = false;           // the walk has stood on a record in use
  bool probed = false;              // ProbeForDamage has looked ahead
  Table::Cursor* cursor = nullptr;  // the owning Table's, once it exists
  std::vector<Table::Slot> slots;   // what cursor->slots points to
  uint64_t text_fields =
      0;  // bit f: field f (of the first 64) is a character field

  // A name reduced to its length and two (possibly overlapping) loads that
  // together cover every byte, so that equal keys mean equal names and a
  // comparison costs three instructions rather than a loop.
  struct NameKey {
    uint64_t size = 0, head = 0, tail = 0;
    bool operator==(const NameKey&) const = default;
  };
  // Field positions by name, as stored (upper case), in an open-addressed
  // table: one or two probes find a field whatever order callers ask in.
  // Names in other letter cases, and dBase 7 names over 16 bytes, miss here
  // and are found by case folding.
  std::vector<NameKey> name_keys;  // one per field
  std::vector<int> name_table;     // field positions; -1 is an empty slot
  size_t name_mask = 0;

  // --- the walk and the pending record (dbf_table.cpp) --------------------
  // Points `cur` at record `pos`: the record being appended, one at hand,
  // or the blank record past the end.
  void UpdateCurrent() {
    if (mode == Mode::kAppend) {
      cur = records + static_cast<size_t>(held) * record_length;
    } else if (pos >= held_first && pos - held_first < held) {
      cur = records + static_cast<size_t>(pos - held_first) * record_length;
    } else {
      cur = blank.data();
    }
    SyncCursor();
  }
  // Called after every change of `cur`, `mode`, `closed` or the fields.
  void SyncCursor() {
    if (cursor == nullptr) return;
    cursor->slots = slots.data();
    cursor->field_count = slots.size();
    cursor->record = closed ? nullptr : cur;
    cursor->writable = !closed && mode != Mode::kBrowse;
    if (mode != Mode::kAppend) cursor->blank_text = 0;
  }
  // Moves to record p (count: past the end).
  Status Seek(uint32_t p);
  // Moves on to the first record in use from `pos`, past deleted and
  // damaged ones; at the end of a table holding damaged records and none in
  // use, kCorrupt.
  Status SkipDeleted();
  void NoteDamaged();
  // Whether the records from `pos` on, sampled across the file, are all
  // damaged too: a long run of damage at the start of a table is looked at
  // this way once, so that a sparse file of millions of 0x00 records is
  // refused without reading every one of them.
  bool RestLooksDamaged() const;
  Status PostPending();
  // Moves the records into memory, keeping the position.
  Status Materialize();
  void CountLive() const;

  // --- fields by name (dbf_table_fields.cpp) -------------------------------
  void BuildNameKeys();
  int Find(std::string_view field) const;
  int FindStored(const NameKey& key) const {
    for (size_t i = HashOf(key) & name_mask;; i = (i + 1) & name_mask) {
      const int f = name_table[i];
      if (f < 0 || name_keys[f] == key) return f;
    }
  }
  static size_t HashOf(const NameKey& k) {
    return static_cast<size_t>(
        ((k.head ^ (k.tail * 31) ^ (k.size << 56)) * 0x9E3779B97F4A7C15ull) >>
        32);
  }

  // --- messages (dbf_table_fields.cpp) -------------------------------------
  uint32_t RecordNumber() const { return pos + 1; }
  std::string FieldName(int f) const;
  std::string_view FieldBytes(int f) const {
    return std::string_view(cur + fields[f].offset,
                            static_cast<size_t>(fields[f].width));
  }
  Status NoSuchField(std::string_view field) const;
  Status BadFieldIndex(int f) const;
  Status Closed() const;
  Status NotEditing(int f) const;
  Status NoCurrentRecord() const;
  Status ForeignIndex() const;
  Status NotANumber(int f) const;
  Status NotALogical(int f) const;
  Status WrongKind(int f, const char* wanted) const;
  Status DoesNotFit(int f, const std::string& value) const;
  // The message of a table that was cut short while it was read.
  Status CutShort() const;
  // The message of a table whose every record is damaged or deleted, some
  // damaged.
  Status AllDamaged() const;
  // CutShort unless `image` holds the header and every record.
  Status CheckImage(const std::string& image) const {
    if (image.size() <
        header_length + static_cast<size_t>(count) * record_length)
      return CutShort();
    return Status::OK();
  }

  Status CheckWritable(int f) const {
    if (closed) return Closed();
    if (f < 0 || static_cast<size_t>(f) >= fields.size())
      return BadFieldIndex(f);
    if (mode == Mode::kBrowse) return NotEditing(f);
    return Status::OK();
  }
  Status CheckReadable(int f) const {
    if (closed) return Closed();
    if (f < 0 || static_cast<size_t>(f) >= fields.size())
      return BadFieldIndex(f);
    return Status::OK();
  }

  // Only while editing or appending, when `cur` is the record's own buffer.
  // Every write of a field comes through here.
  char* Writable(int f) {
    if (f < 64) cursor->blank_text &= ~(uint64_t{1} << f);
    return const_cast<char*>(cur) + fields[f].offset;
  }
  void PutText(int f, std::string_view value) {
    dbf::PutText(value, static_cast<size_t>(fields[f].width), Writable(f));
  }
  Status PutNumber(int f, double v);
  Result<double> ReadNumber(int f) const;
};

}  // namespace pontevia::access::internal
