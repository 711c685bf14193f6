#include "table_reader.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <system_error>

#include "column_units.hpp"
#include "number_scanner.hpp"
#include "strain_units.hpp"
#include "utf8_text.hpp"
#include "windows_1252.hpp"

namespace tervalin {
namespace {

constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

constexpr char kBlankRuns = '\0';  // the separator value of runs of blanks

// The separator character of a delimiter; kBlankRuns for space.
constexpr char separator_of(TableDelimiter delimiter) noexcept {
    switch (delimiter) {
        case TableDelimiter::comma:
            return ',';
        case TableDelimiter::semicolon:
            return ';';
        case TableDelimiter::tab:
            return '\t';
        case TableDelimiter::space:
        case TableDelimiter::detect:
            break;
    }
    return kBlankRuns;
}

constexpr TableDelimiter delimiter_of(char separator) noexcept {
    switch (separator) {
        case ',':
            return TableDelimiter::comma;
        case ';':
            return TableDelimiter::semicolon;
        case '\t':
            return TableDelimiter::tab;
        default:
            return TableDelimiter::space;
    }
}

// One field of a line: its text, inside the quotes of a quoted field.
struct Field {
    char* first;
    char* last;
    bool quoted;   // the text is from inside quotes: blanks may surround it
    bool escaped;  // the text holds "" pairs, each standing for one quote
    bool whole;    // text follows the closing quote: the text runs from the opening one
};

// Cuts the fields off one line, left to right.
class FieldCursor {
public:
    FieldCursor(char* first, char* last, char separator, DecimalMark mark) noexcept
        : p_(first), last_(last), separator_(separator), mark_(mark) {
        if (separator_ == kBlankRuns) {
            skip_trim();
            more_ = p_ != last_;
        }
    }

    // The next field; false past the last one.
    bool next(Field& field) noexcept {
        if (!more_) {
            return false;
        }
        skip_trim();
        if (p_ != last_ && *p_ == '"') {
            quoted(field);
        } else {
            plain(field);
        }
        return true;
    }

    // Reads the next field as a number in one pass when it is a plain one;
    // false, the cursor unmoved, for anything else (next() tells what).
    [[gnu::always_inline]] bool number(double& value, int shift = 0) noexcept {
        if (!more_) {
            return false;
        }
        char* const start = p_;
        skip_trim();
        const ScanResult scanned =
            shift == 0 ? scan_number(p_, last_, mark_) : scan_number(p_, last_, mark_, shift);
        if (scanned.ec != std::errc{}) {
            p_ = start;
            return false;
        }
        char* q = p_ + (scanned.ptr - p_);
        if (separator_ == kBlankRuns) {
            if (q != last_ && !is_blank(*q)) {
                p_ = start;
                return false;
            }
            p_ = q;
            skip_trim();
            more_ = p_ != last_;
        } else {
            while (q != last_ && is_trim(*q)) {
                ++q;
            }
            if (q != last_ && *q != separator_) {
                p_ = start;
                return false;
            }
            more_ = q != last_;
            p_ = more_ ? q + 1 : q;
        }
        value = scanned.value;
        return true;
    }

private:
    // Blanks that surround a field: spaces, and tabs unless tab separates.
    [[nodiscard]] bool is_trim(char c) const noexcept {
        return c == ' ' || (c == '\t' && separator_ != '\t');
    }
    void skip_trim() noexcept {
        while (p_ != last_ && is_trim(*p_)) {
            ++p_;
        }
    }
    // Finds the end of the text from p_ on and moves past what follows it.
    char* take_to_separator() noexcept {
        char* q = p_;
        if (separator_ == kBlankRuns) {
            while (q != last_ && !is_blank(*q)) {
                ++q;
            }
            p_ = q;
            skip_trim();
            more_ = p_ != last_;
            return q;
        }
        const char separator = separator_;
        while (q != last_ && *q != separator) {
            ++q;
        }
        more_ = q != last_;
        p_ = more_ ? q + 1 : q;
        return q;
    }

    void plain(Field& field) noexcept {
        field.first = p_;
        char* end = take_to_separator();
        while (end != field.first && is_trim(end[-1])) {
            --end;
        }
        field.last = end;
        field.quoted = false;
        field.escaped = false;
        field.whole = false;
    }

    void quoted(Field& field) noexcept {
        char* const opening = p_;
        char* q = p_ + 1;
        field.first = q;
        field.quoted = true;
        field.escaped = false;
        field.whole = false;
        for (;;) {
            q = static_cast<char*>(std::memchr(q, '"', static_cast<std::size_t>(last_ - q)));
            if (q == nullptr) {  // no closing quote: the field runs to the line's end
                field.last = last_;
                p_ = last_;
                more_ = false;
                return;
            }
            if (q + 1 != last_ && q[1] == '"') {
                field.escaped = true;
                q += 2;
                continue;
            }
            break;
        }
        field.last = q;
        p_ = q + 1;
        skip_trim();
        if (p_ == last_) {
            more_ = false;
            return;
        }
        if (separator_ == kBlankRuns ? p_ != q + 1 : *p_ == separator_) {
            // Blanks or the separator follow the closing quote.
            if (separator_ != kBlankRuns) {
                ++p_;
            }
            more_ = true;
            return;
        }
        // Text after the closing quote: the field is everything up to the
        // separator, quotes included.
        field.first = opening;
        field.escaped = false;
        field.whole = true;
        char* end = take_to_separator();
        while (end != field.first && is_trim(end[-1])) {
            --end;
        }
        field.last = end;
    }

    char* p_;
    char* last_;
    char separator_;
    DecimalMark mark_;
    bool more_ = true;
};

enum class Cell { number, empty, text };

// Converts a whole field by the channel file grammar, blanks around it aside.
Cell convert_cell(Field field, DecimalMark mark, double& value, int shift = 0) noexcept {
    // Blanks inside quotes are no part of a number either.
    while (field.quoted && field.first != field.last && is_blank(*field.first)) {
        ++field.first;
    }
    while (field.quoted && field.first != field.last && is_blank(field.last[-1])) {
        --field.last;
    }
    if (field.first == field.last) {
        return Cell::empty;
    }
    if (field.escaped || field.whole) {
        return Cell::text;  // quotes are part of no number
    }
    const ScanResult scanned = scan_number(field.first, field.last, mark, shift);
    if (scanned.ec != std::errc{} || scanned.ptr != field.last) {
        return Cell::text;
    }
    value = scanned.value;
    return Cell::number;
}

// The field's text as the header means it: "" read as one quote.
std::string field_text(const Field& field) {
    std::string text;
    for (const char* p = field.first; p != field.last; ++p) {
        text += *p;
        if (field.escaped && *p == '"' && p + 1 != field.last) {
            ++p;  // the second quote of a pair
        }
    }
    return text;
}

// Converts the text of one field as FieldScanner gives it, read on its own
// as FieldCursor reads it within its line: a plain number in one pass, else
// the field; `field` is the field then.
Cell convert_text(char* first, char* last, char separator, DecimalMark mark, double& value,
                  Field& field, int shift = 0) noexcept {
    FieldCursor cursor(first, last, separator, mark);
    if (cursor.number(value, shift)) {
        return Cell::number;
    }
    if (!cursor.next(field)) {
        field = Field{first, first, false, false, false};
        return Cell::empty;
    }
    return convert_cell(field, mark, value, shift);
}

// True when the field is a time stamp, "2024-03-15 10:42:07.125" or "10:42:07".
bool is_time_stamp(const Field& field) noexcept {
    return !field.escaped && !field.whole &&
           looks_like_time_stamp(
               std::string_view(field.first, static_cast<std::size_t>(field.last - field.first)));
}

// Cuts the fields off a line that comes in pieces where FieldCursor cuts
// them off the whole line, whatever the pieces. A field's text is its bytes
// from the first one that is no blank around it (for runs of blanks: no
// blank) to its separator, or to the line's end: FieldCursor reads the same
// field from that text alone.
class FieldScanner {
public:
    explicit FieldScanner(char separator) noexcept : separator_(separator) { start_line(); }

    void start_line() noexcept {
        state_ = separator_ == kBlankRuns ? State::between : State::start;
    }

    struct Step {
        const char* next;        // where the next step starts
        const char* text_first;  // the field's text among the bytes stepped over
        const char* text_last;
        bool field_end;  // the field ended at its separator, which was stepped over
    };

    // Steps over [p, last), or over the rest of the current field and its
    // separator when it ends before `last`.
    Step step(const char* p, const char* last) noexcept {
        const char* text = p;
        for (;;) {
            switch (state_) {
                case State::between:
                    while (p != last && is_blank(*p)) {
                        ++p;
                    }
                    if (p == last) {
                        return {p, p, p, false};
                    }
                    state_ = State::start;
                    break;
                case State::start:
                    while (p != last && is_trim(*p)) {
                        ++p;
                    }
                    text = p;
                    if (p == last) {
                        return {p, p, p, false};
                    }
                    if (*p == '"') {
                        state_ = State::quoted;
                        ++p;
                    } else {
                        state_ = State::plain;
                    }
                    break;
                case State::plain: {
                    const char* const end = find_end(p, last);
                    if (end == last) {
                        return {last, text, last, false};
                    }
                    return end_field(text, end);
                }
                case State::quoted: {
                    const auto* quote = static_cast<const char*>(
                        std::memchr(p, '"', static_cast<std::size_t>(last - p)));
                    if (quote == nullptr) {
                        return {last, text, last, false};
                    }
                    p = quote + 1;
                    state_ = State::quote_seen;
                    break;
                }
                case State::quote_seen:
                    // A closing quote, or the first of a pair: the next byte tells.
                    if (p == last) {
                        return {last, text, last, false};
                    }
                    if (*p == '"') {
                        state_ = State::quoted;
                        ++p;
                    } else if (ends_field(*p)) {
                        return end_field(text, p);
                    } else {
                        state_ = State::plain;
                    }
                    break;
            }
        }
    }

