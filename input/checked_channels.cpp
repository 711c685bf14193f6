/*
 * Reads three channel files line by line as a checked row source for the run. Each line is cut at
 * its line feed in a per-channel buffer and parsed as a time and a strain, first by a one-pass
 * scan and, failing that, by splitting it into fields to classify it as blank, header, bad cell,
 * wrong field count or data. Header lines before the first data line are kept, and their units set
 * the shift and multiplier applied to every later value of that file. Times must never go back
 * within a file and must agree across the three files within a tolerance. The first failure is
 * recorded with its file, line and message, and later reads stop.
 */
#include "checked_channels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <system_error>

#include "column_units.hpp"
#include "number_scanner.hpp"
#include "strain_units.hpp"
#include "utf8_text.hpp"

namespace tervalin {
namespace {

// Only space and tab are blanks; line feeds never reach the parsers, and next_line removes the
// carriage return of a CRLF ending.
constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }
constexpr bool is_mark(char c) noexcept { return c == ',' || c == ';'; }

const char* skip_blanks(const char* p, const char* last) noexcept {
    while (p != last && is_blank(*p)) {
        ++p;
    }
    return p;
}

// The fields of a line: runs of blanks, or one comma or semicolon with blanks
// around it, separate them. Counts every field; keeps the first three.
struct Fields {
    std::size_t count = 0;
    std::array<const char*, 3> first{};
    std::array<const char*, 3> last{};
};

// Example: "1 ; 2" gives the fields "1" and "2"; "1,,2" gives three fields, the middle one empty,
// since a second mark starts a field of no characters; "a b c d" counts four fields but keeps the
// first three.
Fields split_fields(const char* p, const char* last) noexcept {
    Fields fields;
    while (p != last && is_blank(*p)) {
        ++p;
    }
    while (last != p && is_blank(last[-1])) {
        --last;
    }
    // A line that is empty or all blanks has count 0, which parse_line_as_written returns
    // unchanged.
    if (p == last) {
        return fields;
    }
    for (;;) {
        const char* start = p;
        while (p != last && !is_blank(*p) && !is_mark(*p)) {
            ++p;
        }
        if (fields.count < fields.first.size()) {
            fields.first[fields.count] = start;
            fields.last[fields.count] = p;
        }
        ++fields.count;
        if (p == last) {
            return fields;
        }
        while (p != last && is_blank(*p)) {
            ++p;
        }
        // Only one mark is taken between fields, so a mark met right after this one is the end of
        // an empty field read by the next pass.
        if (p != last && is_mark(*p)) {
            ++p;
            while (p != last && is_blank(*p)) {
                ++p;
            }
            // Example: "1," gives the fields "1" and "", count 2, so the line reads as a time with
            // an empty strain cell.
            if (p == last) {  // "1," ends in an empty field
                if (fields.count < fields.first.size()) {
                    fields.first[fields.count] = p;
                    fields.last[fields.count] = p;
                }
                ++fields.count;
                return fields;
            }
        }
    }
}

// A number with its decimal point moved `shift` places; the common scan when none.
[[gnu::always_inline]] inline ScanResult scan(const char* first, const char* last,
                                              int shift) noexcept {
    // The plain overload is taken whenever no shift applies, which is the case for every line read
    // before a header set a scale.
    return shift == 0 ? scan_number(first, last)
                      : scan_number(first, last, DecimalMark::point, shift);
}

// The whole field as a number of the grammar.
bool field_number(const char* first, const char* last, double& value, int shift = 0) noexcept {
    const ScanResult scanned = scan(first, last, shift);
    // The scan must consume the whole field: text left after a number, as in "12abc", makes the
    // field not a number.
    if (scanned.ec != std::errc{} || scanned.ptr != last) {
        return false;
    }
    value = scanned.value;
    return true;
}

// Size, terminator included, of the escaped line excerpts quoted in failure messages.
constexpr std::size_t kExcerptSize = 64;

// The units a channel file's header line gives its time and its strain:
// "Time [s]\tStrain [mm/m]", "t/s;eps/mm/m", "s,um/m" name both; so do two
// units in brackets anywhere on the line, "Time (s) Strain (mm/m)"; one unit
// in brackets names the one of its quantity. "" for a unit not named.
struct HeaderUnits {
    std::string_view time;
    std::string_view strain;
};

std::string_view trim_view(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view unit_of_field(std::string_view field) noexcept {
    field = trim_view(field);
    // One pair of enclosing double quotes is removed, as a quoted header cell would have.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        field = field.substr(1, field.size() - 2);
    }
    // A field that is itself a unit is taken as it stands; otherwise column_unit derives the unit
    // from the field's text.
    return is_unit_cell(field) ? field : column_unit(field, {});
}

HeaderUnits header_units(std::string_view line) noexcept {
    // The separators are tried in this order, and one counts only if it appears exactly once:
    // "t/s;eps/mm/m" splits at the semicolon, while "a,b,c" skips the comma and falls to the
    // bracket search.
    for (const char separator : {'\t', ';', ','}) {
        const std::size_t at = line.find(separator);
        if (at != std::string_view::npos &&
            line.find(separator, at + 1) == std::string_view::npos) {
            return {unit_of_field(line.substr(0, at)), unit_of_field(line.substr(at + 1))};
        }
    }
    HeaderUnits units;
    std::size_t found = 0;
    // The loop stops after a third recognised unit; the check at the end then discards them all,
    // since three units name no single time and strain.
    for (std::size_t at = 0; at < line.size() && found < 3; ++at) {
        const char open = line[at];
        const char close = open == '[' ? ']' : open == '(' ? ')' : '\0';
        const std::size_t end = close == '\0' ? std::string_view::npos : line.find(close, at);
        if (end == std::string_view::npos) {
            continue;
        }
        // The unit kept includes its brackets, such as "[s]", and only units classify_unit
        // recognises count; the first found becomes the time, the second the strain.
        const std::string_view unit = line.substr(at, end + 1 - at);
        const UnitKind kind = classify_unit(unit).kind;
        if (kind != UnitKind::unknown) {
            (found == 0 ? units.time : units.strain) = unit;
            ++found;
        }
        // Jumping to the closing bracket stops any bracket inside this one from being read as a
        // separate unit.
        at = end;
    }
    // Example: "Strain (mm/m)" finds one unit, not a time unit, so it is returned as the strain's
    // and the time is left unnamed.
    if (found == 1 && classify_unit(units.time).kind != UnitKind::time) {
        return {{}, units.time};  // one unit, not of time: the strain's
    }
    return found <= 2 ? units : HeaderUnits{};
}

}  // namespace

