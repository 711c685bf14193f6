// Table reading against a model of its data lines built from the whole text.
//
// The input is read as a table twice: through a buffer of a few dozen bytes,
// so lines cross refills and most are read in pieces, and through the
// program's buffer. Both readings must agree in everything, the opening and
// each row, stop, failure, rows left out and message, unless the small one
// failed at a chosen cell too long for it: then its rows must be the first of
// the large one's, and the cell must be as long as it says. The large
// reading's rows, rows left out and failure must agree with a model that cuts
// the text after the first data line into lines and fields itself, converts
// the chosen fields with strtod and checks the times, as far as the lines
// hold no double quote. A failure always comes with its line (none only
// where there is no data row) and a detail; messages must come out printable
// whatever the bytes.
//
// Input layout:
//   byte 0      small buffer size: kTableBufferMinimum + byte % 64
//   byte 1      delimiter: byte % 5 (detect, comma, semicolon, tab, space);
//               decimal comma when (byte / 5) is odd, bad rows left out when
//               (byte / 10) is odd, the columns asked for when (byte / 20) is
//               odd (else they are taken as the defaults)
//   bytes 2-5   the four columns: below 128 the number byte % 9 (0 is an
//               error), else one of a few names
//   the rest    the table's text
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table_reader.hpp"
#include "number_grammar.hpp"

namespace {

using tervalin::SampleRow;
using tervalin::TableDelimiter;
using tervalin::TableOpenResult;
using tervalin::TableOpenStatus;
using tervalin::TableOptions;
using tervalin::TableStop;
using tervalin::TableStopReason;
using tervalin::fuzz::grammar_length;
using tervalin::fuzz::is_digit;
using tervalin::fuzz::same_bits;

// Inputs shorter than these option bytes are returned from unread; the table's text starts right
// after them.
constexpr std::size_t kHeaderSize = 6;
// Column names for option bytes from 128 up: 128 values modulo 9 reach every entry, among them an
// empty name, one with a blank, one in quotes, and two that differ only in case.
constexpr std::array<const char*, 9> kNames{"t",   "x",     "d", "y", "Time [s]",
                                            "a b", "\"q\"", "",  "X"};

// Aborts, so the fuzzer keeps the input that broke a rule; the message names the rule.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_table_reader: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

// What a cell holds for the model: a number, nothing, or text.
enum class ModelCell { number, empty, text };

// Takes the text by copy so that a decimal comma can be rewritten: "1,5" becomes "1.5", while
// "1,5.0" or "1,2,3" are left as they are and so fail the grammar. `value` is written only when
// the result is a number, and strtod must end exactly where the grammar accepted the whole text.
ModelCell model_cell(std::string text, bool decimal_comma, double& value) {
    if (text.empty()) {
        return ModelCell::empty;
    }
    if (decimal_comma && std::count(text.begin(), text.end(), ',') == 1 &&
        text.find('.') == std::string::npos) {
        text[text.find(',')] = '.';
    }
    if (grammar_length(text) != text.size()) {
        return ModelCell::text;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    check(end == text.c_str() + text.size(), "strtod stopped inside an accepted number");
    return ModelCell::number;
}

// Spaces are always stripped from both ends; tabs only when `tabs` is true.
std::string_view trim(std::string_view text, bool tabs) {
    const auto blank = [&](char c) { return c == ' ' || (tabs && c == '\t'); };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// With the space delimiter, runs of spaces and tabs separate fields and blanks at either end make
// no field, so "␠1␠␠2␠" gives two fields and a blank line none. Otherwise every separator splits,
// so "1,,2" gives three fields with an empty middle and a trailing separator an empty last field.
// Any delimiter other than comma or semicolon splits at tabs.
std::vector<std::string_view> model_fields(std::string_view line, TableDelimiter delimiter) {
    std::vector<std::string_view> fields;
    if (delimiter == TableDelimiter::space) {
        std::size_t i = 0;
        for (;;) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
                ++i;
            }
            if (i == line.size()) {
                return fields;
            }
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                ++i;
            }
            fields.push_back(line.substr(start, i - start));
        }
    }
    const char separator = delimiter == TableDelimiter::comma       ? ','
                           : delimiter == TableDelimiter::semicolon ? ';'
                                                                    : '\t';
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(separator, start);
        const std::string_view field =
            line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        fields.push_back(trim(field, separator != '\t'));
        if (at == std::string_view::npos) {
            return fields;
        }
        start = at + 1;
    }
}

