// Time stamps in a table's time column: ISO 8601 date-times and clock times,
// read to the microsecond, and turned into seconds from the first row.
//
// A cell is one stamp, blanks (space, tab) around it aside:
//
//   date-time   YYYY-MM-DD ( T | t | one space ) TIME ZONE?
//   clock time  TIME
//   TIME        h:mm:ss or hh:mm:ss, then optionally ( . | , ) and one or more
//               fraction digits
//   ZONE        Z | z | ( + | - ) hh ( :? mm )?      (+01:00, +0100, +01)
//
// Years run from 0001 to 9999 (the proleptic Gregorian calendar), hours from
// 0 to 23, minutes and seconds from 0 to 59: there is no 24:00:00 and no leap
// second 60, the way loggers write stamps. A zone's offset is below 24:00. A
// fraction of more than six digits is truncated to the microsecond (as
// Python's datetime.fromisoformat reads it), so that a stamp never moves into
// the next second, or the next day. A clock time takes no zone: without a
// date it cannot be moved to UTC.
//
// A zoned date-time counts microseconds since 1970-01-01T00:00:00 UTC; a
// date-time without a zone counts them the same way as written, with no zone
// applied; a clock time counts them since its midnight:
//
//   "2024-03-15T10:42:07.125Z"      -> zoned date-time, 1710499327125000
//   "2024-03-15T10:42:07+01:00"     -> zoned date-time, 1710495727000000
//   "2024-03-15 10:42:07,125"       -> date-time, 1710499327125000
//   "1969-12-31T23:59:59.9999999Z"  -> zoned date-time, -1
//   "2024-02-29 00:00:00"           -> date-time, 1709164800000000
//   "10:42:07.125"                  -> clock time, 38527125000
//   "9:05:00"                       -> clock time, 32700000000
//   "2023-02-29 10:00:00"           -> fault bad_date (2023 is no leap year)
//   "2024-03-15 24:00:00"           -> fault bad_time
//   "10:42:07+01:00"                -> fault not_a_stamp (a zone needs a date)
//   "2024-03-15", "12.5", "10:42"   -> fault not_a_stamp
//
// TimeStampClock turns the stamps of successive rows into seconds from the
// first row's stamp. Clock times have no date: one that goes back by more
// than 12 hours from the row before is on the next day (several midnights
// add up); a smaller step back stays one, and the caller sees a time below
// the row before. All stamps of a column must be of one kind:
//
//   "23:59:59.5", "00:00:00.25", "00:00:01", "23:00:00"
//       -> 0, 0.75, 1.5, 82800.5 seconds (midnight passed after the first row)
//   "10:00:00", "09:00:00"                  -> 0, -3600 (the caller reports it)
//   "2024-03-15T10:00:00Z", "10:00:01"      -> 0, then mixed_kinds
//
// Nothing here allocates, uses the locale or the C library's time functions;
// every function is noexcept.
#pragma once

#include <cstdint>
#include <string_view>

namespace tervalin {

enum class StampKind : std::uint8_t {
    none,             // not a stamp: `fault` tells why
    zoned_date_time,  // microseconds since 1970-01-01 UTC
    date_time,        // without a zone: microseconds since 1970-01-01 as written
    clock_time,       // microseconds since midnight
};

enum class StampFault : std::uint8_t {
    none,
    not_a_stamp,  // not of a stamp's form: a number, a date alone, a word
    bad_date,     // of the form, but no such day: month 13, February 30, year 0000
    bad_time,     // of the form, but no such time: hour 24, minute or second 60
    bad_zone,     // of the form, but an offset of 24 hours or more, or minutes past 59
};

struct TimeStamp {
    StampKind kind = StampKind::none;
    StampFault fault = StampFault::not_a_stamp;
    std::int64_t microseconds = 0;

    [[nodiscard]] constexpr bool ok() const noexcept { return kind != StampKind::none; }
};

// Reads the cell [first, last) as one stamp.
[[nodiscard]] TimeStamp parse_time_stamp(const char* first, const char* last) noexcept;
[[nodiscard]] TimeStamp parse_time_stamp(std::string_view cell) noexcept;

// True when the cell has a stamp's form, whether or not its date and time
// exist ("2024-02-30 10:00:00", "25:00:00" do): a data line's time cell, not
// a header's name. False for numbers, words, a date alone and empty cells.
[[nodiscard]] bool looks_like_time_stamp(std::string_view cell) noexcept;

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar
// (negative before it); month 1 to 12, day 1 to the month's last.
[[nodiscard]] std::int64_t days_from_civil(int year, int month, int day) noexcept;

enum class ClockStatus : std::uint8_t {
    ok,
    not_a_stamp,  // the cell is no stamp: see the stamp's fault
    mixed_kinds,  // a stamp of another kind than the first row's
};

// One row's time: `microseconds` from the first row's stamp exactly, and
// `seconds`, the double nearest to microseconds / 1e6.
struct ClockReading {
    ClockStatus status = ClockStatus::not_a_stamp;
    StampKind kind = StampKind::none;  // the stamp's own kind
    std::int64_t microseconds = 0;
    double seconds = 0.0;
    // The stamp's place on the clock's own axis: its microseconds, plus the
    // days added to a clock time. Only keep() needs it.
    std::int64_t position = 0;
};

class TimeStampClock {
public:
    // The row's time; the row becomes the one before the next (keep), unless
    // its status is not ok, when nothing changes.
    ClockReading next(const TimeStamp& stamp) noexcept;
    ClockReading next(std::string_view cell) noexcept { return next(parse_time_stamp(cell)); }

    // The row's time as next() would give it, without keeping the row: for a
    // caller that may still leave the row out.
    [[nodiscard]] ClockReading read(const TimeStamp& stamp) const noexcept;
    // Makes a reading of status ok from read() the row before the next.
    void keep(const ClockReading& reading) noexcept;

    // The first row's kind; none before a row was kept.
    [[nodiscard]] StampKind kind() const noexcept { return kind_; }
    // Midnights passed between clock times so far.
    [[nodiscard]] std::int64_t days_added() const noexcept;

private:
    StampKind kind_ = StampKind::none;
    std::int64_t first_ = 0;
    std::int64_t previous_ = 0;
};

// The double nearest to microseconds / 1e6, correctly rounded for any count.
[[nodiscard]] double seconds_from_microseconds(std::int64_t microseconds) noexcept;

}  // namespace tervalin