    // At the line's end: true when a field ends there, whose text was all
    // stepped over.
    [[nodiscard]] bool end_line() const noexcept { return state_ != State::between; }

    // Blanks around a field.
    [[nodiscard]] bool is_trim(char c) const noexcept {
        return c == ' ' || (c == '\t' && separator_ != '\t');
    }
    // True in a field's text outside quotes, where blanks at its end are
    // blanks around it; in quotes, when the line's end would end a field
    // whose quotes are still open.
    [[nodiscard]] bool in_plain_text() const noexcept { return state_ == State::plain; }
    [[nodiscard]] bool in_quotes() const noexcept { return state_ == State::quoted; }

private:
    enum class State {
        between,     // runs of blanks: before a field
        start,       // blanks around the field before its text
        plain,       // text outside quotes
        quoted,      // inside quotes
        quote_seen,  // a quote inside quotes just passed
    };

    [[nodiscard]] bool ends_field(char c) const noexcept {
        return separator_ == kBlankRuns ? is_blank(c) : c == separator_;
    }
    [[nodiscard]] const char* find_end(const char* p, const char* last) const noexcept {
        if (separator_ != kBlankRuns) {
            const void* at = std::memchr(p, separator_, static_cast<std::size_t>(last - p));
            return at == nullptr ? last : static_cast<const char*>(at);
        }
        while (p != last && !is_blank(*p)) {
            ++p;
        }
        return p;
    }
    Step end_field(const char* text, const char* separator) noexcept {
        state_ = separator_ == kBlankRuns ? State::between : State::start;
        return {separator + 1, text, separator, true};
    }

    char separator_;
    State state_ = State::start;
};

// A column asked for: a 1-based number or a name.
struct ColumnChoice {
    std::optional<std::size_t> number;
    std::string name;
};

// Blanks around, then one pair of double quotes around.
std::string_view trim_choice(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

ColumnChoice parse_choice(const std::string& given) {
    const std::string_view text = trim_choice(given);
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        return {std::nullopt, std::string(text)};
    }
    constexpr std::size_t kCap = std::numeric_limits<std::size_t>::max() / 16;
    std::size_t number = 0;
    for (const char c : text) {
        number = std::min(number * 10 + static_cast<std::size_t>(c - '0'), kCap);
    }
    return {number, {}};
}

// `text` escaped and cut as TableStop::found is.
std::string excerpt_of(std::string_view text) {
    std::array<char, kExcerptSize> out{};
    escape_excerpt(text, out.data(), out.size());
    return out.data();
}

// The field of `text` alone, for its name.
Field read_field(char* first, char* last, char separator) noexcept {
    FieldCursor cursor(first, last, separator, DecimalMark::point);
    Field field{first, first, false, false, false};
    if (!cursor.next(field)) {
        field = Field{first, first, false, false, false};
    }
    return field;
}

// "';'", "tabs": the separator as messages name it.
const char* separator_words(char separator) noexcept {
    switch (separator) {
        case ',':
            return "','";
        case ';':
            return "';'";
        case '\t':
            return "tabs";
        default:
            return "blanks";
    }
}

// ---------------------------------------------------------------- names

std::string_view trim_blanks(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool same_letters(std::string_view a, std::string_view b) noexcept {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == y; });
}

// A column name cut into its word and its unit: "Time [s]", "t (ms)", "Zeit/s",
// "Time, s".
struct NameParts {
    std::string_view word;
    std::string_view unit;
    bool has_unit = false;
};

NameParts name_parts(std::string_view name) noexcept {
    name = trim_blanks(name);
    if (!name.empty()) {
        const char close = name.back();
        const char open = close == ']' ? '[' : close == ')' ? '(' : close == '}' ? '{' : '\0';
        const std::size_t at = open == '\0' ? std::string_view::npos : name.rfind(open);
        if (at != std::string_view::npos && at > 0) {
            return {trim_blanks(name.substr(0, at)),
                    trim_blanks(name.substr(at + 1, name.size() - at - 2)), true};
        }
        // "Zeit/s", "Time, s"
        const std::size_t mark = name.find_first_of("/,");
        if (mark != std::string_view::npos && mark > 0) {
            return {trim_blanks(name.substr(0, mark)), trim_blanks(name.substr(mark + 1)), true};
        }
    }
    return {name, {}, false};
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) noexcept {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return same_letters(word, w); });
}

// "Time", "t [s]", "Zeit/s": a name the time goes by, its unit (if any) one of time.
bool names_the_time(std::string_view name) noexcept {
    const NameParts parts = name_parts(name);
    if (!is_one_of(parts.word, {"time", "t", "zeit", "temps", "tiempo", "tempo", "tid", "czas"})) {
        return false;
    }
    return !parts.has_unit || is_one_of(parts.unit, {"s",  "sec",  "secs", "second",    "seconds",
                                                     "ms", "msec", "us",   "\xC2\xB5s", "\xCE\xBCs",
                                                     "ns", "min",  "mins", "minute",    "minutes",
                                                     "h",  "hr",   "hrs",  "hour",      "hours"});
}

// "Sample", "No.", "Sample # [-]": a name of a count of the rows.
bool names_a_count(std::string_view name) noexcept {
    std::string_view words = name_parts(name).word;
    bool any = false;
    while (!words.empty()) {
        const std::size_t end = std::min(words.find(' '), words.size());
        if (!is_one_of(words.substr(0, end),
                       {"sample", "samples", "index", "no", "no.", "nr", "nr.", "#", "number",
                        "count", "point", "points", "scan", "scans"})) {
            return false;
        }
        any = true;
        words = trim_blanks(words.substr(end));
    }
    return any;
}

// A line of units under the names: "s;µm/m;µm/m;µm/m;N", empty cells and
// "-" allowed, one unit at least.
bool is_units_line(const std::vector<std::string>& cells) noexcept {
    bool any = false;
    for (const std::string& cell : cells) {
        const std::string_view text = trim_blanks(cell);
        if (text.empty() || text == "-") {
            continue;
        }
        if (!is_unit_cell(text)) {
            return false;
        }
        any = true;
    }
    return any;
}

// True when `text` is a whole number of the grammar.
bool is_number_text(std::string_view text) noexcept {
    text = trim_blanks(text);
    const ScanResult scanned = scan_number(text.data(), text.data() + text.size());
    return !text.empty() && scanned.ec == std::errc{} && scanned.ptr == text.data() + text.size();
}

// The name of column `index` as --columns can ask for it, or "".
std::string name_to_ask(const std::vector<std::string>& names, std::size_t index) {
    if (index >= names.size()) {
        return {};
    }
    const std::string& name = names[index];
    const bool plain =
        !name.empty() && name.find_first_of(",\"$`\\") == std::string::npos &&
        !is_blank(name.front()) && !is_blank(name.back()) && !name.ends_with("...") &&
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        escape_text(name) == name;
    // A name asks for the first column of that name.
    if (!plain || static_cast<std::size_t>(std::find(names.begin(), names.end(), name) -
                                           names.begin()) != index) {
        return {};
    }
    return name;
}

// The --columns to suggest where column 1 cannot be the time: the column the
// names line names as the time or, where column 1 holds text, the first that
// holds a number; and the three after it, by name where every name can be
// asked for. "" when there is none.
std::string suggest_columns(const TableOpenResult& result) {
    std::size_t time = result.time_named;  // 1-based
    if (time == 0 && result.time_fault == TimeColumnFault::text) {
        for (std::size_t j = 1; j < result.first_values.size() && time == 0; ++j) {
            time = is_number_text(result.first_values[j]) ? j + 1 : 0;
        }
    }
    if (time == 0 || time + 3 > result.data_fields) {
        return {};
    }
    std::string by_name;
    std::string by_number;
    bool named = true;
    for (std::size_t j = time - 1; j < time + 3; ++j) {
        const std::string name = name_to_ask(result.names, j);
        named = named && !name.empty();
        if (j != time - 1) {
            by_name += ',';
            by_number += ',';
        }
        by_name += name;
        by_number += std::to_string(j + 1);
    }
    return named ? by_name : by_number;
}

// The names line found under one separator.
struct NamesLine {
    std::vector<std::string> names;  // the first ones, as far as kNamesSize holds them
    std::size_t size = 0;            // what they take of kNamesSize
    std::size_t left_out = 0;        // the names after them
    // For each column asked for by name: the first field of that name, and
    // the second where the line has the name twice.
    std::array<std::optional<std::size_t>, kTableColumnCount> found;
    std::array<std::optional<std::size_t>, kTableColumnCount> again;
};

constexpr std::size_t kNameOverhead = 32;  // what a name takes of kNamesSize besides its bytes
constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kLeadSize = 64;  // the bytes of a header line kept for messages

// A header line that looks like a row, as one separator reads it.
struct RowLook {
    std::size_t line = 0;
    std::size_t fields = 0;
    bool placeable = false;   // every chosen column is on the line
    bool comma_data = false;  // the chosen cells are numbers with a decimal comma
    bool time_text = false;   // the time's cell holds text, every other chosen one a number
    // Not placeable: the first column (0-3) that is not, and its 0-based field
    // (kUnknown for a name not found).
    std::size_t missing_column = 0;
    std::size_t missing_field = 0;
    TableStop stop;                   // placeable: why the line is no row
    std::vector<std::string> values;  // the first kListedColumns cells
};