// Everything one reading yields, kept whole so the small- and large-buffer readings and the model
// can be compared afterwards.
struct Reading {
    TableOpenResult open;
    std::vector<SampleRow> rows;
    TableStop stop;
    tervalin::InputFailure failure;
    tervalin::SkippedRows skipped;
    tervalin::UnusedInput unused;
    bool text_left = false;
};

Reading read_table(std::string_view text, const TableOptions& options, std::size_t buffer_size) {
    static char empty_file[1];
    // An empty text still gets a pointer to real storage to hand to fmemopen.
    char* data = text.empty() ? empty_file : const_cast<char*>(text.data());
    std::FILE* file = fmemopen(data, text.size(), "rb");
    check(file != nullptr, "fmemopen failed");
    // Without stdio's own buffer, the reader's buffer is the only buffering, so the two readings
    // differ only in the size passed in.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::vector<char> buffer(buffer_size);  // on the heap at its exact size
    tervalin::TableReader reader;
    Reading reading;
    reading.open = reader.open(file, buffer, options);
    SampleRow row;
    // Reads until read_row returns false, copying each row.
    while (reader.read_row(row)) {
        reading.rows.push_back(row);
    }
    reading.stop = reader.stop();
    reading.failure = reader.failure();
    reading.skipped = reader.skipped();
    // Asked with the count of rows actually read, so no row limit is in play; the main entry
    // requires it to report nothing.
    reading.unused = reader.unused_input({false, static_cast<std::int64_t>(reading.rows.size())});
    reading.text_left = reader.has_text_left();
    std::fclose(file);
    return reading;
}

// The caller ensures `count` does not exceed either size; each of the four values is compared with
// same_bits.
bool same_rows(const std::vector<SampleRow>& a, const std::vector<SampleRow>& b,
               std::size_t count) {
    for (std::size_t r = 0; r < count; ++r) {
        if (!same_bits(a[r].time, b[r].time) || !same_bits(a[r].x, b[r].x) ||
            !same_bits(a[r].d, b[r].d) || !same_bits(a[r].y, b[r].y)) {
            return false;
        }
    }
    return true;
}

// Printable ASCII or whole UTF-8 sequences only.
void check_printable(std::string_view text, const char* what) {
    // Below 0x80 only 0x20 to 0x7e pass. A lead byte must be 0xc2 to 0xf4, its length follows from
    // it, and every following byte must be 10xxxxxx; "\xC3\xA9" passes, while "\xE2\x82" at the
    // end fails as cut short.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (c >= 0x80) {
            check(c >= 0xc2 && c <= 0xf4, what);
            length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
            check(i + length <= text.size(), what);
            for (std::size_t k = 1; k < length; ++k) {
                check((static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80, what);
            }
        } else {
            check(c >= 0x20 && c < 0x7f, what);
        }
        i += length;
    }
}

