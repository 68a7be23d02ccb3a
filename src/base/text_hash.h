// The hash of the lookups over short texts (codes, folded names): codes
// are a few bytes long, so they are read a word at a time and mixed by one
// wide multiplication rather than a byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pontevia {
namespace text_hash {

inline uint64_t Load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline uint64_t Load4(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The high and low halves of the 128-bit product, folded together.
inline uint64_t Mix(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

}  // namespace text_hash

inline uint32_t HashText(std::string_view key) {
  // Codes are a few bytes long: they are read a word at a time, two words
  // that may overlap (which, with the length, still tell any two keys
  // apart), and mixed by one wide multiplication, whose middle bits depend
  // on every bit of both words. Longer keys fold their leading words in first.
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  while (n > 16) {
    h = text_hash::Mix(h ^ text_hash::Load8(p), 0xD6E8FEB86659FD93ull);
    p += 8;
    n -= 8;
  }
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = text_hash::Load8(p);
    b = text_hash::Load8(p + n - 8);
  } else if (n >= 4) {
    a = text_hash::Load4(p);
    b = text_hash::Load4(p + n - 4);
  } else if (n > 0) {
    a = static_cast<unsigned char>(p[0]) |
        static_cast<unsigned>(static_cast<unsigned char>(p[n / 2])) << 8;
    b = static_cast<unsigned char>(p[n - 1]);
  }
  return static_cast<uint32_t>(
      text_hash::Mix(a ^ h, b ^ 0xA0761D6478BD642Full) >> 16);
}

}  // namespace pontevia
