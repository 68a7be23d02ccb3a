/*
 * Parses an MDX file held in memory and answers questions about one tag's B-tree. Parse reads the
 * file header and tag table once, checking each tag header lies inside the bytes and each key
 * length fits a block. Walk is the one checked traversal: it bounds every page and count and
 * refuses repeated pages and uneven leaves, while collecting leaf entries and the tree's shape.
 * WalkTag, TagShape and TagDepth wrap it. SeekTag descends without checks, so it first runs Walk
 * once per tag and caches the depth in checked_depth_. FromBytes makes sure no reader exists
 * unless Parse succeeded.
 */
#include "support/mdx_reader.h"

#include <algorithm>
#include <unordered_set>

#include "dbase/mdx_format.h"

namespace pontevia::access {
namespace {

using namespace mdx;  // NOLINT: the format constants read better unqualified
                      // here

constexpr int kMaxDepth =
    32;  // far beyond any real tree; stops runaway recursion

// Little-endian: bytes 0x00 0x02 give 512. There is no bounds check here, so callers keep off+1
// inside b.
uint32_t Get16(const std::string& b, size_t off) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[off])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[off + 1])) << 8;
}

// Low half first: bytes 01 00 00 00 give 1.
uint32_t Get32(const std::string& b, size_t off) {
  return Get16(b, off) | Get16(b, off + 2) << 16;
}

// The bytes up to the first zero, at most `size` of them.
std::string CString(const std::string& b, size_t off, size_t size) {
  // Stops at the first zero or after `size` bytes. A field holding "ABREV" then zeros gives
  // "ABREV".
  size_t n = 0;
  while (n < size && b[off + n] != '\0') ++n;
  return b.substr(off, n);
}

// Only a-z is folded. Every other byte, including those above 127, must match exactly.
bool EqualsAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Existence is checked first, so a missing file gives NotFound with this message rather than
// whatever ReadFile reports.
Status MdxReader::Open(Env* env, const std::string& path,
                       std::unique_ptr<MdxReader>* out) {
  if (!env->FileExists(path)) {
    return Status::NotFound("No se encuentra el índice " + path + ".");
  }
  std::string bytes;
  PONTEVIA_RETURN_IF_ERROR(env->ReadFile(path, &bytes));
  return FromBytes(path, std::move(bytes), out);
}

// *out is left untouched when Parse fails, so a caller never holds a half-parsed reader.
Status MdxReader::FromBytes(std::string name, std::string bytes,
                            std::unique_ptr<MdxReader>* out) {
  std::unique_ptr<MdxReader> r(new MdxReader());
  r->name_ = std::move(name);
  r->bytes_ = std::move(bytes);
  PONTEVIA_RETURN_IF_ERROR(r->Parse());
  *out = std::move(r);
  return Status::OK();
}

// Fills tags_ in table order; FindTag and checked_depth_ index depend on that order.
Status MdxReader::Parse() {
  auto corrupt = [this](const std::string& what) {
    return Status::Corrupt("El índice " + name_ + " está dañado: " + what +
                           ". Vuelva a exportar para rehacerlo.");
  };
  const std::string& b = bytes_;
  if (b.size() < static_cast<size_t>(kTagTableOffset))
    return corrupt("es demasiado corto");

  table_name_ = CString(b, kOffDataName, kDataNameSize);
  uint32_t pages_per_block = Get16(b, kOffPagesPerBlock);
  uint32_t block_size = Get16(b, kOffBlockSize);
  // With 2 pages per block the stored block size must be exactly twice kPageSize; any other
  // pairing is refused.
  if (pages_per_block < 1 || pages_per_block > 32 ||
      block_size != pages_per_block * kPageSize) {
    return corrupt("el tamaño de bloque no es válido");
  }
  block_size_ = static_cast<int>(block_size);
  if (static_cast<uint8_t>(b[kOffEntrySize]) != kTagEntrySize) {
    return corrupt("la tabla de etiquetas no tiene entradas de 32 bytes");
  }
  page_count_ = Get32(b, kOffPageCount);
  uint32_t tag_count = Get16(b, kOffTagsInUse);
  if (tag_count > static_cast<uint32_t>(kMaxTags))
    return corrupt("declara más de 47 etiquetas");
  // The whole tag table must lie inside the bytes before any entry is read.
  if (b.size() <
      kTagTableOffset + static_cast<size_t>(tag_count) * kTagEntrySize) {
    return corrupt("la tabla de etiquetas pasa del final del archivo");
  }

  for (uint32_t i = 0; i < tag_count; ++i) {
    size_t e = kTagTableOffset + static_cast<size_t>(i) * kTagEntrySize;
    MdxTagInfo tag;
    tag.name = CString(b, e + kTagOffName, kMaxTagName + 1);
    tag.header_page = Get32(b, e + kTagOffHeaderPage);
    size_t h = static_cast<size_t>(tag.header_page) * kPageSize;
    // The division catches a page-times-size product that wrapped around size_t.
    if (tag.header_page == 0 || h + kPageSize > b.size() ||
        h / kPageSize != tag.header_page) {
      return corrupt("la cabecera de la etiqueta «" + tag.name +
                     "» está fuera del archivo");
    }
    tag.root_page = Get32(b, h + kHdrOffRoot);
    uint8_t format = static_cast<uint8_t>(b[h + kHdrOffFormat]);
    tag.descending = (format & kFormatDescending) != 0;
    tag.unique = (format & kFormatUnique) != 0 || b[h + kHdrOffUnique] != 0;
    tag.key_type = b[h + kHdrOffKeyType];
    tag.key_length = static_cast<int>(Get16(b, h + kHdrOffKeyLength));
    tag.max_keys = static_cast<int>(Get16(b, h + kHdrOffMaxKeys));
    tag.item_length = static_cast<int>(Get16(b, h + kHdrOffItemLength));
    tag.expression = CString(b, h + kHdrOffExpression, kMaxExpression + 1);
    // Each item is a 4-byte record or child number followed by the key, so it needs key_length + 4
    // bytes. It must also fit in a block less its 12 bytes of other data.
    if (tag.key_length < 1 || tag.item_length < tag.key_length + 4 ||
        tag.item_length > block_size_ - 12) {
      return corrupt("la etiqueta «" + tag.name +
                     "» tiene una longitud de clave imposible");
    }
    tags_.push_back(std::move(tag));
  }
  // One slot per tag, where zero means SeekTag has not yet walked that tag.
  checked_depth_.assign(tags_.size(), 0);
  return Status::OK();
}