// The search for the first data line through a table's header: the columns
// asked for, and for each separator that may be the table's, the names line
// found under it so far. A line comes in pieces, each read under every
// separator at once, and is judged at its end.
class HeaderSearch {
public:
    enum class Verdict {
        blank,      // blanks only
        header,     // a header line: its fields are names if none were found yet
        data,       // the first data line: separator(), index(), values(), names()
        misplaced,  // numbers only, among which the columns cannot all be placed
    };

    HeaderSearch(const TableOptions& options, DecimalMark mark)
        : options_(options),
          mark_(mark),
          detect_mark_(!options.decimal_comma && !options.decimal_point) {
        std::vector<char> separators;
        if (options.delimiter != TableDelimiter::detect) {
            separators.push_back(separator_of(options.delimiter));
        } else {
            separators = {'\t', ';'};
            if (!options.decimal_comma) {
                separators.push_back(',');
            }
            separators.push_back(kBlankRuns);
        }
        for (const char separator : separators) {
            candidates_.emplace_back(separator);
        }
        for (std::size_t c = 0; c < kTableColumnCount; ++c) {
            choices_[c] = parse_choice(options.columns[c]);
            bool repeated = false;
            for (std::size_t e = 0; e < c; ++e) {
                repeated =
                    repeated || (choices_[e].number == choices_[c].number &&
                                 (choices_[c].number || choices_[e].name == choices_[c].name));
            }
            needed_ += repeated ? 0 : 1;  // a names line has a field for each different column
        }
    }

    // The first column asked for as number 0, if any.
    [[nodiscard]] std::optional<std::size_t> zero_column() const {
        for (std::size_t c = 0; c < kTableColumnCount; ++c) {
            if (choices_[c].number == std::size_t{0}) {
                return c;
            }
        }
        return std::nullopt;
    }

    void begin_line() {
        blank_ = true;
        lead_size_ = 0;
        for (Candidate& candidate : candidates_) {
            candidate.scanner.start_line();
            candidate.field = 0;
            candidate.values = {};
            candidate.chosen_numbers = true;
            candidate.all_numbers = true;
            candidate.any_number = false;
            candidate.comma_numbers = true;
            candidate.time_text = false;
            candidate.point_seen = false;
            candidate.time_stamp = false;
            candidate.fault_field = kUnknown;
            candidate.cells.clear();
            candidate.size = 0;
            candidate.cut = false;
            candidate.overflow = false;
            // Where each column is, as far as the names found before this line tell.
            for (std::size_t c = 0; c < kTableColumnCount; ++c) {
                candidate.index[c] = choices_[c].number ? *choices_[c].number - 1
                                     : candidate.names && candidate.names->found[c]
                                         ? *candidate.names->found[c]
                                         : kUnknown;
            }
            // Vacuously true only where a gauge is in another column than the time.
            candidate.others_numbers = false;
            for (std::size_t c = 1; c < kTableColumnCount; ++c) {
                candidate.others_numbers =
                    candidate.others_numbers || candidate.index[c] != candidate.index[0];
            }
            candidate.line_names.emplace();
        }
    }

    // The next piece of the line.
    void take(const char* first, const char* last) {
        blank_ = blank_ && std::all_of(first, last, is_blank);
        const std::size_t lead =
            std::min(kLeadSize - lead_size_, static_cast<std::size_t>(last - first));
        std::memcpy(lead_.data() + lead_size_, first, lead);
        lead_size_ += lead;
        for (Candidate& candidate : candidates_) {
            for (const char* p = first; p != last;) {
                const FieldScanner::Step step = candidate.scanner.step(p, last);
                const auto size = static_cast<std::size_t>(step.text_last - step.text_first);
                const std::size_t kept = std::min(size, kHeaderCellSize - candidate.size);
                std::memcpy(candidate.text.data() + candidate.size, step.text_first, kept);
                candidate.size += kept;
                if (kept < size) {
                    // Past the bytes looked at, only blanks after the text may follow.
                    const FieldScanner& scanner = candidate.scanner;
                    candidate.cut =
                        candidate.cut || !std::all_of(step.text_first + kept, step.text_last,
                                                      [&](char c) { return scanner.is_trim(c); });
                    candidate.overflow = true;
                }
                p = step.next;
                if (step.field_end) {
                    finish_field(candidate);
                }
            }
        }
    }

    // At the end of line `line`: what the line is; with misplaced, `result`
    // tells which column and why.
    Verdict end_line(TableOpenResult& result, std::size_t line) {
        if (blank_) {
            // Passed over as if absent, as a blank line that fits in the
            // buffer is before it gets here: a units line under the names
            // stays one across it.
            return Verdict::blank;
        }
        saw_text_ = true;
        if (is_header_end_marker()) {
            // "***End_of_Header***": everything above it was header.
            for (Candidate& candidate : candidates_) {
                candidate.names.reset();
                candidate.units.reset();
                candidate.names_last = false;
                candidate.look.reset();
                candidate.bad_rows = 0;
            }
            last_header_ = lead_;
            last_header_size_ = lead_size_;
            return Verdict::header;
        }
        for (Candidate& candidate : candidates_) {
            // Blanks past the bytes looked at in quotes still open are text.
            candidate.cut = candidate.cut || (candidate.overflow && candidate.scanner.in_quotes());
            if (candidate.scanner.end_line()) {
                finish_field(candidate);
            }
        }
        for (chosen_ = 0; chosen_ < candidates_.size(); ++chosen_) {
            const Candidate& candidate = candidates_[chosen_];
            if (!place(candidate) && (candidate.chosen_numbers || found_comma_data(candidate))) {
                return Verdict::data;
            }
        }
        for (chosen_ = 0; chosen_ < candidates_.size(); ++chosen_) {
            const Candidate& candidate = candidates_[chosen_];
            if (candidate.field < 2 || !candidate.all_numbers) {
                continue;
            }
            const std::size_t c = place(candidate).value_or(0);
            const std::optional<NamesLine>& names = candidate.names;
            result.column = options_.columns[c];
            result.data_fields = candidate.field;
            const bool name_missing = !choices_[c].number && (!names || !names->found[c]);
            result.status =
                name_missing ? TableOpenStatus::unknown_name : TableOpenStatus::past_last_column;
            if (names) {
                result.names = names->names;
                result.names_left_out = names->left_out;
            }
            return Verdict::misplaced;
        }
        const bool number_start = starts_like_a_number();
        for (Candidate& candidate : candidates_) {
            const std::optional<std::size_t> missing = place(candidate);
            const bool comma_data = !missing && candidate.comma_numbers;
            // Every chosen column there, and a number where a row has one;
            // below the names, a number in any of them.
            const bool bad_row =
                !missing && (number_start || candidate.others_numbers || comma_data ||
                             (candidate.any_number && candidate.names));
            if (bad_row || number_start) {
                if (!candidate.look) {
                    candidate.look = look_of(candidate, line, missing, comma_data);
                }
                if (bad_row && candidate.bad_rows++ == 0) {
                    candidate.first_bad = candidate.look->line == line
                                              ? candidate.look->stop
                                              : look_of(candidate, line, missing, comma_data).stop;
                }
                candidate.names_last = false;
            } else if (candidate.field >= needed_) {
                if (candidate.names_last && is_units_line(candidate.line_names->names)) {
                    // "s;µm/m;µm/m;µm/m" under the names.
                    candidate.units = std::move(candidate.line_names->names);
                    candidate.names_last = false;
                } else {
                    // The names line, as far as the data goes up; what looked
                    // like rows before it was header.
                    candidate.names = std::move(candidate.line_names);
                    candidate.units.reset();
                    candidate.names_last = true;
                    candidate.look.reset();
                    candidate.bad_rows = 0;
                }
            } else {
                candidate.names_last = false;
            }
        }
        last_header_ = lead_;
        last_header_size_ = lead_size_;
        return Verdict::header;
    }

    // After a data line: the separator, the columns' field indexes, the row,
    // the names.
    [[nodiscard]] char separator() const noexcept { return candidates_[chosen_].separator; }
    [[nodiscard]] const std::array<std::size_t, kTableColumnCount>& index() const noexcept {
        return candidates_[chosen_].index;
    }
    [[nodiscard]] const std::array<double, kTableColumnCount>& values() const noexcept {
        return candidates_[chosen_].values;
    }
    [[nodiscard]] const std::optional<NamesLine>& names() const noexcept {
        return candidates_[chosen_].names;
    }
    // After a data line: the units line's cells, if any; the chosen cells'
    // text; whether the time is a time stamp; whether the numbers were found
    // to have a decimal comma.
    [[nodiscard]] const std::optional<std::vector<std::string>>& units() const noexcept {
        return candidates_[chosen_].units;
    }
    [[nodiscard]] const std::array<std::string, kTableColumnCount>& chosen_text() const noexcept {
        return candidates_[chosen_].chosen_text;
    }
    [[nodiscard]] bool time_stamps() const noexcept { return candidates_[chosen_].time_stamp; }
    [[nodiscard]] bool decimal_comma_found() const noexcept {
        return found_comma_data(candidates_[chosen_]) && !candidates_[chosen_].chosen_numbers;
    }
    // The lines before the data line that look like rows and are none: how
    // many, and the first one's stop.
    [[nodiscard]] std::size_t bad_rows() const noexcept { return candidates_[chosen_].bad_rows; }
    [[nodiscard]] const TableStop& first_bad() const noexcept {
        return candidates_[chosen_].first_bad;
    }

