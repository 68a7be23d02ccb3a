#include "import/day_hour_key.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace pontevia::importer {
namespace {

// Worked examples, values worked by hand; most for a record of day 3.
TEST(DayHourKey, WorkedExamples) {
  const struct {
    const char* day;
    bool half_hours;
    double hora;
    int64_t period;
    const char* key;
  } kCases[] = {
      {"3", false, 1, 1, "31"},
      {"3", false, 4, 4, "34"},
      {"3", false, 12, 12, "312"},
      {"3", true, 1, 1, "31"},
      {"3", true, 1.5, 2, "32"},
      {"3", true, 2, 3, "33"},
      {"3", true, 2.5, 4, "34"},
      {"3", true, 3, 5, "35"},
      {"3", true, 1.25, 2, "32"},
      {"3", true, 0.5, 0, "30"},
      {"3", true, 0, -1, "3-1"},
      // Steps of one half stay consecutive periods when the only fractional
      // values are 1.5 and 3.5.
      {"3", true, 3.5, 6, "36"},
      // Not in half-hour mode a fraction is dropped, not rounded.
      {"3", false, 2.75, 2, "32"},
      // No separator between day and period: day 1 period 12 and day 11
      // period 2 are one key.
      {"1", false, 12, 12, "112"},
      {"11", false, 2, 2, "112"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(
        std::string("day ") + c.day +
        (c.half_hours ? ", half hours, HORA " : ", whole hours, HORA ") +
        std::to_string(c.hora));
    EXPECT_EQ(PeriodNumber(c.hora, c.half_hours), c.period);
    EXPECT_EQ(DayHourKey(c.day, c.hora, c.half_hours), c.key);
    std::string appended = "x";
    AppendDayHourKey(std::stod(c.day), c.hora, c.half_hours, &appended);
    EXPECT_EQ(appended, std::string("x") + c.key);
  }
}

// What one numeric value gives each reading: whether it switches on the
// half hours (its fraction, the whole part truncated toward zero), its
// integer value (halves to even) and its text value (the day's part of a key).
TEST(DayHourKey, FractionIntegerAndTextOfAValue) {
  const struct {
    double value;
    bool fraction;
    int64_t integer;
    const char* text;
  } kCases[] = {
      {1, false, 1, "1"},        {1.5, true, 2, "1,5"},
      {0.25, true, 0, "0,25"},   {0, false, 0, "0"},
      {-1.5, false, -2, "-1,5"}, {-2, false, -2, "-2"},
      {0.5, true, 0, "0,5"},     {2.5, true, 2, "2,5"},
      {0.49, true, 0, "0,49"},   {0.51, true, 1, "0,51"},
      {-0.5, false, 0, "-0,5"},  {3, false, 3, "3"},
      {3.0000, false, 3, "3"},   {12, false, 12, "12"},
      {-0.0, false, 0, "0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(HasPositiveFraction(c.value), c.fraction);
    EXPECT_EQ(IntegerValue(c.value), c.integer);
    EXPECT_EQ(NumberText(c.value), c.text);
    // As the day of a key, period 7 after it.
    std::string key;
    AppendDayHourKey(c.value, 7, false, &key);
    EXPECT_EQ(key, std::string(c.text) + "7");
  }
}

TEST(DayHourKey, RefusesValuesWithoutAnExactWholePart) {
  EXPECT_TRUE(IsUsableDayHour(-7));
  EXPECT_TRUE(IsUsableDayHour(1e15));
  EXPECT_FALSE(IsUsableDayHour(1e16));
  EXPECT_FALSE(IsUsableDayHour(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(IsUsableDayHour(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace pontevia::importer
