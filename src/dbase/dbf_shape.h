// The shape of an open table, shared by TableReader and TableBuilder: its
// name and files, its fields and how to find them by name, what a field's
// bytes mean when read or written, and the messages that name the table,
// field and record of whatever went wrong. Where the records live is each
// class's business (the window, stream and memory stores). Part of the
// engine: only its own files include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "dbase/dbf_format.h"
#include "dbase/dbf_slot.h"
#include "dbase/table_def.h"
#include "files/env.h"

namespace pontevia::access::internal {

struct TableShape {
  Env* env = nullptr;
  std::string name;  // without extension
  std::string path;  // NAME.DBF
  std::string mdx_path;
  std::vector<dbf::Field> fields;
  std::vector<FieldDef> defs;  // what fields() gives callers
  std::vector<Slot> slots;     // what the inline calls read
  uint64_t text_fields = 0;    // bit f: field f (of the first 64) is text
  size_t header_length = 0;
  size_t record_length = 0;
  bool dbase7 = false;  // dBase 7 layout: decides how binary numbers read
  std::string blank;    // a blank record

  // Fills defs, slots, text_fields, blank and the name lookup from `fields`.
  void Complete();

  // The position of `field`, or -1. Names compare case-insensitively.
  int Find(std::string_view field) const;

  // Reads of field f (a valid position) of `record`, whose number from 1
  // `number` is, for messages.
  Result<std::string> GetText(const char* record, uint32_t number, int f) const;
  Result<std::string> GetNumberText(const char* record, uint32_t number,
                                    int f) const;
  Result<double> GetFloat(const char* record, uint32_t number, int f) const;
  Result<int64_t> GetInteger(const char* record, uint32_t number, int f) const;
  Result<bool> GetBool(const char* record, uint32_t number, int f) const;

  // Writes into field f (a valid position) of `record`.
  Status SetText(char* record, int f, std::string_view value) const;
  Status SetBool(char* record, int f, bool value) const;
  Status SetFloat(char* record, int f, double value) const;
  Status SetInteger(char* record, int f, int64_t value) const;

  // Messages.
  Status NoSuchField(std::string_view field) const;
  Status BadFieldIndex(int f) const;
  Status Closed() const;
  Status NotEditing(int f) const;
  Status ForeignIndex() const;
  // The table was cut short while it was read.
  Status CutShort() const;
  // Every record is damaged or deleted, some damaged; `count` records.
  Status AllDamaged(uint32_t count) const;

 private:
  // A name reduced to its length and two (possibly overlapping) loads that
  // together cover every byte, so that equal keys mean equal names and a
  // comparison costs three instructions rather than a loop.
  struct NameKey {
    uint64_t size = 0, head = 0, tail = 0;
    bool operator==(const NameKey&) const = default;
  };
  static NameKey KeyOf(std::string_view s);
  static size_t HashOf(const NameKey& k) {
    return static_cast<size_t>(
        ((k.head ^ (k.tail * 31) ^ (k.size << 56)) * 0x9E3779B97F4A7C15ull) >>
        32);
  }
  int FindStored(const NameKey& key) const {
    for (size_t i = HashOf(key) & name_mask_;; i = (i + 1) & name_mask_) {
      const int f = name_table_[i];
      if (f < 0 || name_keys_[f] == key) return f;
    }
  }
  std::string FieldName(int f) const;
  std::string_view FieldBytes(const char* record, int f) const {
    return std::string_view(record + fields[f].offset,
                            static_cast<size_t>(fields[f].width));
  }
  Status NotANumber(const char* record, uint32_t number, int f) const;
  Status NotALogical(const char* record, uint32_t number, int f) const;
  Status WrongKind(int f, const char* wanted) const;
  Status DoesNotFit(int f, const std::string& value) const;
  Status PutNumber(char* record, int f, double v) const;
  Result<double> ReadNumber(const char* record, uint32_t number, int f) const;
  void PutText(char* record, int f, std::string_view value) const;

  // Field positions by name, as stored (upper case), in an open-addressed
  // table: one or two probes find a field whatever order callers ask in.
  // Names in other letter cases, and dBase 7 names over 16 bytes, miss here
  // and are found by case folding.
  std::vector<NameKey> name_keys_;  // one per field
  std::vector<int> name_table_;     // field positions; -1 is an empty slot
  size_t name_mask_ = 0;
};

// An existing table, held and described: what both classes open.
struct OpenedFile {
  std::unique_ptr<FileLock> lock;
  uint32_t count = 0;             // records, deleted ones included
  uint64_t past_count = 0;        // whole records after those counted
  bool production_index = false;  // an index we cannot keep up to date
};

// Opens folder/NAME.DBF (found whatever the case of its file name), holds it
// with `mode` and reads its header into *shape. kNotFound, kLocked or
// kCorrupt naming the table.
Status OpenTableFile(Env* env, const std::string& folder,
                     const std::string& name, ShareMode mode, TableShape* shape,
                     OpenedFile* file);

// Checks `def` and fills *shape for a new table (kInvalidArgument naming the
// table for a bad one, before anything is touched), with the index tags'
// fields in *index_fields; then deletes folder/NAME.DBF and NAME.MDX,
// whatever their case (kLocked when one is held). *header is the new
// table's header.
Status ShapeNewTable(Env* env, const std::string& folder,
                     const std::string& name, const TableDef& def,
                     TableShape* shape, std::vector<IndexDef>* indexes,
                     std::vector<int>* index_fields, std::string* header);

}  // namespace pontevia::access::internal