    // After a data line, with the default columns: false, with `result` telling
    // why, when the names line says column 1 is not the time. Only a names
    // line of as many fields as the data line says so: one of another width,
    // "# run 3, start time 10:42" over blanks, is no line of names.
    bool time_in_first_column(TableOpenResult& result) const {
        const Candidate& candidate = candidates_[chosen_];
        if (!candidate.names || candidate.names->names.empty() ||
            candidate.names->names.size() + candidate.names->left_out != candidate.field) {
            return true;
        }
        const std::vector<std::string>& names = candidate.names->names;
        const std::size_t time_named = first_time_name(names, 0);
        TimeColumnFault fault = TimeColumnFault::none;
        if (names_a_count(names[0])) {
            fault = TimeColumnFault::counts_rows;
        } else if (time_named > 1) {
            fault = TimeColumnFault::time_named;
        } else {
            return true;
        }
        refuse(candidate, fault, candidate.field, candidate.cells, result);
        return false;
    }

    // At the file's end without a data line: why there is none, or "" with
    // `result` telling the opening's error.
    std::string no_data(TableOpenResult& result, std::size_t lines) const {
        const Candidate* best = nullptr;
        for (const Candidate& candidate : candidates_) {
            if (candidate.look && (best == nullptr || better_look(candidate, *best))) {
                best = &candidate;
            }
        }
        if (best == nullptr) {
            if (!saw_text_) {
                return lines == 0 ? "no data row: the file is empty"
                                  : "no data row: the file holds blank lines only";
            }
            return "no data row: only header lines (the last: \"" +
                   excerpt_of(std::string_view(last_header_.data(), last_header_size_)) + "\")";
        }
        const RowLook& look = *best->look;
        if (!options_.columns_given && look.time_text) {
            refuse(*best, TimeColumnFault::text, look.fields, look.values, result);
            return {};
        }
        std::string text = "no data row: line " + std::to_string(look.line) + " holds " +
                           std::to_string(look.fields) + (look.fields == 1 ? " field" : " fields") +
                           " under " + separator_words(best->separator);
        if (!look.placeable) {
            if (look.missing_field == kUnknown) {
                result.status = TableOpenStatus::unknown_name;
                result.column = options_.columns[look.missing_column];
                if (best->names) {
                    result.names = best->names->names;
                    result.names_left_out = best->names->left_out;
                }
                return {};
            }
            return text + ", too few for column " + std::to_string(look.missing_field + 1);
        }
        if (look.stop.reason == TableStopReason::empty_cell) {
            text += " and column " + std::to_string(look.stop.column) + " is empty";
        } else {
            text += " and \"" + std::string(look.stop.found.data()) + "\" is not a number";
        }
        if (look.stop.decimal_comma) {
            text += "; a decimal comma? see --decimal-comma";
        }
        return text;
    }

private:
    // One separator's reading of the header.
    struct Candidate {
        explicit Candidate(char separator_char) : separator(separator_char), scanner(separator) {}

        char separator;
        FieldScanner scanner;
        std::optional<NamesLine> names;  // the names line found so far
        // The line being read: where each column is (kUnknown: a name not
        // found), the chosen fields' numbers, whether all the chosen ones
        // and all of them hold numbers, the fields read.
        std::array<std::size_t, kTableColumnCount> index{};
        std::array<double, kTableColumnCount> values{};
        bool chosen_numbers = true;
        bool all_numbers = true;
        std::size_t field = 0;
        // Whether a chosen cell holds a number; whether all of them would with
        // a decimal comma; whether all but the time's do, and the time's holds
        // text; the first chosen field that is no number, whether it is empty
        // or a number with a decimal comma, and its text; the first cells.
        bool any_number = false;
        bool comma_numbers = true;
        bool others_numbers = true;
        bool time_text = false;
        std::size_t fault_field = kUnknown;
        bool fault_empty = false;
        bool fault_comma = false;
        std::array<char, kExcerptSize> fault_text{};
        std::vector<std::string> cells;
        // The field being read: its first kHeaderCellSize bytes; whether
        // bytes followed them, and whether any of those is more than blanks
        // around the field.
        std::array<char, kHeaderCellSize> text{};
        std::size_t size = 0;
        bool overflow = false;
        bool cut = false;
        std::optional<NamesLine> line_names;  // the line's fields
        // The units line under the names, its cells; whether the last line
        // that was not blank was the names line.
        std::optional<std::vector<std::string>> units;
        bool names_last = false;
        // A chosen cell holds a number with a decimal point; the time's cell
        // holds a time stamp; the text of each chosen cell (as far as
        // kHeaderCellSize), to read it again once its unit is known.
        bool point_seen = false;
        bool time_stamp = false;
        std::array<std::string, kTableColumnCount> chosen_text;
        // Since the names line (or the file's start): the first line that
        // looks like a row, and how many of them are bad rows, the first one's stop.
        std::optional<RowLook> look;
        std::size_t bad_rows = 0;
        TableStop first_bad;
    };

    void finish_field(Candidate& candidate) {
        char* const first = candidate.text.data();
        char* const last = first + candidate.size;
        double value = 0.0;
        Field field{};
        const char separator = candidate.separator;
        const Cell cell =
            candidate.cut
                ? Cell::text
                : convert_text(first, last, separator,
                               separator == ',' ? DecimalMark::point : mark_, value, field);
        candidate.all_numbers = candidate.all_numbers && cell == Cell::number;
        // A number all the same with a decimal comma, which was not asked for.
        bool comma_number = false;
        if (cell == Cell::text && !candidate.cut && mark_ == DecimalMark::point &&
            separator != ',') {
            double ignored = 0.0;
            Field unused{};
            comma_number = convert_text(first, last, separator, DecimalMark::point_or_comma,
                                        ignored, unused) == Cell::number;
        }
        std::optional<std::string> text;
        const auto field_string = [&]() -> const std::string& {
            if (!text) {
                text = field_text(read_field(first, last, separator));
                if (candidate.cut) {
                    *text += "...";
                }
            }
            return *text;
        };
        for (std::size_t c = 0; c < kTableColumnCount; ++c) {
            if (candidate.index[c] != candidate.field) {
                continue;
            }
            candidate.values[c] = value;
            candidate.chosen_text[c].assign(first, last);
            // The time may be a time stamp, "2024-03-15 10:42:07.125".
            const bool stamp = c == 0 && cell == Cell::text && !candidate.cut &&
                               is_time_stamp(read_field(first, last, separator));
            const bool number = cell == Cell::number || stamp;
            candidate.chosen_numbers = candidate.chosen_numbers && number;
            candidate.any_number = candidate.any_number || cell == Cell::number;
            candidate.comma_numbers = candidate.comma_numbers && (number || comma_number);
            candidate.point_seen =
                candidate.point_seen ||
                (cell == Cell::number && std::memchr(first, '.', candidate.size) != nullptr);
            if (c == 0) {
                candidate.time_text = cell == Cell::text && !comma_number && !stamp;
                candidate.time_stamp = stamp;
            } else if (candidate.index[c] != candidate.index[0]) {
                candidate.others_numbers = candidate.others_numbers && cell == Cell::number;
            }
            if (!number && candidate.fault_field == kUnknown) {
                candidate.fault_field = candidate.field;
                candidate.fault_empty = cell == Cell::empty;
                candidate.fault_comma = comma_number;
                const Field found = read_field(first, last, separator);
                escape_excerpt(std::string_view(found.first,
                                                static_cast<std::size_t>(found.last - found.first)),
                               candidate.fault_text.data(), candidate.fault_text.size());
            }
        }
        if (candidate.field < kListedColumns) {
            candidate.cells.push_back(field_string());
        }
        if (candidate.line_names) {
            NamesLine& line = *candidate.line_names;
            // Names that are no UTF-8 are Windows-1252, as most Windows exports write them.
            std::string name = as_utf8(field_string());
            for (std::size_t c = 0; c < kTableColumnCount; ++c) {
                if (candidate.cut || choices_[c].number || name != choices_[c].name) {
                    continue;
                }
                if (!line.found[c]) {
                    line.found[c] = candidate.field;
                } else if (!line.again[c]) {
                    line.again[c] = candidate.field;
                }
            }
            const std::size_t size = name.size() + kNameOverhead;
            if (line.left_out == 0 && size <= kNamesSize - line.size) {
                line.size += size;
                line.names.push_back(std::move(name));
            } else {
                ++line.left_out;
            }
        }
        ++candidate.field;
        candidate.size = 0;
        candidate.overflow = false;
        candidate.cut = false;
    }

    // Numbers with a decimal comma and none with a point, under a separator
    // that is no comma, where no decimal mark was asked for.
    [[nodiscard]] bool found_comma_data(const Candidate& candidate) const noexcept {
        return detect_mark_ && candidate.separator != ',' && candidate.comma_numbers &&
               !candidate.point_seen;
    }

    // The line is "***End_of_Header***", blanks and separators around it aside.
    [[nodiscard]] bool is_header_end_marker() const noexcept {
        std::string_view text(lead_.data(), lead_size_);
        const auto around = [](char c) {
            return c == ' ' || c == '\t' || c == ';' || c == ',' || c == '"';
        };
        while (!text.empty() && around(text.front())) {
            text.remove_prefix(1);
        }
        while (!text.empty() && around(text.back())) {
            text.remove_suffix(1);
        }
        return same_letters(text, "***end_of_header***");
    }

