// Finding, holding and describing a table's files: an existing table opened
// for reading or editing, and a new one checked against its definition
// before its old files are deleted.
#include <algorithm>

#include "dbase/dbf_reader.h"
#include "dbase/dbf_shape.h"
#include "dbase/dbf_writer.h"
#include "dbase/mdx_format.h"
#include "text/ansi.h"
#include "text/catalogue.h"

namespace pontevia::access::internal {
namespace {

// Caller-supplied names (field names, index tags, index fields) go through this before they appear
// in a message, so that the error text is UTF-8.
std::string U8(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

// "NOTES.DBF" and "notes.dbf" name the table NOTES too, as the
// builders give the name with its extension.
std::string StripDbfExtension(const std::string& name) {
  // The size test keeps a bare ".dbf" from being reduced to an empty name. For example,
  // "notes.DBF" (9 bytes) compares its last 4 bytes ignoring case and becomes "notes".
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
  // A folder that cannot be listed gives no variants rather than an error, so callers fall back on
  // the exact-case path they build themselves.
  if (!env->ListDirectory(folder, &names).ok()) return found;
  for (const std::string& n : names) {
    if (text::EqualsIgnoreCase(n, file_name))
      found.push_back(JoinPath(folder, n));
  }
  return found;
}

bool ValidFieldName(std::string_view name) {
  // Only ASCII letters, digits and '_' pass, from 1 up to kMaxFieldNameLength bytes, so Upper
  // below can change only ASCII letters and the stored name stays within a descriptor.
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
    // Only ASCII letters change: with ValidFieldName refusing every other byte, "Hora_1" becomes
    // "HORA_1" and nothing else can reach here.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

// Fills `shape` with the layout and `file` with the lock and the counts. Every failure after the
// name is known carries the prefix "No se puede abrir la tabla NAME.", and a failed step stops the
// open.
Status OpenTableFile(Env* env, const std::string& folder,
                     const std::string& table_name, ShareMode mode,
                     TableShape* shape, OpenedFile* file) {
  shape->env = env;
  shape->name = StripDbfExtension(table_name);
  const std::string prefix =
      text::Format(text::Tr("No se puede abrir la tabla {0}. "), {shape->name});
  // The upper-case path is tried first. Only the DBF path is replaced by a case variant;
  // `mdx_path` keeps the upper-case name built here.
  shape->path = JoinPath(folder, shape->name + ".DBF");
  shape->mdx_path = JoinPath(folder, shape->name + ".MDX");
  if (!env->FileExists(shape->path)) {
    std::vector<std::string> variants =
        CaseVariants(env, folder, shape->name + ".DBF");
    // When several files match, the first one in listing order is used.
    if (!variants.empty()) shape->path = variants.front();
  }
  // The lock is taken on whichever path was settled above; a missing file fails here, with the
  // table's prefix.
  Status s = env->LockFile(shape->path, mode, &file->lock);
  if (!s.ok()) return s.WithPrefix(prefix);
  uint64_t size = 0;
  s = file->lock->Size(&size);
  if (!s.ok()) return s.WithPrefix(prefix);
  // Only the first min(size, kMaxDbfHeadBytes) bytes are read. The whole size goes to
  // ReadDbfLayout separately.
  std::string head(
      static_cast<size_t>(std::min<uint64_t>(size, kMaxDbfHeadBytes)), '\0');
  size_t got = 0;
  s = file->lock->ReadAt(0, head.size(), head.data(), &got);
  if (!s.ok()) return s.WithPrefix(prefix);
  // A short read leaves `head` holding just the bytes actually read, not trailing zeros.
  head.resize(got);
  DbfLayout layout;
  s = ReadDbfLayout(shape->path, head, size, &layout);
  if (!s.ok()) return s.WithPrefix(prefix);

  shape->header_length = layout.header_length;
  shape->record_length = layout.record_length;
  shape->fields = std::move(layout.fields);
  shape->dbase7 = layout.dbase7;
  // Complete runs once the fields, lengths and dBase 7 flag are set. The record counts and the
  // production-index flag belong to the opened file, not the shape.
  shape->Complete();
  file->count = layout.record_count;
  file->past_count = layout.records_past_count;
  file->production_index = layout.production_index;
  return Status::OK();
}

// Every check of the definition, and the folder check, comes before any file is removed, so a
// refused definition leaves the old table untouched. Outputs are appended to, not cleared.
Status ShapeNewTable(Env* env, const std::string& folder,
                     const std::string& table_name, const TableDef& def,
                     TableShape* shape, std::vector<IndexDef>* indexes,
                     std::vector<int>* index_fields, std::string* header) {
  const std::string name = StripDbfExtension(table_name);
  auto invalid = [&name](const std::string& what) {
    return Status::InvalidArgument(
        text::Format(text::Tr("No se puede crear la tabla {0}. "), {name}) +
        what + ".");
  };
  if (def.fields.empty()) return invalid("no tiene campos");
  if (def.fields.size() > dbf::kMaxFields)
    return invalid("tiene más de 255 campos");

  shape->env = env;
  shape->name = name;
  // Byte 0 of each record is its deletion flag, so fields start at 1. For example, C(10) then L
  // gives offsets 1 and 11, and a record_length of 12.
  size_t offset = 1;
  for (const FieldDef& fd : def.fields) {
    if (!ValidFieldName(fd.name))
      return invalid("el nombre de campo «" + U8(fd.name) + "» no es válido");
    dbf::Field f;
    f.name = Upper(fd.name);
    // Names are compared after upper-casing, so "Nota" and "NOTA" are refused as a repeat.
    for (const dbf::Field& other : shape->fields) {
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
    shape->fields.push_back(std::move(f));
  }
  shape->record_length = offset;
  // Complete runs before the index loop, which looks fields up through shape->Find.
  shape->Complete();
  for (const IndexDef& idx : def.indexes) {
    if (!ValidFieldName(idx.tag))
      return invalid("el nombre de índice «" + U8(idx.tag) + "» no es válido");
    // A negative position means no field of that name.
    const int f = shape->Find(idx.field);
    if (f < 0)
      return invalid("el índice " + idx.tag + " usa el campo " + U8(idx.field) +
                     ", que no existe");
    if (shape->fields[f].type != dbf::kTypeCharacter) {
      return invalid("el índice " + idx.tag + " usa el campo " +
                     shape->fields[f].name + ", que no es de texto");
    }
    // Refused here rather than when Finish writes the index, after all the
    // work.
    if (shape->fields[f].width > mdx::kMaxKeyLength ||
        indexes->size() == mdx::kMaxTags) {
      // Reached when the field is wider than mdx::kMaxKeyLength or kMaxTags tags are already
      // accepted, so the first tag past the limit is refused.
      return invalid(
          "el índice " + idx.tag +
          " no cabe en un índice de dBase (claves de 100 caracteres como " +
          "mucho, 47 índices por tabla)");
    }
    // Accepted tags are stored upper-cased, so the comparison ignores case to catch "hora" after
    // "HORA".
    for (const IndexDef& other : *indexes) {
      if (text::EqualsIgnoreCase(other.tag, idx.tag))
        return invalid("el índice " + idx.tag + " está repetido");
    }
    // The flag goes into the field's descriptor when BuildDbfHeader writes it.
    shape->fields[f].indexed = true;
    index_fields->push_back(f);
    // The stored field name is kept rather than the caller's spelling, so it matches the
    // descriptor.
    indexes->push_back(IndexDef{Upper(idx.tag), shape->fields[f].name});
  }
  if (!env->DirectoryExists(folder)) {
    return Status::NotFound(text::Format(
        text::Tr("No se puede crear la tabla {0}: no existe la carpeta «{1}»."),
        {name, folder}));
  }

  // Start afresh: the old table and its index go first, whatever their case.
  shape->path = JoinPath(folder, name + ".DBF");
  shape->mdx_path = JoinPath(folder, name + ".MDX");
  for (const std::string& file : {name + ".DBF", name + ".MDX"}) {
    std::vector<std::string> paths = CaseVariants(env, folder, file);
    // The exact-case path is added even when the listing found it or failed, so it is always
    // attempted; it may appear twice.
    paths.push_back(JoinPath(folder, file));
    for (const std::string& p : paths) {
      // The first failure stops the loop, and files already removed stay removed.
      Status s = env->RemoveFile(p);
      if (!s.ok())
        return s.WithPrefix(
            text::Format(text::Tr("No se puede crear la tabla {0}. "), {name}));
    }
  }
  *header = BuildDbfHeader(shape->fields, !indexes->empty());
  // The length comes from the built header: kHeaderSize, one descriptor per field, and the
  // terminator byte.
  shape->header_length = header->size();
  return Status::OK();
}

}  // namespace pontevia::access::internal
