// Dates and times.
#include "common/screen/dates.h"

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "common/screen/strings.h"
#include "platform/dos.h"

namespace {

constexpr int kLastYear = 2079;
constexpr int kLastMonth = 6;  // 5 June 2079 is day number 65535
constexpr int kLastDay = 5;
constexpr int kDaysInCycle = 1461;  // four years from 1 March, the last day 29 February
constexpr int kDaysBeforeMarch1900 = 59;
// 1 January 1900 counted from 1 March 1896, minus day number 1.
constexpr int kJanuary1900From1896 = 1400;

// Days from 1 March to the first of the i-th month after it.
constexpr std::array<int, 12> kDaysBefore = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January ", "February ", "March ", "April ", "May ", "June ",
    "July ", "August ", "September ", "October ", "November ", "December "};

// 2000 needs no exception, being divisible by 400, and 2100 lies past kLastYear, so 1900 is the
// one year in range where the rule of four fails.
bool IsLeapYear(int year) { return year % 4 == 0 && year != 1900; }

int DaysInMonth(int month, int year) {
  constexpr std::array<int, 12> kLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kLength[month - 1];
}

// Two digits with a leading zero (only the last two of larger numbers).
std::string TwoDigits(int value) { return fmt::format("{:02d}", value % 100); }

std::string ShortDateText(int month, int day, int year) {
  return TwoDigits(month) + "/" + TwoDigits(day) + "/" + TwoDigits(year);
}

// A date part of ParseDateText: digits between optional blanks, else 0.
int DatePart(std::string_view part) {
  std::string text(part);
  Trim(text);
  int value = 0;
  // An empty part, a number too large for int, or digits followed by something else ("1a") all end
  // as 0, which IsValidDate rejects for a month or a day.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

DateRecord DateOf(int year, int month, int day) {
  DateRecord d;
  d.Year = static_cast<std::uint16_t>(year);
  d.Month = static_cast<std::uint16_t>(month);
  d.Day = static_cast<std::uint16_t>(day);
  return d;
}

DateRecord Today() {
  DosDateTime now = DosNow();
  return DateOf(now.year, now.month, now.day);
}

}  // namespace

bool IsValidDate(int month, int day, int year) {
  if (year < kFirstDateYear || year > kLastYear || month < 1 || month > 12) return false;
  // DaysInMonth indexes a table with month - 1, so the month has to pass the range test above
  // before this line runs.
  if (day < 1 || day > DaysInMonth(month, year)) return false;
  return year < kLastYear || month < kLastMonth || (month == kLastMonth && day <= kLastDay);
}

std::uint16_t DateToDayNumber(const DateRecord& date) {
  int y = date.Year, m = date.Month, d = date.Day;
  if (!IsValidDate(m, d, y)) return 0;
  // January and February 1900 lie before the first cycle and would make k negative (-2 and -1), so
  // they are counted directly.
  if (y == kFirstDateYear && m <= 2) return static_cast<std::uint16_t>(d + (m == 2 ? 31 : 0));
  // k counts months from March 1900. Starting years in March puts the leap day at the end of each
  // cycle, so the sum needs no leap test. 5 June 2079 gives k = 2151, c = 44, r = 39, n = 3, i =
  // 3, and 59 + 5 + 92 + 1095 + 64284 = 65535.
  int k = (y - kFirstDateYear) * 12 + m - 3;
  int c = k / 48, r = k % 48;
  int n = r / 12, i = r % 12;
  return static_cast<std::uint16_t>(kDaysBeforeMarch1900 + d + kDaysBefore[i] + n * 365 + c * kDaysInCycle);
}

void DayNumberToDate(std::uint16_t day_number, DateRecord& date) {
  date = DateRecord{};
  if (day_number == 0) return;
  // Days since 1 March of the base year, so that every four-year cycle ends
  // on a 29 February.
  bool before_march_1900 = day_number <= kDaysBeforeMarch1900;
  // Day 60, 1 March 1900, becomes 0 in the cycles from 1900. Day 1 becomes 1401 in the cycle from
  // 1896, which the steps below turn into 1 January 1900.
  int days = before_march_1900 ? day_number + kJanuary1900From1896 : day_number - kDaysBeforeMarch1900 - 1;
  int year = before_march_1900 ? 1896 : kFirstDateYear;
  int cycle = days / kDaysInCycle, rest = days % kDaysInCycle;
  // The last day of a cycle has rest 1460, and 1460 / 365 is 4. The limit of 3 keeps it in the
  // fourth year as day_of_year 365, which comes out as 29 February.
  int years = std::min(rest / 365, 3);
  int day_of_year = rest - years * 365;                  // 0 = 1 March
  // Integer form of the uneven month lengths from March: day_of_year 30 (31 March) gives 152 / 153
  // = 0, and 31 (1 April) gives 157 / 153 = 1.
  int month_index = (5 * (day_of_year + 1) - 3) / 153;  // 0 = March .. 11 = February
  int month = month_index < 10 ? month_index + 3 : month_index - 9;
  // Indexes 10 and 11 are January and February, which belong to the calendar year after the March
  // the count began in.
  year += cycle * 4 + years + (month_index >= 10 ? 1 : 0);
  date = DateOf(year, month, day_of_year - kDaysBefore[month_index] + 1);
}