// Gives the values with both the shifts and the unit multipliers of `scale` applied; the
// multipliers only touch data lines.
CheckedChannelSource::ParsedLine CheckedChannelSource::parse_line(const char* first,
                                                                  const char* last,
                                                                  const LineScale& scale) noexcept {
    ParsedLine parsed = parse_line_as_written(first, last, scale);
    if (parsed.kind == LineKind::data) [[likely]] {
        if (scale.time_multiplier != 1) [[unlikely]] {
            parsed.time = apply_unit_factor(parsed.time, {0, scale.time_multiplier});
        }
        if (scale.strain_multiplier != 1) [[unlikely]] {
            parsed.strain = apply_unit_factor(parsed.strain, {0, scale.strain_multiplier});
        }
    }
    return parsed;
}

// Used where only the line's kind matters, so no scale is applied.
CheckedChannelSource::ParsedLine CheckedChannelSource::parse_line(const char* first,
                                                                  const char* last) noexcept {
    return parse_line_as_written(first, last, LineScale{});
}

// Values come back with the decimal shifts applied but not the multipliers; callers apply those.
CheckedChannelSource::ParsedLine CheckedChannelSource::parse_line_as_written(
    const char* first, const char* last, const LineScale& scale) noexcept {
    ParsedLine parsed;
    // The common line, a time and a strain, in one pass: number, separator,
    // number, end. Anything else is cut into fields below.
    const char* p = skip_blanks(first, last);
    const ScanResult first_number = scan(p, last, scale.time_shift);
    if (first_number.ec == std::errc{}) {
        const char* q = skip_blanks(first_number.ptr, last);
        if (q != last && is_mark(*q)) {
            q = skip_blanks(q + 1, last);
        }
        // The scan must have moved past at least one blank or mark, so two numbers written
        // together never pass as a pair.
        if (q != first_number.ptr) {
            const ScanResult second_number = scan(q, last, scale.strain_shift);
            // Anything but blanks after the second number sends the line to the field split, where
            // it is told apart as a bad cell or the wrong number of fields.
            if (second_number.ec == std::errc{} && skip_blanks(second_number.ptr, last) == last) {
                parsed.kind = LineKind::data;
                parsed.time = first_number.value;
                parsed.strain = second_number.value;
                return parsed;
            }
        }
    }
    const Fields fields = split_fields(first, last);
    if (fields.count == 0) {
        return parsed;
    }
    double time = 0.0;
    if (!field_number(fields.first[0], fields.last[0], time, scale.time_shift)) {
        // A first field that is not a number means a header unless there are exactly two fields; a
        // two-field line reports a bad cell in column 1, which read_data_line takes as a header
        // before the data and as a bad row after it.
        parsed.kind = fields.count == 2 ? LineKind::bad_cell : LineKind::header;
        parsed.fields = fields.count;
        parsed.column = 1;
        parsed.cell_first = fields.first[0];
        parsed.cell_last = fields.last[0];
        return parsed;
    }
    // The empty cell lies at the end of the time field, so the message quotes no text and calls it
    // an empty cell.
    if (fields.count == 1) {  // a time whose strain is missing: an empty cell
        parsed.kind = LineKind::bad_cell;
        parsed.column = 2;
        parsed.cell_first = fields.last[0];
        parsed.cell_last = fields.last[0];
        return parsed;
    }
    // A numeric time with three or more fields is neither a pair nor a header.
    if (fields.count != 2) {
        parsed.kind = LineKind::wrong_fields;
        parsed.fields = fields.count;
        return parsed;
    }
    double strain = 0.0;
    if (!field_number(fields.first[1], fields.last[1], strain, scale.strain_shift)) {
        parsed.kind = LineKind::bad_cell;
        parsed.column = 2;
        parsed.cell_first = fields.first[1];
        parsed.cell_last = fields.last[1];
        return parsed;
    }
    parsed.kind = LineKind::data;
    parsed.time = time;
    parsed.strain = strain;
    return parsed;
}

