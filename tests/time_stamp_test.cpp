/*
 * Tests turning a stamp cell into microseconds since 1970-01-01, and turning a column of stamps
 * into seconds from its first row. parse_time_stamp returns a TimeStamp holding a kind, a fault
 * and a count of microseconds. looks_like_time_stamp separates cells that have a stamp's form from
 * cells that do not. TimeStampClock::next keeps the kind of the first stamp it accepts and refuses
 * stamps of any other kind. For clock times it adds a day when a time falls more than 12 hours
 * back. read and keep split next into a look that changes nothing and a step that commits it.
 */
#include "time_stamp.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tervalin {
namespace {

// Microseconds in one day: 86,400 seconds times 1,000,000.
constexpr std::int64_t kDay = 86'400'000'000;

// Seconds from the first of the stamps, row by row, through one clock.
std::vector<double> clock_seconds(const std::vector<std::string_view>& cells) {
    // A fresh clock on each call, so the first cell is always second 0 and the later cells count
    // from it.
    TimeStampClock clock;
    std::vector<double> seconds;
    for (const std::string_view cell : cells) {
        const ClockReading reading = clock.next(cell);
        // A reading that is not ok fails the test, but its seconds are still pushed, so the vector
        // comparison the caller makes also shows where things went wrong.
        EXPECT_EQ(reading.status, ClockStatus::ok) << cell;
        seconds.push_back(reading.seconds);
    }
    return seconds;
}

// The examples of the header's contract, word for word.
TEST(TimeStamp, HeaderExamples) {
    // Microseconds are compared only for cells that parse; the 0 in the faulty rows is never read.
    // The seven-digit fraction 23:59:59.9999999 giving -1 shows that digits after the sixth are
    // dropped rather than rounded, since rounding would reach 0.
    const struct {
        std::string_view cell;
        StampKind kind;
        StampFault fault;
        std::int64_t microseconds;
    } cases[] = {
        {"2024-03-15T10:42:07.125Z", StampKind::zoned_date_time, StampFault::none,
         1710499327125000},
        {"2024-03-15T10:42:07+01:00", StampKind::zoned_date_time, StampFault::none,
         1710495727000000},
        {"2024-03-15 10:42:07,125", StampKind::date_time, StampFault::none, 1710499327125000},
        {"1969-12-31T23:59:59.9999999Z", StampKind::zoned_date_time, StampFault::none, -1},
        {"2024-02-29 00:00:00", StampKind::date_time, StampFault::none, 1709164800000000},
        {"10:42:07.125", StampKind::clock_time, StampFault::none, 38527125000},
        {"9:05:00", StampKind::clock_time, StampFault::none, 32700000000},
        {"2023-02-29 10:00:00", StampKind::none, StampFault::bad_date, 0},
        {"2024-03-15 24:00:00", StampKind::none, StampFault::bad_time, 0},
        {"10:42:07+01:00", StampKind::none, StampFault::not_a_stamp, 0},
        {"2024-03-15", StampKind::none, StampFault::not_a_stamp, 0},
        {"12.5", StampKind::none, StampFault::not_a_stamp, 0},
        {"10:42", StampKind::none, StampFault::not_a_stamp, 0},
    };
    for (const auto& c : cases) {
        const TimeStamp stamp = parse_time_stamp(c.cell);
        EXPECT_EQ(stamp.kind, c.kind) << c.cell;
        EXPECT_EQ(stamp.fault, c.fault) << c.cell;
        // ok() must agree with the fault alone, whatever the kind.
        EXPECT_EQ(stamp.ok(), c.fault == StampFault::none) << c.cell;
        if (stamp.ok()) {
            EXPECT_EQ(stamp.microseconds, c.microseconds) << c.cell;
        }
    }

    // From 23:59:59.5, the time 00:00:00.25 is 23.5 hours back, which is more than 12, so it
    // counts as the next day and gives 0.75. The time 23:00:00 is 22:59:59 ahead of 00:00:01, so
    // it stays on that day: 169200 - 86399.5 = 82800.5.
    EXPECT_EQ(clock_seconds({"23:59:59.5", "00:00:00.25", "00:00:01", "23:00:00"}),
              (std::vector<double>{0, 0.75, 1.5, 82800.5}));
    // One hour back is under the 12-hour limit, so it is read as a step back, not as the next day.
    EXPECT_EQ(clock_seconds({"10:00:00", "09:00:00"}), (std::vector<double>{0, -3600}));
    TimeStampClock clock;
    // The first stamp fixes the clock's kind as a zoned date-time, so a bare clock time after it
    // is refused.
    EXPECT_EQ(clock.next("2024-03-15T10:00:00Z").status, ClockStatus::ok);
    EXPECT_EQ(clock.next("10:00:01").status, ClockStatus::mixed_kinds);
}

// Values from Python 3.11's datetime.fromisoformat, as microseconds since
// 1970-01-01 (astimezone(timezone.utc) for zoned ones), computed when this
// test was written; Python takes no lower-case t or z and no blanks around,
// so those cells were given to it in upper case and trimmed, and clock times
// were read as times of 1970-01-01 with a two-digit hour.
TEST(TimeStamp, ReadsAsPythonDatetimeDoes) {
    // Each row must parse with no fault and must also pass looks_like_time_stamp. Lower-case t and
    // z, zones written +01, +0100 or +01:00, and a comma before the fraction are all read the same
    // way. Thirteen fraction digits keep only the first six.
    const struct {
        std::string_view cell;
        StampKind kind;
        std::int64_t microseconds;
    } cases[] = {
        {"2024-03-15T10:42:07.125Z", StampKind::zoned_date_time, 1710499327125000},
        {"2024-03-15t10:42:07.125z", StampKind::zoned_date_time, 1710499327125000},
        {"2024-03-15T10:42:07+01:00", StampKind::zoned_date_time, 1710495727000000},
        {"2024-03-15T10:42:07+0100", StampKind::zoned_date_time, 1710495727000000},
        {"2024-03-15T10:42:07+01", StampKind::zoned_date_time, 1710495727000000},
        {"2024-03-15T10:42:07-05:30", StampKind::zoned_date_time, 1710519127000000},
        {"2024-03-15T10:42:07-00:00", StampKind::zoned_date_time, 1710499327000000},
        {"2024-03-15T00:30:00+23:59", StampKind::zoned_date_time, 1710376260000000},
        {"2024-03-15 10:42:07", StampKind::date_time, 1710499327000000},
        {"2024-03-15 10:42:07,5", StampKind::date_time, 1710499327500000},
        {"2024-03-15 10:42:07.1", StampKind::date_time, 1710499327100000},
        {"2024-03-15 10:42:07.123456", StampKind::date_time, 1710499327123456},
        {"2024-03-15 10:42:07.1234567890123", StampKind::date_time, 1710499327123456},
        {"2000-02-29 12:00:00", StampKind::date_time, 951825600000000},
        {"1900-02-28 23:59:59", StampKind::date_time, -2203891201000000},
        {"1900-03-01 00:00:00", StampKind::date_time, -2203891200000000},
        {"2100-03-01 00:00:00", StampKind::date_time, 4107542400000000},
        {"1970-01-01 00:00:00", StampKind::date_time, 0},
        {"1969-12-31 23:59:59.999999", StampKind::date_time, -1},
        {"0001-01-01 00:00:00", StampKind::date_time, -62135596800000000},
        {"9999-12-31 23:59:59.999999", StampKind::date_time, 253402300799999999},
        {"1600-02-29 00:00:00", StampKind::date_time, -11670998400000000},
        {"2024-12-31T23:59:59.999999+14:00", StampKind::zoned_date_time, 1735639199999999},
        {"2024-01-01T00:00:00.000001-12:00", StampKind::zoned_date_time, 1704110400000001},
        {"  2024-03-15 10:42:07\t", StampKind::date_time, 1710499327000000},
        {"00:00:00", StampKind::clock_time, 0},
        {"0:00:00", StampKind::clock_time, 0},
        {"9:05:00", StampKind::clock_time, 32700000000},
        {"09:05:00", StampKind::clock_time, 32700000000},
        {"10:42:07.125", StampKind::clock_time, 38527125000},
        {"23:59:59.999999", StampKind::clock_time, 86399999999},
        {"23:59:59.9999999", StampKind::clock_time, 86399999999},
        {"12:00:00,5", StampKind::clock_time, 43200500000},
        {" 10:42:07 ", StampKind::clock_time, 38527000000},
    };
    for (const auto& c : cases) {
        const TimeStamp stamp = parse_time_stamp(c.cell);
        EXPECT_EQ(stamp.kind, c.kind) << c.cell;
        EXPECT_EQ(stamp.fault, StampFault::none) << c.cell;
        EXPECT_EQ(stamp.microseconds, c.microseconds) << c.cell;
        EXPECT_TRUE(looks_like_time_stamp(c.cell)) << c.cell;
    }
}

// Cells of a stamp's form whose fields do not exist still look like stamps
// (a data line's time); cells of no stamp's form do not.
TEST(TimeStamp, RefusesWhatIsNoStamp) {
    // Each cell must be refused with exactly the listed fault. bad_date, bad_time and bad_zone
    // mark fields that are out of range inside a valid layout, while not_a_stamp marks any other
    // layout.
    const struct {
        std::string_view cell;
        StampFault fault;
    } cases[] = {
        {"2023-02-29 10:00:00", StampFault::bad_date},
        {"1900-02-29 00:00:00", StampFault::bad_date},
        {"2024-02-30 00:00:00", StampFault::bad_date},
        {"2024-04-31 00:00:00", StampFault::bad_date},
        {"2024-13-01 00:00:00", StampFault::bad_date},
        {"2024-00-10 00:00:00", StampFault::bad_date},
        {"2024-01-00 00:00:00", StampFault::bad_date},
        {"0000-01-01 00:00:00", StampFault::bad_date},
        {"2024-03-15 24:00:00", StampFault::bad_time},
        {"2024-03-15T10:60:00Z", StampFault::bad_time},
        {"24:00:00", StampFault::bad_time},
        {"10:00:60", StampFault::bad_time},
        {"99:99:99", StampFault::bad_time},
        {"2024-03-15T10:00:00+24:00", StampFault::bad_zone},
        {"2024-03-15T10:00:00-01:60", StampFault::bad_zone},
        {"", StampFault::not_a_stamp},
        {"  ", StampFault::not_a_stamp},
        {"12.5", StampFault::not_a_stamp},
        {"1710499327", StampFault::not_a_stamp},
        {"Time", StampFault::not_a_stamp},
        {"2024-03-15", StampFault::not_a_stamp},
        {"2024-03-15T", StampFault::not_a_stamp},
        {"T10:42:07", StampFault::not_a_stamp},
        {"20240315T104207", StampFault::not_a_stamp},
        {"2024-3-15 10:42:07", StampFault::not_a_stamp},
        {"2024/03/15 10:42:07", StampFault::not_a_stamp},
        {"15.03.2024 10:42:07", StampFault::not_a_stamp},
        {"2024-03-15  10:42:07", StampFault::not_a_stamp},
        {"2024-03-15_10:42:07", StampFault::not_a_stamp},
        {"10:42", StampFault::not_a_stamp},
        {"10:42:7", StampFault::not_a_stamp},
        {"123:00:00", StampFault::not_a_stamp},
        {"-10:00:00", StampFault::not_a_stamp},
        {"+10:00:00", StampFault::not_a_stamp},
        {"10:42:07.", StampFault::not_a_stamp},
        {"10:42:07,", StampFault::not_a_stamp},
        {"10:42:07.125x", StampFault::not_a_stamp},
        {"10:42:07 .5", StampFault::not_a_stamp},
        {"10:42:07Z", StampFault::not_a_stamp},
        {"10:42:07+01:00", StampFault::not_a_stamp},
        {"2024-03-15T10:42:07 Z", StampFault::not_a_stamp},
        {"2024-03-15T10:42:07UTC", StampFault::not_a_stamp},
        {"2024-03-15T10:42:07+1", StampFault::not_a_stamp},
        {"2024-03-15T10:42:07+01:", StampFault::not_a_stamp},
        {"2024-03-15T10:42:07+01:0", StampFault::not_a_stamp},
        {"2024-03-15T10:42:07+01:00:00", StampFault::not_a_stamp},
        {"2024-03-15T10:42:07Zx", StampFault::not_a_stamp},
    };
    for (const auto& c : cases) {
        const TimeStamp stamp = parse_time_stamp(c.cell);
        EXPECT_EQ(stamp.kind, StampKind::none) << c.cell;
        EXPECT_FALSE(stamp.ok()) << c.cell;
        EXPECT_EQ(stamp.fault, c.fault) << c.cell;
        // looks_like_time_stamp holds exactly for the faults other than not_a_stamp, so a row with
        // impossible fields is still taken as a time rather than as a header.
        EXPECT_EQ(looks_like_time_stamp(c.cell), c.fault != StampFault::not_a_stamp) << c.cell;
    }
}

// Only [first, last) is read: what follows in memory is no part of the cell.
TEST(TimeStamp, ReadsOnlyItsCell) {
    const std::string_view line = "10:42:07.125999,2024-03-15";
    // The first 12 characters are "10:42:07.125". The 999 after them must not lengthen the
    // fraction, so the result is exactly 38527125000 and not ...125999.
    const TimeStamp stamp = parse_time_stamp(line.data(), line.data() + 12);
    EXPECT_EQ(stamp.kind, StampKind::clock_time);
    EXPECT_EQ(stamp.microseconds, 38527125000);
    const std::string_view date_only = "2024-03-15 10:42:07";
    // The first 11 characters are the date and a blank. Once trimmed this is a bare date, which is
    // no stamp.
    EXPECT_FALSE(parse_time_stamp(date_only.data(), date_only.data() + 11).ok());
}

// Every day of years 0001 to 9999 follows the one before by exactly one day
// from 1970-01-01 = 0, and the day after each month's last does not exist;
// month lengths and the leap rule are written here once more.
TEST(TimeStamp, EveryDayOfTheCalendar) {
    // Gregorian rule: every fourth year is a leap year, except centuries not divisible by 400. So
    // 1900 is not a leap year and 2000 is.
    const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    const std::array<int, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 0001-01-01: 1969 years of 365 days and 477 leap days before 1970-01-01.
    std::int64_t expected = -719'162 * kDay;
    // Large enough for the 20 characters of the longest cell written here, plus its terminator.
    std::array<char, 32> text{};
    for (int y = 1; y <= 9999; ++y) {
        for (int m = 1; m <= 12; ++m) {
            const int length = lengths[static_cast<std::size_t>(m - 1)] + (m == 2 && leap(y));
            // Going one day past each month's length also tests that the day after the last one is
            // refused.
            for (int d = 1; d <= length + 1; ++d) {
                std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT00:00:00Z", y, m, d);
                const TimeStamp stamp = parse_time_stamp(text.data());
                if (d > length) {
                    // The day that does not exist does not advance expected, so the next month
                    // starts right after the month's last day.
                    ASSERT_EQ(stamp.fault, StampFault::bad_date) << text.data();
                    continue;
                }
                ASSERT_EQ(stamp.microseconds, expected) << text.data();
                // days_from_civil must give the same count as the parser, scaled to microseconds.
                ASSERT_EQ(days_from_civil(y, m, d) * kDay, expected) << text.data();
                expected += kDay;
            }
        }
    }
    EXPECT_EQ(parse_time_stamp("1970-01-01T00:00:00Z").microseconds, 0);
}

// Days counted year by year and month by month, the slow way.
std::int64_t counted_days(int year, int month, int day) {
    const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    const std::array<int, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::int64_t days = 0;
    for (int y = 1970; y < year; ++y) {
        days += leap(y) ? 366 : 365;
    }
    for (int y = year; y < 1970; ++y) {
        days -= leap(y) ? 366 : 365;
    }
    for (int m = 1; m < month; ++m) {
        days += lengths[static_cast<std::size_t>(m - 1)] + (m == 2 && leap(year));
    }
    return days + day - 1;
}

// Random stamps of every form against the slow count, and against the C
// library's timegm where there is one, from a fixed seed.
TEST(TimeStamp, RandomStampsAgainstAnotherCount) {
    // A fixed seed makes any failing stamp come back on the next run.
    std::mt19937_64 random(20240315);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const std::array<int, 12> lengths{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::array<char, 64> text{};
    for (int i = 0; i < 5000; ++i) {
        const int year = pick(1, 9999);
        const int month = pick(1, 12);
        int day = pick(1, lengths[static_cast<std::size_t>(month - 1)]);
        if (month == 2 && day == 29 && !((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) {
            day = 28;
        }
        const int hour = pick(0, 23), minute = pick(0, 59), second = pick(0, 59);
        const int micro = pick(0, 999'999);
        // Offsets range up to 23:59 either way. The refused cases show that +24:00 is a bad_zone.
        const int zone_minutes = pick(-23 * 60 - 59, 23 * 60 + 59);
        const int form = pick(0, 3);
        const char sign = zone_minutes < 0 ? '-' : '+';
        const int zone = zone_minutes < 0 ? -zone_minutes : zone_minutes;
        // Form 0 has no zone and parses as date_time. Form 1 is Z. Form 2 is ±hh:mm and form 3 is
        // ±hhmm. Forms 0 and 1 ignore the extra snprintf arguments.
        const char* zones[] = {"", "Z", "%c%02d:%02d", "%c%02d%02d"};
        std::string format = "%04d-%02d-%02dT%02d:%02d:%02d.%06d";
        format += zones[form];
        std::snprintf(text.data(), text.size(), format.c_str(), year, month, day, hour, minute,
                      second, micro, sign, zone / 60, zone % 60);
        std::int64_t expected =
            ((counted_days(year, month, day) * 24 + hour) * 60 + minute) * 60 + second;
        // A zone ahead of UTC names an earlier instant, so its offset is subtracted: 10:00+01:00
        // is 09:00Z.
        if (form >= 2) {
            expected -= std::int64_t{zone_minutes} * 60;
        }
#if defined(__GLIBC__)
        // timegm reads the fields as UTC and exists only on some C libraries, so this second count
        // is checked only under glibc.
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        const std::int64_t c_library = timegm(&fields);
        ASSERT_EQ(c_library - (form >= 2 ? std::int64_t{zone_minutes} * 60 : 0), expected)
            << text.data();
#endif
        const TimeStamp stamp = parse_time_stamp(text.data());
        ASSERT_EQ(stamp.kind, form == 0 ? StampKind::date_time : StampKind::zoned_date_time)
            << text.data();
        // Seconds and offset come from the slow count, and the microseconds field is then added
        // back in exactly.
        ASSERT_EQ(stamp.microseconds, expected * 1'000'000 + micro) << text.data();
    }
}

// Clock times over several midnights, worked by hand: 22:00 on day 0, 02:00
// on day 1 (20 h back), 23:00 on day 1, 01:00 on day 2 (22 h back), 13:00 on
// day 2, 00:30 on day 3 (12.5 h back).
TEST(TimeStampClock, MidnightsAddUp) {
    const std::vector<std::string_view> cells{"22:00:00", "02:00:00", "23:00:00",
                                              "01:00:00", "13:00:00", "00:30:00"};
    EXPECT_EQ(clock_seconds(cells), (std::vector<double>{0, 14400, 90000, 97200, 140400, 181800}));
    TimeStampClock clock;
    // Of these four times, 02:00 and 01:00 each fall more than 12 hours back, so two days are
    // added.
    for (const std::string_view cell : {"22:00:00", "02:00:00", "23:00:00", "01:00:00"}) {
        static_cast<void>(clock.next(cell));
    }
    EXPECT_EQ(clock.days_added(), 2);
    EXPECT_EQ(clock.kind(), StampKind::clock_time);
}

// Exactly 12 hours back is a step back; a microsecond more is the next day.
TEST(TimeStampClock, TwelveHoursIsTheLimit) {
    // Exactly 12 hours back is still a step back. One microsecond more moves 00:00 to the next
    // day, 43199.999999 seconds ahead.
    EXPECT_EQ(clock_seconds({"12:00:00", "00:00:00"}), (std::vector<double>{0, -43200}));
    EXPECT_EQ(clock_seconds({"12:00:00.000001", "00:00:00"}),
              (std::vector<double>{0, 43199.999999}));
    // A step back stays one, and the row after it counts from it.
    EXPECT_EQ(clock_seconds({"10:00:00", "09:59:59", "21:59:59", "09:00:00"}),
              (std::vector<double>{0, -1, 43199, 82800}));
}

// A stamp of another kind, or no stamp, is refused and changes nothing.
TEST(TimeStampClock, MixedKindsAreRefused) {
    // third_seconds is measured from the first row. The refused rows in between must not move it,
    // which the 23:00 case shows: 01:00 is still 22 hours back and so counts as the next day,
    // giving 7200.
    const struct {
        std::string_view first, other, third;
        double third_seconds;
    } cases[] = {
        {"2024-03-15T10:00:00Z", "10:00:01", "2024-03-15T11:00:00+01:00", 0},
        {"2024-03-15T10:00:00Z", "2024-03-15 10:00:01", "2024-03-15T10:00:02Z", 2},
        {"2024-03-15 10:00:00", "2024-03-15T10:00:01Z", "2024-03-15 10:00:03", 3},
        {"2024-03-15 10:00:00", "10:00:01", "2024-03-16 10:00:00", 86400},
        {"23:00:00", "2024-03-15 01:00:00", "01:00:00", 7200},
    };
    for (const auto& c : cases) {
        TimeStampClock clock;
        const ClockReading first = clock.next(c.first);
        EXPECT_EQ(first.status, ClockStatus::ok) << c.first;
        EXPECT_EQ(first.seconds, 0.0) << c.first;
        const ClockReading other = clock.next(c.other);
        EXPECT_EQ(other.status, ClockStatus::mixed_kinds) << c.other;
        // A refused reading still reports the kind of the cell it refused.
        EXPECT_EQ(other.kind, parse_time_stamp(c.other).kind) << c.other;
        EXPECT_EQ(clock.kind(), first.kind) << c.other;
        // A cell that is no stamp is reported as such and also leaves the clock unchanged.
        const ClockReading no_stamp = clock.next("12.5");
        EXPECT_EQ(no_stamp.status, ClockStatus::not_a_stamp);
        const ClockReading third = clock.next(c.third);
        EXPECT_EQ(third.status, ClockStatus::ok) << c.third;
        EXPECT_EQ(third.seconds, c.third_seconds) << c.third;
    }
}

// read() leaves the clock as it was; keep() then makes the row the one before.
TEST(TimeStampClock, ReadThenKeep) {
    TimeStampClock clock;
    static_cast<void>(clock.next("23:00:00"));
    // From 23:00, the time 01:00 falls 22 hours back, so read gives it the next day: 2 hours
    // ahead.
    const ClockReading looked = clock.read(parse_time_stamp("01:00:00"));
    EXPECT_EQ(looked.microseconds, 2 * 3'600'000'000LL);
    EXPECT_EQ(clock.days_added(), 0);
    // A second read gives the same answer, which shows the first read did not commit the day it
    // added.
    const ClockReading again = clock.read(parse_time_stamp("01:00:00"));
    EXPECT_EQ(again.microseconds, looked.microseconds);
    // keep commits the reading, so the added day now counts. The time 02:00 then lies 3 hours
    // after the first row.
    clock.keep(again);
    EXPECT_EQ(clock.days_added(), 1);
    EXPECT_EQ(clock.next("02:00:00").seconds, 10800.0);
}

// Date-times a century apart, to the microsecond: the count is exact, and the
// seconds are the count's nearest double (Python: float(Fraction(n, 10**6))).
TEST(TimeStampClock, SecondsFromTheExactCount) {
    TimeStampClock clock;
    static_cast<void>(clock.next("1924-03-15T10:42:07.000001Z"));
    // The century holds 25 leap days, from 1928 to 2024, so it is 36525 days, or 3155760000
    // seconds. The fractions differ by .123456.
    const ClockReading reading = clock.next("2024-03-15T10:42:07.123457+00:00");
    EXPECT_EQ(reading.microseconds, 3155760000123456);
    EXPECT_EQ(reading.seconds, 3155760000.123456);

    // Each microsecond count must map to its nearest double in seconds, rounded once from the
    // exact quotient. Converting to double first and then dividing can round twice, as the 2^53 +
    // 1 row shows.
    const struct {
        std::int64_t microseconds;
        double seconds;
    } cases[] = {
        {0, 0.0},
        {1, 1e-6},
        {-1, -1e-6},
        {9007199254740993, 9007199254.740993},  // 2^53 + 1: its double would be 2^53
        {2258848920572997260, 2258848920572.997},
        {4128704890140739496, 4128704890140.7393},
        {3217969912568481190, 3217969912568.481},
        {-3706778661852469502, -3706778661852.4697},
        {INT64_MAX, 9223372036854.775},
        {INT64_MIN, -9223372036854.775},
    };
    for (const auto& c : cases) {
        // Exact equality is required, so a result that is off by one unit in the last place fails.
        EXPECT_EQ(seconds_from_microseconds(c.microseconds), c.seconds) << c.microseconds;
    }
}

}  // namespace
}  // namespace tervalin
