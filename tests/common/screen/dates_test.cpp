/*
 * Checks the conversions between calendar dates, day numbers counted from 1 January 1900, DOS
 * packed dates and display texts, plus the 12-hour clock text. DateRecord is the hub: the tests
 * convert out of it and back again and compare through SameDate. Tables pin known dates, and two
 * loops walk the day numbers up to kLastDayNumber. Zero stands for no date in both number forms,
 * and two-digit years are read as 1980 to 2079.
 */
#include "common/screen/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"

namespace {

// Nothing is checked here, so the tests can also build dates such as 30 February.
DateRecord Date(int year, int month, int day) {
  DateRecord d;
  d.Year = static_cast<std::uint16_t>(year);
  d.Month = static_cast<std::uint16_t>(month);
  d.Day = static_cast<std::uint16_t>(day);
  return d;
}

bool SameDate(const DateRecord& a, const DateRecord& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day;
}

std::string Show(const DateRecord& d) {
  return std::to_string(d.Year) + "-" + std::to_string(d.Month) + "-" + std::to_string(d.Day);
}

}  // namespace

TEST(Dates, DayNumbersAtTheLandmarks) {
  struct Case {
    int year, month, day;
    int day_number;
    const char* note;
  };
  // 29 February 1904 is 4 x 365 days for 1900 to 1903, plus 31 for January and 29, which is 1520.
  // 1900 is a common year, so 28 February is 59 and 1 March is 60. The last row, 65535, is the
  // highest 16-bit value.
  const Case cases[] = {
      {1900, 1, 1, 1, "first day"},
      {1900, 1, 31, 31, "end of January 1900"},
      {1900, 2, 1, 32, "February 1900"},
      {1900, 2, 28, 59, "1900 has no 29 February"},
      {1900, 3, 1, 60, "1 March 1900"},
      {1900, 12, 31, 365, "end of 1900"},
      {1901, 1, 1, 366, "1901"},
      {1904, 2, 29, 1520, "first leap day"},
      {1980, 1, 1, 29220, "the packed dates begin"},
      {2000, 2, 29, 36584, "2000 is a leap year"},
      {2079, 6, 5, 65535, "last day"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(DateToDayNumber(Date(c.year, c.month, c.day)), c.day_number);
    DateRecord back;
    DayNumberToDate(static_cast<std::uint16_t>(c.day_number), back);
    EXPECT_TRUE(SameDate(back, Date(c.year, c.month, c.day))) << Show(back);
  }
}

TEST(Dates, EveryDayNumberRoundTrips) {
  DateRecord d;
  DayNumberToDate(1, d);
  DateRecord previous = d;
  // An int counter can step past 65535, where a 16-bit one would wrap to 0.
  for (int n = 1; n <= kLastDayNumber; ++n) {
    DayNumberToDate(static_cast<std::uint16_t>(n), d);
    ASSERT_TRUE(IsValidDate(d.Month, d.Day, d.Year)) << n << " gives " << Show(d);
    ASSERT_EQ(DateToDayNumber(d), n) << Show(d);
    if (n > 1) {
      // Consecutive day numbers are consecutive dates.
      bool next_day = d.Year == previous.Year && d.Month == previous.Month && d.Day == previous.Day + 1;
      // Day 1 has to follow a date in the month before, and only December to January may change
      // the year.
      bool next_month = d.Day == 1 && ((d.Year == previous.Year && d.Month == previous.Month + 1) ||
                                       (d.Year == previous.Year + 1 && d.Month == 1 && previous.Month == 12));
      ASSERT_TRUE(next_day || next_month) << Show(previous) << " then " << Show(d);
    }
    previous = d;
  }
}

TEST(Dates, ValidAndInvalidDates) {
  struct Case {
    int month, day, year;
    bool valid;
    const char* note;
  };
  // Rows run month, day, year, the argument order of IsValidDate; Date takes the year first. 6
  // June 2079 is a real calendar day, but its number would be 65536, which does not fit in 16
  // bits.
  const Case cases[] = {
      {2, 29, 1900, false, "29 February 1900"},
      {2, 29, 2000, true, "29 February 2000"},
      {2, 29, 1996, true, "leap year"},
      {2, 29, 1997, false, "common year"},
      {2, 30, 2000, false, "30 February"},
      {2, 31, 2000, false, "31 February"},
      {4, 31, 1994, false, "31 April"},
      {6, 31, 1994, false, "31 June"},
      {9, 31, 1994, false, "31 September"},
      {11, 31, 1994, false, "31 November"},
      {12, 31, 1994, true, "31 December"},
      {6, 5, 2079, true, "last day"},
      {6, 6, 2079, false, "6 June 2079"},
      {7, 1, 2079, false, "later in 2079"},
      {12, 31, 1899, false, "before 1900"},
      {0, 1, 1994, false, "month 0"},
      {13, 1, 1994, false, "month 13"},
      {1, 0, 1994, false, "day 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(IsValidDate(c.month, c.day, c.year), c.valid);
    if (!c.valid) {
      // 0 is free to mean invalid because the first real date has number 1.
      EXPECT_EQ(DateToDayNumber(Date(c.year, c.month, c.day)), 0);
    }
  }
  // Starts as a real date to show that day number 0 clears all three fields.
  DateRecord none = Date(1994, 3, 5);
  DayNumberToDate(0, none);
  EXPECT_TRUE(SameDate(none, Date(0, 0, 0))) << "day number 0 is no date";
}

TEST(Dates, Weekdays) {
  // Sunday is 0, so the weekday equals the day number modulo 7: 1 gives 1, and 2 January 1994 is
  // 34335, which is 7 x 4905 and gives 0.
  EXPECT_EQ(WeekdayOfDate(Date(1900, 1, 1)), 1) << "a Monday";
  EXPECT_EQ(WeekdayOfDate(Date(1994, 1, 2)), 0) << "a Sunday";
  EXPECT_EQ(WeekdayOfDate(Date(2079, 6, 5)), 1) << "a Monday";
  EXPECT_EQ(WeekdayOfDate(Date(1900, 2, 29)), -1) << "no such date";
  EXPECT_EQ(WeekdayName(0), "Sunday");
  EXPECT_EQ(WeekdayName(6), "Saturday");
  EXPECT_EQ(WeekdayName(7), "");
}

TEST(Dates, PackedDates) {
  struct Case {
    int year, month, day;
    std::uint16_t packed;
    const char* text;
    const char* yymmdd;
    const char* note;
  };
  // The year less 1980 sits from bit 9 up, the month in bits 5 to 8 and the day in bits 0 to 4. 5
  // March 1994 is 14 x 512 + 3 x 32 + 5 = 7269.
  const Case cases[] = {
      {1994, 3, 5, (14 << 9) | (3 << 5) | 5, "03/05/94", "940305", "month, day, year"},
      {1980, 1, 1, (1 << 5) | 1, "01/01/80", "800101", "first packed year"},
      {1999, 12, 31, (19 << 9) | (12 << 5) | 31, "12/31/99", "991231", "last day of the century"},
      {2000, 1, 1, (20 << 9) | (1 << 5) | 1, "01/01/00", "000101", "after 1999"},
      {2079, 6, 5, (99 << 9) | (6 << 5) | 5, "06/05/79", "790605", "last valid day"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(DateToDosDate(Date(c.year, c.month, c.day)), c.packed);
    DateRecord back;
    DosDateToDate(c.packed, back);
    EXPECT_TRUE(SameDate(back, Date(c.year, c.month, c.day))) << Show(back);
    EXPECT_EQ(DosDateText(c.packed), c.text);
    EXPECT_EQ(DosDateYymmddText(c.packed), c.yymmdd);
  }
  // No real date packs to 0, since month and day are at least 1. The blank texts keep the usual
  // widths of 8 and 6.
  EXPECT_EQ(DosDateText(0), "  /  /  ");
  EXPECT_EQ(DosDateYymmddText(0), "      ");
  EXPECT_EQ(DateToDosDate(Date(1979, 12, 31)), 0) << "before the packed dates";
  EXPECT_EQ(DateToDosDate(Date(1994, 2, 30)), 0) << "invalid";
  DateRecord none = Date(1994, 3, 5);
  DosDateToDate(0, none);
  EXPECT_TRUE(SameDate(none, Date(0, 0, 0)));
}

TEST(Dates, EveryPackedDateRoundTrips) {
  // Starts at 29220, since earlier dates have no packed form.
  for (int n = DateToDayNumber(Date(1980, 1, 1)); n <= kLastDayNumber; ++n) {
    DateRecord d;
    DayNumberToDate(static_cast<std::uint16_t>(n), d);
    std::uint16_t packed = DateToDosDate(d);
    DateRecord back;
    DosDateToDate(packed, back);
    ASSERT_TRUE(SameDate(back, d)) << Show(d);
  }
}

TEST(Dates, YearMonthDayTextsCompareByFullYear) {
  EXPECT_EQ(ExpandYymmdd("991231"), "19991231");
  EXPECT_EQ(ExpandYymmdd("000101"), "20000101");
  EXPECT_EQ(ExpandYymmdd("791231"), "20791231");
  EXPECT_EQ(ExpandYymmdd("800101"), "19800101");
  EXPECT_EQ(ExpandYymmdd("      "), "      ") << "no date stays blank";
  // As plain yymmdd text 000101 would sort before 991231; with the century added, 19991231 comes
  // before 20000101.
  EXPECT_LT(ExpandYymmdd(DosDateYymmddText(DateToDosDate(Date(1999, 12, 31)))),
            ExpandYymmdd(DosDateYymmddText(DateToDosDate(Date(2000, 1, 1)))));
  EXPECT_EQ(FullYearOfTwoDigits(80), 1980);
  EXPECT_EQ(FullYearOfTwoDigits(99), 1999);
  EXPECT_EQ(FullYearOfTwoDigits(0), 2000);
  EXPECT_EQ(FullYearOfTwoDigits(79), 2079);
}

TEST(Dates, ShortAndLongTexts) {
  EXPECT_EQ(DateToText(Date(1994, 3, 5)), "03/05/94");
  EXPECT_EQ(DateToText(Date(2005, 11, 20)), "11/20/05");
  EXPECT_EQ(LongDateText(Date(1994, 1, 5)), "January 5, 1994");
  EXPECT_EQ(LongDateText(Date(2001, 12, 25)), "December 25, 2001");
  EXPECT_EQ(MonthName(9), "September ");
  EXPECT_EQ(MonthName(13), "");
}

TEST(Dates, ParseDateText) {
  struct Case {
    const char* text;
    bool ok;
    int year, month, day;
    const char* note;
  };
  // A failed parse still writes the date, as 1 January 1988. AB/01/94 fails because AB counts as
  // month 0.
  const Case cases[] = {
      {"12/31/99", true, 1999, 12, 31, "a 1990s date"},
      {"01/01/00", true, 2000, 1, 1, "00 is 2000"},
      {"06/05/79", true, 2079, 6, 5, "79 is 2079"},
      {"01/01/80", true, 1980, 1, 1, "80 is 1980"},
      {"3/5/94", true, 1994, 3, 5, "single digits"},
      {"13/01/94", false, 1988, 1, 1, "month 13"},
      {"02/29/01", false, 1988, 1, 1, "no leap day in 2001"},
      {"02/29/00", true, 2000, 2, 29, "leap day in 2000"},
      {"AB/01/94", false, 1988, 1, 1, "a part that is not a number counts as 0"},
      {"12/31", false, 1988, 1, 1, "no year"},
      {"", false, 1988, 1, 1, "empty"},
      {"  /  /  ", false, 1988, 1, 1, "blank date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // No row expects this year, so a result left untouched would be noticed.
    DateRecord d = Date(1111, 1, 1);
    EXPECT_EQ(ParseDateText(c.text, d), c.ok);
    EXPECT_TRUE(SameDate(d, Date(c.year, c.month, c.day))) << Show(d);
  }
}

TEST(Dates, TodayFromTheDosClock) {
  DosDateTime now = DosNow();
  // The expected texts are built from the clock through the other routines, so no fixed date is
  // needed.
  DateRecord today = Date(now.year, now.month, now.day);
  std::string text = TodayText(false);
  EXPECT_EQ(text, DateToText(today));
  std::string with_weekday = TodayText(true);
  EXPECT_EQ(with_weekday, std::string(WeekdayName(WeekdayOfDate(today))) + " " + text);
  std::uint16_t packed = 0;
  EXPECT_EQ(TodayDosDate(packed), text);
  EXPECT_EQ(DosDateText(packed), text);
}

TEST(Times, TimeString) {
  struct Case {
    int hour, minute;
    const char* want;
    const char* note;
  };
  // Hours 0 and 12 both show as 12, and 13 becomes 1. A one-digit hour gets a leading blank, which
  // keeps the text at 8 characters.
  const Case cases[] = {
      {0, 5, "12:05 AM", "midnight hour shows as 12"},
      {9, 5, " 9:05 AM", "one leading blank"},
      {11, 59, "11:59 AM", "last morning minute"},
      {12, 0, "12:00 PM", "noon"},
      {13, 7, " 1:07 PM", "afternoon"},
      {23, 59, "11:59 PM", "last minute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(TimeString(c.hour, c.minute), c.want);
  }
  // The time changes from run to run, so only the fixed width is compared.
  EXPECT_EQ(CurrentTimeString().size(), 8u);
}