    // The first column that cannot be placed on the line just read, if any.
    [[nodiscard]] static std::optional<std::size_t> place(const Candidate& candidate) {
        for (std::size_t c = 0; c < kTableColumnCount; ++c) {
            if (candidate.index[c] >= candidate.field) {
                return c;
            }
        }
        return std::nullopt;
    }

    // The line begins with a number, after blanks and a quote: "2024-03-15", "-1.5e".
    [[nodiscard]] bool starts_like_a_number() const noexcept {
        const char* p = lead_.data();
        const char* const end = p + lead_size_;
        while (p != end && is_blank(*p)) {
            ++p;
        }
        p += p != end && *p == '"' ? 1 : 0;
        return scan_number(p, end).ec == std::errc{};
    }

    [[nodiscard]] RowLook look_of(const Candidate& candidate, std::size_t line,
                                  std::optional<std::size_t> missing, bool comma_data) const {
        RowLook look;
        look.line = line;
        look.fields = candidate.field;
        look.placeable = !missing;
        look.comma_data = comma_data;
        look.time_text = !missing && candidate.time_text && candidate.others_numbers;
        look.values = candidate.cells;
        if (missing) {
            look.missing_column = *missing;
            look.missing_field = candidate.index[*missing];
            for (const std::size_t i : candidate.index) {
                if (i >= candidate.field && i < look.missing_field) {
                    look.missing_field = i;  // the first chosen field past the line's end
                }
            }
            for (std::size_t c = 0; c < kTableColumnCount; ++c) {
                if (candidate.index[c] == kUnknown) {
                    look.missing_column = c;  // a name not found tells more
                    look.missing_field = kUnknown;
                    break;
                }
            }
            return look;
        }
        look.stop.reason =
            candidate.fault_empty ? TableStopReason::empty_cell : TableStopReason::not_a_number;
        look.stop.line = line;
        look.stop.column = candidate.fault_field + 1;
        if (!candidate.fault_empty) {
            look.stop.found = candidate.fault_text;
            look.stop.decimal_comma = candidate.fault_comma;
        }
        return look;
    }

    // True when `a`'s look reads more like a row of the table than `b`'s.
    [[nodiscard]] static bool better_look(const Candidate& a, const Candidate& b) {
        const RowLook& x = *a.look;
        const RowLook& y = *b.look;
        if (x.comma_data != y.comma_data) {
            return x.comma_data;
        }
        if (x.time_text != y.time_text) {
            return x.time_text;
        }
        const auto names_fit = [](const Candidate& c) {
            return c.names && c.names->names.size() + c.names->left_out == c.look->fields;
        };
        if (names_fit(a) != names_fit(b)) {
            return names_fit(a);
        }
        if (x.placeable != y.placeable) {
            return x.placeable;
        }
        if (x.line != y.line) {
            return x.line < y.line;
        }
        return x.fields > y.fields;
    }

    // The first column from `from` on (0-based) that the names line names as
    // the time, 1-based; 0 for none.
    [[nodiscard]] static std::size_t first_time_name(const std::vector<std::string>& names,
                                                     std::size_t from) {
        for (std::size_t j = from; j < names.size(); ++j) {
            if (names_the_time(names[j])) {
                return j + 1;
            }
        }
        return 0;
    }

    void refuse(const Candidate& candidate, TimeColumnFault fault, std::size_t fields,
                const std::vector<std::string>& cells, TableOpenResult& result) const {
        result.status = TableOpenStatus::first_column_not_time;
        result.time_fault = fault;
        result.data_fields = fields;
        result.first_values = cells;
        if (candidate.names) {
            result.names = candidate.names->names;
            result.names_left_out = candidate.names->left_out;
            result.time_named = first_time_name(result.names, 1);
        }
        result.suggested_columns = suggest_columns(result);
    }

    const TableOptions& options_;
    DecimalMark mark_;
    bool detect_mark_;  // neither decimal mark was asked for
    std::array<ColumnChoice, kTableColumnCount> choices_;
    std::size_t needed_ = 0;
    std::vector<Candidate> candidates_;
    std::size_t chosen_ = 0;
    bool blank_ = true;
    bool saw_text_ = false;  // a line that is not blank
    // The first bytes of the line being read, and of the last header line.
    std::array<char, kLeadSize> lead_{};
    std::size_t lead_size_ = 0;
    std::array<char, kLeadSize> last_header_{};
    std::size_t last_header_size_ = 0;
};

}  // namespace

void TableReader::attach(std::FILE* file, std::span<char> buffer, const TableOptions& options) {
    if (file != nullptr) {
        input_.attach(file);
    }
    buffer_ = buffer.data();
    capacity_ = buffer.size();
    pos_ = 0;
    end_ = 0;
    searched_ = 0;
    kept_ = 0;
    line_first_ = buffer_;
    line_last_ = buffer_;
    line_number_ = 0;
    pending_ = false;
    held_ = Held::none;
    cr_pending_ = false;
    at_eof_ = file == nullptr || input_.failed();
    failed_ = file != nullptr && input_.failed();
    ended_ = true;
    skip_bad_rows_ = options.skip_bad_rows;
    last_time_ = -std::numeric_limits<double>::infinity();
    last_time_line_ = 0;
    mark_ = options.decimal_comma ? DecimalMark::point_or_comma : DecimalMark::point;
    roles_.clear();
    shifts_.clear();
    multipliers_.clear();
    stamp_field_ = kNoField;
    scaled_ = false;
    clock_ = TimeStampClock{};
    start_stamp_[0] = '\0';
    stop_ = TableStop{};
    failure_ = InputFailure{};
    skipped_ = SkippedRows{};
}

void TableReader::skip_byte_order_mark() noexcept {
    if (fill() && end_ - pos_ >= 3 && std::memcmp(buffer_ + pos_, "\xEF\xBB\xBF", 3) == 0) {
        pos_ += 3;
        searched_ = pos_;
    }
}

TableOpenResult TableReader::open(std::FILE* file, std::span<char> buffer,
                                  const TableOptions& options) {
    attach(file, buffer, options);
    TableOpenResult result;
    HeaderSearch search(options, mark_);
    if (const std::optional<std::size_t> zero = search.zero_column()) {
        result.status = TableOpenStatus::zero_column;
        result.column = options.columns[*zero];
        return result;
    }
    ended_ = false;
    skip_byte_order_mark();
    for (;;) {
        const LineStatus status = next_line();
        search.begin_line();
        if (status == LineStatus::line) {
            search.take(line_first_, line_last_);
        } else if (status == LineStatus::too_long) {
            ++line_number_;
            for (;;) {
                const Piece piece = next_piece();
                if (piece.status != Piece::Status::text) {  // nothing is kept: a read error
                    --line_number_;                         // the line could not be had
                    end_reading(LineStatus::read_error);
                    return result;
                }
                search.take(piece.first, piece.last);
                if (piece.line_end) {
                    break;
                }
            }
        } else if (status == LineStatus::read_error) {
            end_reading(status);
            return result;
        } else {
            const std::string why = search.no_data(result, line_number_);
            ended_ = true;
            if (result.status == TableOpenStatus::ok) {
                stop_at(TableStopReason::no_data, 0, {});
                failure_.input = 0;
                failure_.line = 0;
                const std::size_t size = std::min(why.size(), failure_.detail.size() - 1);
                std::memcpy(failure_.detail.data(), why.data(), size);
                failure_.detail[size] = '\0';
            }
            return result;
        }
        switch (search.end_line(result, line_number_)) {
            case HeaderSearch::Verdict::data: {
                result.delimiter = delimiter_of(search.separator());
                result.field_index = search.index();
                result.first_data_line = line_number_;
                if (search.names()) {
                    result.names = search.names()->names;
                    result.names_left_out = search.names()->left_out;
                    // A name that two columns share picks neither: taking the
                    // first would read one gauge for another without a word.
                    const NamesLine& names = *search.names();
                    for (std::size_t c = 0; c < kTableColumnCount; ++c) {
                        if (names.found[c] && names.again[c]) {
                            result.status = TableOpenStatus::shared_name;
                            result.column = options.columns[c];
                            result.shared_fields = {*names.found[c], *names.again[c]};
                            ended_ = true;
                            return result;
                        }
                    }
                }
                if (!options.columns_given && !search.time_in_first_column(result)) {
                    ended_ = true;
                    return result;
                }
                separator_ = search.separator();
                if (search.decimal_comma_found()) {
                    mark_ = DecimalMark::point_or_comma;
                }
                if (separator_ == ',') {
                    mark_ = DecimalMark::point;  // a comma that separates fields is no decimal mark
                }
                result.decimal_comma = mark_ == DecimalMark::point_or_comma;
                RowValues first{};
                if (!set_up_columns(search.index(), search.chosen_text(),
                                    search.names() ? &search.names()->names : nullptr,
                                    search.units() ? &*search.units() : nullptr,
                                    search.time_stamps(), options, result, first)) {
                    ended_ = true;
                    return result;
                }
                start_data(search.separator(), search.index(), first);
                if (search.bad_rows() > 0) {
                    // Lines before it that are rows all the same, and no good ones.
                    if (skip_bad_rows_) {
                        skipped_.count = static_cast<std::int64_t>(search.bad_rows());
                        skipped_.input = 0;
                        skipped_.line = static_cast<std::int64_t>(search.first_bad().line);
                    } else {
                        stop_ = search.first_bad();
                        held_ = Held::none;
                        fail_at_stop();
                    }
                }
                return result;
            }
            case HeaderSearch::Verdict::misplaced:
                ended_ = true;
                return result;
            case HeaderSearch::Verdict::blank:
            case HeaderSearch::Verdict::header:
                break;
        }
    }
}