// A null file leaves its channel's input unattached and marks the channel as already at its end.
CheckedChannelSource::CheckedChannelSource(std::array<std::FILE*, kChannelCount> files,
                                           std::array<std::span<char>, kChannelCount> buffers,
                                           std::array<std::string, kChannelCount> names,
                                           const ChannelChecks& checks)
    : checks_(checks) {
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        Channel& channel = channels_[c];
        if (files[c] != nullptr) {
            channel.input.attach(files[c]);
        }
        channel.buffer = buffers[c].data();
        channel.capacity = buffers[c].size();
        // A failure already known after attach marks the channel as ended with a read failure, so
        // its first read reports it.
        channel.at_eof = files[c] == nullptr || channel.input.failed();
        channel.read_failed = files[c] != nullptr && channel.input.failed();
        // Names are escaped once here, as they appear in many failure messages.
        channel.name = escape_text(names[c]);
    }
    // A given tolerance is used from the first row; otherwise check_times derives one from the
    // first two rows.
    if (checks.time_tolerance) {
        tolerance_ = *checks.time_tolerance;
        tolerance_known_ = true;
    }
}

// Returns false only when the input had ended before this call, or when the unread tail fills the
// whole buffer with no room to read. Any short read marks the end of the input, and true is
// returned even when no byte came, so next_line finds the end on its next pass.
bool CheckedChannelSource::fill(Channel& channel) noexcept {
    if (channel.at_eof) {
        return false;
    }
    if (channel.pos > 0) {  // keep the unread tail: a line may go on in the next block
        std::memmove(channel.buffer, channel.buffer + channel.pos, channel.end - channel.pos);
        channel.end -= channel.pos;
        channel.pos = 0;
    }
    if (channel.end == channel.capacity) {
        return false;
    }
    const std::size_t wanted = channel.capacity - channel.end;
    const std::size_t got = channel.input.read(channel.buffer + channel.end, wanted);
    channel.end += got;
    if (got < wanted) {
        channel.read_failed = channel.input.failed();
        channel.at_eof = true;
    }
    return true;
}

