// Dates and times: the DateRecord of memory, 16-bit day numbers for date
// arithmetic and comparison, packed DOS dates of the list record headers,
// the MM/DD/YY texts of screens and reports, the written-out long date and
// the time of day with AM/PM.
//
// Day numbers count from 1 January 1900 = 1 (1900 is no leap year) to
// 5 June 2079 = 65535; 0 means no date. A packed date is
// (year - 1980) * 512 + month * 32 + day; 0 means no date.
//
// Two-digit years are read with the window 1980-2079: 80-99 are 19yy,
// 00-79 are 20yy. Six-digit year-month-day texts compare by full year
// through ExpandYymmdd.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DateRecord {
  std::uint16_t Year = 0;  // four digits
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
};

inline constexpr std::uint16_t kFirstDateYear = 1900;
inline constexpr std::uint16_t kLastDayNumber = 65535;  // 5 June 2079

// 1 January 1900 to 5 June 2079, month 1-12, day within the month;
// 29 February in years divisible by 4 other than 1900.
[[nodiscard]] bool IsValidDate(int month, int day, int year);
// 0 for an invalid date.
[[nodiscard]] std::uint16_t DateToDayNumber(const DateRecord& date);
// All fields 0 for day number 0; the time fields are always 0.
void DayNumberToDate(std::uint16_t day_number, DateRecord& date);
// 0 Sunday .. 6 Saturday; -1 for an invalid date.
[[nodiscard]] int WeekdayOfDate(const DateRecord& date);

// Full year of a two-digit year (80-99 -> 19yy, 00-79 -> 20yy).
[[nodiscard]] int FullYearOfTwoDigits(int two_digits);

// Packed DOS dates. DateToDosDate gives 0 for an invalid date or one
// before 1980; DosDateToDate unpacks the fields as they stand (0 -> all 0).
[[nodiscard]] std::uint16_t DateToDosDate(const DateRecord& date);
void DosDateToDate(std::uint16_t packed, DateRecord& date);

// "MM/DD/YY", each part two digits with a leading zero.
[[nodiscard]] std::string DateToText(const DateRecord& date);
// Reads month/day/year (at most 8 characters); a part that is not a number
// counts as 0; a two-digit year goes through the window. True for a valid
// date; otherwise the record is set to 1 January 1988 and false returned.
[[nodiscard]] bool ParseDateText(std::string_view text, DateRecord& date);
// Today's "MM/DD/YY", after the weekday name and a blank when asked.
[[nodiscard]] std::string TodayText(bool with_weekday);
// Today as a packed date; the result is its short date text.
std::string TodayDosDate(std::uint16_t& packed);
// "MM/DD/YY" of a packed date; 0 gives "  /  /  ".
[[nodiscard]] std::string DosDateText(std::uint16_t packed);
// "January 5, 1994": the month name with its blank, the day without a
// leading zero, ", " and the four-digit year.
[[nodiscard]] std::string LongDateText(const DateRecord& date);

// Six-digit year-month-day text ("940305") of a packed date, as the record
// header dates are compared and keyed; six blanks for 0.
[[nodiscard]] std::string DosDateYymmddText(std::uint16_t packed);
// "YYMMDD..." as "YYYYMMDD..." with the window applied, so that texts compare
// by full year; a text that does not start with two digits is unchanged.
[[nodiscard]] std::string ExpandYymmdd(std::string_view text);

// "Sunday" .. "Saturday" (0-6); month names "January " .. "December "
// (1-12) each with its trailing blank. Empty when out of range.
[[nodiscard]] std::string_view WeekdayName(int weekday);
[[nodiscard]] std::string_view MonthName(int month);

// Time of day: hours 12-23 take " PM" and lose 12, the others " AM"; hour 0
// shows as 12; the minute has two digits; one leading blank when shorter
// than 8 characters (" 9:05 AM").
[[nodiscard]] std::string TimeString(int hour, int minute);
[[nodiscard]] std::string CurrentTimeString();