// The data lines from the first one on as the model reads them; compares as
// far as no double quote is met.
void check_against_model(std::string_view text, const TableOptions& options,
                         const Reading& reading) {
    // Without an opening or a data line, no row may come out.
    if (reading.open.status != TableOpenStatus::ok || reading.open.first_data_line == 0) {
        check(reading.rows.empty(), "rows without a data line");
        return;
    }
    // With units or time stamps, values may be scaled or converted, which the model's plain strtod
    // does not do.
    const bool scaled = reading.open.time_stamps ||
                        std::any_of(reading.open.units.begin(), reading.open.units.end(),
                                    [](const std::string& unit) { return !unit.empty(); });
    if (scaled) {
        return;  // units and time stamps are the reader's tests' to check
    }
    // Signed, to compare with the failure and skip lines.
    const auto first_data_line = static_cast<std::int64_t>(reading.open.first_data_line);
    if (reading.failure.any() && reading.failure.line < first_data_line) {
        // A line before the first data line that is a bad row.
        check(reading.rows.empty() && !options.skip_bad_rows, "rows after a bad row before them");
        return;
    }
    // Rows left out before the first data line are the header's to tell.
    const bool left_out_before =
        reading.skipped.count > 0 && reading.skipped.line < first_data_line;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<std::string_view> lines;
    // Splitting at '\n' gives no empty last line after a final newline: "a\nb\n" gives "a" and
    // "b". A '\r' is removed later, line by line.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t at = text.find('\n', start);
        const std::size_t end = at == std::string_view::npos ? text.size() : at;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const auto& index = reading.open.field_index;
    std::size_t row = 0;
    std::int64_t left_out = 0;
    std::int64_t first_left_out = 0;
    // Starting at minus infinity, the first row can never go back in time. A NaN time never
    // compares as less, and once it is kept no later time compares as less than it either.
    double last_time = -std::numeric_limits<double>::infinity();
    std::size_t last_time_line = 0;
    // `n` is the 1-based line number; a first data line past the last line runs no loop.
    for (std::size_t n = reading.open.first_data_line; n <= lines.size(); ++n) {
        std::string_view line = lines[n - 1];
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Lines of only blanks are passed over, making neither a row nor a fault.
        if (trim(line, true).empty()) {
            continue;
        }
        if (line.find('"') != std::string_view::npos) {
            // The reader must have produced at least what the model matched so far.
            check(reading.rows.size() >= row, "rows lost before a quoted line");
            check(reading.skipped.count >= left_out, "rows left out lost before a quoted line");
            return;  // quoted fields are the reader's tests' to check
        }
        const std::vector<std::string_view> fields = model_fields(line, reading.open.delimiter);
        std::array<double, 4> values{};
        std::size_t fault = 0;  // 1-based field number at fault
        TableStopReason reason = TableStopReason::end_of_data;
        // The loop runs to fields.size() inclusive, so a chosen index one past the last field is
        // caught here. Fields are checked in field order, so the fault is the lowest-numbered
        // chosen field that is bad, whatever column it was chosen for.
        for (std::size_t f = 0; f < fields.size() + 1 && fault == 0; ++f) {
            const bool chosen = std::find(index.begin(), index.end(), f) != index.end();
            if (!chosen) {
                continue;
            }
            if (f >= fields.size()) {
                fault = f + 1;
                reason = TableStopReason::too_few_fields;
                break;
            }
            double value = 0.0;
            // The field is trimmed of tabs as well before conversion.
            const ModelCell cell =
                model_cell(std::string(trim(fields[f], true)), reading.open.decimal_comma, value);
            if (cell != ModelCell::number) {
                fault = f + 1;
                reason = cell == ModelCell::empty ? TableStopReason::empty_cell
                                                  : TableStopReason::not_a_number;
                break;
            }
            // One field may feed several columns when the index repeats it.
            for (std::size_t c = 0; c < 4; ++c) {
                if (index[c] == f) {
                    values[c] = value;
                }
            }
        }
        // Chosen fields past the line's end: the smallest one is at fault.
        if (fault == 0) {
            // Every chosen field that exists was a number; any chosen index further past the end
            // is still at fault. With 3 fields and index {0, 1, 5, 7}, the loop stops at f = 3,
            // and the smallest index of 5 and 7 gives fault 6.
            const std::size_t last = *std::max_element(index.begin(), index.end());
            if (last >= fields.size()) {
                std::size_t smallest = last;
                for (const std::size_t i : index) {
                    if (i >= fields.size()) {
                        smallest = std::min(smallest, i);
                    }
                }
                fault = smallest + 1;
                reason = TableStopReason::too_few_fields;
            }
        }
        if (fault != 0 && options.skip_bad_rows) {
            // Only the first skipped line is remembered; the post-increment tests the count before
            // this row.
            first_left_out = left_out++ == 0 ? static_cast<std::int64_t>(n) : first_left_out;
            continue;
        }
        // Without skipping, a bad row ends the reading: no rows after it, the failure and the stop
        // on this line, at this field.
        if (fault != 0) {
            check(reading.rows.size() == row, "row count differs from the model at a bad row");
            check(reading.failure.line == static_cast<std::int64_t>(n),
                  "failure line differs from the model");
            check(reading.stop.reason == reason, "bad row reason differs from the model");
            check(reading.stop.line == n, "stop line differs from the model");
            check(reading.stop.column == fault, "stop column differs from the model");
            return;
        }
        // Equal times pass; only a strictly earlier time, such as 2 then 1, stops the reading,
        // naming the line of the last kept row.
        if (values[0] < last_time) {
            check(reading.rows.size() == row, "row count differs from the model at a time");
            check(reading.failure.line == static_cast<std::int64_t>(n) &&
                      reading.stop.reason == TableStopReason::time_goes_back &&
                      reading.stop.previous_line == last_time_line &&
                      same_bits(reading.stop.time, values[0]) &&
                      same_bits(reading.stop.previous_time, last_time),
                  "a time going back differs from the model");
            return;
        }
        // Only kept rows move the last time; rows left out do not.
        last_time = values[0];
        last_time_line = n;
        // The reader must have produced this row, with the same bits.
        check(row < reading.rows.size(), "the model has a row more");
        const SampleRow& got = reading.rows[row];
        check(same_bits(got.time, values[0]) && same_bits(got.x, values[1]) &&
                  same_bits(got.d, values[2]) && same_bits(got.y, values[3]),
              "row differs from the model");
        ++row;
    }
    // Having read every line, the model leaves no extra row, failure or early stop.
    check(reading.rows.size() == row, "the reader has a row more than the model");
    check(!reading.failure.any() && reading.stop.reason == TableStopReason::end_of_data,
          "the model read to the end");
    // Rows the reader skipped before the first data line are not in the model's count, so the
    // reader's count must exceed it and its first line is not compared.
    if (left_out_before) {
        check(reading.skipped.count > left_out, "rows left out differ from the model");
    } else {
        check(reading.skipped.count == left_out &&
                  (left_out == 0 || reading.skipped.line == first_left_out),
              "rows left out differ from the model");
    }
}