// Returns one line without its line feed or carriage return. `searched` holds how far the buffer
// has been scanned for a line feed, so a refill never rescans. Example: pos 100 and end 65536 with
// no feed; fill moves the 65436 unread bytes to the front, and the search resumes at 65436.
CheckedChannelSource::LineStatus CheckedChannelSource::next_line(Channel& channel,
                                                                 const char*& first,
                                                                 const char*& last) noexcept {
    std::size_t searched = channel.pos;
    for (;;) {
        const char* from = channel.buffer + searched;
        const auto* feed =
            static_cast<const char*>(std::memchr(from, '\n', channel.end - searched));
        if (feed == nullptr) {
            searched = channel.end;
            if (!channel.at_eof) {
                const std::size_t kept = channel.pos;
                // With the input still open, fill fails only when one unfinished line fills the
                // buffer; `first` and `last` then hold its start, which read_data_line parses to
                // tell whether it is a header.
                if (!fill(channel)) {
                    first = channel.buffer + channel.pos;
                    last = channel.buffer + channel.end;
                    return channel.read_failed ? LineStatus::read_error : LineStatus::too_long;
                }
                searched -= kept;
                continue;
            }
            if (channel.read_failed) {
                return LineStatus::read_error;
            }
            if (channel.pos == channel.end) {
                return LineStatus::end;
            }
            // At the end of the input, the bytes after the last line feed are the last line.
            feed = channel.buffer + channel.end;  // the last line, without a line feed
        }
        first = channel.buffer + channel.pos;
        last = feed;
        // The min stops pos from passing end when the line had no line feed.
        channel.pos = std::min(channel.end, static_cast<std::size_t>(feed - channel.buffer) + 1);
        // A too_long or end status leaves the count unchanged, so callers add one when naming the
        // failing line.
        ++channel.line_number;
        if (last != first && last[-1] == '\r') {
            --last;
        }
        return LineStatus::line;
    }
}

// Drops the bytes up to and past the next line feed, refilling as needed; returns false only when
// the file could not be read.
bool CheckedChannelSource::skip_rest_of_line(Channel& channel) noexcept {
    for (;;) {
        const auto* feed = static_cast<const char*>(
            std::memchr(channel.buffer + channel.pos, '\n', channel.end - channel.pos));
        if (feed != nullptr) {
            channel.pos = static_cast<std::size_t>(feed - channel.buffer) + 1;
            return true;
        }
        channel.pos = channel.end;
        // pos was set to end, so fill empties the buffer; an end of zero after it means the input
        // ended with no line feed left.
        if (!fill(channel) || channel.end == 0) {
            return !channel.read_failed;
        }
    }
}

// Records the file index, the line (0 where no line applies) and the message, cut to the size of
// the detail buffer; always returns false so callers can return it directly.
bool CheckedChannelSource::fail_at(std::size_t c, std::int64_t line, const char* format,
                                   ...) noexcept {
    failure_.input = static_cast<int>(c);
    failure_.line = line;
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(failure_.detail.data(), failure_.detail.size(), format, arguments);
    va_end(arguments);
    return false;
}

