// The table's life: creating or opening it, walking it, starting and
// posting an append or an edit, closing it. Its records are kept by one of
// three record stores (dbf_table_rep.h): a window over an opened table that
// is only read, a stream into the temporary file of a created table that is
// only appended to, or the whole file in memory for anything else; a table
// moves to memory on its first use that its store cannot serve. Reading and
// writing fields is in dbf_table_fields.cpp.
#include "dbase/dbf_table.h"

#include <algorithm>

#include "dbase/dbf_format.h"
#include "dbase/dbf_reader.h"
#include "dbase/dbf_table_rep.h"
#include "dbase/dbf_writer.h"
#include "dbase/mdx_format.h"
#include "dbase/mdx_writer.h"
#include "text/ansi.h"

namespace pontevia::access {
namespace {

std::string U8(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

// "NOTES.DBF" and "notes.dbf" name the table NOTES too, as the
// builders give the name with its extension.
std::string StripDbfExtension(const std::string& name) {
  if (name.size() > 4 &&
      text::EqualsIgnoreCase(std::string_view(name).substr(name.size() - 4),
                             ".dbf")) {
    return name.substr(0, name.size() - 4);
  }
  return name;
}

// Every file in `folder` whose name equals `file_name` ignoring ASCII case.
// Windows finds them whatever their case; elsewhere a table that Horalia
// (under Wine) saved as "soluc.dbf" must still be found, and a stale
// "notes.dbf" must not survive beside a new "NOTES.DBF".
std::vector<std::string> CaseVariants(Env* env, const std::string& folder,
                                      const std::string& file_name) {
  std::vector<std::string> names, found;
  if (!env->ListDirectory(folder, &names).ok()) return found;
  for (const std::string& n : names) {
    if (text::EqualsIgnoreCase(n, file_name))
      found.push_back(JoinPath(folder, n));
  }
  return found;
}

bool ValidFieldName(std::string_view name) {
  if (name.empty() || name.size() > dbf::kMaxFieldNameLength) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

FieldType KindOf(const dbf::Field& f) {
  switch (f.type) {
    case dbf::kTypeCharacter:
      return FieldType::kCharacter;
    case dbf::kTypeLogical:
      return FieldType::kLogical;
    case dbf::kTypeNumeric:
      return f.decimals == 0 ? FieldType::kInteger : FieldType::kFloat;
    case dbf::kTypeFloat:
      return FieldType::kFloat;
    default:
      return FieldType::kOther;
  }
}

}  // namespace

namespace internal {

Status TableRep::Seek(uint32_t p) {
  pos = p < count ? p : count;
  Status s;
  if (pos < count && (pos < held_first || pos - held_first >= held))
    s = store->Reach(*this);
  if (!s.ok()) pos = count;
  UpdateCurrent();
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

Status TableRep::SkipDeleted() {
  // The common case, once per record of every walk: the record reached is in
  // use.
  if (pos < count && cur[0] == dbf::kRecordActive) {
    seen_live = true;
    return Status::OK();
  }
  while (pos < count) {
    // The records at hand are passed over without a Seek each: a table of
    // millions of damaged records is refused in the time its bytes take to
    // be read.
    if (mode == Mode::kBrowse && pos >= held_first && pos - held_first < held) {
      const uint32_t end = held_first + held;
      const char* p =
          records + static_cast<size_t>(pos - held_first) * record_length;
      while (pos < end && *p != dbf::kRecordActive) {
        if (*p != dbf::kRecordDeleted && pos >= damage_checked) NoteDamaged();
        ++pos;
        p += record_length;
      }
      if (pos < end) {
        seen_live = true;
        UpdateCurrent();
        return Status::OK();
      }
    } else if (cur[0] == dbf::kRecordActive) {
      seen_live = true;
      return Status::OK();
    } else {
      if (cur[0] != dbf::kRecordDeleted && pos >= damage_checked) NoteDamaged();
      ++pos;
    }
    // Nothing but damage from the start for a whole window: a glance across
    // the rest of the file settles whether any of it is worth walking.
    if (!seen_live && !probed && damaged == pos && pos >= kDamageProbeAfter &&
        pos < count) {
      probed = true;
      if (RestLooksDamaged()) return AllDamaged();
    }
    PONTEVIA_RETURN_IF_ERROR(Seek(pos));
  }
  if (damaged > 0 && !seen_live) return AllDamaged();
  return Status::OK();
}

bool TableRep::RestLooksDamaged() const {
  if (lock == nullptr || store->kind() != Storage::kWindow) return false;
  constexpr uint32_t kSamples = 4096;
  const uint32_t left = count - pos;
  for (uint32_t i = 0; i < kSamples && i < left; ++i) {
    const uint32_t r =
        pos + static_cast<uint32_t>(static_cast<uint64_t>(left - 1) * i /
                                    (kSamples - 1));
    char flag = 0;
    size_t got = 0;
    if (!lock->ReadAt(header_length + static_cast<uint64_t>(r) * record_length,
                      1, &flag, &got)
             .ok() ||
        got != 1) {
      return false;  // the walk will meet and report it
    }
    if (flag == dbf::kRecordActive || flag == dbf::kRecordDeleted) return false;
  }
  return true;
}

void TableRep::NoteDamaged() {
  ++damaged;
  damage_checked = pos + 1;
  if (damaged_numbers.size() < 5) damaged_numbers.push_back(pos + 1);
}

Status TableRep::PostPending() {
  if (mode == Mode::kBrowse) return Status::OK();
  if (mode == Mode::kAppend) {
    if (!indexes.empty()) store->Posted(*this);
    ++held;
    --room;
    ++count;
    if (live >= 0) ++live;
  }
  dirty = true;
  mode = Mode::kBrowse;
  UpdateCurrent();
  return Status::OK();
}

Status TableRep::Materialize() {
  if (store->kind() == Storage::kMemory) return Status::OK();
  std::string image;
  PONTEVIA_RETURN_IF_ERROR(store->TakeImage(*this, &image));
  // Whatever follows the records (0x1A, junk) goes; appends go there.
  image.resize(header_length + static_cast<size_t>(count) * record_length);
  store = NewMemoryStore(*this, std::move(image));
  CountLive();
  UpdateCurrent();
  return Status::OK();
}

void TableRep::CountLive() const {
  if (live >= 0) return;
  // When the flags cannot be read the count stays unknown; the walk will
  // report the failure.
  int64_t n = 0;
  if (store->CountLive(*this, &n)) live = n;
}

}  // namespace internal

Table::Table(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {
  for (const dbf::Field& f : rep_->fields) {
    if (f.type == dbf::kTypeCharacter && rep_->slots.size() < 64)
      rep_->text_fields |= uint64_t{1} << rep_->slots.size();
    rep_->slots.push_back(Slot{static_cast<uint32_t>(f.offset),
                               static_cast<uint32_t>(f.width), f.type});
  }
  rep_->cursor = &cursor_;
  rep_->SyncCursor();
}
Table::~Table() = default;

Status Table::Create(Env* env, const std::string& folder,
                     const std::string& table_name, const TableDef& def,
                     std::unique_ptr<Table>* out) {
  const std::string name = StripDbfExtension(table_name);
  auto invalid = [&name](const std::string& what) {
    return Status::InvalidArgument("No se puede crear la tabla " + name + ". " +
                                   what + ".");
  };
  if (def.fields.empty()) return invalid("no tiene campos");
  if (def.fields.size() > dbf::kMaxFields)
    return invalid("tiene más de 255 campos");

  auto rep = std::make_unique<Rep>();
  rep->env = env;
  rep->name = name;
  size_t offset = 1;
  for (const FieldDef& fd : def.fields) {
    if (!ValidFieldName(fd.name))
      return invalid("el nombre de campo «" + U8(fd.name) + "» no es válido");
    dbf::Field f;
    f.name = Upper(fd.name);
    for (const dbf::Field& other : rep->fields) {
      if (other.name == f.name)
        return invalid("el campo " + f.name + " está repetido");
    }
    switch (fd.type) {
      case FieldType::kCharacter:
        if (fd.width < 1 || fd.width > dbf::kMaxCharacterWidth) {
          return invalid("el campo " + f.name + " tiene ancho " +
                         std::to_string(fd.width) +
                         " (debe estar entre 1 y 254)");
        }
        f.type = dbf::kTypeCharacter;
        f.width = fd.width;
        break;
      case FieldType::kLogical:
        f.type = dbf::kTypeLogical;
        f.width = 1;
        break;
      case FieldType::kInteger:
        f.type = dbf::kTypeNumeric;
        f.width = dbf::kIntegerWidth;
        break;
      case FieldType::kFloat:
        // N(20,4), not F: see doc/dbf_format.md. Every dBase reader knows N,
        // and four decimals keep any fraction of an hour a timetable uses.
        f.type = dbf::kTypeNumeric;
        f.width = dbf::kFloatWidth;
        f.decimals = dbf::kFloatDecimals;
        break;
      case FieldType::kOther:
        return invalid("el campo " + f.name +
                       " es de un tipo que no se puede crear");
    }
    f.offset = offset;
    offset += static_cast<size_t>(f.width);
    rep->fields.push_back(std::move(f));
  }
  rep->BuildNameKeys();
  for (const IndexDef& idx : def.indexes) {
    if (!ValidFieldName(idx.tag))
      return invalid("el nombre de índice «" + U8(idx.tag) + "» no es válido");
    int f = rep->Find(idx.field);
    if (f < 0)
      return invalid("el índice " + idx.tag + " usa el campo " + U8(idx.field) +
                     ", que no existe");
    if (rep->fields[f].type != dbf::kTypeCharacter) {
      return invalid("el índice " + idx.tag + " usa el campo " +
                     rep->fields[f].name + ", que no es de texto");
    }
    // Refused here rather than when Close writes the index, after all the work.
    if (rep->fields[f].width > mdx::kMaxKeyLength ||
        rep->indexes.size() == mdx::kMaxTags) {
      return invalid(
          "el índice " + idx.tag +
          " no cabe en un índice de dBase (claves de 100 caracteres como " +
          "mucho, 47 índices por tabla)");
    }
    for (const IndexDef& other : rep->indexes) {
      if (text::EqualsIgnoreCase(other.tag, idx.tag))
        return invalid("el índice " + idx.tag + " está repetido");
    }
    rep->fields[f].indexed = true;
    rep->index_fields.push_back(f);
    rep->indexes.push_back(IndexDef{Upper(idx.tag), rep->fields[f].name});
  }
  if (!env->DirectoryExists(folder)) {
    return Status::NotFound("No se puede crear la tabla " + name +
                            ": no existe la carpeta «" + folder + "».");
  }

  // Start afresh: the old table and its index go first, whatever their case.
  rep->path = JoinPath(folder, name + ".DBF");
  rep->mdx_path = JoinPath(folder, name + ".MDX");
  for (const std::string& file : {name + ".DBF", name + ".MDX"}) {
    std::vector<std::string> paths = CaseVariants(env, folder, file);
    paths.push_back(JoinPath(folder, file));
    for (const std::string& p : paths) {
      Status s = env->RemoveFile(p);
      if (!s.ok())
        return s.WithPrefix("No se puede crear la tabla " + name + ". ");
    }
  }

  std::string header = BuildDbfHeader(rep->fields, !rep->indexes.empty());
  rep->header_length = header.size();
  rep->record_length = offset;
  rep->blank.assign(rep->record_length, ' ');
  rep->live = 0;
  rep->dirty = true;  // an empty table is written on Close too
  for (const dbf::Field& f : rep->fields) {
    rep->defs.push_back(
        FieldDef{f.name, KindOf(f), f.width, f.decimals, f.type});
  }
  // The records stream into NAME.DBF.tmp as they are posted; Close fills in
  // the header and renames the file into place.
  PONTEVIA_RETURN_IF_ERROR(
      internal::NewStreamStore(*rep, std::move(header), &rep->store));
  rep->UpdateCurrent();
  out->reset(new Table(std::move(rep)));
  return Status::OK();
}

Status Table::Open(Env* env, const std::string& folder,
                   const std::string& table_name, ShareMode mode,
                   std::unique_ptr<Table>* out) {
  auto rep = std::make_unique<Rep>();
  rep->env = env;
  rep->name = StripDbfExtension(table_name);
  const std::string prefix = "No se puede abrir la tabla " + rep->name + ". ";
  rep->path = JoinPath(folder, rep->name + ".DBF");
  rep->mdx_path = JoinPath(folder, rep->name + ".MDX");
  if (!env->FileExists(rep->path)) {
    std::vector<std::string> variants =
        CaseVariants(env, folder, rep->name + ".DBF");
    if (!variants.empty()) rep->path = variants.front();
  }
  Status s = env->LockFile(rep->path, mode, &rep->lock);
  if (!s.ok()) return s.WithPrefix(prefix);
  uint64_t size = 0;
  s = rep->lock->Size(&size);
  if (!s.ok()) return s.WithPrefix(prefix);
  std::string head(
      static_cast<size_t>(std::min<uint64_t>(size, kMaxDbfHeadBytes)), '\0');
  size_t got = 0;
  s = rep->lock->ReadAt(0, head.size(), head.data(), &got);
  if (!s.ok()) return s.WithPrefix(prefix);
  head.resize(got);
  DbfLayout layout;
  s = ReadDbfLayout(rep->path, head, size, &layout);
  if (!s.ok()) return s.WithPrefix(prefix);

  rep->header_length = layout.header_length;
  rep->record_length = layout.record_length;
  rep->count = layout.record_count;
  rep->fields = std::move(layout.fields);
  rep->BuildNameKeys();
  rep->foreign_index = layout.production_index;
  rep->dbase7 = layout.dbase7;
  rep->past_count = layout.records_past_count;
  rep->blank.assign(rep->record_length, ' ');
  for (const dbf::Field& f : rep->fields) {
    rep->defs.push_back(
        FieldDef{f.name, KindOf(f), f.width, f.decimals, f.type});
  }
  rep->store = internal::NewWindowStore(*rep);
  // Like the BDE, an opened table stands on its first record.
  s = rep->Seek(0);
  if (s.ok()) s = rep->SkipDeleted();
  if (!s.ok()) return s;
  out->reset(new Table(std::move(rep)));
  return Status::OK();
}

const std::string& Table::name() const { return rep_->name; }
const std::vector<FieldDef>& Table::fields() const { return rep_->defs; }

int64_t Table::RecordCount() const {
  rep_->CountLive();
  return rep_->live >= 0 ? rep_->live : rep_->count;
}

Status Table::First() {
  Rep& r = *rep_;
  if (r.closed) return r.Closed();
  PONTEVIA_RETURN_IF_ERROR(r.PostPending());
  if (r.store->kind() == internal::Storage::kStream && r.count > 0)
    PONTEVIA_RETURN_IF_ERROR(r.Materialize());
  PONTEVIA_RETURN_IF_ERROR(r.Seek(0));
  return r.SkipDeleted();
}

Status Table::Next() {
  Rep& r = *rep_;
  if (r.closed) return r.Closed();
  PONTEVIA_RETURN_IF_ERROR(r.PostPending());
  // While a table is being created only its last record is at hand, and
  // nothing follows it.
  if (r.store->kind() == internal::Storage::kStream) return r.Seek(r.count);
  PONTEVIA_RETURN_IF_ERROR(r.Seek(r.pos < r.count ? r.pos + 1 : r.count));
  return r.SkipDeleted();
}

std::vector<std::string> Table::Warnings() const {
  const Rep& r = *rep_;
  std::vector<std::string> out;
  if (r.past_count > 0) {
    out.push_back(
        "La cabecera de la tabla " + r.name + " («" + r.path + "») cuenta " +
        std::to_string(r.count) +
        " registros, menos de los que contiene el archivo: se han leído esos " +
        std::to_string(r.count) + " y se han dejado fuera los " +
        std::to_string(r.past_count) +
        " registros que siguen. La tabla puede estar dañada o a medio "
        "escribir: ábrala en "
        "Horalia, compruebe que está completa (o recupere la copia de la "
        "subcarpeta Copias) y "
        "vuelva a intentarlo.");
  }
  if (r.damaged > 0) {
    std::string numbers;
    for (size_t i = 0; i < r.damaged_numbers.size(); ++i) {
      if (i > 0)
        numbers +=
            i + 1 == r.damaged_numbers.size() && r.damaged <= 5 ? " y " : ", ";
      numbers += std::to_string(r.damaged_numbers[i]);
    }
    if (r.damaged > 5) numbers += "…";
    out.push_back(
        "La tabla " + r.name + " («" + r.path + "») tiene " +
        std::to_string(r.damaged) +
        (r.damaged == 1 ? " registro dañado (el "
                        : " registros dañados (los ") +
        numbers +
        "): su marca de borrado no es ni un espacio ni «*». No se han leído. "
        "Compruebe la "
        "tabla en Horalia o recupere la copia de la subcarpeta Copias.");
  }
  return out;
}

bool Table::Eof() const {
  return rep_->mode != internal::Mode::kAppend && rep_->pos >= rep_->count;
}

Status Table::Append() {
  Rep& r = *rep_;
  // A slot ready and nothing pending, as when a table being created is
  // filled record after record: the common case, short.
  if (r.room > 0 && r.mode == internal::Mode::kBrowse && !r.closed) {
    r.pos = r.count;
    r.mode = internal::Mode::kAppend;
    r.cur = r.records + static_cast<size_t>(r.held) * r.record_length;
    cursor_.record = r.cur;
    cursor_.writable = true;
    cursor_.blank_text = r.text_fields;
    return Status::OK();
  }
  if (r.closed) return r.Closed();
  if (r.foreign_index) return r.ForeignIndex();
  PONTEVIA_RETURN_IF_ERROR(r.PostPending());
  if (r.store->kind() == internal::Storage::kWindow)
    PONTEVIA_RETURN_IF_ERROR(r.Materialize());
  r.pos = r.count;
  if (r.room == 0) {
    Status s = r.store->NewRecord(r);
    if (!s.ok()) {
      r.UpdateCurrent();
      return s;
    }
  }
  r.mode = internal::Mode::kAppend;
  r.UpdateCurrent();
  cursor_.blank_text = r.text_fields;
  return Status::OK();
}

Status Table::Edit() {
  Rep& r = *rep_;
  if (r.closed) return r.Closed();
  if (r.foreign_index) return r.ForeignIndex();
  if (r.mode != internal::Mode::kBrowse)
    return Status::OK();  // already pending
  if (r.pos >= r.count) return r.NoCurrentRecord();
  PONTEVIA_RETURN_IF_ERROR(r.Materialize());
  r.mode = internal::Mode::kEdit;
  r.UpdateCurrent();
  return Status::OK();
}

Status Table::Post() {
  Rep& r = *rep_;
  // A record appended in place without index keys to take only has to be
  // counted: the common case, short.
  if (r.mode == internal::Mode::kAppend && r.indexes.empty() && !r.closed) {
    ++r.held;
    --r.room;
    ++r.count;
    if (r.live >= 0) ++r.live;
    r.dirty = true;
    r.mode = internal::Mode::kBrowse;
    cursor_.writable = false;
    cursor_.blank_text = 0;
    return Status::OK();
  }
  if (r.closed) return r.Closed();
  return r.PostPending();
}

Status Table::Close() {
  Rep& r = *rep_;
  if (r.closed) return Status::OK();
  Status s = r.PostPending();
  r.closed = true;
  r.SyncCursor();
  // Released before the rename: on Windows a file held open cannot be replaced.
  r.lock.reset();
  if (!s.ok() || !r.dirty) return s;

  const std::string prefix = "No se puede guardar la tabla " + r.name + ". ";
  // The records go first: a table that could not be written needs no index.
  s = r.store->FlushRecords(r);
  if (!s.ok()) return s.WithPrefix(prefix);
  if (!r.indexes.empty()) {
    std::vector<MdxTag> tags;
    for (size_t k = 0; k < r.indexes.size(); ++k) {
      const dbf::Field& f = r.fields[r.index_fields[k]];
      MdxTag tag;
      tag.name = r.indexes[k].tag;
      tag.expression = f.name;
      tag.key_length = f.width;
      tag.keys = r.store->TakeKeys(r, k);
      tags.push_back(std::move(tag));
    }
    s = WriteMdx(r.env, r.mdx_path, r.name, tags);
    if (!s.ok()) return s.WithPrefix(prefix);
  }
  s = r.store->Save(r);
  if (!s.ok()) {
    // A new index without its table would only mislead the next reader.
    if (!r.indexes.empty()) r.env->RemoveFile(r.mdx_path).ok();
    return s.WithPrefix(prefix);
  }
  return Status::OK();
}

}  // namespace pontevia::access
