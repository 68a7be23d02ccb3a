// A number with its noun in the right number: "1 curso", "3 cursos". Staff
// read every count the program prints; "1 cursos" reads as a fault.
#pragma once

#include <cstdint>
#include <string>

namespace pontevia::text {

inline std::string Counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace pontevia::text
