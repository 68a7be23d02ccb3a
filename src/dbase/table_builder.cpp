#include "dbase/table_builder.h"

#include <utility>

#include "dbase/dbf_memory_store.h"
#include "dbase/dbf_shape.h"
#include "dbase/dbf_stream_store.h"
#include "dbase/mdx_writer.h"
#include "text/catalogue.h"

namespace pontevia::access {

using internal::TableShape;

// A builder has one store: the stream of a table it creates, or the memory
// image of a table it opened.
struct TableBuilder::Rep {
  TableShape shape;
  std::unique_ptr<internal::StreamStore> stream;  // a created table
  std::vector<IndexDef> indexes;                  // a created table's tags
  std::vector<int> index_fields;                  // the field of each tag
  bool pending = false;  // a record added to the stream and not yet posted

  std::unique_ptr<FileLock> lock;  // an opened table, held until Finish
  std::unique_ptr<internal::MemoryStore> memory;  // an opened table
  std::vector<uint32_t> live;  // its records in use, in record order
  bool dirty = false;          // it was edited or added to

  uint32_t current = 0;  // the record being filled, from 0, for messages
  bool finished = false;
};

TableBuilder::TableBuilder(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {
  slots_ = rep_->shape.slots.data();
  field_count_ = rep_->shape.slots.size();
}

// The stores remove what they wrote unless it was saved.
TableBuilder::~TableBuilder() = default;

Status TableBuilder::Create(Env* env, const std::string& folder,
                            const std::string& name, const TableDef& def,
                            std::unique_ptr<TableBuilder>* out) {
  auto rep = std::make_unique<Rep>();
  std::string header;
  PONTEVIA_RETURN_IF_ERROR(
      internal::ShapeNewTable(env, folder, name, def, &rep->shape,
                              &rep->indexes, &rep->index_fields, &header));
  // The records stream into NAME.DBF.tmp as they are added; Finish fills in
  // the header and renames the file into place.
  PONTEVIA_RETURN_IF_ERROR(internal::StreamStore::Open(
      rep->shape, std::move(header), rep->index_fields, &rep->stream));
  out->reset(new TableBuilder(std::move(rep)));
  return Status::OK();
}

Status TableBuilder::Open(Env* env, const std::string& folder,
                          const std::string& name, ShareMode mode,
                          std::unique_ptr<TableBuilder>* out) {
  auto rep = std::make_unique<Rep>();
  internal::OpenedFile file;
  PONTEVIA_RETURN_IF_ERROR(
      internal::OpenTableFile(env, folder, name, mode, &rep->shape, &file));
  const TableShape& shape = rep->shape;
  // An index we did not define is never left stale.
  if (file.production_index) return shape.ForeignIndex();
  std::string image;
  Status s = file.lock->ReadAll(&image);
  if (!s.ok())
    return s.WithPrefix(text::Format(
        text::Tr("No se puede leer la tabla {0}. "), {shape.name}));
  if (image.size() < shape.header_length +
                         static_cast<size_t>(file.count) * shape.record_length)
    return shape.CutShort();
  // The records in use, as a walk meets them: not deleted, not damaged (a
  // flag neither blank nor '*'). Damaged records are kept as they are; a
  // table of nothing else is refused, as a reader refuses it.
  bool damaged = false;
  const char* flag = image.data() + shape.header_length;
  for (uint32_t r = 0; r < file.count; ++r, flag += shape.record_length) {
    if (*flag == dbf::kRecordActive) {
      rep->live.push_back(r);
    } else if (*flag != dbf::kRecordDeleted) {
      damaged = true;
    }
  }
  if (rep->live.empty() && damaged) return shape.AllDamaged(file.count);
  rep->memory = std::make_unique<internal::MemoryStore>(
      rep->shape, std::move(image), file.count);
  rep->lock = std::move(file.lock);
  out->reset(new TableBuilder(std::move(rep)));
  return Status::OK();
}

const std::string& TableBuilder::name() const { return rep_->shape.name; }
const std::vector<FieldDef>& TableBuilder::fields() const {
  return rep_->shape.defs;
}

int64_t TableBuilder::RecordCount() const {
  const Rep& r = *rep_;
  if (r.memory) return static_cast<int64_t>(r.live.size());
  if (r.stream) return static_cast<int64_t>(r.stream->count()) + r.pending;
  return 0;
}

// Posting the previous record here, rather than after each one is filled,
// keeps the last one in place until the next starts: its fields can still
// be read and changed.
Status TableBuilder::Add() {
  Rep& r = *rep_;
  if (r.finished) return r.shape.Closed();
  record_ = nullptr;
  blank_text_ = 0;
  if (r.stream) {
    if (r.pending) r.stream->Post();
    r.pending = false;
    char* record = nullptr;
    PONTEVIA_RETURN_IF_ERROR(r.stream->NewRecord(&record));
    record_ = record;
    r.pending = true;
    r.current = r.stream->count();
  } else {
    record_ = r.memory->NewRecord();
    r.current = r.memory->count() - 1;
    r.live.push_back(r.current);
    r.dirty = true;
  }
  blank_text_ = r.shape.text_fields;
  return Status::OK();
}

Status TableBuilder::Edit(int64_t n) {
  Rep& r = *rep_;
  if (r.finished) return r.shape.Closed();
  if (!r.memory) {
    return Status::InvalidArgument(
        "La tabla " + r.shape.name +
        " se está creando: sus registros se escriben uno tras otro y no se "
        "pueden editar.");
  }
  if (n < 0 || static_cast<uint64_t>(n) >= r.live.size()) {
    return Status::InvalidArgument("No se puede editar el registro " +
                                   std::to_string(n + 1) + " de la tabla " +
                                   r.shape.name + ": solo tiene " +
                                   std::to_string(r.live.size()) + ".");
  }
  r.current = r.live[static_cast<size_t>(n)];
  record_ = r.memory->Record(r.current);
  blank_text_ = 0;
  r.dirty = true;
  return Status::OK();
}

Status TableBuilder::Finish() {
  Rep& r = *rep_;
  if (r.finished) return Status::OK();
  r.finished = true;
  record_ = nullptr;
  blank_text_ = 0;
  const std::string prefix = text::Format(
      text::Tr("No se puede guardar la tabla {0}. "), {r.shape.name});
  if (r.memory) {
    // Released before the rename: on Windows a file held open cannot be
    // replaced.
    r.lock.reset();
    if (!r.dirty) return Status::OK();
    return r.memory->Save(r.shape.env, r.shape.path).WithPrefix(prefix);
  }
  if (r.pending) r.stream->Post();
  r.pending = false;
  // The records go first: a table that could not be written needs no index.
  Status s = r.stream->Flush();
  if (!s.ok()) return s.WithPrefix(prefix);
  if (!r.indexes.empty()) {
    std::vector<MdxTag> tags;
    for (size_t k = 0; k < r.indexes.size(); ++k) {
      const dbf::Field& f = r.shape.fields[r.index_fields[k]];
      MdxTag tag;
      tag.name = r.indexes[k].tag;
      tag.expression = f.name;
      tag.key_length = f.width;
      tag.keys = r.stream->TakeKeys(k, static_cast<size_t>(f.width));
      tags.push_back(std::move(tag));
    }
    s = WriteMdx(r.shape.env, r.shape.mdx_path, r.shape.name, tags);
    if (!s.ok()) return s.WithPrefix(prefix);
  }
  s = r.stream->Save(r.shape.env->LocalTimeNow());
  if (!s.ok()) {
    // A new index without its table would only mislead the next reader.
    if (!r.indexes.empty()) r.shape.env->RemoveFile(r.shape.mdx_path).ok();
    return s.WithPrefix(prefix);
  }
  return Status::OK();
}

void TableBuilder::Abandon() {
  Rep& r = *rep_;
  r.finished = true;
  record_ = nullptr;
  blank_text_ = 0;
  r.stream.reset();
  r.memory.reset();
  r.lock.reset();
}

// --- fields -----------------------------------------------------------------

Result<int> TableBuilder::FieldIndex(std::string_view field) const {
  const int f = rep_->shape.Find(field);
  if (f < 0) return rep_->shape.NoSuchField(field);
  return f;
}

Status TableBuilder::CheckWritable(int f) {
  const TableShape& shape = rep_->shape;
  if (rep_->finished) return shape.Closed();
  if (f < 0 || static_cast<size_t>(f) >= field_count_)
    return shape.BadFieldIndex(f);
  if (record_ == nullptr) return shape.NotEditing(f);
  if (f < 64) blank_text_ &= ~(uint64_t{1} << f);
  return Status::OK();
}

Status TableBuilder::CheckReadable(int f) const {
  const TableShape& shape = rep_->shape;
  if (rep_->finished) return shape.Closed();
  if (f < 0 || static_cast<size_t>(f) >= field_count_)
    return shape.BadFieldIndex(f);
  return Status::OK();
}

Status TableBuilder::SetTextSlow(int f, std::string_view value) {
  PONTEVIA_RETURN_IF_ERROR(CheckWritable(f));
  return rep_->shape.SetText(record_, f, value);
}
Status TableBuilder::SetBool(int f, bool value) {
  PONTEVIA_RETURN_IF_ERROR(CheckWritable(f));
  return rep_->shape.SetBool(record_, f, value);
}
Status TableBuilder::SetFloat(int f, double value) {
  PONTEVIA_RETURN_IF_ERROR(CheckWritable(f));
  return rep_->shape.SetFloat(record_, f, value);
}
Status TableBuilder::SetInteger(int f, int64_t value) {
  PONTEVIA_RETURN_IF_ERROR(CheckWritable(f));
  return rep_->shape.SetInteger(record_, f, value);
}

#define PONTEVIA_WRITE_BY_NAME(Type, Call)                        \
  Status TableBuilder::Call(std::string_view field, Type value) { \
    const int f = rep_->shape.Find(field);                        \
    if (f < 0) return rep_->shape.NoSuchField(field);             \
    return Call(f, value);                                        \
  }
PONTEVIA_WRITE_BY_NAME(std::string_view, SetText)
PONTEVIA_WRITE_BY_NAME(bool, SetBool)
PONTEVIA_WRITE_BY_NAME(double, SetFloat)
PONTEVIA_WRITE_BY_NAME(int64_t, SetInteger)
#undef PONTEVIA_WRITE_BY_NAME

// Without a record being filled, fields read blank.
Result<std::string> TableBuilder::GetText(int f) const {
  PONTEVIA_RETURN_IF_ERROR(CheckReadable(f));
  const char* record = record_ != nullptr ? record_ : rep_->shape.blank.data();
  return rep_->shape.GetText(record, rep_->current + 1, f);
}
Result<double> TableBuilder::GetFloat(int f) const {
  PONTEVIA_RETURN_IF_ERROR(CheckReadable(f));
  const char* record = record_ != nullptr ? record_ : rep_->shape.blank.data();
  return rep_->shape.GetFloat(record, rep_->current + 1, f);
}

}  // namespace pontevia::access
