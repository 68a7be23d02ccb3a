/*
 * Implements the header's day-and-hour arithmetic: the period number comes from truncating HORA,
 * and a key is the day's text with the period's decimal digits appended directly after it.
 */
#include "import/day_hour_key.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pontevia::importer {
namespace {

// Any int64_t fits in the 24 bytes (at most 20 characters with the sign), so to_chars cannot run
// out of room and end.ptr marks the end of the digits.
void AppendInteger(int64_t value, std::string* out) {
  char digits[24];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value);
  out->append(digits, end.ptr);
}

}  // namespace

bool IsUsableDayHour(double value) {
  return std::isfinite(value) && std::fabs(value) <= kMaxDayHourMagnitude;
}

bool HasPositiveFraction(double hora) { return hora - std::trunc(hora) > 0; }

int64_t PeriodNumber(double hora, bool half_hours) {
  const double whole = std::trunc(hora);
  const int64_t w = static_cast<int64_t>(whole);
  if (!half_hours) return w;
  // Worked example in half-hour mode: hora 1.5 gives whole 1 with a positive fraction, so period
  // 2; hora 2 gives 2*2-1 = 3.
  return hora - whole > 0 ? 2 * w : 2 * w - 1;
}

int64_t IntegerValue(double value) {
  // nearbyint rounds halves to even in the default rounding mode, which
  // nothing in the program changes.
  return static_cast<int64_t>(std::nearbyint(value));
}

void AppendNumberText(double value, std::string* out) {
  // A whole value such as 3.0 takes the integer path and becomes "3", not "3,0"; the bound in
  // IsUsableDayHour keeps the cast exact.
  if (std::trunc(value) == value) {
    AppendInteger(static_cast<int64_t>(value), out);
    return;
  }
  char buffer[40];
  // For 2.5, %.15g gives "2.5", and the loop below rewrites it as "2,5".
  const int length = std::snprintf(buffer, sizeof buffer, "%.15g", value);
  for (int i = 0; i < length; ++i)
    out->push_back(buffer[i] == '.' ? ',' : buffer[i]);
}

std::string NumberText(double value) {
  std::string text;
  AppendNumberText(value, &text);
  return text;
}

std::string DayHourKey(std::string_view day_text, double hora,
                       bool half_hours) {
  std::string key(day_text);
  AppendInteger(PeriodNumber(hora, half_hours), &key);
  return key;
}

// Without half hours, day 3 and hora 6.0 append "36".
void AppendDayHourKey(double day, double hora, bool half_hours,
                      std::string* out) {
  AppendNumberText(day, out);
  AppendInteger(PeriodNumber(hora, half_hours), out);
}

}  // namespace pontevia::importer