void TableReader::StampCell::keep(std::string_view cell) noexcept {
    size = std::min(cell.size(), bytes.size());
    std::memcpy(bytes.data(), cell.data(), size);
}

bool TableReader::stamp_value(const char* first, const char* last, std::size_t index,
                              double& seconds) noexcept {
    if (std::all_of(first, last, is_blank)) {  // nothing, or blanks inside quotes
        stop_at(TableStopReason::empty_cell, index + 1, {});
        return false;
    }
    const std::string_view cell(first, static_cast<std::size_t>(last - first));
    reading_ = clock_.read(parse_time_stamp(cell));
    if (reading_.status == ClockStatus::ok) {
        seconds = reading_.seconds;
        stamp_cell_.keep(cell);
        return true;
    }
    stop_at(reading_.status == ClockStatus::mixed_kinds ? TableStopReason::mixed_stamps
                                                        : TableStopReason::not_a_stamp,
            index + 1, cell);
    return false;
}

bool TableReader::set_up_columns(const std::array<std::size_t, kTableColumnCount>& index,
                                 const std::array<std::string, kTableColumnCount>& chosen_text,
                                 const std::vector<std::string>* names,
                                 const std::vector<std::string>* units, bool time_stamps,
                                 const TableOptions& options, TableOpenResult& result,
                                 RowValues& first) {
    const std::size_t last_index = *std::max_element(index.begin(), index.end());
    shifts_.assign(last_index + 1, 0);
    multipliers_.assign(last_index + 1, 1);
    std::vector<bool> scaled(last_index + 1, false);
    result.time_stamps = time_stamps;
    for (std::size_t c = 0; c < kTableColumnCount; ++c) {
        const std::size_t i = index[c];
        const std::string_view name =
            names != nullptr && i < names->size() ? std::string_view((*names)[i]) : "";
        const std::string_view units_cell =
            units != nullptr && i < units->size() ? std::string_view((*units)[i]) : "";
        const std::string words = name.empty() ? "column " + std::to_string(i + 1)
                                               : "column \"" + escape_text(name) + "\"";
        if (c == 0 && time_stamps) {
            if (!options.time_unit.empty()) {
                result.status = TableOpenStatus::bad_unit;
                result.column = words;
                result.unit_problem = "holds time stamps, which take no --time-unit";
                return false;
            }
            stamp_field_ = i;
            continue;
        }
        ColumnScale scale;
        const Quantity quantity = c == 0 ? Quantity::time : Quantity::strain;
        if (!scale_column(quantity, column_unit(name, units_cell),
                          c == 0 ? options.time_unit : options.strain_unit, scale,
                          result.unit_problem)) {
            result.status = TableOpenStatus::bad_unit;
            result.column = words;
            return false;
        }
        if (scaled[i] && (shifts_[i] != scale.shift || multipliers_[i] != scale.multiplier)) {
            result.status = TableOpenStatus::bad_unit;
            result.column = words;
            result.unit_problem = "is read as both the time and a gauge, in different units";
            return false;
        }
        scaled[i] = true;
        shifts_[i] = scale.shift;
        multipliers_[i] = scale.multiplier;
        result.units[c] = scale.unit;
    }
    scaled_ = stamp_field_ != kNoField ||
              std::any_of(shifts_.begin(), shifts_.end(), [](int s) { return s != 0; }) ||
              std::any_of(multipliers_.begin(), multipliers_.end(), [](int m) { return m != 1; });
    // The data line is the first row: its cells read again in their units.
    for (std::size_t c = 0; c < kTableColumnCount; ++c) {
        std::string text = chosen_text[c];
        char* const text_first = text.data();
        char* const text_last = text_first + text.size();
        const char separator = separator_;
        Field field{};
        if (c == 0 && time_stamps) {
            field = read_field(text_first, text_last, separator);
            const std::string_view stamp(field.first,
                                         static_cast<std::size_t>(field.last - field.first));
            reading_ = clock_.read(parse_time_stamp(stamp));
            first[c] = reading_.seconds;
            escape_excerpt(stamp, start_stamp_.data(), start_stamp_.size());
            stamp_cell_.keep(stamp);
            continue;
        }
        const std::size_t i = index[c];
        double value = 0.0;
        static_cast<void>(
            convert_text(text_first, text_last, separator, mark_, value, field, shifts_[i]));
        scale_time(i, value);
        first[c] = value;
    }
    return true;
}

void TableReader::start_data(char separator,
                             const std::array<std::size_t, kTableColumnCount>& index,
                             const RowValues& first) {
    separator_ = separator;
    const std::size_t last_index = *std::max_element(index.begin(), index.end());
    roles_.assign(last_index + 1, 0);
    for (std::size_t c = 0; c < kTableColumnCount; ++c) {
        roles_[index[c]] = static_cast<unsigned char>(roles_[index[c]] | (1u << c));
    }
    // The data line is the first row.
    ahead_ = first;
    ahead_line_ = line_number_;
    held_ = Held::row;
}

void TableReader::end_reading(LineStatus status) noexcept {
    ended_ = true;
    if (status == LineStatus::end) {
        stop_at(TableStopReason::end_of_data, 0, {});
        return;
    }
    stop_at(TableStopReason::read_error, 0, {});
    fail_at_stop();
}

void TableReader::read_more() noexcept {
    const std::size_t wanted = capacity_ - end_;
    const std::size_t got = input_.read(buffer_ + end_, wanted);
    end_ += got;
    if (got < wanted) {
        failed_ = input_.failed();
        at_eof_ = true;
    }
}

bool TableReader::fill() noexcept {
    if (at_eof_) {
        return false;
    }
    if (pos_ > 0) {  // keep the unread tail: a line may go on in the next block
        std::memmove(buffer_, buffer_ + pos_, end_ - pos_);
        end_ -= pos_;
        searched_ -= pos_;
        pos_ = 0;
    }
    if (end_ == capacity_) {
        return false;
    }
    read_more();
    return true;
}

TableReader::LineStatus TableReader::next_line() noexcept {
    if (pending_) {
        pending_ = false;
        return LineStatus::line;
    }
    for (;;) {
        char* const from = buffer_ + searched_;
        auto* line_feed = static_cast<char*>(std::memchr(from, '\n', end_ - searched_));
        char* line_end = line_feed;
        if (line_feed == nullptr) {
            searched_ = end_;
            if (!at_eof_) {
                if (!fill()) {
                    return failed_ ? LineStatus::read_error : LineStatus::too_long;
                }
                continue;
            }
            if (failed_) {
                return LineStatus::read_error;  // the rest of the line is missing
            }
            if (pos_ == end_) {
                return LineStatus::end;
            }
            line_end = buffer_ + end_;  // the last line, without a line feed
        }
        line_first_ = buffer_ + pos_;
        line_last_ = line_end;
        pos_ = searched_ =
            line_feed == nullptr ? end_ : static_cast<std::size_t>(line_feed + 1 - buffer_);
        ++line_number_;
        if (line_last_ != line_first_ && line_last_[-1] == '\r') {
            --line_last_;
        }
        const char* p = line_first_;
        while (p != line_last_ && is_blank(*p)) {
            ++p;
        }
        if (p != line_last_) {
            return LineStatus::line;
        }
    }
}

TableReader::Piece TableReader::next_piece() noexcept {
    Piece piece;
    for (;;) {
        if (pos_ == end_) {
            if (at_eof_) {
                // The line ends with the file; a carriage return held back was its line end.
                cr_pending_ = false;
                searched_ = pos_;
                piece.status = failed_ ? Piece::Status::read_error : Piece::Status::text;
                piece.first = piece.last = buffer_ + end_;
                piece.line_end = true;
                return piece;
            }
            // All that was read is used: read on after the bytes kept.
            pos_ = end_ = kept_;
            if (cr_pending_ && kept_ + 1 < capacity_) {
                buffer_[end_++] = '\r';  // read again, with what follows it
                cr_pending_ = false;
            } else if (cr_pending_) {
                // No room for the carriage return and a byte after it: it ends
                // the line when a line feed follows, else it makes the cell kept
                // longer than the buffer.
                cr_pending_ = false;
                char next = '\0';
                if (input_.read(&next, 1) == 0) {
                    failed_ = input_.failed();
                    at_eof_ = true;
                    continue;
                }
                if (next != '\n') {
                    piece.status = Piece::Status::too_long;
                    return piece;
                }
                searched_ = pos_;
                piece.first = piece.last = buffer_ + end_;
                piece.line_end = true;
                return piece;
            }
            if (end_ == capacity_) {
                piece.status = Piece::Status::full;
                return piece;
            }
            read_more();
            continue;
        }
        char* const from = buffer_ + pos_;
        auto* line_feed = static_cast<char*>(std::memchr(from, '\n', end_ - pos_));
        char* last = line_feed == nullptr ? buffer_ + end_ : line_feed;
        pos_ = searched_ =
            line_feed == nullptr ? end_ : static_cast<std::size_t>(line_feed + 1 - buffer_);
        if (last != from && last[-1] == '\r') {
            // Before a line feed or at the file's end, the line's end; else
            // held back until the next byte tells.
            --last;
            cr_pending_ = line_feed == nullptr && !at_eof_;
        }
        piece.first = from;
        piece.last = last;
        piece.line_end = line_feed != nullptr;
        if (piece.first != piece.last || piece.line_end) {
            return piece;
        }
    }
}