Status MdxReader::Walk(const MdxTagInfo& tag, std::vector<MdxEntry>* out,
                       MdxTagShape* shape) const {
  auto corrupt = [this, &tag](const std::string& what) {
    return Status::Corrupt("El índice " + name_ + " está dañado (etiqueta «" +
                           tag.name + "»): " + what +
                           ". Vuelva a exportar para rehacerlo.");
  };
  const std::string& b = bytes_;
  const size_t item = static_cast<size_t>(tag.item_length);
  const size_t block = static_cast<size_t>(block_size_);
  std::unordered_set<uint32_t> seen;
  int leaf_depth = 0;
  MdxTagShape seen_shape;

  // Depth-first, children in order, with an explicit stack so that a deep
  // or looping file cannot exhaust the native stack.
  struct Frame {
    uint32_t page;
    int level;
  };
  // The root counts as level 1, so a root that is a leaf gives depth 1.
  std::vector<Frame> stack{{tag.root_page, 1}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    // Together with the seen set, this cap bounds the work on any input.
    if (f.level > kMaxDepth) return corrupt("el árbol es demasiado profundo");
    size_t off = static_cast<size_t>(f.page) * kPageSize;
    if (f.page == 0 || off / kPageSize != f.page || off + block > b.size()) {
      return corrupt("un bloque apunta fuera del archivo (página " +
                     std::to_string(f.page) + ")");
    }
    // A page met twice means a cycle or a shared child. Refusing it also limits the walk to the
    // number of distinct pages.
    if (!seen.insert(f.page).second) {
      return corrupt("el bloque de la página " + std::to_string(f.page) +
                     " aparece dos veces");
    }
    uint32_t raw_count = Get32(b, off + kNodeOffCount);
    // Caps n at the entries that fit after the block's entry offset, so every read below stays
    // inside the block.
    if (raw_count > (block - kNodeOffEntries) / item) {
      return corrupt("un bloque declara más claves de las que caben (página " +
                     std::to_string(f.page) + ")");
    }
    const size_t n = raw_count;
    // Entry n holds the last child of an interior block. A block too full
    // to hold it can only be a leaf.
    size_t tail = off + kNodeOffEntries + n * item;
    // The 4-byte slot after the last entry is the extra child pointer; zero there, or no room for
    // it, marks a leaf.
    bool leaf = tail + 4 > off + block || Get32(b, tail) == 0;
    if (leaf) {
      // Depth-first with the leftmost child first, so the first leaf met fixes the depth that
      // every other leaf must share.
      if (leaf_depth == 0) leaf_depth = f.level;
      if (leaf_depth != f.level)
        return corrupt("las hojas no están todas a la misma profundidad");
      ++seen_shape.leaves;
      seen_shape.fullest_leaf = std::max(seen_shape.fullest_leaf, n);
      for (size_t i = 0; i < n; ++i) {
        size_t e = off + kNodeOffEntries + i * item;
        // Record number first, then key_length key bytes.
        out->push_back(MdxEntry{
            b.substr(e + 4, static_cast<size_t>(tag.key_length)), Get32(b, e)});
      }
    } else {
      ++seen_shape.interior;
      seen_shape.fullest_interior = std::max(seen_shape.fullest_interior, n);
      // Push in reverse so that the first child is walked first.
      stack.push_back({Get32(b, tail), f.level + 1});
      for (size_t i = n; i-- > 0;) {
        stack.push_back(
            {Get32(b, off + kNodeOffEntries + i * item), f.level + 1});
      }
    }
  }
  // Every interior block pushes at least its tail child, so a walk that succeeds has met a leaf
  // and depth is at least 1.
  seen_shape.depth = leaf_depth;
  *shape = seen_shape;
  return Status::OK();
}

