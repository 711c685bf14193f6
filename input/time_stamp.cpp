/*
 * Turns a text cell into a time stamp counted in microseconds, then places a series of stamps on
 * one timeline. read_form checks only the stamp's shape and fills a Fields record.
 * parse_time_stamp then checks each field's range and gives one of three kinds: a clock time
 * (microseconds since midnight), a date-time (microseconds since 1970-01-01), or a zoned date-time
 * shifted back to UTC. TimeStampClock::read measures a stamp against the first kept stamp without
 * changing the clock, and keep stores it, so read must come first; next does both in that order.
 */
#include "time_stamp.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace tervalin {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::int64_t kMicrosecondsPerDay = 86'400 * kMicrosecondsPerSecond;
// Used by TimeStampClock::read: a clock time that falls more than this below the previous one is
// taken to have crossed midnight.
constexpr std::int64_t kHalfDay = kMicrosecondsPerDay / 2;

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }
constexpr int digit(char c) noexcept { return c - '0'; }

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
constexpr bool is_leap_year(int year) noexcept {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Month must be 1 to 12 or the array index is out of range; parse_time_stamp checks the month
// before it calls this.
constexpr int days_in_month(int year, int month) noexcept {
    constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Walks a cell's text; every take_* returns false, moving nothing, when the
// text there is not of the form asked for.
class Cursor {
public:
    Cursor(const char* first, const char* last) noexcept : p_(first), last_(last) {}

    [[nodiscard]] bool at_end() const noexcept { return p_ == last_; }
    [[nodiscard]] char peek() const noexcept { return p_ != last_ ? *p_ : '\0'; }
    void skip() noexcept { ++p_; }

    [[nodiscard]] bool take(char c) noexcept {
        if (p_ != last_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    // Exactly `count` digits.
    [[nodiscard]] bool take_digits(int count, int& value) noexcept {
        // Fails with fewer than count characters left, and writes value only on success, so a
        // failed take leaves the caller's field unchanged.
        if (last_ - p_ < count) {
            return false;
        }
        int v = 0;
        for (int i = 0; i < count; ++i) {
            if (!is_digit(p_[i])) {
                return false;
            }
            v = v * 10 + digit(p_[i]);
        }
        p_ += count;
        value = v;
        return true;
    }

    // One or two digits.
    [[nodiscard]] bool take_short_number(int& value) noexcept {
        if (!take_digits(1, value)) {
            return false;
        }
        int second = 0;
        // peek gives '\0' at the end, which is not a digit, so "9:" reads 9 and "09" or "12" read
        // as two digits.
        if (is_digit(peek()) && take_digits(1, second)) {
            value = value * 10 + second;
        }
        return true;
    }

    // One or more fraction digits: the first six as microseconds, the rest
    // dropped (truncation).
    [[nodiscard]] bool take_fraction(std::int64_t& microseconds) noexcept {
        if (p_ == last_ || !is_digit(*p_)) {
            return false;
        }
        std::int64_t value = 0;
        int count = 0;
        for (; p_ != last_ && is_digit(*p_); ++p_) {
            if (count < 6) {
                value = value * 10 + digit(*p_);
                ++count;
            }
        }
        // Pads short fractions: ".5" takes 5 with count 1, then five multiplications give 500000
        // µs; "1234567" keeps 123456.
        for (; count < 6; ++count) {
            value *= 10;
        }
        microseconds = value;
        return true;
    }

private:
    const char* p_;
    const char* last_;
};

// A stamp's fields as written; `valid` false once one is out of its range,
// while the form is still followed to the end.
struct Fields {
    bool has_date = false;
    bool has_zone = false;
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    std::int64_t fraction = 0;
    int zone_sign = 1, zone_hours = 0, zone_minutes = 0;
};

// True when [first, last), blanks around it aside, has a stamp's form.
bool read_form(const char* first, const char* last, Fields& f) noexcept {
    // Only spaces and tabs are trimmed, from both ends.
    while (first != last && is_blank(*first)) {
        ++first;
    }
    while (last != first && is_blank(last[-1])) {
        --last;
    }
    Cursor c(first, last);
    // The date, when the text starts with four digits and a hyphen.
    {
        // The date is tried on a copy, so text such as "12:30:00" leaves c at its start and is
        // read as a clock time.
        Cursor date = c;
        if (date.take_digits(4, f.year) && date.take('-')) {
            if (!date.take_digits(2, f.month) || !date.take('-') || !date.take_digits(2, f.day)) {
                return false;
            }
            // The date and the time may be joined by 'T', 't' or a single space.
            if (!date.take('T') && !date.take('t') && !date.take(' ')) {
                return false;
            }
            f.has_date = true;
            c = date;
        }
    }
    // The hour may have one or two digits, but minutes and seconds need exactly two.
    if (!c.take_short_number(f.hour) || !c.take(':') || !c.take_digits(2, f.minute) ||
        !c.take(':') || !c.take_digits(2, f.second)) {
        return false;
    }
    // A dot or a comma may start the fraction; once given, at least one digit must follow.
    if (c.peek() == '.' || c.peek() == ',') {
        c.skip();
        if (!c.take_fraction(f.fraction)) {
            return false;
        }
    }
    if (c.at_end()) {
        return true;
    }
    if (!f.has_date) {
        return false;  // a clock time takes no zone
    }
    f.has_zone = true;
    if (c.take('Z') || c.take('z')) {
        // Nothing may follow a 'Z'.
        return c.at_end();
    }
    if (c.peek() != '+' && c.peek() != '-') {
        return false;
    }
    f.zone_sign = c.peek() == '-' ? -1 : 1;
    c.skip();
    if (!c.take_digits(2, f.zone_hours)) {
        return false;
    }
    if (c.at_end()) {
        return true;
    }
    // The colon is optional, so "+05", "+0530" and "+05:30" are all accepted.
    static_cast<void>(c.take(':'));
    return c.take_digits(2, f.zone_minutes) && c.at_end();
}

// A failed parse has kind none and a count of 0.
TimeStamp fault(StampFault why) noexcept { return {StampKind::none, why, 0}; }

}  // namespace

// Gives days since 1970-01-01. Trace for 1970-01-01: y=1969, era=4, year_of_era=369,
// shifted_month=10, day_of_year=306, day_of_era=135080, and 584388+135080-719468=0.
std::int64_t days_from_civil(int year, int month, int day) noexcept {
    // Years counted from March, so that February's leap day ends the year:
    // eras of 400 years of 146097 days each.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Subtracting 399 makes the division round down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
    const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146'097 + day_of_era - 719'468;  // 719468: 0000-03-01 to 1970-01-01
}

TimeStamp parse_time_stamp(const char* first, const char* last) noexcept {
    Fields f;
    if (!read_form(first, last, f)) {
        return fault(StampFault::not_a_stamp);
    }
    // Short-circuit order checks the month before days_in_month indexes with it. Years below 1 are
    // rejected, so a date spans 0001 to 9999.
    if (f.has_date && (f.year < 1 || f.month < 1 || f.month > 12 || f.day < 1 ||
                       f.day > days_in_month(f.year, f.month))) {
        return fault(StampFault::bad_date);
    }
    // A leap second of 60 is rejected.
    if (f.hour > 23 || f.minute > 59 || f.second > 59) {
        return fault(StampFault::bad_time);
    }
    if (f.zone_hours > 23 || f.zone_minutes > 59) {
        return fault(StampFault::bad_zone);
    }
    const std::int64_t seconds_of_day = (std::int64_t{f.hour} * 60 + f.minute) * 60 + f.second;
    std::int64_t microseconds = seconds_of_day * kMicrosecondsPerSecond + f.fraction;
    if (!f.has_date) {
        return {StampKind::clock_time, StampFault::none, microseconds};
    }
    // Only dated stamps get a day count; a clock time stays within one day.
    microseconds += days_from_civil(f.year, f.month, f.day) * kMicrosecondsPerDay;
    if (!f.has_zone) {
        return {StampKind::date_time, StampFault::none, microseconds};
    }
    const std::int64_t offset = (std::int64_t{f.zone_hours} * 60 + f.zone_minutes) * 60;
    // Converts local time to UTC: 10:00+02:00 becomes 08:00, and a '-' sign adds the offset
    // instead.
    microseconds -= f.zone_sign * offset * kMicrosecondsPerSecond;
    return {StampKind::zoned_date_time, StampFault::none, microseconds};
}

TimeStamp parse_time_stamp(std::string_view cell) noexcept {
    return parse_time_stamp(cell.data(), cell.data() + cell.size());
}

// Checks the form only, so "2020-13-45T25:00:00" passes here while parse_time_stamp gives it a
// fault.
bool looks_like_time_stamp(std::string_view cell) noexcept {
    Fields f;
    return read_form(cell.data(), cell.data() + cell.size(), f);
}

double seconds_from_microseconds(std::int64_t microseconds) noexcept {
    constexpr std::int64_t kExact = std::int64_t{1} << 53;
    // Example: 1500000 µs converts directly to 1.5.
    if (microseconds >= -kExact && microseconds <= kExact) {
        // The count is exact as a double, and so is 1e6: one rounding.
        return static_cast<double>(microseconds) / 1e6;
    }
    // Beyond 2^53 the count itself would round first: read its decimal text.
    std::array<char, 32> text{};
    // Three characters are held back for the "e-6" suffix appended below, so the decimal text
    // itself parses as seconds.
    auto [end, ec] = std::to_chars(text.data(), text.data() + text.size() - 3, microseconds);
    static_cast<void>(ec);  // 20 characters always fit
    *end++ = 'e';
    *end++ = '-';
    *end++ = '6';
    double value = 0.0;
    static_cast<void>(std::from_chars(text.data(), end, value));
    return value;
}

// The first stamp of a clock's series gets only its position; later stamps must match the kind of
// that first stamp and are measured from it in microseconds and seconds.
ClockReading TimeStampClock::read(const TimeStamp& stamp) const noexcept {
    ClockReading reading;
    reading.kind = stamp.kind;
    if (!stamp.ok()) {
        return reading;
    }
    // kind_ is none until keep has stored an ok reading.
    if (kind_ == StampKind::none) {
        reading.status = ClockStatus::ok;
        reading.position = stamp.microseconds;
        return reading;
    }
    if (stamp.kind != kind_) {
        reading.status = ClockStatus::mixed_kinds;
        return reading;
    }
    std::int64_t position = stamp.microseconds;
    if (kind_ == StampKind::clock_time) {
        position += days_added() * kMicrosecondsPerDay;
        // Example: previous 23:59:00 is 86340 s; next 00:01:00 is 60 s, below 86340-43200 s, so it
        // becomes 86460 s, one day later.
        if (position < previous_ - kHalfDay) {
            position += kMicrosecondsPerDay;  // past midnight
        }
    }
    reading.status = ClockStatus::ok;
    reading.position = position;
    reading.microseconds = position - first_;
    reading.seconds = seconds_from_microseconds(reading.microseconds);
    return reading;
}

// Readings that are not ok are dropped. The first ok reading fixes the clock's kind and origin.
void TimeStampClock::keep(const ClockReading& reading) noexcept {
    if (reading.status != ClockStatus::ok) {
        return;
    }
    if (kind_ == StampKind::none) {
        kind_ = reading.kind;
        first_ = reading.position;
    }
    // Always updated for an ok reading, since read compares the next clock time against this
    // value.
    previous_ = reading.position;
}

ClockReading TimeStampClock::next(const TimeStamp& stamp) noexcept {
    const ClockReading reading = read(stamp);
    keep(reading);
    return reading;
}

// Example: previous_ at 86460 s gives 1, so following clock times are placed on the second day
// before the midnight check.
std::int64_t TimeStampClock::days_added() const noexcept {
    // A clock time's position is its time of day plus whole days, never below 0.
    return kind_ == StampKind::clock_time ? previous_ / kMicrosecondsPerDay : 0;
}

}  // namespace tervalin