// The bytes of the cell a reading stopped at, as the reader counts them:
// from its first byte that is no blank around it to its last one, every byte
// inside quotes counted. Cuts its line itself, quotes included.
std::size_t cell_size(std::string_view text, const TableOpenResult& open, const TableStop& stop) {
    // The byte-order mark is removed as in the model, so line numbers agree.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::size_t start = 0;
    // Walks forward to the 1-based stop line.
    for (std::size_t n = 1; n < stop.line; ++n) {
        start = text.find('\n', start) + 1;
    }
    // The line runs to the next '\n', or to the end of the text when there is none.
    std::string_view line = text.substr(start, text.find('\n', start) - start);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // With spaces, a field ends at any blank; with a separator, blanks around a field are trimmed,
    // tabs only when the separator is not a tab.
    const bool blanks = open.delimiter == TableDelimiter::space;
    const char separator = open.delimiter == TableDelimiter::comma       ? ','
                           : open.delimiter == TableDelimiter::semicolon ? ';'
                                                                         : '\t';
    const auto is_trim = [&](char c) {
        return c == ' ' || (c == '\t' && (blanks || separator != '\t'));
    };
    const auto ends = [&](char c) { return blanks ? is_trim(c) : c == separator; };
    std::size_t i = 0;
    // Walks fields from 1 until the stop's column, which must lie within the line.
    for (std::size_t field = 1;; ++field) {
        while (i < line.size() && is_trim(line[i])) {
            ++i;
        }
        const std::size_t first = i;
        std::size_t last = i;  // past the last byte counted
        // Inside quotes every byte counts and a doubled quote stays inside. For "a""b", the pair
        // at 2 is skipped as one, the closing quote at 5 ends the field, and the size is 6.
        bool quoted = i < line.size() && line[i] == '"';
        i += quoted ? 1 : 0;
        last = i;
        while (i < line.size() && (quoted || !ends(line[i]))) {
            if (quoted && line[i] == '"') {
                const bool pair = i + 1 < line.size() && line[i + 1] == '"';
                quoted = pair;
                i += pair ? 2 : 1;
                last = i;
                continue;
            }
            // Outside quotes, blanks after the last other byte do not extend the count.
            last = quoted || !is_trim(line[i]) ? i + 1 : last;
            ++i;
        }
        if (field == stop.column) {
            return last - first;
        }
        check(i < line.size(), "a cell too long past the line's end");
        ++i;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize) {
        return 0;
    }
    // The small buffer is between the minimum and 63 bytes over it.
    const std::size_t small_buffer = tervalin::kTableBufferMinimum + std::size_t{data[0]} % 64;
    TableOptions options;
    options.delimiter = static_cast<TableDelimiter>(data[1] % 5);
    options.decimal_comma = (data[1] / 5) % 2 == 1;
    options.skip_bad_rows = (data[1] / 10) % 2 == 1;
    options.columns_given = (data[1] / 20) % 2 == 1;
    for (std::size_t c = 0; c < 4; ++c) {
        const std::uint8_t b = data[2 + c];
        // Bytes below 128 give the names "0" to "8"; others pick from kNames.
        options.columns[c] = b < 128 ? std::to_string(b % 9) : kNames[b % kNames.size()];
    }
    const std::string_view text(reinterpret_cast<const char*>(data + kHeaderSize),
                                size - kHeaderSize);

    // The large reading uses the program's own buffer size; the small one uses the chosen size.
    const Reading large = read_table(text, options, tervalin::kTableBufferSize);
    const Reading small = read_table(text, options, small_buffer);

    // How the table opens must not depend on the buffer.
    check(small.open.status == large.open.status && small.open.names == large.open.names &&
              small.open.names_left_out == large.open.names_left_out &&
              small.open.column == large.open.column &&
              small.open.data_fields == large.open.data_fields &&
              small.open.delimiter == large.open.delimiter &&
              small.open.field_index == large.open.field_index &&
              small.open.first_data_line == large.open.first_data_line &&
              small.open.time_fault == large.open.time_fault &&
              small.open.time_named == large.open.time_named &&
              small.open.first_values == large.open.first_values &&
              small.open.suggested_columns == large.open.suggested_columns,
          "a small buffer opens differently");
    // The small reading may stop early, but the rows it has must equal the large one's first rows.
    check(small.rows.size() <= large.rows.size(), "a small buffer read more rows");
    check(same_rows(small.rows, large.rows, small.rows.size()),
          "a small buffer reads different rows");
    // Only the small buffer may find a cell too long; its failure must come no earlier than the
    // large one's, and the large reading must have at least as many rows and rows left out.
    if (small.stop.reason == TableStopReason::cell_too_long) {
        check(large.stop.reason != TableStopReason::cell_too_long, "a cell too long for 64 KiB");
        check(small.failure.any() && large.rows.size() >= small.rows.size() &&
                  (!large.failure.any() || large.failure.line >= small.failure.line) &&
                  large.skipped.count >= small.skipped.count,
              "a small buffer failed at a cell after the large one's failure");
        // The stop must report the buffer it ran out of.
        check(small.stop.buffer_size == small_buffer, "a cell too long for another buffer");
        // The cell, counted from the text itself, must really be at least the buffer's size.
        check(cell_size(text, small.open, small.stop) >= small_buffer,
              "a cell that fits was too long");
    } else {
        // Otherwise the two readings must agree in every detail.
        check(small.rows.size() == large.rows.size(), "a small buffer read fewer rows");
        check(small.stop.reason == large.stop.reason && small.stop.line == large.stop.line &&
                  small.stop.column == large.stop.column &&
                  small.stop.fields == large.stop.fields &&
                  std::strcmp(small.stop.found.data(), large.stop.found.data()) == 0,
              "a small buffer stops differently");
        check(small.failure.input == large.failure.input &&
                  small.failure.line == large.failure.line &&
                  std::strcmp(small.failure.detail_text(), large.failure.detail_text()) == 0,
              "a small buffer fails differently");
        check(small.skipped.count == large.skipped.count &&
                  small.skipped.input == large.skipped.input &&
                  small.skipped.line == large.skipped.line,
              "a small buffer leaves out other rows");
        check(std::strcmp(small.unused.reason_text(), large.unused.reason_text()) == 0 &&
                  small.text_left == large.text_left,
              "a small buffer tells the stop differently");
    }

    // A line count of newlines plus one bounds the rows and stop lines.
    const std::size_t lines =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const Reading* reading : {&large, &small}) {
        check(reading->rows.size() <= lines, "more rows than lines");
        check(reading->stop.line <= lines, "a stop past the last line");
        for (std::size_t r = 1; r < reading->rows.size(); ++r) {
            // A NaN or an equal time does not count as going back.
            check(!(reading->rows[r].time < reading->rows[r - 1].time), "a time went back");
        }
        const auto& found = reading->stop.found;
        // The excerpt must end within its array before it is read as text.
        check(std::find(found.begin(), found.end(), '\0') != found.end(), "excerpt unterminated");
        check_printable(found.data(), "excerpt not printable");
        const tervalin::InputFailure& failure = reading->failure;
        const auto& detail = failure.detail;
        check(std::find(detail.begin(), detail.end(), '\0') != detail.end(),
              "failure detail unterminated");
        check_printable(failure.detail_text(), "failure detail not printable");
        if (failure.any()) {
            // A failure comes from input 0 and always has a detail.
            check(failure.input == 0 && failure.detail_text()[0] != '\0',
                  "a failure without its detail");
            // Only a stop for no data has a failure without a line.
            check(reading->stop.reason == TableStopReason::no_data
                      ? failure.line == 0
                      : failure.line >= 1 && failure.line <= static_cast<std::int64_t>(lines),
                  "a failure without its line");
        }
        const tervalin::SkippedRows& skipped = reading->skipped;
        check(options.skip_bad_rows || skipped.count == 0, "rows left out unasked");
        check(skipped.count == 0 ? skipped.input == -1 && skipped.line == 0
                                 : skipped.input == 0 && skipped.line >= 1 &&
                                       skipped.line <= static_cast<std::int64_t>(lines),
              "rows left out without their line");
        check(!reading->unused.any(), "unused data without a row limit");
        // After an open error, there are no rows, no text left and no failure, and the error has a
        // printable message.
        if (reading->open.status != TableOpenStatus::ok) {
            check(reading->rows.empty() && !reading->text_left && !failure.any(),
                  "rows or a failure after an open error");
            const std::string message = tervalin::describe_open_error(reading->open, "t.csv");
            check(!message.empty(), "an open error without its message");
            check_printable(message, "an open error not printable");
            // Columns taken as defaults may be refused for their first column not being a time;
            // columns asked for may not.
            check(reading->open.status != TableOpenStatus::first_column_not_time ||
                      !options.columns_given,
                  "columns asked for refused as defaults");
        } else {
            // When the opening succeeds, a failure comes exactly with a stop other than the end of
            // the data.
            check(failure.any() == (reading->stop.reason != TableStopReason::end_of_data),
                  "a failure disagrees with the stop");
        }
        check(reading->text_left == failure.any(), "text left disagrees with the failure");
    }
    // The model is checked only against the large reading.
    check_against_model(text, options, large);
    return 0;
}