// Returns the first match. The pointer points into tags_ and lives as long as the reader.
const MdxTagInfo* MdxReader::FindTag(std::string_view tag) const {
  for (const MdxTagInfo& t : tags_) {
    if (EqualsAsciiCase(t.name, tag)) return &t;
  }
  return nullptr;
}

Status MdxReader::NoSuchTag(std::string_view tag) const {
  return Status::NotFound("El índice " + name_ + " no tiene la etiqueta «" +
                          std::string(tag) + "».");
}

// Entries from leaves walked before a corruption is found stay appended to *out even when the
// status is an error.
Status MdxReader::WalkTag(std::string_view tag,
                          std::vector<MdxEntry>* out) const {
  const MdxTagInfo* t = FindTag(tag);
  if (!t) return NoSuchTag(tag);
  MdxTagShape shape;
  return Walk(*t, out, &shape);
}

Result<int> MdxReader::TagDepth(std::string_view tag) const {
  Result<MdxTagShape> shape = TagShape(tag);
  if (!shape.ok()) return shape.status();
  return shape->depth;
}

// Walks the whole tree and throws the entries away.
Result<MdxTagShape> MdxReader::TagShape(std::string_view tag) const {
  const MdxTagInfo* t = FindTag(tag);
  if (!t) return NoSuchTag(tag);
  std::vector<MdxEntry> ignored;
  MdxTagShape shape;
  PONTEVIA_RETURN_IF_ERROR(Walk(*t, &ignored, &shape));
  return shape;
}

Result<MdxEntry> MdxReader::SeekTag(std::string_view tag,
                                    std::string_view key) const {
  const MdxTagInfo* t = FindTag(tag);
  if (!t) return NoSuchTag(tag);
  // A walk checks the whole tree once, so the descent below may trust every
  // page and count it meets.
  int& depth = checked_depth_[static_cast<size_t>(t - tags_.data())];
  // After a successful walk depth is at least 1, so 0 still means unchecked. Later seeks skip the
  // walk.
  if (depth == 0) {
    std::vector<MdxEntry> ignored;
    MdxTagShape shape;
    PONTEVIA_RETURN_IF_ERROR(Walk(*t, &ignored, &shape));
    depth = shape.depth;
  }

  const std::string& b = bytes_;
  const size_t item = static_cast<size_t>(t->item_length);
  // Only the shorter length is compared. A key shorter than the tag's acts as a prefix, so "AB" is
  // matched by a stored key beginning "AB".
  const size_t key_len =
      std::min(key.size(), static_cast<size_t>(t->key_length));
  // Compares the key bytes after the 4-byte number; string_view comparison orders bytes as
  // unsigned.
  auto at_least = [&](size_t entry) {
    return std::string_view(b)
               .substr(entry + 4, key_len)
               .compare(key.substr(0, key_len)) >= 0;
  };
  uint32_t page = t->root_page;
  for (int level = 1;; ++level) {
    size_t off = static_cast<size_t>(page) * kPageSize;
    size_t n = Get32(b, off + kNodeOffCount);
    // n means no entry is large enough. In an interior block slot n holds the tail child, so the
    // descent then takes the last child.
    size_t first = n;
    for (size_t i = 0; i < n; ++i) {
      if (at_least(off + kNodeOffEntries + i * item)) {
        first = i;
        break;
      }
    }
    // Example: a leaf holds "A" and "C". Searching "B" gives first=1 and returns "C", so callers
    // must compare the key themselves.
    if (level == depth) {
      if (first == n)
        return Status::NotFound(
            "Ninguna clave de la etiqueta llega a la buscada.");
      size_t e = off + kNodeOffEntries + first * item;
      return MdxEntry{b.substr(e + 4, static_cast<size_t>(t->key_length)),
                      Get32(b, e)};
    }
    // Follows the chosen entry's child number one level down; the earlier walk has already bounded
    // every page on this path.
    page = Get32(b, off + kNodeOffEntries + first * item);
  }
}

}  // namespace pontevia::access
