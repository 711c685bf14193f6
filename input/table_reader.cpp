#include "table_reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <cstdio>
#include <system_error>

#include "number_scanner.hpp"
#include "utf8_text.hpp"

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
    bool number(double& value) noexcept {
        if (!more_) {
            return false;
        }
        char* const start = p_;
        skip_trim();
        const ScanResult scanned = scan_number(p_, last_, mark_);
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
Cell convert_cell(Field field, DecimalMark mark, double& value) noexcept {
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
    const ScanResult scanned = scan_number(field.first, field.last, mark);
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

void split(char* first, char* last, char separator, std::vector<Field>& fields) {
    fields.clear();
    FieldCursor cursor(first, last, separator, DecimalMark::point);
    Field field{};
    while (cursor.next(field)) {
        fields.push_back(field);
    }
}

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

constexpr std::size_t kExcerptText = kExcerptSize - 4;  // room for "..." and the NUL

// The search for the first data line through a table's header: the columns
// asked for, and for each separator that may be the table's, the names line
// found under it so far.
class HeaderSearch {
public:
    explicit HeaderSearch(const TableOptions& options) : options_(options) {
        if (options.delimiter != TableDelimiter::detect) {
            candidates_.push_back(separator_of(options.delimiter));
        } else {
            candidates_ = {'\t', ';'};
            if (!options.decimal_comma) {
                candidates_.push_back(',');
            }
            candidates_.push_back(kBlankRuns);
        }
        names_.resize(candidates_.size());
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

    // True when the line is a data line under some separator: then
    // separator(), index() and names() tell how.
    bool is_data_line(char* first, char* last, DecimalMark mark) {
        for (chosen_ = 0; chosen_ < candidates_.size(); ++chosen_) {
            split(first, last, candidates_[chosen_], fields_);
            if (place(names_[chosen_], fields_.size())) {
                continue;
            }
            double value = 0.0;
            if (std::all_of(index_.begin(), index_.end(), [&](std::size_t i) {
                    return convert_cell(fields_[i], mark, value) == Cell::number;
                })) {
                return true;
            }
        }
        return false;
    }

    // True when the line, under some separator, holds only numbers (two or
    // more) among which the columns cannot all be placed; `result` then
    // tells which column and why.
    bool is_misplaced_data(char* first, char* last, DecimalMark mark, TableOpenResult& result) {
        for (chosen_ = 0; chosen_ < candidates_.size(); ++chosen_) {
            split(first, last, candidates_[chosen_], fields_);
            double value = 0.0;
            if (fields_.size() < 2 ||
                !std::all_of(fields_.begin(), fields_.end(), [&](const Field& f) {
                    return convert_cell(f, mark, value) == Cell::number;
                })) {
                continue;
            }
            const std::optional<std::vector<std::string>>& names = names_[chosen_];
            const std::size_t c = place(names, fields_.size()).value_or(0);
            result.column = options_.columns[c];
            result.data_fields = fields_.size();
            const bool name_missing =
                !choices_[c].number && (!names || std::find(names->begin(), names->end(),
                                                            choices_[c].name) == names->end());
            result.status =
                name_missing ? TableOpenStatus::unknown_name : TableOpenStatus::past_last_column;
            if (names) {
                result.names = *names;
            }
            return true;
        }
        return false;
    }

    // Takes the line as the names line of every separator under which it
    // has enough fields and none was found yet.
    void take_names(char* first, char* last) {
        for (std::size_t s = 0; s < candidates_.size(); ++s) {
            if (names_[s]) {
                continue;
            }
            split(first, last, candidates_[s], fields_);
            if (fields_.size() >= needed_) {
                names_[s].emplace();
                for (const Field& field : fields_) {
                    names_[s]->push_back(field_text(field));
                }
            }
        }
    }

    // After is_data_line: the separator, the columns' field indexes, the names.
    [[nodiscard]] char separator() const noexcept { return candidates_[chosen_]; }
    [[nodiscard]] const std::array<std::size_t, kTableColumnCount>& index() const noexcept {
        return index_;
    }
    [[nodiscard]] const std::optional<std::vector<std::string>>& names() const noexcept {
        return names_[chosen_];
    }

private:
    // Places each column under the names `found` and a line of `count`
    // fields; the first column that cannot be placed, if any.
    std::optional<std::size_t> place(const std::optional<std::vector<std::string>>& found,
                                     std::size_t count) {
        for (std::size_t c = 0; c < kTableColumnCount; ++c) {
            if (choices_[c].number) {
                index_[c] = *choices_[c].number - 1;
            } else {
                if (!found) {
                    return c;
                }
                const auto at = std::find(found->begin(), found->end(), choices_[c].name);
                if (at == found->end()) {
                    return c;
                }
                index_[c] = static_cast<std::size_t>(at - found->begin());
            }
            if (index_[c] >= count) {
                return c;
            }
        }
        return std::nullopt;
    }

    const TableOptions& options_;
    std::array<ColumnChoice, kTableColumnCount> choices_;
    std::size_t needed_ = 0;
    std::vector<char> candidates_;
    std::vector<std::optional<std::vector<std::string>>> names_;
    std::vector<Field> fields_;
    std::array<std::size_t, kTableColumnCount> index_{};
    std::size_t chosen_ = 0;
};

}  // namespace

void TableReader::attach(std::FILE* file, std::span<char> buffer,
                         const TableOptions& options) noexcept {
    file_ = file;
    buffer_ = buffer.data();
    capacity_ = buffer.size();
    pos_ = 0;
    end_ = 0;
    searched_ = 0;
    line_first_ = buffer_;
    line_last_ = buffer_;
    line_number_ = 0;
    pending_ = false;
    at_eof_ = file == nullptr;
    failed_ = false;
    ended_ = true;
    mark_ = options.decimal_comma ? DecimalMark::point_or_comma : DecimalMark::point;
    roles_.clear();
    stop_ = TableStop{};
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
    HeaderSearch search(options);
    if (const std::optional<std::size_t> zero = search.zero_column()) {
        result.status = TableOpenStatus::zero_column;
        result.column = options.columns[*zero];
        return result;
    }
    ended_ = false;
    skip_byte_order_mark();
    for (;;) {
        const LineStatus status = next_line();
        if (status != LineStatus::line) {
            end_reading(status);
            return result;
        }
        if (search.is_data_line(line_first_, line_last_, mark_)) {
            start_data(search.separator(), search.index());
            result.delimiter = delimiter_of(separator_);
            result.field_index = search.index();
            result.first_data_line = line_number_;
            if (search.names()) {
                result.names = *search.names();
            }
            return result;
        }
        if (search.is_misplaced_data(line_first_, line_last_, mark_, result)) {
            ended_ = true;
            return result;
        }
        search.take_names(line_first_, line_last_);
    }
}

void TableReader::start_data(char separator,
                             const std::array<std::size_t, kTableColumnCount>& index) {
    separator_ = separator;
    const std::size_t last_index = *std::max_element(index.begin(), index.end());
    roles_.assign(last_index + 1, 0);
    for (std::size_t c = 0; c < kTableColumnCount; ++c) {
        roles_[index[c]] = static_cast<unsigned char>(roles_[index[c]] | (1u << c));
    }
    pending_ = true;  // the data line is read again as the first row
}

void TableReader::end_reading(LineStatus status) noexcept {
    ended_ = true;
    stop_at(status == LineStatus::end        ? TableStopReason::end_of_data
            : status == LineStatus::too_long ? TableStopReason::line_too_long
                                             : TableStopReason::read_error,
            0, {});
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
    const std::size_t wanted = capacity_ - end_;
    const std::size_t got = std::fread(buffer_ + end_, 1, wanted, file_);
    end_ += got;
    if (got < wanted) {
        failed_ = std::ferror(file_) != 0;
        at_eof_ = true;
    }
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

void TableReader::stop_at(TableStopReason reason, std::size_t column,
                          std::string_view found) noexcept {
    stop_ = TableStop{};
    stop_.reason = reason;
    stop_.column = column;
    switch (reason) {
        case TableStopReason::end_of_data:
            return;
        case TableStopReason::line_too_long:
        case TableStopReason::read_error:
            stop_.line = line_number_ + 1;  // the line that could not be had
            stop_.buffer_size = capacity_;
            return;
        default:
            stop_.line = line_number_;
            break;
    }
    // The excerpt, escaped as escape_text() would give it, cut to fit.
    std::size_t out = 0;
    for (std::size_t i = 0; i < found.size();) {
        std::size_t length = 0;
        if (out + escaped_size(found, i, length) > kExcerptText) {
            std::memcpy(stop_.found.data() + out, "...", 3);
            out += 3;
            break;
        }
        out += put_escaped(found, i, length, stop_.found.data() + out);
        i += length;
    }
    stop_.found[out] = '\0';
}

bool TableReader::read_row(SampleRow& row) noexcept {
    if (ended_) {
        return false;
    }
    const LineStatus status = next_line();
    if (status != LineStatus::line) {
        end_reading(status);
        return false;
    }
    std::array<double, kTableColumnCount> values{};
    FieldCursor cursor(line_first_, line_last_, separator_, mark_);
    Field field{};
    const std::size_t count = roles_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned roles = roles_[i];
        double value = 0.0;
        if (roles != 0 && cursor.number(value)) {
            // A plain number, the common case: one pass over its text.
        } else if (!cursor.next(field)) {
            std::size_t missing = i;
            while (roles_[missing] == 0) {
                ++missing;
            }
            ended_ = true;
            stop_at(TableStopReason::too_few_fields, missing + 1, {});
            stop_.fields = i;
            return false;
        } else if (roles == 0) {
            continue;
        } else if (const Cell cell = convert_cell(field, mark_, value); cell != Cell::number) {
            ended_ = true;
            stop_at(
                cell == Cell::empty ? TableStopReason::empty_cell : TableStopReason::not_a_number,
                i + 1,
                std::string_view(field.first, static_cast<std::size_t>(field.last - field.first)));
            return false;
        }
        for (std::size_t c = 0; c < kTableColumnCount; ++c) {
            if ((roles >> c) & 1u) {
                values[c] = value;
            }
        }
    }
    row.time = values[0];
    row.x = values[1];
    row.d = values[2];
    row.y = values[3];
    return true;
}

bool TableReader::has_text_left() noexcept {
    if (ended_) {
        return stop_.reason != TableStopReason::end_of_data;
    }
    const LineStatus status = next_line();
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

std::string name_list(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        list += list.empty() ? "\"" : ", \"";
        list += escape_text(name);
        list += '"';
    }
    return list;
}

}  // namespace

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
                   "; its columns are: " + name_list(result.names);
        case TableOpenStatus::past_last_column:
            break;
    }
    std::string text = column + " is past the last column of " + file + ", whose data has " +
                       std::to_string(result.data_fields) +
                       (result.data_fields == 1 ? " column" : " columns");
    if (!result.names.empty()) {
        text += ": " + name_list(result.names);
    }
    return text;
}

