// The split of dates into calendar fields against a calendar walked day by day, the day numbers
// and seconds of dates, and the range check at the ends of the supported years.
#include "platform/OleDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

namespace {

constexpr double kSecond = 1.0 / 86400.0;

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int monthLength(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// Every day from 1 January 100 to 31 December 9999, at a time that moves through the day, splits
// into the fields of a calendar counted on a day at a time from the first: year, month, day, day
// of the week and of the year, time; its day number counts on by one.
TEST(OleDateSplit, EveryDayOfTheSupportedYearsSplitsAsTheCalendarCounts) {
    int year = 100, month = 1, day = 1, dayOfYear = 1;
    int dayOfWeek = 5;          // 1 January 100 was a Friday (0 = Sunday)
    long long number = -657434; // its day number
    int failures = 0;
    for (;; ++number) {
        // Minutes from 0 to 1439 over a week of days, with a second near its end.
        const int minute = static_cast<int>((number * 337 % 1440 + 1440) % 1440);
        const int second = minute % 2 == 0 ? 59 : 0;
        const double fraction = (minute * 60 + second) * kSecond;
        const OleDate date(number >= 0 ? number + fraction : number - fraction);
        SystemTime st;
        long long dayNumber = 0;
        int secondOfDay = -1;
        const bool split = date.GetAsSystemTime(st) && date.dayAndSecond(dayNumber, secondOfDay);
        const SystemTime expected{static_cast<std::uint16_t>(year),        static_cast<std::uint16_t>(month),
                                  static_cast<std::uint16_t>(dayOfWeek),   static_cast<std::uint16_t>(day),
                                  static_cast<std::uint16_t>(minute / 60), static_cast<std::uint16_t>(minute % 60),
                                  static_cast<std::uint16_t>(second),      0};
        if (!split || !(st == expected) || dayNumber != number || secondOfDay != minute * 60 + second ||
            date.GetDayOfYear() != dayOfYear || !OleDate::inRange(date.m_dt)) {
            ADD_FAILURE() << "day " << number << " (" << year << '-' << month << '-' << day << ' ' << minute / 60 << ':'
                          << minute % 60 << ':' << second << ") splits as " << st.wYear << '-' << st.wMonth << '-'
                          << st.wDay << ' ' << st.wHour << ':' << st.wMinute << ':' << st.wSecond << ", weekday "
                          << st.wDayOfWeek << ", day of year " << date.GetDayOfYear() << ", day number " << dayNumber
                          << ", second " << secondOfDay;
            if (++failures == 5)
                return;
        }
        if (year == 9999 && month == 12 && day == 31)
            break;
        dayOfWeek = (dayOfWeek + 1) % 7;
        ++dayOfYear;
        if (++day > monthLength(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
                dayOfYear = 1;
            }
        }
    }
    EXPECT_EQ(number, 2958465); // 31 December 9999
}

// Day numbers and seconds of dates: rounded to the second as the fields are, before and after
// 30 December 1899, and nothing for dates without fields.
TEST(OleDateSplit, DayNumbersAndSecondsOfDates) {
    struct Case {
        double value;
        long long day;
        int second;
    };
    const Case cases[] = {
        {0.0, 0, 0},
        {0.25, 0, 21600},
        {-1.25, -1, 21600}, // 29 December 1899 06:00
        {-1.75, -1, 64800},
        {-0.4 * kSecond, 0, 0},       // within half a second of day 0
        {-0.6 * kSecond, 0, 1},       // "minus zero" days count forward from day 0
        {-2.0 + 0.1 * kSecond, 0, 0}, // 29 December 23:59:59.9 rounds into 30 December
        {36526.0 - 0.4 * kSecond, 36526, 0},
        {45351.0 + 63000 * kSecond, 45351, 63000},
        {45351.0 + 86399.6 * kSecond, 45352, 0}, // 29 February 2024 23:59:59.6 is 1 March 00:00:00
        {-657434.0, -657434, 0},                 // 1 January 100
        {2958465.0 + 86399 * kSecond, 2958465, 86399},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.value);
        long long day = 12345;
        int second = -1;
        ASSERT_TRUE(OleDate(c.value).dayAndSecond(day, second));
        const OleDate date(c.value);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(date.GetHour() * 3600 + date.GetMinute() * 60 + date.GetSecond(), c.second);
    }
    OleDate invalid(45351.0);
    invalid.SetStatus(OleDate::invalid);
    OleDate null(45351.0);
    null.SetStatus(OleDate::null);
    for (const OleDate& date : {invalid, null, OleDate(2958466.0), OleDate(-657435.0), OleDate(std::nan("")),
                                OleDate(std::numeric_limits<double>::infinity()), OleDate(1e300)}) {
        long long day = 12345;
        int second = 7;
        EXPECT_FALSE(date.dayAndSecond(day, second)) << date.m_dt;
        EXPECT_EQ(day, 12345);
        EXPECT_EQ(second, 7);
    }
}

// The range check agrees with the fields at the ends of the supported years, where the rounding
// to the second and, before 1899, the forward fraction decide, and on values of every size.
TEST(OleDateSplit, RangeCheckAgreesWithTheFieldsAtTheEnds) {
    struct Case {
        double value;
        bool inRange;
    };
    const Case cases[] = {
        {-657434.0, true},                  // 1 January 100 00:00
        {-657434.0 - 0.99999, true},        // the same day, late: the fraction counts forward
        {-657435.0, false},                 // 31 December 99
        {-657435.0 + 0.4 * kSecond, true},  // 1 January 100 23:59:59.6, counted back from day -657434
        {-657435.0 - 0.4 * kSecond, false}, // 31 December 99 00:00:00.4
        {-657435.5, false},                 // 31 December 99 12:00
        {-657433.0, true},
        {-657432.5, true},
        {2958465.0 + 86399 * kSecond, true}, // 31 December 9999 23:59:59
        {2958466.0 - 0.6 * kSecond, true},
        {2958466.0 - 0.4 * kSecond, false}, // rounds into the year 10000
        {2958466.0, false},
        {2958464.0, true},
        {2958463.5, true},
        {0.0, true},
        {-0.5, true},
        {-1e-300, true},
        {4.0e6, false},
        {-4.0e6, false},
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
        {std::nan(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.value);
        EXPECT_EQ(OleDate::inRange(c.value), c.inRange);
        EXPECT_EQ(OleDate(c.value).GetYear() != -1, c.inRange);
    }
    // Around both ends, in steps of a tenth of a second over two days.
    for (const double end : {-657434.0, -657435.0, 2958465.0, 2958466.0})
        for (int i = -20 * 8640; i <= 20 * 8640; i += 7) {
            const double value = end + i * 0.1 * kSecond;
            ASSERT_EQ(OleDate::inRange(value), OleDate(value).GetYear() != -1) << std::setprecision(17) << value;
        }
}

} // namespace