int WeekdayOfDate(const DateRecord& date) {
  std::uint16_t n = DateToDayNumber(date);
  // The invalid case needs its own result, because 0 % 7 would read as Sunday.
  return n == 0 ? -1 : n % 7;  // day 1, 1 January 1900, was a Monday
}

int FullYearOfTwoDigits(int two_digits) { return two_digits >= 80 ? 1900 + two_digits : 2000 + two_digits; }

std::uint16_t DateToDosDate(const DateRecord& date) {
  if (!IsValidDate(date.Month, date.Day, date.Year) || date.Year < 1980) return 0;
  // 5 March 1994 packs as 14 * 512 + 3 * 32 + 5 = 7269. The latest valid year gives 99 * 512, so
  // the sum stays within 16 bits.
  return static_cast<std::uint16_t>((date.Year - 1980) * 512 + date.Month * 32 + date.Day);
}

void DosDateToDate(std::uint16_t packed, DateRecord& date) {
  // The fields are not checked: four bits can hold a month up to 15, and month or day can be 0.
  // Callers that need a real date must ask IsValidDate.
  date = packed == 0 ? DateRecord{} : DateOf(1980 + (packed >> 9), (packed >> 5) & 0x0F, packed & 0x1F);
}

std::string DateToText(const DateRecord& date) { return ShortDateText(date.Month, date.Day, date.Year); }

bool ParseDateText(std::string_view text, DateRecord& date) {
  text = text.substr(0, 8);
  std::size_t first = text.find('/');
  // Without a first slash the search is skipped, since npos + 1 wraps to 0 and would start again
  // at the front of the text.
  std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
  int month = DatePart(text.substr(0, first));
  int day = first == std::string_view::npos ? 0 : DatePart(text.substr(first + 1, second - first - 1));
  int year = second == std::string_view::npos ? 0 : DatePart(text.substr(second + 1));
  year = year <= 99 ? FullYearOfTwoDigits(year) : 1900 + year;
  // The slash test can't be left to IsValidDate: a missing year counts as 0, which the window
  // makes 2000, so "3/5" would pass as 5 March 2000.
  if (second == std::string_view::npos || !IsValidDate(month, day, year)) {
    date = DateOf(1988, 1, 1);
    return false;
  }
  date = DateOf(year, month, day);
  return true;
}

std::string TodayText(bool with_weekday) {
  DateRecord today = Today();
  std::string text = DateToText(today);
  if (!with_weekday) return text;
  int weekday = WeekdayOfDate(today);
  // A clock date outside the day-number range has no computed weekday, so the one DOS reports is
  // used.
  if (weekday < 0) weekday = DosNow().weekday;
  return std::string(WeekdayName(weekday)) + " " + text;
}

std::string TodayDosDate(std::uint16_t& packed) {
  // The clock is read once, so the packed date and the text agree even around midnight.
  DateRecord today = Today();
  packed = DateToDosDate(today);
  return DateToText(today);
}

std::string DosDateText(std::uint16_t packed) {
  // Unpacking 0 would print "00/00/00"; the blanks keep the same width of eight.
  if (packed == 0) return "  /  /  ";
  DateRecord d;
  DosDateToDate(packed, d);
  return DateToText(d);
}

std::string LongDateText(const DateRecord& date) {
  return fmt::format("{}{}, {}", MonthName(date.Month), date.Day, date.Year);
}

std::string DosDateYymmddText(std::uint16_t packed) {
  if (packed == 0) return std::string(6, ' ');
  DateRecord d;
  DosDateToDate(packed, d);
  // The century is lost here: 2004 gives "04", which sorts before "94" until ExpandYymmdd makes it
  // "2004".
  return TwoDigits(d.Year) + TwoDigits(d.Month) + TwoDigits(d.Day);
}

std::string ExpandYymmdd(std::string_view text) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() < 2 || !is_digit(text[0]) || !is_digit(text[1])) return std::string(text);
  int yy = (text[0] - '0') * 10 + (text[1] - '0');
  return fmt::format("{:04d}", FullYearOfTwoDigits(yy)) + std::string(text.substr(2));
}

std::string_view WeekdayName(int weekday) {
  return weekday >= 0 && weekday < 7 ? kWeekdayNames[weekday] : std::string_view();
}

std::string_view MonthName(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::string_view();
}

std::string TimeString(int hour, int minute) {
  // The remainder keeps the sign of the hour, so 24 is added before the second one: -1 becomes 23,
  // and 25 becomes 1.
  hour = ((hour % 24) + 24) % 24;
  const char* suffix = hour >= 12 ? " PM" : " AM";
  if (hour >= 12) hour -= 12;
  // Runs after the subtraction, so noon (12 - 12) and midnight both show as 12. The suffix was
  // already chosen from the full hour.
  if (hour == 0) hour = 12;
  std::string text = fmt::format("{}:{:02d}{}", hour, minute, suffix);
  return text.size() < 8 ? " " + text : text;
}

std::string CurrentTimeString() {
  DosDateTime now = DosNow();
  return TimeString(now.hour, now.minute);
}
