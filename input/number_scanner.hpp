// The number scanner: decimal text to binary64, correctly rounded, in one pass.
//
// The grammar is the channel files' own:
//   [+-]? ( digits ( MARK digits* )? | MARK digits ) ( [eE] [+-]? digits )?
// where MARK is the decimal point, or with DecimalMark::point_or_comma either
// a point or a comma (an export's "1,5"). Results round as strtod rounds:
// beyond the binary64 range +-infinity, below it +-0 or a subnormal. No white
// space is skipped; "inf", "nan" and "0x.." (past its 0) are not numbers.
//
//   scan_number("-12.5e1 x")                          -> -125, ptr at " x"
//   scan_number("1,5")                                -> 1, ptr at ",5"
//   scan_number("1,5", DecimalMark::point_or_comma)   -> 1.5, ptr at the end
//   scan_number("1e")                                 -> 1, ptr at "e"
//   scan_number(".")                                  -> invalid_argument
//   scan_number("1e999")                              -> +infinity
//   scan_number("1.001", DecimalMark::point, 3)       -> 1001 exactly (1.001 * 1000
//                                                        is 1000.9999999999999)
//   scan_number("2,5", DecimalMark::point_or_comma, -3) -> 0.0025
//
// Nothing here allocates; every function is noexcept.
#pragma once

#include <cstddef>
#include <system_error>

namespace tervalin {

// What may stand between a number's whole and fractional digits.
enum class DecimalMark { point, point_or_comma };

// Result of scanning text: ptr is one past the number (first when ec is
// std::errc::invalid_argument, meaning no number starts there).
struct ScanResult {
    const char* ptr;
    std::errc ec;
    double value;
};

// Converts the longest prefix of [first, last) that is a number; with
// `shift`, the number times 10^shift, rounded once from its decimal text (a
// strain in mm/m read as microstrain: shift 3).
[[nodiscard]] ScanResult scan_number(const char* first, const char* last,
                                     DecimalMark mark = DecimalMark::point) noexcept;
[[nodiscard]] ScanResult scan_number(const char* first, const char* last, DecimalMark mark,
                                     int shift) noexcept;

// The same for text that arrives in blocks: `touched_end` tells that finding
// the number's end needed a look at `last`, so that more text after it could
// make the number longer (or make one start, after a lone sign or mark).
struct PrefixScan {
    ScanResult result;
    bool touched_end;
};
[[nodiscard]] PrefixScan scan_number_prefix(const char* first, const char* last,
                                            DecimalMark mark = DecimalMark::point) noexcept;

// Characters handed out one at a time, for a number longer than a block:
// peek gives the byte `offset` places ahead (-1 past the end of the text),
// advance moves past `count` bytes.
class CharacterSource {
public:
    virtual int peek(std::size_t offset) noexcept = 0;
    virtual void advance(std::size_t count) noexcept = 0;

protected:
    ~CharacterSource() = default;
};

// Reads one number of any length from `source`, looking at most three bytes
// ahead; false, consuming nothing, when no number starts there.
[[nodiscard]] bool scan_number_from(CharacterSource& source, double& value,
                                    DecimalMark mark = DecimalMark::point) noexcept;

}  // namespace tervalin