[[gnu::cold]] void CheckedChannelSource::keep_header(Channel& channel, const char* first,
                                                     const char* last) noexcept {
    const std::string_view line(first, static_cast<std::size_t>(last - first));
    // The first header is kept once, escaped for the no-data message; an empty first byte marks it
    // unset.
    if (channel.first_header[0] == '\0') {
        escape_excerpt(line, channel.first_header.data(), channel.first_header.size());
    }
    // The last header before the data is kept raw for set_scale, cut to the size of its buffer.
    channel.last_header_size = std::min(line.size(), channel.last_header.size());
    std::memcpy(channel.last_header.data(), first, channel.last_header_size);
    channel.last_header_line = channel.line_number;
}

// Runs at the first data line: the units named by the last header are checked against the units
// asked for, and the shift and multiplier of each column are stored for all later lines.
[[gnu::cold]] bool CheckedChannelSource::set_scale(std::size_t c) noexcept {
    Channel& channel = channels_[c];
    const HeaderUnits units =
        header_units(std::string_view(channel.last_header.data(), channel.last_header_size));
    ColumnScale time;
    ColumnScale strain;
    std::string problem;
    // Building the problem text can throw while the method is noexcept; catching here turns that
    // into a recorded failure rather than a termination.
    try {
        if (!scale_column(Quantity::time, units.time, checks_.time_unit, time, problem)) {
            return fail_at(c, channel.last_header_line, "column 1, the time, %s", problem.c_str());
        }
        if (!scale_column(Quantity::strain, units.strain, checks_.strain_unit, strain, problem)) {
            return fail_at(c, channel.last_header_line, "column 2, the strain, %s",
                           problem.c_str());
        }
    } catch (...) {  // no memory for the words of the problem
        return fail_at(c, channel.last_header_line, "the units of the header cannot be checked");
    }
    channel.scale = {time.shift, time.multiplier, strain.shift, strain.multiplier};
    return true;
}

// Prefers the input's own detail, then the system error's text, then a plain message.
[[gnu::cold]] bool CheckedChannelSource::fail_read(std::size_t c, std::int64_t line) noexcept {
    const ByteInput& input = channels_[c].input;
    if (*input.failure_detail() != '\0') {
        return fail_at(c, line, "%s", input.failure_detail());
    }
    if (input.system_error() != 0) {
        return fail_at(c, line, "the file could not be read to its end: %s",
                       std::strerror(input.system_error()));
    }
    return fail_at(c, line, "the file could not be read to its end");
}