bool TableReader::take_cell(std::size_t index, RowValues& values) noexcept {
    const unsigned roles = roles_[index];
    if (roles == 0) {
        return true;
    }
    const std::size_t size = kept_;
    kept_ = 0;
    if (size >= capacity_) {
        stop_at(TableStopReason::cell_too_long, index + 1, {});
        return false;
    }
    double value = 0.0;
    Field field{};
    const Cell cell =
        convert_text(buffer_, buffer_ + size, separator_, mark_, value, field, shifts_[index]);
    if (index == stamp_field_) {
        if (cell == Cell::number) {
            field = read_field(buffer_, buffer_ + size, separator_);
        }
        if (!stamp_value(field.first, field.last, index, value)) {
            return false;
        }
    } else if (cell != Cell::number) {
        stop_at(cell == Cell::empty ? TableStopReason::empty_cell : TableStopReason::not_a_number,
                index + 1,
                std::string_view(field.first, static_cast<std::size_t>(field.last - field.first)));
        return false;
    } else {
        scale_time(index, value);
    }
    for (std::size_t c = 0; c < kTableColumnCount; ++c) {
        if ((roles >> c) & 1u) {
            values[c] = value;
        }
    }
    return true;
}

TableReader::LongLine TableReader::read_long_line(RowValues& values) noexcept {
    ++line_number_;
    FieldScanner scanner(separator_);
    const std::size_t count = roles_.size();
    std::size_t index = 0;  // the field being read
    bool blank = true;      // blanks only so far
    bool failed = false;    // stop_ tells why the line is no row; the rest of it is skipped
    // The chosen cell being kept filled the buffer with blanks at its end:
    // they are dropped, and only more blanks may follow.
    bool trimmed = false;
    const auto fail_too_long = [&] {
        stop_at(TableStopReason::cell_too_long, index + 1, {});
        failed = true;
    };
    // Drops the blanks at the end of the cell kept, outside quotes; false
    // when there are none.
    const auto drop_blanks = [&] {
        std::size_t size = kept_;
        while (scanner.in_plain_text() && size > 0 && scanner.is_trim(buffer_[size - 1])) {
            --size;
        }
        const bool dropped = size < kept_;
        kept_ = size;
        return dropped;
    };
    kept_ = 0;
    for (;;) {
        const Piece piece = next_piece();
        if (piece.status == Piece::Status::read_error) {
            kept_ = 0;
            --line_number_;  // the line could not be had
            stop_at(TableStopReason::read_error, 0, {});
            return LongLine::stop;
        }
        if (piece.status != Piece::Status::text) {  // the chosen cell kept fills the buffer
            if (!failed && piece.status == Piece::Status::full && drop_blanks()) {
                trimmed = true;
                continue;
            }
            if (!failed) {
                fail_too_long();
            }
            kept_ = 0;
            continue;
        }
        blank = blank && std::all_of(piece.first, piece.last, is_blank);
        for (const char* p = piece.first; !failed && index < count && p != piece.last;) {
            const FieldScanner::Step step = scanner.step(p, piece.last);
            if (roles_[index] != 0 && !trimmed) {  // the text moves down to the kept bytes
                const auto size = static_cast<std::size_t>(step.text_last - step.text_first);
                std::memmove(buffer_ + kept_, step.text_first, size);
                kept_ += size;
            } else if (roles_[index] != 0 &&
                       !std::all_of(step.text_first, step.text_last,
                                    [&](char c) { return scanner.is_trim(c); })) {
                kept_ = 0;
                fail_too_long();
                break;
            }
            p = step.next;
            if (step.field_end) {
                trimmed = false;
                failed = !take_cell(index++, values);
            }
        }
        if (!piece.line_end) {
            continue;
        }
        if (!failed && index < count && scanner.end_line()) {
            if (kept_ >= capacity_) {  // the file's end came right after the buffer filled
                drop_blanks();
            }
            failed = !take_cell(index++, values);
        }
        kept_ = 0;
        if (blank) {
            stop_ = TableStop{};  // a cell of it may have been found empty
            return LongLine::blank;
        }
        if (!failed && index < count) {
            std::size_t missing = index;
            while (roles_[missing] == 0) {
                ++missing;
            }
            stop_at(TableStopReason::too_few_fields, missing + 1, {});
            stop_.fields = index;
            failed = true;
        }
        return failed ? LongLine::stop : LongLine::row;
    }
}

void TableReader::stop_at(TableStopReason reason, std::size_t column,
                          std::string_view found) noexcept {
    stop_ = TableStop{};
    stop_.reason = reason;
    stop_.column = column;
    switch (reason) {
        case TableStopReason::end_of_data:
        case TableStopReason::no_data:
            return;
        case TableStopReason::read_error:
            stop_.line = line_number_ + 1;  // the line that could not be had
            return;
        case TableStopReason::cell_too_long:
            stop_.line = line_number_;
            stop_.buffer_size = capacity_;
            return;
        default:
            stop_.line = line_number_;
            break;
    }
    escape_excerpt(found, stop_.found.data(), stop_.found.size());
    if (reason == TableStopReason::not_a_number && mark_ == DecimalMark::point &&
        separator_ != ',') {
        const ScanResult scanned =
            scan_number(found.data(), found.data() + found.size(), DecimalMark::point_or_comma);
        stop_.decimal_comma =
            scanned.ec == std::errc{} && scanned.ptr == found.data() + found.size();
    }
}

void TableReader::fail_at_stop() noexcept {
    ended_ = true;
    failure_.input = 0;
    failure_.line = static_cast<std::int64_t>(stop_.line);
    char* const text = failure_.detail.data();
    const std::size_t size = failure_.detail.size();
    const auto column = static_cast<unsigned long long>(stop_.column);
    const char* const skip = "--skip-bad-rows leaves such rows out";
    switch (stop_.reason) {
        case TableStopReason::not_a_number:
            std::snprintf(text, size, "column %llu holds \"%s\", not a number; %s", column,
                          stop_.found.data(),
                          stop_.decimal_comma ? "a decimal comma? see --decimal-comma" : skip);
            break;
        case TableStopReason::empty_cell:
            std::snprintf(text, size, "column %llu holds an empty cell, not a %s; %s", column,
                          stop_.column == stamp_field_ + 1 ? "time stamp" : "number", skip);
            break;
        case TableStopReason::too_few_fields:
            std::snprintf(text, size, "the line has %llu %s, too few for column %llu; %s",
                          static_cast<unsigned long long>(stop_.fields),
                          stop_.fields == 1 ? "column" : "columns", column, skip);
            break;
        case TableStopReason::cell_too_long:
            std::snprintf(text, size,
                          "column %llu holds a cell too long for the %llu bytes read at a time",
                          column, static_cast<unsigned long long>(stop_.buffer_size));
            break;
        case TableStopReason::read_error:
            if (*input_.failure_detail() != '\0') {
                std::snprintf(text, size, "%s", input_.failure_detail());
            } else if (input_.system_error() != 0) {
                std::snprintf(text, size, "the file could not be read to its end: %s",
                              std::strerror(input_.system_error()));
            } else {
                std::snprintf(text, size, "the file could not be read to its end");
            }
            break;
        case TableStopReason::not_a_stamp:
            std::snprintf(text, size, "column %llu holds \"%s\", not a time stamp; %s", column,
                          stop_.found.data(), skip);
            break;
        case TableStopReason::mixed_stamps:
            std::snprintf(text, size,
                          "column %llu holds \"%s\", a time stamp of another kind than the "
                          "first row's \"%s\"",
                          column, stop_.found.data(), start_stamp_.data());
            break;
        case TableStopReason::time_goes_back: {
            // Each time as its shortest text that reads back the same.
            std::array<char, 32> time{};
            std::array<char, 32> previous{};
            *std::to_chars(time.data(), time.data() + time.size() - 1, stop_.time).ptr = '\0';
            *std::to_chars(previous.data(), previous.data() + previous.size() - 1,
                           stop_.previous_time)
                 .ptr = '\0';
            if (stamp_field_ != kNoField) {
                std::array<char, 64> stamp{};
                std::array<char, 64> previous_stamp{};
                escape_excerpt(stamp_cell_.text(), stamp.data(), stamp.size());
                escape_excerpt(previous_stamp_.text(), previous_stamp.data(),
                               previous_stamp.size());
                std::snprintf(text, size,
                              "the time stamp \"%s\" goes back from \"%s\" on line %llu",
                              stamp.data(), previous_stamp.data(),
                              static_cast<unsigned long long>(stop_.previous_line));
                break;
            }
            std::snprintf(text, size, "the time %s goes back from %s on line %llu", time.data(),
                          previous.data(), static_cast<unsigned long long>(stop_.previous_line));
            break;
        }
        case TableStopReason::end_of_data:
        case TableStopReason::no_data:
            break;
    }
}

void TableReader::fail_time_goes_back(double time, std::size_t line) noexcept {
    stop_at(TableStopReason::time_goes_back, 0, {});
    stop_.line = line;
    stop_.time = time;
    stop_.previous_time = last_time_;
    stop_.previous_line = last_time_line_;
    fail_at_stop();
}

bool TableReader::leave_out_bad_row() noexcept {
    const TableStopReason reason = stop_.reason;
    const bool bad_cell = reason == TableStopReason::not_a_number ||
                          reason == TableStopReason::empty_cell ||
                          reason == TableStopReason::too_few_fields;
    if (bad_cell && skip_bad_rows_) {
        if (skipped_.count++ == 0) {
            skipped_.input = 0;
            skipped_.line = static_cast<std::int64_t>(stop_.line);
        }
        return true;
    }
    fail_at_stop();
    return false;
}

