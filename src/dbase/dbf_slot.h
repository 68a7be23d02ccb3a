// Where a field lies in a record, and the two moves that run once per field
// of every record: reading a character field without its trailing blanks,
// and putting a short text into a blank field. TableReader and TableBuilder
// keep these inline in their headers, so they live here rather than in the
// engine's own headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pontevia::access::internal {

struct Slot {
  uint32_t offset;  // from the start of the record, the flag byte being 0
  uint32_t width;
  char type;  // as on disk ('C', 'N'...)
};

// The field at `s` of `record` without trailing blanks and 0x00 bytes.
// Fields are mostly padding, so blanks go eight at a time; some programs pad
// with 0x00 instead.
[[gnu::always_inline]] inline std::string_view TrimmedField(const char* record,
                                                            const Slot& s) {
  const char* p = record + s.offset;
  size_t n = s.width;
  constexpr uint64_t kBlanks8 = 0x2020202020202020ull;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p + n - 8, 8);
    if (w != kBlanks8) break;
    n -= 8;
  }
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  return std::string_view(p, n);
}

// Copies n <= 16 bytes with two word moves that may overlap: for the few
// bytes a field holds, a call to memcpy costs more than the move itself.
[[gnu::always_inline]] inline void CopyShort(char* dst, const char* src,
                                             size_t n) {
  if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n > 0) {
    const char a = src[0], b = src[n / 2], c = src[n - 1];
    dst[0] = a;
    dst[n / 2] = b;
    dst[n - 1] = c;
  }
}

}  // namespace pontevia::access::internal