CheckedChannelSource::Read CheckedChannelSource::read_data_line(std::size_t c, double& time,
                                                                double& strain,
                                                                std::int64_t& line) noexcept {
    Channel& channel = channels_[c];
    for (;;) {
        const char* first = nullptr;
        const char* last = nullptr;
        const LineStatus status = next_line(channel, first, last);
        if (status == LineStatus::end) {
            return Read::end;
        }
        if (status == LineStatus::read_error) {
            // The unreadable line was never counted, so it is one past the last line read.
            static_cast<void>(fail_read(c, channel.line_number + 1));
            return Read::failed;
        }
        // A header longer than the buffer before any data is skipped whole; any other over-long
        // line fails.
        if (status == LineStatus::too_long) {
            const ParsedLine start = parse_line(first, last);
            const bool header = start.kind == LineKind::header ||
                                (start.kind == LineKind::bad_cell && start.column == 1);
            if (!channel.data_began && header) {
                ++channel.line_number;
                // The header kept before is dropped, since units that came before this line do not
                // describe the data.
                channel.last_header_size = 0;  // a line this long names no unit
                channel.last_header_line = channel.line_number;
                if (!skip_rest_of_line(channel)) {
                    static_cast<void>(fail_read(c, channel.line_number));
                    return Read::failed;
                }
                continue;
            }
            static_cast<void>(fail_at(c, channel.line_number + 1,
                                      "the line is longer than the %llu bytes read at a time",
                                      static_cast<unsigned long long>(channel.capacity)));
            return Read::failed;
        }
        line = channel.line_number;
        // Only the first line can start with the byte order mark, and only when it holds at least
        // three bytes.
        if (line == 1 && last - first >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0) {
            first += 3;  // a byte order mark
        }
        ParsedLine parsed = parse_line_as_written(first, last, channel.scale);
        char text[kExcerptSize];
        switch (parsed.kind) {
            case LineKind::blank:
                continue;
            // Header lines are allowed only before the data begins; after that they fail.
            case LineKind::header:
                if (!channel.data_began) {
                    keep_header(channel, first, last);
                    continue;
                }
                escape_excerpt(std::string_view(first, static_cast<std::size_t>(last - first)),
                               text, sizeof text);
                static_cast<void>(fail_at(c, line,
                                          "\"%s\" is not a time and a strain; text after the "
                                          "data has begun",
                                          text));
                return Read::failed;
            case LineKind::wrong_fields:
                escape_excerpt(std::string_view(first, static_cast<std::size_t>(last - first)),
                               text, sizeof text);
                static_cast<void>(fail_at(c, line,
                                          "%llu fields where a time and a strain were expected "
                                          "(\"%s\"); --table reads files of more columns",
                                          static_cast<unsigned long long>(parsed.fields), text));
                return Read::failed;
            case LineKind::bad_cell:
                // Before the data, a two-field line whose first field is not a number is taken as
                // a header such as "Time Strain".
                if (!channel.data_began && parsed.column == 1) {
                    keep_header(channel, first, last);  // a header of two fields
                    continue;
                }
                if (checks_.skip_bad_rows) {
                    // A skipped row also counts as the data's start, so later header lines fail
                    // and no header sets units any more.
                    channel.data_began = true;
                    return Read::bad_row;
                }
                escape_excerpt(std::string_view(
                                   parsed.cell_first,
                                   static_cast<std::size_t>(parsed.cell_last - parsed.cell_first)),
                               text, sizeof text);
                static_cast<void>(fail_at(
                    c, line,
                    "column %llu holds %s%s%s, not a number; --skip-bad-rows leaves such "
                    "rows out",
                    static_cast<unsigned long long>(parsed.column),
                    text[0] == '\0' ? "an empty cell" : "\"", text, text[0] == '\0' ? "" : "\""));
                return Read::failed;
            // The first data line sets the scale from the header before it and is parsed again,
            // since the decimal shifts can change the values it read.
            case LineKind::data:
                if (!channel.data_began) {
                    if (!set_scale(c)) {
                        return Read::failed;
                    }
                    parsed = parse_line_as_written(first, last, channel.scale);
                }
                channel.data_began = true;
                time = parsed.time;
                strain = parsed.strain;
                if (channel.scale.time_multiplier != 1) [[unlikely]] {
                    time = apply_unit_factor(time, {0, channel.scale.time_multiplier});
                }
                if (channel.scale.strain_multiplier != 1) [[unlikely]] {
                    strain = apply_unit_factor(strain, {0, channel.scale.strain_multiplier});
                }
                return Read::pair;
        }
    }
}

// Adds the checks across lines of one file: where the first left-out row was, and that time never
// goes back. Equal times pass, and the time compared is the scaled one.
CheckedChannelSource::Read CheckedChannelSource::take_data_line(std::size_t c, double& time,
                                                                double& strain) noexcept {
    Channel& channel = channels_[c];
    std::int64_t line = 0;
    const Read read = read_data_line(c, time, strain, line);
    if (read != Read::pair) {
        if (read == Read::bad_row && skipped_.count == 0) {
            skipped_.input = static_cast<int>(c);  // where the first row left out is
            skipped_.line = channel.line_number;
        }
        return read;
    }
    if (channel.rows > 0 && time < channel.last_time) {
        static_cast<void>(fail_at(c, line, "the time %.12g goes back from %.12g on line %lld", time,
                                  channel.last_time,
                                  static_cast<long long>(channel.last_time_line)));
        return Read::failed;
    }
    channel.last_time = time;
    channel.last_time_line = line;
    ++channel.rows;
    return Read::pair;
}