// The path of every row: kept inline in read_row.
[[gnu::always_inline]] inline bool TableReader::take_row(const RowValues& values, std::size_t line,
                                                         SampleRow& row) noexcept {
    if (values[0] < last_time_) [[unlikely]] {
        fail_time_goes_back(values[0], line);
        return false;
    }
    if (stamp_field_ != kNoField) {
        clock_.keep(reading_);
        previous_stamp_ = stamp_cell_;
    }
    last_time_ = values[0];
    last_time_line_ = line;
    row.time = values[0];
    row.x = values[1];
    row.d = values[2];
    row.y = values[3];
    return true;
}

template <bool kScaled>
[[gnu::always_inline]] inline bool TableReader::parse_line(RowValues& values) noexcept {
    FieldCursor cursor(line_first_, line_last_, separator_, mark_);
    Field field{};
    const std::size_t count = roles_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned roles = roles_[i];
        double value = 0.0;
        if (roles != 0 && (!kScaled || i != stamp_field_) &&
            cursor.number(value, kScaled ? shifts_[i] : 0)) {
            // A plain number, the common case: one pass over its text.
            if constexpr (kScaled) {
                scale_time(i, value);
            }
        } else if (!cursor.next(field)) {
            std::size_t missing = i;
            while (roles_[missing] == 0) {
                ++missing;
            }
            stop_at(TableStopReason::too_few_fields, missing + 1, {});
            stop_.fields = i;
            return false;
        } else if (roles == 0) {
            continue;
        } else if (kScaled && i == stamp_field_) {
            if (!stamp_value(field.first, field.last, i, value)) {
                return false;
            }
        } else if (const Cell cell = convert_cell(field, mark_, value, kScaled ? shifts_[i] : 0);
                   cell != Cell::number) {
            stop_at(
                cell == Cell::empty ? TableStopReason::empty_cell : TableStopReason::not_a_number,
                i + 1,
                std::string_view(field.first, static_cast<std::size_t>(field.last - field.first)));
            return false;
        } else if constexpr (kScaled) {
            scale_time(i, value);
        }
        // Each value the field gives: one, unless columns repeat.
        for (unsigned left = roles; left != 0; left &= left - 1) {
            values[static_cast<std::size_t>(std::countr_zero(left))] = value;
        }
    }
    return true;
}

[[gnu::always_inline]] inline bool TableReader::parse_row(RowValues& values) noexcept {
    return scaled_ ? parse_line<true>(values) : parse_line<false>(values);
}

bool TableReader::read_row(SampleRow& row) noexcept {
    if (!ended_ && held_ == Held::none) [[likely]] {
        RowValues values{};
        const LineStatus status = next_line();
        if (status == LineStatus::line && parse_row(values)) [[likely]] {
            return take_row(values, line_number_, row);
        }
        return read_row_on(true, status, row);
    }
    return read_row_on(false, LineStatus::line, row);
}

[[gnu::noinline]] bool TableReader::read_row_on(bool line_read, LineStatus status,
                                                SampleRow& row) noexcept {
    for (;;) {
        if (line_read) {
            line_read = false;
            if (status == LineStatus::too_long) {
                RowValues values{};
                const LongLine line = read_long_line(values);
                if (line == LongLine::row) {
                    return take_row(values, line_number_, row);
                }
                if (line == LongLine::blank) {
                    continue;
                }
            } else if (status != LineStatus::line) {
                end_reading(status);
                return false;
            }
            if (!leave_out_bad_row()) {
                return false;
            }
            continue;
        }
        if (ended_) {
            return false;
        }
        if (held_ != Held::none) {  // a line has_text_left or open read
            const Held held = held_;
            held_ = Held::none;
            if (held == Held::row) {
                return take_row(ahead_, ahead_line_, row);
            }
            if (!leave_out_bad_row()) {
                return false;
            }
            continue;
        }
        RowValues values{};
        status = next_line();
        if (status == LineStatus::line && parse_row(values)) {
            return take_row(values, line_number_, row);
        }
        line_read = true;
    }
}

bool TableReader::has_text_left() noexcept {
    if (ended_) {
        return stop_.reason != TableStopReason::end_of_data;
    }
    if (pending_ || held_ != Held::none) {
        return true;
    }
    LineStatus status = next_line();
    while (status == LineStatus::too_long) {
        // A long line cannot be read again: what it is is kept for the next read.
        RowValues values{};
        switch (read_long_line(values)) {
            case LongLine::row:
                ahead_ = values;
                ahead_line_ = line_number_;
                held_ = Held::row;
                return true;
            case LongLine::stop:
                held_ = Held::bad_line;
                return true;
            case LongLine::blank:
                status = next_line();
                break;
        }
    }
    if (status == LineStatus::line) {
        pending_ = true;
        return true;
    }
    return status != LineStatus::end;
}

namespace {

std::string column_words(const std::string& given) {
    const ColumnChoice choice = parse_choice(given);
    if (choice.number) {
        return "column " + std::string(trim_choice(given));
    }
    return "column \"" + escape_text(choice.name) + "\"";
}

std::string name_list(const TableOpenResult& result) {
    std::string list;
    for (const std::string& name : result.names) {
        list += list.empty() ? "\"" : ", \"";
        list += escape_text(name);
        list += '"';
    }
    if (result.names_left_out > 0) {
        list += " and " + std::to_string(result.names_left_out) + " more";
    }
    return list;
}

// "1 "Sample" (1), 2 "Time" (0.000), ...": each column of the data line with
// its name and its first cell.
std::string cell_list(const TableOpenResult& result) {
    std::string list;
    const std::size_t listed = std::min(result.data_fields, result.first_values.size());
    for (std::size_t j = 0; j < listed; ++j) {
        list += (j == 0 ? "" : ", ") + std::to_string(j + 1);
        if (j < result.names.size()) {
            list += " \"" + excerpt_of(result.names[j]) + "\"";
        }
        list += " (" + excerpt_of(result.first_values[j]) + ")";
    }
    if (result.data_fields > listed) {
        list += ", and " + std::to_string(result.data_fields - listed) + " more";
    }
    return list;
}

std::string describe_time_column(const TableOpenResult& result, const std::string& file) {
    std::string text = "the first column of " + file + " cannot be the time: ";
    switch (result.time_fault) {
        case TimeColumnFault::text:
            text += "it holds \"" +
                    excerpt_of(result.first_values.empty() ? "" : result.first_values[0]) +
                    "\", not a number";
            break;
        case TimeColumnFault::counts_rows:
            text += "\"" + excerpt_of(result.names.empty() ? "" : result.names[0]) +
                    "\" counts the rows";
            break;
        case TimeColumnFault::time_named:
        case TimeColumnFault::none:
            text += "\"" +
                    excerpt_of(result.time_named == 0 || result.time_named > result.names.size()
                                   ? ""
                                   : result.names[result.time_named - 1]) +
                    "\" in column " + std::to_string(result.time_named) + " is the time";
            break;
    }
    text += "; its columns are: " + cell_list(result) + "; ";
    if (result.suggested_columns.empty()) {
        return text + "name the time and the three gauges with --columns";
    }
    return text + "name them, for example --columns \"" + result.suggested_columns + "\"";
}

}  // namespace

std::vector<std::string> split_column_list(std::string_view text) {
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t comma = text.find(',');
        parts.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::string> take_column_list(std::span<const std::string> parts,
                                            TableOptions& options) {
    if (parts.size() != options.columns.size()) {
        return "expected 4 columns, time then the three gauges, got " +
               std::to_string(parts.size());
    }
    const auto zero = [](const std::string& part) { return parse_choice(part).number == 0U; };
    if (std::any_of(parts.begin(), parts.end(), zero)) {
        return std::string("column 0 is not a column: columns count from 1");
    }
    std::copy(parts.begin(), parts.end(), options.columns.begin());
    return std::nullopt;
}

std::string describe_open_error(const TableOpenResult& result, std::string_view file_name) {
    const std::string file(file_name);
    const std::string column = column_words(result.column);
    switch (result.status) {
        case TableOpenStatus::ok:
            return {};
        case TableOpenStatus::zero_column:
            return "column 0 is not a column of " + file + ": columns count from 1";
        case TableOpenStatus::unknown_name:
            if (result.names.empty()) {
                return column + " is not in the header of " + file +
                       ", which has no line of column names";
            }
            return column + " is not in the header of " + file +
                   "; its columns are: " + name_list(result);
        case TableOpenStatus::shared_name:
            return column + " names more than one column of " + file + " (columns " +
                   std::to_string(result.shared_fields[0] + 1) + " and " +
                   std::to_string(result.shared_fields[1] + 1) +
                   "): give the one meant by its number";
        case TableOpenStatus::first_column_not_time:
            return describe_time_column(result, file);
        case TableOpenStatus::bad_unit:
            return result.column + " of " + file + " " + result.unit_problem;
        case TableOpenStatus::past_last_column:
            break;
    }
    std::string text = column + " is past the last column of " + file + ", whose data has " +
                       std::to_string(result.data_fields) +
                       (result.data_fields == 1 ? " column" : " columns");
    if (!result.names.empty()) {
        text += ": " + name_list(result);
    }
    return text;
}

UnusedInput TableReader::unused_input(const LoopStop& stop) noexcept {
    UnusedInput unused;
    // A reading that failed tells so through failure(); one that reached the
    // file's end left nothing.
    if (failure_.any() || !stop.row_limit_reached) {
        return unused;
    }
    if (has_text_left()) {
        unused.input = 0;
        unused.line = static_cast<std::int64_t>(next_line_number());
        std::snprintf(unused.reason.data(), unused.reason.size(),
                      "the limit of %lld rows was reached", static_cast<long long>(stop.rows));
    }
    return unused;
}

}  // namespace tervalin