UnusedInput TableReader::unused_input(const LoopStop& stop) noexcept {
    UnusedInput unused;
    if (stop.row_limit_reached) {
        if (has_text_left()) {
            unused.input = 0;
            unused.line = static_cast<std::int64_t>(next_line_number());
            std::snprintf(unused.reason.data(), unused.reason.size(),
                          "the limit of %lld rows was reached", static_cast<long long>(stop.rows));
        }
        return unused;
    }
    if (stop_.reason == TableStopReason::end_of_data) {
        return unused;
    }
    unused.input = 0;
    unused.line = static_cast<std::int64_t>(stop_.line);
    char* const text = unused.reason.data();
    const std::size_t size = unused.reason.size();
    const auto column = static_cast<unsigned long long>(stop_.column);
    switch (stop_.reason) {
        case TableStopReason::not_a_number:
            std::snprintf(text, size, "column %llu holds \"%s\", not a number", column,
                          stop_.found.data());
            break;
        case TableStopReason::empty_cell:
            std::snprintf(text, size, "column %llu holds an empty cell, not a number", column);
            break;
        case TableStopReason::too_few_fields:
            std::snprintf(text, size, "the line has %llu %s, too few for column %llu",
                          static_cast<unsigned long long>(stop_.fields),
                          stop_.fields == 1 ? "column" : "columns", column);
            break;
        case TableStopReason::line_too_long:
            std::snprintf(text, size, "the line is longer than the %llu bytes read at a time",
                          static_cast<unsigned long long>(stop_.buffer_size));
            break;
        case TableStopReason::read_error:
            set_reason(unused, "the file could not be read to its end");
            break;
        case TableStopReason::end_of_data:
            break;
    }
    return unused;
}

}  // namespace tervalin