// Passes when the largest and smallest times differ by no more than the tolerance. Otherwise the
// failure names the file farthest from the middle time: for 1.0, 1.0 and 1.3 the middle is 1.0, so
// the third file is named; on a tie the lower index stays.
bool CheckedChannelSource::times_agree(const std::array<double, kChannelCount>& times,
                                       std::int64_t row) noexcept {
    const auto [low, high] = std::minmax_element(times.begin(), times.end());
    if (*high - *low <= tolerance_) {
        return true;
    }
    // Named against the file whose time is farthest from the middle one.
    std::array<double, kChannelCount> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::size_t outlier = 0;
    for (std::size_t c = 1; c < kChannelCount; ++c) {
        if (std::abs(times[c] - sorted[1]) > std::abs(times[outlier] - sorted[1])) {
            outlier = c;
        }
    }
    return fail_at(outlier, 0,
                   "row %lld: the times %.12g (%s), %.12g (%s) and %.12g (%s) differ by more "
                   "than %.6g s; --time-tolerance sets the tolerance, --pair-by-position pairs "
                   "the rows by position",
                   static_cast<long long>(row), times[0], channels_[0].name.c_str(), times[1],
                   channels_[1].name.c_str(), times[2], channels_[2].name.c_str(), tolerance_);
}

// Without a known tolerance, the first row's times are kept unchecked; the second row sets the
// tolerance to half the X file's first interval and checks both rows. Example: X times 0.000 then
// 0.002 give 0.001.
bool CheckedChannelSource::check_times(const std::array<double, kChannelCount>& times) noexcept {
    if (checks_.pair_by_position) {
        return true;
    }
    if (tolerance_known_) {
        return times_agree(times, rows_ + 1);
    }
    if (rows_ == 0) {
        first_times_ = times;  // checked once the second row tells the tolerance
        return true;
    }
    // Half the X file's first sample interval.
    tolerance_ = std::max(0.0, (times[0] - first_times_[0]) / 2);
    tolerance_known_ = true;
    return times_agree(first_times_, 1) && times_agree(times, rows_ + 1);
}

// After a failure or a file's end, every call returns false. Each row reads all three files even
// when one has ended, so read_at_end_ can record which files read a line that no kept row used.
bool CheckedChannelSource::read_row(SampleRow& row) noexcept {
    if (failure_.any() || ended_ >= 0) {
        return false;
    }
    for (;;) {
        std::array<double, kChannelCount> times{};
        std::array<double, kChannelCount> strains{};
        bool bad = false;
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            const Read read = take_data_line(c, times[c], strains[c]);
            // A bad row still counts as read here: its line was taken, though no row kept it.
            read_at_end_[c] = read == Read::pair || read == Read::bad_row;
            switch (read) {
                case Read::pair:
                    break;
                case Read::bad_row:
                    bad = true;
                    break;
                case Read::failed:
                    return false;
                // Only the first file to end is kept; the others go on being read for this row.
                case Read::end:
                    if (ended_ < 0) {
                        ended_ = static_cast<int>(c);
                    }
                    break;
            }
        }
        if (ended_ >= 0) {
            if (rows_ == 0) {
                // With no row at all, fail_no_rows names the reason; a recorded failure makes
                // unused_input report nothing.
                static_cast<void>(fail_no_rows());
            } else if (!tolerance_known_ && !checks_.pair_by_position) {
                tolerance_known_ = true;  // one row: no interval, the times must be equal
                // A single row gives no interval, so it is checked now, as no second row derived a
                // tolerance.
                static_cast<void>(times_agree(first_times_, 1));
            }
            return false;
        }
        // A bad cell in any file drops the whole row for all three files, and the next row is
        // read.
        if (bad) {
            ++skipped_.count;
            continue;
        }
        if (!check_times(times)) {
            return false;
        }
        ++rows_;
        // The row's time is the third file's.
        row.time = times[2];
        row.x = strains[0];
        row.d = strains[1];
        row.y = strains[2];
        return true;
    }
}

