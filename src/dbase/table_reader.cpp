#include "dbase/table_reader.h"

#include <utility>

#include "dbase/dbf_shape.h"
#include "dbase/dbf_window_store.h"
#include "text/catalogue.h"

namespace pontevia::access {

using internal::TableShape;

struct TableReader::Rep {
  TableShape shape;
  internal::OpenedFile file;
  std::unique_ptr<internal::WindowStore> window;
  uint32_t count = 0;         // records, deleted ones included
  uint32_t pos = 0;           // current record; == count at the end
  mutable int64_t live = -1;  // records in use; -1 until counted
  bool closed = false;
  // What the file holds that the walk leaves out (Warnings).
  uint32_t damaged = 0;  // records whose flag is neither blank nor '*' met
  uint32_t damage_checked = 0;  // records before this one are in `damaged`
  std::vector<uint32_t> damaged_numbers;  // the first few of them, from 1
  bool seen_live = false;  // the walk has stood on a record in use
  bool probed = false;     // RestLooksDamaged has looked ahead

  void NoteDamaged() {
    ++damaged;
    damage_checked = pos + 1;
    if (damaged_numbers.size() < 5) damaged_numbers.push_back(pos + 1);
  }
};

TableReader::TableReader(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {
  slots_ = rep_->shape.slots.data();
  field_count_ = rep_->shape.slots.size();
  record_ = rep_->shape.blank.data();
}
TableReader::~TableReader() = default;

Status TableReader::Open(Env* env, const std::string& folder,
                         const std::string& name, ShareMode mode,
                         std::unique_ptr<TableReader>* out) {
  auto rep = std::make_unique<Rep>();
  PONTEVIA_RETURN_IF_ERROR(internal::OpenTableFile(env, folder, name, mode,
                                                   &rep->shape, &rep->file));
  rep->count = rep->file.count;
  rep->window = std::make_unique<internal::WindowStore>(
      rep->shape, rep->file.lock.get(), rep->count);
  std::unique_ptr<TableReader> reader(new TableReader(std::move(rep)));
  // Like the BDE, an opened table stands on its first record.
  Status s = reader->Seek(0);
  if (s.ok()) s = reader->SkipDeleted();
  if (!s.ok()) return s;
  *out = std::move(reader);
  return Status::OK();
}

const std::string& TableReader::name() const { return rep_->shape.name; }
const std::vector<FieldDef>& TableReader::fields() const {
  return rep_->shape.defs;
}

int64_t TableReader::RecordCount() const {
  Rep& r = *rep_;
  // When the flags cannot be read the count stays unknown; the walk will
  // report the failure.
  if (r.live < 0 && !r.closed) {
    int64_t n = 0;
    if (r.window->CountLive(&n)) r.live = n;
  }
  return r.live >= 0 ? r.live : r.count;
}

Status TableReader::Seek(uint32_t p) {
  Rep& r = *rep_;
  r.pos = p < r.count ? p : r.count;
  Status s;
  if (r.pos < r.count && r.window->Held(r.pos) == nullptr)
    s = r.window->Reach(r.pos);
  if (!s.ok()) r.pos = r.count;
  record_ = r.pos < r.count ? r.window->Held(r.pos) : r.shape.blank.data();
  return s;
}

// A record in use has a blank flag and a deleted one '*'; any other flag
// (a record of 0x00 bytes, as a sparse or overwritten file holds) is damage.
// dBase itself would show such a record as in use, with whatever its fields
// hold; strict readers refuse the file. The walk does neither: it passes over
// the record, as over a deleted one, and counts it so that Warnings names it.
// Records of damage in a row, from the start of a table, after which the
// rest of the file is sampled (RestLooksDamaged).
constexpr uint32_t kDamageProbeAfter = 1 << 16;

Status TableReader::SkipDeleted() {
  Rep& r = *rep_;
  // The common case, once per record of every walk: the record reached is in
  // use.
  if (r.pos < r.count && record_[0] == dbf::kRecordActive) {
    r.seen_live = true;
    return Status::OK();
  }
  const size_t length = r.shape.record_length;
  while (r.pos < r.count) {
    // The records in the window are passed over without a Seek each: a
    // table of millions of damaged records is refused in the time its bytes
    // take to be read.
    const char* p = r.window->Held(r.pos);
    const uint32_t end = r.window->HeldEnd();
    while (r.pos < end && *p != dbf::kRecordActive) {
      if (*p != dbf::kRecordDeleted && r.pos >= r.damage_checked)
        r.NoteDamaged();
      ++r.pos;
      p += length;
    }
    if (r.pos < end) {
      r.seen_live = true;
      record_ = p;
      return Status::OK();
    }
    // Nothing but damage from the start for a whole window: a glance across
    // the rest of the file settles whether any of it is worth walking.
    if (!r.seen_live && !r.probed && r.damaged == r.pos &&
        r.pos >= kDamageProbeAfter && r.pos < r.count) {
      r.probed = true;
      if (r.window->RestLooksDamaged(r.pos)) return r.shape.AllDamaged(r.count);
    }
    PONTEVIA_RETURN_IF_ERROR(Seek(r.pos));
  }
  if (r.damaged > 0 && !r.seen_live) return r.shape.AllDamaged(r.count);
  return Status::OK();
}

Status TableReader::First() {
  if (rep_->closed) return rep_->shape.Closed();
  PONTEVIA_RETURN_IF_ERROR(Seek(0));
  return SkipDeleted();
}

Status TableReader::Next() {
  Rep& r = *rep_;
  if (r.closed) return r.shape.Closed();
  PONTEVIA_RETURN_IF_ERROR(Seek(r.pos < r.count ? r.pos + 1 : r.count));
  return SkipDeleted();
}

bool TableReader::Eof() const { return rep_->pos >= rep_->count; }

std::vector<std::string> TableReader::Warnings() const {
  const Rep& r = *rep_;
  const std::string& name = r.shape.name;
  const std::string& path = r.shape.path;
  std::vector<std::string> out;
  if (r.file.past_count > 0) {
    out.push_back(text::Format(
        text::Tr("La cabecera de la tabla {0} («{1}») cuenta {2} registros, "
                 "menos de los que contiene el archivo: se han leído esos {2}"
                 " y se han dejado fuera los {3}"
                 " registros que siguen. La tabla puede estar dañada o a medio "
                 "escribir: ábrala en Horalia, compruebe que está completa (o "
                 "recupere la copia de la subcarpeta Copias) y vuelva a "
                 "intentarlo."),
        {name, path, std::to_string(r.count),
         std::to_string(r.file.past_count)}));
  }
  if (r.damaged > 0) {
    std::string numbers;
    for (size_t i = 0; i < r.damaged_numbers.size(); ++i) {
      if (i > 0)
        numbers += i + 1 == r.damaged_numbers.size() && r.damaged <= 5
                       ? text::Tr(" y ")
                       : ", ";
      numbers += std::to_string(r.damaged_numbers[i]);
    }
    if (r.damaged > 5) numbers += "…";
    out.push_back(text::Format(
        text::TrN("La tabla {0} («{1}») tiene {2} registro dañado (el {3}): "
                  "su marca de borrado no es ni un espacio ni «*». No se han "
                  "leído. Compruebe la tabla en Horalia o recupere la copia de "
                  "la subcarpeta Copias.",
                  "La tabla {0} («{1}») tiene {2}"
                  " registros dañados (los {3}): su marca de borrado no es ni "
                  "un espacio ni «*». No se han leído. Compruebe la tabla en "
                  "Horalia o recupere la copia de la subcarpeta Copias.",
                  static_cast<unsigned long>(r.damaged)),
        {name, path, std::to_string(r.damaged), numbers}));
  }
  return out;
}

Status TableReader::Close() {
  Rep& r = *rep_;
  r.closed = true;
  record_ = nullptr;
  r.window.reset();
  r.file.lock.reset();
  return Status::OK();
}

// --- fields -----------------------------------------------------------------

Result<int> TableReader::FieldIndex(std::string_view field) const {
  const int f = rep_->shape.Find(field);
  if (f < 0) return rep_->shape.NoSuchField(field);
  return f;
}

Status TableReader::CheckReadable(int f) const {
  if (rep_->closed) return rep_->shape.Closed();
  if (f < 0 || static_cast<size_t>(f) >= field_count_)
    return rep_->shape.BadFieldIndex(f);
  return Status::OK();
}

#define PONTEVIA_READ_BY_NAME(Type, Call)                        \
  Result<Type> TableReader::Call(std::string_view field) const { \
    const int f = rep_->shape.Find(field);                       \
    if (f < 0) return rep_->shape.NoSuchField(field);            \
    return Call(f);                                              \
  }
PONTEVIA_READ_BY_NAME(std::string, GetText)
PONTEVIA_READ_BY_NAME(double, GetFloat)
PONTEVIA_READ_BY_NAME(int64_t, GetInteger)
PONTEVIA_READ_BY_NAME(std::string, GetNumberText)
PONTEVIA_READ_BY_NAME(bool, GetBool)
#undef PONTEVIA_READ_BY_NAME

Result<std::string> TableReader::GetText(int f) const {
  // A character field, the common case, without building a Status first.
  if (record_ != nullptr && static_cast<size_t>(f) < field_count_ &&
      slots_[f].type == dbf::kTypeCharacter) {
    return std::string(TextView(f));
  }
  PONTEVIA_RETURN_IF_ERROR(CheckReadable(f));
  return rep_->shape.GetText(record_, rep_->pos + 1, f);
}
Result<double> TableReader::GetFloat(int f) const {
  PONTEVIA_RETURN_IF_ERROR(CheckReadable(f));
  return rep_->shape.GetFloat(record_, rep_->pos + 1, f);
}
Result<int64_t> TableReader::GetInteger(int f) const {
  PONTEVIA_RETURN_IF_ERROR(CheckReadable(f));
  return rep_->shape.GetInteger(record_, rep_->pos + 1, f);
}
Result<std::string> TableReader::GetNumberText(int f) const {
  PONTEVIA_RETURN_IF_ERROR(CheckReadable(f));
  return rep_->shape.GetNumberText(record_, rep_->pos + 1, f);
}
Result<bool> TableReader::GetBool(int f) const {
  PONTEVIA_RETURN_IF_ERROR(CheckReadable(f));
  return rep_->shape.GetBool(record_, rep_->pos + 1, f);
}

}  // namespace pontevia::access