// Blames, in this order, rows all left out as bad, then files holding only header lines, then
// files with no line of numbers.
bool CheckedChannelSource::fail_no_rows() noexcept {
    const auto c = static_cast<std::size_t>(ended_);
    const Channel& channel = channels_[c];
    if (skipped_.count > 0) {
        return fail_at(skipped_.input < 0 ? 0 : static_cast<std::size_t>(skipped_.input),
                       skipped_.line, "every row was left out as bad (%lld); no data row is left",
                       static_cast<long long>(skipped_.count));
    }
    if (channel.first_header[0] != '\0') {
        return fail_at(c, 0,
                       "no data row: no line holds a time and a strain, only header lines "
                       "(the first: \"%s\")",
                       channel.first_header.data());
    }
    return fail_at(c, 0, "no data row: the file holds no line of numbers");
}

// Reads the rest of the file, so it can be used only once the rows are done. It stops after
// `enough` lines, at the end or at a read failure. Over-long lines are skipped uncounted, and
// every line that is neither blank nor header counts, bad cells and wrong field counts included.
std::int64_t CheckedChannelSource::count_data_lines_left(std::size_t c,
                                                         std::int64_t enough) noexcept {
    Channel& channel = channels_[c];
    std::int64_t count = 0;
    while (count < enough) {
        const char* first = nullptr;
        const char* last = nullptr;
        const LineStatus status = next_line(channel, first, last);
        if (status == LineStatus::too_long) {
            ++channel.line_number;
            if (!skip_rest_of_line(channel)) {
                return count;
            }
            continue;
        }
        if (status != LineStatus::line) {
            return count;
        }
        const LineKind kind = parse_line(first, last).kind;
        count += kind == LineKind::blank || kind == LineKind::header ? 0 : 1;
    }
    return count;
}

// After a recorded failure nothing is reported. At the row limit, the first file with one more
// data line is named. After a file ended, each file's unused lines are counted, the line read for
// the row not kept included, and the file with the most is named; on a tie the lower index stays.
UnusedInput CheckedChannelSource::unused_input(const LoopStop& stop) noexcept {
    UnusedInput unused;
    if (failure_.any()) {
        return unused;
    }
    if (stop.row_limit_reached) {
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            if (count_data_lines_left(c, 1) > 0) {  // one line tells: no need to count
                unused.input = static_cast<int>(c);
                std::snprintf(unused.reason.data(), unused.reason.size(),
                              "the limit of %lld rows was reached",
                              static_cast<long long>(stop.rows));
                return unused;
            }
        }
        return unused;
    }
    if (ended_ < 0) {
        return unused;
    }
    // The file that ended first; the others' rows read for this row were not
    // kept, and the longest tells how many rows were left.
    std::array<std::int64_t, kChannelCount> left{};
    std::size_t longest = 0;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        left[c] = (read_at_end_[c] ? 1 : 0) +
                  count_data_lines_left(c, std::numeric_limits<std::int64_t>::max());
        longest = left[c] > left[longest] ? c : longest;
    }
    if (left[longest] == 0) {
        return unused;
    }
    // Example: the first file ended after 100 rows, while the third read a line for row 101 and
    // holds 4 lines more; left is 5, and the message says the third file holds 5 more.
    const auto ended = static_cast<std::size_t>(ended_);
    unused.input = static_cast<int>(longest);
    std::snprintf(unused.reason.data(), unused.reason.size(),
                  "%s ended after %lld rows; %s holds %lld more", channels_[ended].name.c_str(),
                  static_cast<long long>(rows_), channels_[longest].name.c_str(),
                  static_cast<long long>(left[longest]));
    return unused;
}

}  // namespace tervalin
