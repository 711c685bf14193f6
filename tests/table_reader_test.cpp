/*
 * Drives TableReader through whole files. Each helper writes text to a scratch file, opens it with
 * a read buffer of a chosen size and TableOptions, and pulls rows with read_row until it returns
 * false. It then gathers the open result, rows, stop, failure, skipped rows and unused-data note
 * into one TableReading. Rows are compared bit for bit, and describe_open_error and detail_text
 * messages word for word. Fixture exports are checked against the same numbers read as channel
 * files, and generated tables are reread through many buffer sizes to show that the buffer never
 * changes rows, stops or messages.
 */
#include "table_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "channel_reader.hpp"
#include "temp_folder.hpp"
#include "unused_note.hpp"

namespace tervalin {
namespace {

// A file in a temporary folder holding `text`, removed at the end.
class ScratchFile {
public:
    // path_ is initialized from folder_, which works only because folder_ is declared before
    // path_: members are built in declaration order.
    explicit ScratchFile(const std::string& text) : path_(folder_.write("table.txt", text)) {}

    [[nodiscard]] std::string name() const { return path_.string(); }

private:
    testing::TempFolder folder_{"tervalin-table"};
    std::filesystem::path path_;
};

// Everything one reading leaves behind, taken after read_row has returned false, so each test can
// check rows, stop and failure together.
struct TableReading {
    TableOpenResult open;
    std::vector<SampleRow> rows;
    TableStop stop;
    InputFailure failure;
    SkippedRows skipped;
    std::string note;  // the unused-data note for "t.csv", without "tervalin: " and line end

    [[nodiscard]] std::string detail() const { return failure.detail_text(); }
};

// The note the program prints for what `reader` left unused, after `rows`
// rows, the last of them at the row limit or not.
std::string unused_note(TableReader& reader, std::size_t rows, bool row_limit = false) {
    // The row limit flag and the row count decide whether the text left counts as unused. When
    // nothing is unused the note is the empty string, and no file is made.
    const UnusedInput unused = reader.unused_input({row_limit, static_cast<std::int64_t>(rows)});
    if (!unused.any()) {
        return "";
    }
    testing::TempFolder folder("tervalin-note");
    const std::string path = folder.file("note.txt").string();
    // Opened for writing and reading, so the note can be printed, rewound and read back through
    // the same handle. The line number given is the one after the last row.
    std::FILE* out = std::fopen(path.c_str(), "w+b");
    EXPECT_TRUE(print_unused_note(out, unused, static_cast<std::int64_t>(rows) + 1, "t.csv"));
    std::rewind(out);
    // Reads at most 1000 bytes, which is enough for one note. The resize trims the string to what
    // fread returned.
    std::string text(1000, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    const std::string prefix = "tervalin: ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(text.back(), '\n');
    // Strips the prefix and the final line feed, which the two expectations above require, leaving
    // just the sentence.
    return text.substr(prefix.size(), text.size() - prefix.size() - 1);
}

TableReading read_table_file(const std::string& path, const TableOptions& options,
                             std::size_t buffer_size = kTableBufferSize) {
    // The buffer size is a parameter, so tests can force short buffers that split lines and cells.
    std::vector<char> buffer(buffer_size);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    TableReader reader;
    TableReading reading;
    reading.open = reader.open(file, buffer, options);
    SampleRow row;
    // read_row returning false ends the reading, whatever the reason. The reason is then taken
    // from stop() and failure().
    while (reader.read_row(row)) {
        reading.rows.push_back(row);
    }
    reading.stop = reader.stop();
    reading.failure = reader.failure();
    reading.skipped = reader.skipped();
    // The note is asked for only after a clean end. With a failure it stays empty.
    if (!reading.failure.any()) {
        reading.note = unused_note(reader, reading.rows.size());
    }
    std::fclose(file);
    return reading;
}

TableReading read_table(const std::string& text, const TableOptions& options = {},
                        std::size_t buffer_size = kTableBufferSize) {
    // The scratch file lives until the reading returns, so the file is still there while it is
    // read.
    const ScratchFile file(text);
    return read_table_file(file.name(), options, buffer_size);
}

// Columns asked for.
TableOptions columns(std::string t, std::string x, std::string d, std::string y) {
    TableOptions options;
    options.columns = {std::move(t), std::move(x), std::move(d), std::move(y)};
    // columns_given marks the names as chosen, so the reader uses them and not its default
    // columns.
    options.columns_given = true;
    return options;
}

// Takes the options by value and returns a copy with skip_bad_rows set, so calls can nest as
// skipping(columns(...)).
TableOptions skipping(TableOptions options) {
    options.skip_bad_rows = true;
    return options;
}

// Compares bit patterns, not values. 0.0 and -0.0 differ here, and a result one rounding away from
// the text shows as a mismatch.
bool same_rows(const std::vector<SampleRow>& a, const std::vector<SampleRow>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (bits(a[r].time) != bits(b[r].time) || bits(a[r].x) != bits(b[r].x) ||
            bits(a[r].d) != bits(b[r].d) || bits(a[r].y) != bits(b[r].y)) {
            return false;
        }
    }
    return true;
}

// What the failure of a bad row that can be left out ends with.
constexpr const char* kSkipHint = "; --skip-bad-rows leaves such rows out";

// Rows written out as numbers, for messages.
std::string show(const std::vector<SampleRow>& rows) {
    // std::to_string prints six decimals, so these messages can show two different rows alike. The
    // bit comparison is what decides.
    std::string text;
    for (const SampleRow& row : rows) {
        text += "(" + std::to_string(row.time) + ", " + std::to_string(row.x) + ", " +
                std::to_string(row.d) + ", " + std::to_string(row.y) + ")\n";
    }
    return text;
}

// The same numbers as three channel files, read through the channel reader.
std::vector<SampleRow> read_as_channel_files(const std::vector<std::array<std::string, 4>>& data) {
    std::array<std::string, 3> texts;
    for (const auto& r : data) {
        for (std::size_t c = 0; c < 3; ++c) {
            texts[c] += r[0] + "\t" + r[c + 1] + "\n";
        }
    }
    // ScratchFiles are held by unique_ptr in a fixed array, so each stays alive and in place until
    // the function returns, after its handle is closed.
    std::array<std::unique_ptr<ScratchFile>, 3> files;
    std::array<std::FILE*, 3> handles{};
    std::array<std::vector<char>, 3> buffers;
    std::array<GaugeChannel, 3> channels{};
    for (std::size_t c = 0; c < 3; ++c) {
        files[c] = std::make_unique<ScratchFile>(texts[c]);
        handles[c] = std::fopen(files[c]->name().c_str(), "rb");
        buffers[c].resize(kChannelBufferSize);
        channels[c].stream.attach(handles[c], buffers[c]);
    }
    std::vector<SampleRow> rows;
    SampleRow row;
    while (read_sample_row(channels, row)) {
        rows.push_back(row);
    }
    for (std::FILE* handle : handles) {
        std::fclose(handle);
    }
    return rows;
}

// ------------------------------------------------------------ the exports

// The numbers of every fixture: time, X, 45 degree, Y, as the files spell
// them (with a point; the decimal comma export spells them with a comma).
const std::vector<std::array<std::string, 4>> kFixtureData = {
    {"0.000", "12.5", "5.5", "-1.0"},    {"0.001", "13.75", "6.0", "-2.5"},
    {"0.002", "-3.25", "7.25", "3.333"}, {"0.003", "1.5e2", "-8.5", "4.0"},
    {"0.004", "0.125", "9.0", "5.5e-1"}, {"0.005", "-0.001", "10.125", "6.25"},
};

struct ExportCase {
    const char* file;
    TableOptions options;
    TableDelimiter delimiter;
    // The line number of the first row, counted from 1 and including header, units and metadata
    // lines.
    std::size_t first_data_line;
};

std::string fixture(const char* name) { return std::string(TERVALIN_TABLE_FIXTURES) + "/" + name; }

// Each fixture is read with default columns and with the columns named, and must give
// bit-identical rows to the same numbers read as channel files.
TEST(TableReader, ExportsGiveTheRowsOfTheSameDataAsChannelFiles) {
    TableOptions semicolon = columns("Zeit", "Dehnung X", "Dehnung D", "Dehnung Y");
    semicolon.decimal_comma = true;
    TableOptions semicolon_numbers;
    semicolon_numbers.decimal_comma = true;
    const ExportCase cases[] = {
        {"comma_bom.csv", {}, TableDelimiter::comma, 2},
        {"comma_bom.csv", columns("Time [s]", "X [µm/m]", "D [µm/m]", "Y [µm/m]"),
         TableDelimiter::comma, 2},
        {"semicolon_decimal_comma.csv", semicolon, TableDelimiter::semicolon, 3},
        {"semicolon_decimal_comma.csv", semicolon_numbers, TableDelimiter::semicolon, 3},
        {"tab_metadata.txt", columns("Time", "Strain X", "Strain D", "Strain Y"),
         TableDelimiter::tab, 7},
        {"tab_metadata.txt", columns("2", "3", "4", "5"), TableDelimiter::tab, 7},
        {"crlf_quoted.csv", {}, TableDelimiter::comma, 2},
        {"crlf_quoted.csv",
         columns("Time", "Gauge \"A\", 0°", "Gauge \"B\", 60°", "Gauge \"C\", 120°"),
         TableDelimiter::comma, 2},
    };
    // The reference must hold every fixture row, or every comparison below would pass against a
    // short list.
    const std::vector<SampleRow> expected = read_as_channel_files(kFixtureData);
    ASSERT_EQ(expected.size(), kFixtureData.size());
    for (const ExportCase& c : cases) {
        const TableReading reading = read_table_file(fixture(c.file), c.options);
        EXPECT_EQ(reading.open.status, TableOpenStatus::ok) << c.file;
        EXPECT_EQ(reading.open.delimiter, c.delimiter) << c.file;
        EXPECT_EQ(reading.open.first_data_line, c.first_data_line) << c.file;
        EXPECT_TRUE(same_rows(reading.rows, expected)) << c.file << "\n" << show(reading.rows);
        EXPECT_EQ(reading.stop.reason, TableStopReason::end_of_data) << c.file;
    }
}

// rfind(x, 0) == 0 is a starts-with test. These checks tie each fixture to the layout its tests
// rely on: an opening mark, a units line, a metadata header, CRLF ends, a sample count and lost
// samples.
TEST(TableReader, TheExportsHaveTheShapesTheyStandFor) {
    const std::string comma = testing::read_file(fixture("comma_bom.csv"));
    EXPECT_EQ(comma.rfind("\xEF\xBB\xBFTime [s],X [\xC2\xB5m/m],", 0), 0u);
    const std::string semicolon = testing::read_file(fixture("semicolon_decimal_comma.csv"));
    EXPECT_NE(semicolon.find("\ns;\xC2\xB5m/m;"), std::string::npos);
    EXPECT_NE(semicolon.find("\n0,003;1,5e2;-8,5;4,0\n"), std::string::npos);
    const std::string tab = testing::read_file(fixture("tab_metadata.txt"));
    EXPECT_EQ(tab.rfind("Test\tRosette R1, specimen 3\n", 0), 0u);
    const std::string crlf = testing::read_file(fixture("crlf_quoted.csv"));
    EXPECT_NE(crlf.find("\r\n0.005,-0.001,10.125,6.25\r\n"), std::string::npos);
    // The first line feed before a 0 must come right after a carriage return, so the data lines
    // end in CRLF, not LF alone.
    EXPECT_EQ(crlf.find("\n0"), crlf.find("\r\n0") + 1);
    const std::string index = testing::read_file(fixture("sample_index.csv"));
    EXPECT_EQ(index.rfind("Sample,Time [s],SG1 [\xC2\xB5m/m],", 0), 0u);
    EXPECT_NE(index.find("\n6,0.005,-0.001,10.125,6.25\n"), std::string::npos);
    const std::string lost = testing::read_file(fixture("lost_samples.txt"));
    EXPECT_NE(lost.find("\n0.0015\tNaN\tNaN\tNaN\n"), std::string::npos);
    EXPECT_NE(lost.find("\n0.0035\t---\t2.0\t1.0\n"), std::string::npos);
}

// Exports whose columns or rows cannot be taken as they come: refused, or
// their lost samples left out when asked.
TEST(TableReader, ExportsWithACountOrLostSamples) {
    const std::vector<SampleRow> expected = read_as_channel_files(kFixtureData);
    // With default columns, a first column that counts rows is refused. The suggestion lists the
    // columns that would be meant.
    TableReading r = read_table_file(fixture("sample_index.csv"), {});
    EXPECT_EQ(r.open.status, TableOpenStatus::first_column_not_time);
    EXPECT_EQ(r.open.time_fault, TimeColumnFault::counts_rows);
    EXPECT_EQ(r.open.suggested_columns,
              "Time [s],SG1 [\xC2\xB5m/m],SG2 [\xC2\xB5m/m],SG3 [\xC2\xB5m/m]");
    // The suggested names given back as columns read the same rows as the reference.
    r = read_table_file(
        fixture("sample_index.csv"),
        columns("Time [s]", "SG1 [\xC2\xB5m/m]", "SG2 [\xC2\xB5m/m]", "SG3 [\xC2\xB5m/m]"));
    EXPECT_TRUE(same_rows(r.rows, expected)) << show(r.rows);
    EXPECT_FALSE(r.failure.any());

    r = read_table_file(fixture("lost_samples.txt"), columns("Time", "X", "D", "Y"));
    EXPECT_TRUE(same_rows(r.rows, {expected[0], expected[1]})) << show(r.rows);
    EXPECT_EQ(r.failure.line, 4);
    EXPECT_EQ(r.detail(), std::string("column 2 holds \"NaN\", not a number") + kSkipHint);
    // With skipping, both lost-sample rows are left out and counted, and the line of the first one
    // is kept.
    r = read_table_file(fixture("lost_samples.txt"), skipping(columns("Time", "X", "D", "Y")));
    EXPECT_TRUE(same_rows(r.rows, expected)) << show(r.rows);
    EXPECT_FALSE(r.failure.any());
    EXPECT_EQ(r.skipped.count, 2);
    EXPECT_EQ(r.skipped.line, 4);
}

TEST(TableReader, TheExportsReadTheSameThroughASmallBuffer) {
    const std::vector<SampleRow> expected = read_as_channel_files(kFixtureData);
    // A 64-byte buffer is shorter than the fixture's header lines, so they are read in pieces.
    const TableReading reading = read_table_file(
        fixture("tab_metadata.txt"), columns("Time", "Strain X", "Strain D", "Strain Y"), 64);
    EXPECT_TRUE(same_rows(reading.rows, expected)) << show(reading.rows);
    EXPECT_EQ(reading.stop.reason, TableStopReason::end_of_data);
}

// ------------------------------------------------------------ the contract

TEST(TableReader, TheHeaderExamples) {
    const std::vector<SampleRow> two = {{0, 1, 2, 3}, {0.5, 4, 5, 6}};
    // A bracketed unit in the time name is accepted, and the comma is found as the separator.
    TableReading r = read_table("Time [s],X,D,Y\n0,1,2,3\n0.5,4,5,6\n");
    EXPECT_TRUE(same_rows(r.rows, two)) << show(r.rows);
    EXPECT_EQ(r.open.delimiter, TableDelimiter::comma);

    TableOptions decimal = columns("t", "x", "d", "y");
    decimal.decimal_comma = true;
    // Semicolons separate while the decimal comma is asked for. The units line under the names is
    // not read as data, and 0,5 becomes 0.5.
    r = read_table("t;x;d;y\ns;um/m;um/m;um/m\n0,5;1;2;3\n", decimal);
    EXPECT_TRUE(same_rows(r.rows, {{0.5, 1, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.open.delimiter, TableDelimiter::semicolon);

    // Blank-separated. The reading stops at the text cell, and stop records its line, column and
    // text.
    r = read_table("0 1 2 3\n1 4 abc 6\n");
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.stop.reason, TableStopReason::not_a_number);
    EXPECT_EQ(r.stop.line, 2u);
    EXPECT_EQ(r.stop.column, 3u);
    EXPECT_STREQ(r.stop.found.data(), "abc");
    // input 0 is the first input of the run.
    EXPECT_EQ(r.failure.input, 0);
    EXPECT_EQ(r.failure.line, 2);
    EXPECT_EQ(r.detail(),
              "column 3 holds \"abc\", not a number; --skip-bad-rows leaves such rows out");
    r = read_table("0 1 2 3\n1 4 abc 6\n", skipping({}));
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << show(r.rows);
    EXPECT_FALSE(r.failure.any());
    EXPECT_EQ(r.skipped.count, 1);
    EXPECT_EQ(r.skipped.input, 0);
    EXPECT_EQ(r.skipped.line, 2);

    // Two different faults, NaN and a short row, are both skipped. The count is 2 and the line is
    // that of the first.
    r = read_table("0,1,2,3\n1,NaN,2,3\n2,1,2\n3,1,2,3\n", skipping({}));
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}, {3, 1, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.skipped.count, 2);
    EXPECT_EQ(r.skipped.line, 2);

    // Whole numbers under semicolons settle on a decimal point, so the later 0,5 is a bad row, and
    // the message points at --decimal-comma.
    r = read_table("0;1;2;3\n0,5;1;2;3\n");
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.failure.line, 2);
    EXPECT_EQ(r.detail(),
              "column 1 holds \"0,5\", not a number; a decimal comma? see --decimal-comma");

    // A time below the row before is a failure on its own line. The message names the earlier time
    // and its line.
    r = read_table("0,1,2,3\n0.6,1,2,3\n0.5,1,2,3\n");
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}, {0.6, 1, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.failure.line, 3);
    EXPECT_EQ(r.detail(), "the time 0.5 goes back from 0.6 on line 2");

    // A name missing from the header is an open error that lists every header name. No row is
    // read.
    r = read_table("Time,X,D,Y\n0,1,2,3\n", columns("Time", "X", "Z", "Y"));
    EXPECT_EQ(r.open.status, TableOpenStatus::unknown_name);
    EXPECT_EQ(describe_open_error(r.open, "t.csv"),
              "column \"Z\" is not in the header of t.csv; its columns are: \"Time\", \"X\", "
              "\"D\", \"Y\"");
    EXPECT_TRUE(r.rows.empty());

    // Default columns need four. A three-column file is refused before any row.
    r = read_table("0,1,2\n");
    EXPECT_EQ(r.open.status, TableOpenStatus::past_last_column);
    EXPECT_EQ(describe_open_error(r.open, "t.csv"),
              "column 4 is past the last column of t.csv, whose data has 3 columns");

    // A NaN in the first data row leaves no rows at all, and the failure is reported on that line.
    r = read_table("t,x,d,y\n0,NaN,1,2\n1,2,3,4\n");
    EXPECT_TRUE(r.rows.empty()) << show(r.rows);
    EXPECT_EQ(r.failure.line, 2);
    EXPECT_EQ(r.detail(),
              "column 2 holds \"NaN\", not a number; --skip-bad-rows leaves such rows out");
    // Skipped, the NaN row goes, and the row after it is kept.
    r = read_table("t,x,d,y\n0,NaN,1,2\n1,2,3,4\n", skipping({}));
    EXPECT_TRUE(same_rows(r.rows, {{1, 2, 3, 4}})) << show(r.rows);
    EXPECT_EQ(r.skipped.count, 1);
    EXPECT_EQ(r.skipped.line, 2);
}

// The examples of the contract of exports as they come, word for word.
TEST(TableReader, TheExportExamples) {
    // No option given: a semicolon file whose first data line holds 0,000 and 12,5 is read with a
    // decimal comma.
    TableReading r = read_table("Zeit;X;D;Y\n0,000;12,5;5,5;-1,0\n");
    EXPECT_TRUE(same_rows(r.rows, {{0, 12.5, 5.5, -1}})) << show(r.rows);

    // A metadata line padded with separators and a blank line stand above the names. The units
    // line gives mm/m, so 0.001 mm/m reads as 1.
    r = read_table("Run 3;;;\n\nTime;X;D;Y\ns;mm/m;mm/m;mm/m\n0;0.001;0.002;0.003\n",
                   columns("Time", "X", "D", "Y"));
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.open.units[1], "mm/m");

    // Time stamps that cross midnight: 23:59:59.5 is 0 and 00:00:00.25 is 0.75 s later, not a step
    // back.
    const std::string midnight = "Time\tX\tD\tY\n23:59:59.5\t1\t2\t3\n00:00:00.25\t1\t2\t3\n";
    r = read_table(midnight);
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}, {0.75, 1, 2, 3}})) << show(r.rows);
    EXPECT_TRUE(r.open.time_stamps);
    {
        const ScratchFile file(midnight);
        std::FILE* in = std::fopen(file.name().c_str(), "rb");
        ASSERT_NE(in, nullptr);
        std::vector<char> buffer(kTableBufferSize);
        TableReader reader;
        ASSERT_EQ(reader.open(in, buffer, {}).status, TableOpenStatus::ok);
        // start_stamp keeps the text of the first stamp, as the file spells it.
        EXPECT_EQ(reader.start_stamp(), "23:59:59.5");
        std::fclose(in);
    }

    // A unit that is no strain on a gauge column is refused at open with the column's full name.
    r = read_table("t,x [V],d,y\n0,1,2,3\n");
    EXPECT_EQ(r.open.status, TableOpenStatus::bad_unit);
    EXPECT_EQ(describe_open_error(r.open, "t.csv"),
              "column \"x [V]\" of t.csv is in V, not a strain");
}

struct MarkCase {
    const char* what;
    std::string text;
    TableOptions options;
    // The rows expected before the stop.
    std::vector<SampleRow> rows;  // before the stop
    std::string detail;           // "" when the rows end the file
};

// When the numbers have a decimal comma: found from the first data line
// where nothing asks, and never where a comma separates or a point is seen.
TEST(TableReader, TheDecimalMarkFoundOrAskedFor) {
    // decimal_point forces the point, and decimal_comma the comma.
    TableOptions point = columns("1", "2", "3", "4");
    point.decimal_point = true;
    TableOptions comma = columns("1", "2", "3", "4");
    comma.decimal_comma = true;
    const std::string hint = "; a decimal comma? see --decimal-comma";
    const MarkCase cases[] = {
        {"semicolons", "0,5;1,25;2;3\n1;2,5;3;4\n", {}, {{0.5, 1.25, 2, 3}, {1, 2.5, 3, 4}}, ""},
        {"tabs", "t\tx\td\ty\n0,5\t1\t2\t3\n", {}, {{0.5, 1, 2, 3}}, ""},
        {"blanks", "0,5 1 2 3\n1,5 1 2 3\n", {}, {{0.5, 1, 2, 3}, {1.5, 1, 2, 3}}, ""},
        {"a thousands comma after a point is no number",
         "0.5;1,5;2;3\n",
         {},
         {},
         "no data row: line 1 holds 4 fields under ';' and \"1,5\" is not a number" + hint},
        {"whole numbers first: a point, and the comma later is refused",
         "0;1;2;3\n0,5;1;2;3\n",
         {},
         {{0, 1, 2, 3}},
         "column 1 holds \"0,5\", not a number" + hint},
        {"comma-separated stays a point", "0,1,2,3\n", {}, {{0, 1, 2, 3}}, ""},
        {"the point asked for",
         "0,5;1;2;3\n",
         point,
         {},
         "no data row: line 1 holds 4 fields under ';' and \"0,5\" is not a number" + hint},
        {"the comma asked for reads points too", "0,5;1.5;2;3\n", comma, {{0.5, 1.5, 2, 3}}, ""},
    };
    // Every case must open; what differs is the rows and the failure text.
    for (const MarkCase& c : cases) {
        const TableReading r = read_table(c.text, c.options);
        EXPECT_EQ(r.open.status, TableOpenStatus::ok) << c.what;
        EXPECT_TRUE(same_rows(r.rows, c.rows)) << c.what << "\n" << show(r.rows);
        EXPECT_EQ(r.detail(), c.detail) << c.what;
    }
}

struct UnitCase {
    const char* what;
    std::string text;
    TableOptions options;
    std::vector<SampleRow> rows;
    // The unit of each of the four columns as reported at open, empty where none was found.
    std::array<std::string, kTableColumnCount> units;
};

// Units from the units line, from the names or from the options: the values
// are the text's with the decimal point moved, rounded once (1.001 mm/m is
// 1001, where 1.001 * 1000 is not).
TEST(TableReader, UnitsConvertToMicrostrainAndSeconds) {
    TableOptions strain_m = columns("1", "2", "3", "4");
    strain_m.strain_unit = "m/m";
    TableOptions hours = columns("1", "2", "3", "4");
    hours.time_unit = "h";
    TableOptions agreeing = columns("1", "2", "3", "4");
    agreeing.strain_unit = "ue";
    // Units from a units line, from names, from options, in hours, agreeing with an option, in a
    // single-byte units line, and after a blank line, short or longer than the buffer.
    const UnitCase cases[] = {
        {"a units line",
         "Time;X;D;Y\ns;mm/m;‰;%\n0;1.001;0.002;0.0003\n",
         {},
         {{0, 1001, 2, 3}},
         {"s", "mm/m", "‰", "%"}},
        {"units in the names",
         "t [ms],SG1 [mm/m],SG2 (µm/m),SG3 [in/in]\n18.7,1.001,2,0.000003\n",
         {},
         {{0.0187, 1001, 2, 3}},
         {"ms", "mm/m", "µm/m", "in/in"}},
        {"an option where the file names none",
         "0 0.000001001 0.000002 0.000003\n",
         strain_m,
         {{0, 1.001, 2, 3}},
         {"", "m/m", "m/m", "m/m"}},
        {"hours, rounded once", "0.14 1 2 3\n", hours, {{504, 1, 2, 3}}, {"h", "", "", ""}},
        {"an option that agrees",
         "t,x [µε],d [µm/m],y [ppm]\n0,1,2,3\n",
         agreeing,
         {{0, 1, 2, 3}},
         {"", "µε", "µm/m", "ppm"}},
        {"a Latin-1 units line",
         "t\tx\td\ty\ns\t\xB5m/m\tmm/m\t\xB5m/m\n0\t1\t2\t3\n",
         {},
         {{0, 1, 2000, 3}},
         {"s", "µm/m", "mm/m", "µm/m"}},
        {"a blank line between the names and the units",
         "Time;X;D;Y\n\ns;mm/m;mm/m;mm/m\n0;1;2;3\n",
         {},
         {{0, 1000, 2000, 3000}},
         {"s", "mm/m", "mm/m", "mm/m"}},
        {"a blank line longer than the buffer between the names and the units",
         "Time;X;D;Y\n" + std::string(kTableBufferSize + 10, ' ') + "\ns;mm/m;mm/m;mm/m\n0;1;2;3\n",
         {},
         {{0, 1000, 2000, 3000}},
         {"s", "mm/m", "mm/m", "mm/m"}},
    };
    for (const UnitCase& c : cases) {
        const TableReading r = read_table(c.text, c.options);
        // On a failed open, unit_problem goes into the message so the cause shows.
        EXPECT_EQ(r.open.status, TableOpenStatus::ok) << c.what << ": " << r.open.unit_problem;
        EXPECT_TRUE(same_rows(r.rows, c.rows)) << c.what << "\n" << show(r.rows);
        EXPECT_EQ(r.open.units, c.units) << c.what;
    }
    // Shows that both examples need the single rounding: the plain products differ from 1001 and
    // 504.
    EXPECT_NE(1.001 * 1000, 1001);
    EXPECT_NE(0.14 * 3600, 504);
}

// Units that cannot be right: refused before any row, naming the column.
TEST(TableReader, UnitsThatCannotBeRightAreOpenErrors) {
    TableOptions micro = columns("1", "2", "3", "4");
    micro.strain_unit = "um/m";
    TableOptions stamped_ms = columns("1", "2", "3", "4");
    stamped_ms.time_unit = "ms";
    // Each text pairs, by index, with the message in problems.
    const std::pair<std::string, TableOptions> cases[] = {
        {"t,x [mV/V],d,y\n0,1,2,3\n", {}},         {"t;x;d;y\ns;mm/m;mm/m;N\n0;1;2;3\n", {}},
        {"t,x [mm/m],d,y\n0,1,2,3\n", micro},      {"Weg [mm],x,d,y\n0,1,2,3\n", {}},
        {"t,x,d,y\n10:00:00,1,2,3\n", stamped_ms},
    };
    // One message per case, in the same order as the texts.
    const char* problems[] = {
        "column \"x [mV/V]\" of t.csv is in mV/V, not a strain",
        "column \"y\" of t.csv is in N, not a strain",
        "column \"x [mm/m]\" of t.csv is in mm/m, but --strain-unit says µm/m",
        "column \"Weg [mm]\" of t.csv is in mm, not a time",
        "column \"t\" of t.csv holds time stamps, which take no --time-unit",
    };
    // Every refusal comes before any row, so rows must stay empty.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TableReading r = read_table(cases[i].first, cases[i].second);
        EXPECT_EQ(r.open.status, TableOpenStatus::bad_unit) << cases[i].first;
        EXPECT_EQ(describe_open_error(r.open, "t.csv"), problems[i]);
        EXPECT_TRUE(r.rows.empty());
    }
}

// Header blocks as exports write them: the names are the last line above the
// data, whatever stands above them.
TEST(TableReader, TheNamesAreFoundFromTheDataUp) {
    // Named columns, so the reader has to find the line that holds these names.
    const TableOptions named = columns("Time", "X", "D", "Y");
    // In each case the names are the last line above the data, whatever metadata, blank lines or
    // end-of-header markers stand above them.
    const std::pair<const char*, std::string> cases[] = {
        {"metadata padded to the data's width above a blank line",
         "Messung 3;;;;\nDatum;15.03.2024;;;\n\nTime;X;D;Y;F\n0;1;2;3;9\n"},
        {"metadata right above the names", "Rate;1000;Hz;;\nTime;X;D;Y;F\n0;1;2;3;9\n"},
        {"a units line under the names", "Time;X;D;Y\ns;µm/m;µm/m;µm/m\n0;1;2;3\n"},
        {"two blocks each ending in a marker",
         "LabVIEW Measurement\t\nDate\t2024/03/15\n***End_of_Header***\t\n\t\n"
         "Samples\t1\t1\t1\t\nX0\t0.0E+0\t0.0E+0\t0.0E+0\t\n***End_of_Header***\t\n"
         "Time\tX\tD\tY\tComment\n0\t1\t2\t3\t\n"},
        {"Windows-1252 names",
         "Time\tX\tD\tY\t\xB0"
         "C\n0\t1\t2\t3\t20\n"},
    };
    for (const auto& [what, text] : cases) {
        const TableReading r = read_table(text, named);
        EXPECT_EQ(r.open.status, TableOpenStatus::ok) << what;
        EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << what << "\n" << show(r.rows);
        // The detail is printed with a failure, so the cause shows at once.
        EXPECT_FALSE(r.failure.any()) << what << ": " << r.detail();
    }
    // The names matched in UTF-8 against a Windows-1252 header.
    const TableReading latin = read_table("Zeit\tR3 0\xB0\tR3 45\xB0\tR3 90\xB0\n0\t1\t2\t3\n",
                                          columns("Zeit", "R3 0°", "R3 45°", "R3 90°"));
    EXPECT_TRUE(same_rows(latin.rows, {{0, 1, 2, 3}})) << show(latin.rows);
    EXPECT_EQ(latin.open.names[1], "R3 0°");
}

struct StampCase {
    const char* what;
    std::string text;
    // The times expected before the stop.
    std::vector<double> times;  // before the stop
    std::string detail;
};

// Time stamps: seconds from the first one, to the microsecond.
TEST(TableReader, TimeStampsAreSecondsFromTheFirst) {
    // ISO stamps with a zone, a decimal comma in the seconds, a leap day, midnight twice, a step
    // back, quoted stamps, and cells that are no stamp.
    const StampCase cases[] = {
        {"ISO with a T and a zone",
         "t,x,d,y\n2024-03-15T10:42:07.125Z,1,2,3\n2024-03-15T10:42:08.250Z,1,2,3\n",
         {0, 1.125},
         ""},
        {"ISO in another zone, a decimal comma",
         "t;x;d;y\n2024-03-15 11:42:07,5+01:00;1;2;3\n2024-03-15T10:42:08Z;1;2;3\n",
         {0, 0.5},
         ""},
        {"a date's end",
         "t\tx\td\ty\n2024-02-28 23:59:59\t1\t2\t3\n2024-02-29 00:00:01\t1\t2\t3\n",
         {0, 2},
         ""},
        {"midnight twice",
         "t x d y\n23:00:00 1 2 3\n01:00:00 1 2 3\n22:00:00 1 2 3\n02:00:00 1 2 3\n",
         {0, 7200, 82800, 97200},
         ""},
        {"a step back of less than 12 hours",
         "t x d y\n10:00:00 1 2 3\n09:00:00 1 2 3\n",
         {0},
         "the time stamp \"09:00:00\" goes back from \"10:00:00\" on line 2"},
        {"quoted stamps",
         "t,x,d,y\n\"10:00:00.000001\",1,2,3\n\"10:00:00.000002\",1,2,3\n",
         {0, 0.000001},
         ""},
        {"an empty stamp",
         "t\tx\td\ty\n10:00:00\t1\t2\t3\n\t1\t2\t3\n",
         {0},
         std::string("column 1 holds an empty cell, not a time stamp") + kSkipHint},
        {"a quoted stamp of blanks",
         "t,x,d,y\n10:00:00,1,2,3\n\"  \",1,2,3\n",
         {0},
         std::string("column 1 holds an empty cell, not a time stamp") + kSkipHint},
        {"a number for a stamp",
         "t,x,d,y\n10:00:00,1,2,3\n12.5,1,2,3\n",
         {0},
         std::string("column 1 holds \"12.5\", not a time stamp") + kSkipHint},
    };
    for (const StampCase& c : cases) {
        // Every case is also read through 48 bytes, so stamps split across buffer refills must
        // read the same.
        for (const std::size_t buffer : {kTableBufferSize, std::size_t{48}}) {
            const TableReading r = read_table(c.text, {}, buffer);
            EXPECT_EQ(r.open.status, TableOpenStatus::ok) << c.what;
            EXPECT_TRUE(r.open.time_stamps) << c.what;
            std::vector<double> times;
            for (const SampleRow& row : r.rows) {
                times.push_back(row.time);
            }
            EXPECT_EQ(times, c.times) << c.what << ", " << buffer;
            EXPECT_EQ(r.detail(), c.detail) << c.what;
        }
    }
}

// The examples of the contract of a table that yields no row.
TEST(TableReader, TheNoDataExamples) {
    // An empty file and one holding only the byte order mark are both "empty". The failure has no
    // line.
    for (const std::string text : {"", "\xEF\xBB\xBF"}) {
        const TableReading r = read_table(text);
        EXPECT_EQ(r.open.status, TableOpenStatus::ok);
        EXPECT_EQ(r.failure.line, 0);
        EXPECT_EQ(r.detail(), "no data row: the file is empty");
    }
    // Only blank lines, and only header lines: each has its own message, the last header line
    // quoted.
    EXPECT_EQ(read_table("\n  \n").detail(), "no data row: the file holds blank lines only");
    EXPECT_EQ(read_table("Time,X,D,Y\ns,um,um,um\n").detail(),
              "no data row: only header lines (the last: \"s,um,um,um\")");
    TableOptions point;
    point.decimal_point = true;
    // A point forced on a decimal-comma export finds no data row, and the message says why and
    // points at --decimal-comma.
    EXPECT_EQ(read_table("Zeit;X;D;Y\n0,000;12,5;5,5;-1,0\n", point).detail(),
              "no data row: line 2 holds 4 fields under ';' and \"0,000\" is not a number; a "
              "decimal comma? see --decimal-comma");
    TableOptions comma;
    comma.delimiter = TableDelimiter::comma;
    // A comma forced on a semicolon file sees one field per line, too few for column 2.
    EXPECT_EQ(read_table("0;1;2;3\n", comma).detail(),
              "no data row: line 1 holds 1 field under ',', too few for column 2");
}

// The examples of the contract of the default columns.
TEST(TableReader, TheDefaultColumnExamples) {
    // A Sample column that counts rows cannot be the time. The message lists each column with its
    // first value and suggests names for --columns.
    TableReading r = read_table("Sample,Time,SG1,SG2,SG3\n1,0.000,12.5,5.5,-1.0\n");
    EXPECT_EQ(r.open.status, TableOpenStatus::first_column_not_time);
    EXPECT_EQ(describe_open_error(r.open, "t.csv"),
              "the first column of t.csv cannot be the time: \"Sample\" counts the rows; its "
              "columns are: 1 \"Sample\" (1), 2 \"Time\" (0.000), 3 \"SG1\" (12.5), 4 \"SG2\" "
              "(5.5), 5 \"SG3\" (-1.0); name them, for example --columns \"Time,SG1,SG2,SG3\"");
    EXPECT_TRUE(r.rows.empty());
    EXPECT_FALSE(r.failure.any());

    // A date in column 1 is text, not a time.
    r = read_table("Date\tTime\tX\tD\tY\n2024-03-15\t0.000\t1\t2\t3\n");
    EXPECT_EQ(r.open.status, TableOpenStatus::first_column_not_time);
    EXPECT_EQ(describe_open_error(r.open, "t.csv"),
              "the first column of t.csv cannot be the time: it holds \"2024-03-15\", not a "
              "number; its columns are: 1 \"Date\" (2024-03-15), 2 \"Time\" (0.000), 3 \"X\" "
              "(1), 4 \"D\" (2), 5 \"Y\" (3); name them, for example --columns \"Time,X,D,Y\"");

    // Accepted defaults: a time column first, a first column not named as a time, and a comment
    // line above headerless data.
    for (const std::string text :
         {"Time,X,D,Y\n0,1,2,3\n", "X,D,Y,Temp\n0,1,2,3\n", "# run 3, time 10:42\n0 1 2 3\n"}) {
        r = read_table(text);
        EXPECT_EQ(r.open.status, TableOpenStatus::ok) << text;
        EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << text;
    }

    // Column 4 in degrees Celsius would be the Y gauge: no strain.
    r = read_table("X,D,Y,T [°C]\n0,1,2,3\n");
    EXPECT_EQ(r.open.status, TableOpenStatus::bad_unit);
    EXPECT_EQ(describe_open_error(r.open, "t.csv"),
              "column \"T [°C]\" of t.csv is in °C, not a strain");
}

// ------------------------------------------------------------ errors

struct OpenErrorCase {
    const char* what;
    std::string text;
    TableOptions options;
    TableOpenStatus status;
    const char* message;
};

// Open errors for columns: a missing name, a name without a names line, a number past the data,
// column zero, shared names, and a channel file with only two columns.
TEST(TableReader, ColumnsThatCannotBeFoundAreOpenErrors) {
    const OpenErrorCase cases[] = {
        {"unknown name", "Time [s],X [µm/m],D [µm/m],Y [µm/m]\n0,1,2,3\n",
         columns("Time [s]", "X [µm/m]", "Strain Z", "Y [µm/m]"), TableOpenStatus::unknown_name,
         "column \"Strain Z\" is not in the header of t.csv; its columns are: \"Time [s]\", "
         "\"X [µm/m]\", \"D [µm/m]\", \"Y [µm/m]\""},
        {"a name and no names line", "0,1,2,3\n", columns("1", "X", "3", "4"),
         TableOpenStatus::unknown_name,
         "column \"X\" is not in the header of t.csv, which has no line of column names"},
        {"number past the last column", "t,x,d,y\n0,1,2,3\n", columns("1", "2", "3", "7"),
         TableOpenStatus::past_last_column,
         "column 7 is past the last column of t.csv, whose data has 4 columns: \"t\", \"x\", "
         "\"d\", \"y\""},
        {"a name past the data", "t,x,d,y\n0,1,2\n", columns("t", "x", "d", "y"),
         TableOpenStatus::past_last_column,
         "column \"y\" is past the last column of t.csv, whose data has 3 columns: \"t\", "
         "\"x\", \"d\", \"y\""},
        {"column zero", "0,1,2,3\n", columns("0", "1", "2", "3"), TableOpenStatus::zero_column,
         "column 0 is not a column of t.csv: columns count from 1"},
        // Three gauges exported under one name: the first of them for all
        // three would give e1 = e2 and no shear, plausible and wrong.
        {"a name three columns share", "Time;SG;SG;SG\n0;1;2;3\n",
         columns("Time", "SG", "SG", "SG"), TableOpenStatus::shared_name,
         "column \"SG\" names more than one column of t.csv (columns 2 and 3): give the one "
         "meant by its number"},
        {"a shared name among others", "t,SG,x,SG,y\n0,1,2,3,4\n", columns("t", "x", "SG", "y"),
         TableOpenStatus::shared_name,
         "column \"SG\" names more than one column of t.csv (columns 2 and 4): give the one "
         "meant by its number"},
        {"two columns of a channel file",
         "0.000 12.5\n0.001 13\n",
         {},
         TableOpenStatus::past_last_column,
         "column 3 is past the last column of t.csv, whose data has 2 columns"},
    };
    // Each open error has its status and full message, and no rows.
    for (const OpenErrorCase& c : cases) {
        const TableReading r = read_table(c.text, c.options);
        EXPECT_EQ(r.open.status, c.status) << c.what;
        EXPECT_EQ(describe_open_error(r.open, "t.csv"), c.message) << c.what;
        EXPECT_TRUE(r.rows.empty()) << c.what;
    }
}

TEST(TableReader, ColumnListsAsTyped) {
    // split_column_list splits at commas only. It keeps blanks, quotes and empty fields as typed.
    EXPECT_EQ(split_column_list("Time,X,D,Y"), (std::vector<std::string>{"Time", "X", "D", "Y"}));
    EXPECT_EQ(split_column_list(" 1, \"R3 0°\",,"),
              (std::vector<std::string>{" 1", " \"R3 0°\"", "", ""}));
    TableOptions options;
    // take_column_list needs exactly four entries.
    EXPECT_EQ(take_column_list(std::vector<std::string>{"1", "2", "3"}, options),
              "expected 4 columns, time then the three gauges, got 3");
    // Zero is refused however it is typed: plain, padded with a leading zero, or quoted.
    for (const char* zero : {"0", " 00 ", "\"0\""}) {
        EXPECT_EQ(take_column_list(std::vector<std::string>{zero, "X", "D", "Y"}, options),
                  "column 0 is not a column: columns count from 1")
            << zero;
    }
    // A valid list returns nullopt and is stored in options.columns as given. "10" stays a name
    // here.
    EXPECT_EQ(take_column_list(std::vector<std::string>{"Time", "10", "D", "Y"}, options),
              std::nullopt);
    EXPECT_EQ(options.columns, (std::array<std::string, 4>{"Time", "10", "D", "Y"}));
}

TEST(TableReader, OnlyAChosenNameMustBeOneColumn) {
    // Two "Comment" columns are no concern while neither is chosen.
    TableReading r =
        read_table("Time,X,Comment,D,Y,Comment\n0,1,a,2,3,b\n", columns("Time", "X", "D", "Y"));
    EXPECT_EQ(r.open.status, TableOpenStatus::ok);
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}}));
    // One column asked for twice is that one column, read twice.
    r = read_table("Time,SG,D\n0,5,2\n", columns("Time", "SG", "D", "SG"));
    EXPECT_EQ(r.open.status, TableOpenStatus::ok);
    EXPECT_TRUE(same_rows(r.rows, {{0, 5, 2, 5}}));
}

struct BadRowCase {
    const char* what;
    std::string text;
    TableOptions options;
    // Rows read before the failure.
    std::size_t rows;  // before the failure
    std::int64_t line;
    std::size_t column;
    std::string detail;
    // Rows read with skipping.
    std::size_t rows_skipping;  // read with skip_bad_rows, which leaves out one row
};

// Each bad row is read twice: without skipping it must fail at its line and column, and with
// skipping it must be the one row left out.
TEST(TableReader, ABadRowIsAFailureUnlessLeftOut) {
    TableOptions point_only;
    point_only.decimal_point = true;
    // Bad rows of every kind: text, empty and quoted-empty cells, lost samples, NaN and inf
    // spellings, too few fields, a second header, units after a number, bytes that are not text, a
    // long cell, and decimal commas.
    const BadRowCase cases[] = {
        {"text cell in the middle",
         "t,x,d,y\n0,1,2,3\n1,1,2,3\n2,abc,2,3\n3,1,2,3\n",
         {},
         2,
         4,
         2,
         std::string("column 2 holds \"abc\", not a number") + kSkipHint,
         3},
        {"empty cell",
         "0;1;2;3\n1;;2;3\n",
         {},
         1,
         2,
         2,
         std::string("column 2 holds an empty cell, not a number") + kSkipHint,
         1},
        {"quoted empty cell",
         "0,1,2,3\n1,2,3,\"\"\n",
         {},
         1,
         2,
         4,
         std::string("column 4 holds an empty cell, not a number") + kSkipHint,
         1},
        {"a lost sample written as ---",
         "0\t1\t2\t3\n1\t---\t2\t3\n2\t1\t2\t3\n",
         {},
         1,
         2,
         2,
         std::string("column 2 holds \"---\", not a number") + kSkipHint,
         2},
        {"NaN",
         "0,1,2,3\n1,2,NaN,3\n2,1,2,3\n",
         {},
         1,
         2,
         3,
         std::string("column 3 holds \"NaN\", not a number") + kSkipHint,
         2},
        {"nan",
         "0,1,2,3\n1,2,3,nan\n2,1,2,3\n",
         {},
         1,
         2,
         4,
         std::string("column 4 holds \"nan\", not a number") + kSkipHint,
         2},
        {"inf",
         "0 1 2 3\n1 inf 2 3\n2 1 2 3\n",
         {},
         1,
         2,
         2,
         std::string("column 2 holds \"inf\", not a number") + kSkipHint,
         2},
        {"-inf in quotes",
         "0,1,2,3\n1,\"-inf\",2,3\n2,1,2,3\n",
         {},
         1,
         2,
         2,
         std::string("column 2 holds \"-inf\", not a number") + kSkipHint,
         2},
        {"too few columns",
         "0\t1\t2\t3\n1\t2\t3\n",
         {},
         1,
         2,
         4,
         std::string("the line has 3 columns, too few for column 4") + kSkipHint,
         1},
        {"too few for a column far right", "0,1,2,3,4,5\n1,2\n2,3,4,5,6,7\n",
         columns("1", "2", "6", "6"), 1, 2, 6,
         std::string("the line has 2 columns, too few for column 6") + kSkipHint, 2},
        {"a second header",
         "a b c d\n0 1 2 3\na b c d\n0 1 2 3\n",
         {},
         1,
         3,
         1,
         std::string("column 1 holds \"a\", not a number") + kSkipHint,
         2},
        {"a number with text after it",
         "0,1,2,3\n1,2mm,3,4\n",
         {},
         1,
         2,
         2,
         std::string("column 2 holds \"2mm\", not a number") + kSkipHint,
         1},
        {"bytes that are not text",
         std::string("0,1,2,3\n1,2,\x01\xff\xc3\xa9t\xe2\x82,4\n"),
         {},
         1,
         2,
         3,
         std::string("column 3 holds \"\\x01\\xFF\xc3\xa9t\\xE2\\x82\", not a number") + kSkipHint,
         1},
        {"an overlong form and a terminal control are no text either",
         std::string("0,1,2,3\n1,\xe0\x80\x80,\xc2\x9b[2J,4\n"),
         {},
         1,
         2,
         2,
         std::string("column 2 holds \"\\xE0\\x80\\x80\", not a number") + kSkipHint,
         1},
        {"a long cell is cut",
         "0,1,2,3\n1,2,3," + std::string(60, 'x') + "\n",
         {},
         1,
         2,
         4,
         "column 4 holds \"" + std::string(44, 'x') + "...\", not a number" + kSkipHint,
         1},
        {"a decimal comma under semicolons",
         "0;1;2;3\n0,5;1;2;3\n1;1;2;3\n",
         {},
         1,
         2,
         1,
         "column 1 holds \"0,5\", not a number; a decimal comma? see --decimal-comma",
         2},
        {"a decimal comma under blanks",
         "0 1 2 3\n1 2,5 3 4\n",
         {},
         1,
         2,
         2,
         "column 2 holds \"2,5\", not a number; a decimal comma? see --decimal-comma",
         1},
        {"two commas are no decimal comma",
         "0;1;2;3\n1;1,2,5;3;4\n",
         {},
         1,
         2,
         2,
         std::string("column 2 holds \"1,2,5\", not a number") + kSkipHint,
         1},
        // Before the first data line, after the names.
        {"the first row holds NaN",
         "t,x,d,y\n0,NaN,1,2\n1,2,3,4\n",
         {},
         0,
         2,
         2,
         std::string("column 2 holds \"NaN\", not a number") + kSkipHint,
         1},
        {"the first row has no time",
         "Time,X,D,Y\n---,1,2,3\n0,1,2,3\n",
         {},
         0,
         2,
         1,
         std::string("column 1 holds \"---\", not a number") + kSkipHint,
         1},
        {"the first row has an empty gauge cell", "t;x;d;y\ns;um/m;um/m;um/m\n0;;1;2\n1;2;3;4\n",
         columns("t", "x", "d", "y"), 0, 3, 2,
         std::string("column 2 holds an empty cell, not a number") + kSkipHint, 1},
        {"the first row with no time and a lost sample",
         "t,x,d,y\n,1,NaN,2\n0,1,2,3\n",
         {},
         0,
         2,
         1,
         std::string("column 1 holds an empty cell, not a number") + kSkipHint,
         1},
        {"the first row with a decimal comma, a point asked for", "0,5;1;2;3\n1;2;3;4\n",
         point_only, 0, 1, 1,
         "column 1 holds \"0,5\", not a number; a decimal comma? see --decimal-comma", 1},
    };
    for (const BadRowCase& c : cases) {
        // Without skipping, no row may be counted as skipped.
        const TableReading r = read_table(c.text, c.options);
        EXPECT_EQ(r.open.status, TableOpenStatus::ok) << c.what;
        EXPECT_EQ(r.rows.size(), c.rows) << c.what;
        EXPECT_EQ(r.failure.input, 0) << c.what;
        EXPECT_EQ(r.failure.line, c.line) << c.what;
        EXPECT_EQ(r.stop.column, c.column) << c.what;
        EXPECT_EQ(r.detail(), c.detail) << c.what;
        EXPECT_EQ(r.skipped.count, 0) << c.what;

        // With skipping, the rows that preceded the bad one must be the same rows, in the same
        // order.
        const TableReading skipped = read_table(c.text, skipping(c.options));
        EXPECT_FALSE(skipped.failure.any()) << c.what << ": " << skipped.detail();
        EXPECT_EQ(skipped.rows.size(), c.rows_skipping) << c.what;
        // Compares the first min(rows, skipped rows) rows, so a short skipped reading cannot index
        // past its end.
        EXPECT_TRUE(same_rows(
            std::vector<SampleRow>(skipped.rows.begin(),
                                   skipped.rows.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                              c.rows, skipped.rows.size()))),
            r.rows))
            << c.what;
        EXPECT_EQ(skipped.skipped.count, 1) << c.what;
        EXPECT_EQ(skipped.skipped.input, 0) << c.what;
        EXPECT_EQ(skipped.skipped.line, c.line) << c.what;
        // A row left out is no unused data, so no note follows.
        EXPECT_EQ(skipped.note, "") << c.what;
    }
}

struct HeaderLineCase {
    const char* what;
    std::string text;
    TableOptions options;
    // The line number of the first row.
    std::size_t first_data_line;
};

// Lines above the data that hold numbers, and are header all the same.
TEST(TableReader, HeaderLinesThatAreNoRows) {
    // Header lines that hold numbers: metadata with a rate, a line shaped like a row above the
    // names, a units line, a dated comment, and names that are digits.
    const HeaderLineCase cases[] = {
        {"metadata with a number, no names", "Rate\t1000\tHz\tx\n0\t1\t2\t3\n",
         columns("1", "2", "3", "4"), 2},
        {"a line like a row above the names", "k\t2.05\t2.05\t2.05\nt\tx\td\ty\n0\t1\t2\t3\n",
         columns("1", "2", "3", "4"), 3},
        {"a units line below the names", "Time;X;D;Y\ns;um/m;um/m;um/m\n0;1;2;3\n", {}, 3},
        {"a dated comment of few fields", "2024-03-15 run 3\n0 1 2 3\n", {}, 2},
        {"a line of names that are numbers", "t,1,2,3\n0,1,2,3\n", columns("t", "2", "3", "4"), 2},
    };
    for (const HeaderLineCase& c : cases) {
        const TableReading r = read_table(c.text, c.options);
        EXPECT_EQ(r.open.status, TableOpenStatus::ok) << c.what;
        EXPECT_EQ(r.open.first_data_line, c.first_data_line) << c.what;
        EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << c.what << "\n" << show(r.rows);
        EXPECT_FALSE(r.failure.any()) << c.what << ": " << r.detail();
    }
}

TEST(TableReader, TheFileEndingAfterItsRowsIsNoFailure) {
    // A blank line after the last row is the end of the data, not a bad row to skip.
    const TableReading r = read_table("0,1,2,3\n\n", skipping({}));
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.stop.reason, TableStopReason::end_of_data);
    EXPECT_FALSE(r.failure.any());
    EXPECT_EQ(r.skipped.count, 0);
    EXPECT_EQ(r.note, "");
}

struct SkippedCase {
    const char* what;
    std::string text;
    std::vector<SampleRow> rows;
    std::int64_t count;
    // The line of the first row left out.
    std::int64_t line;  // of the first
};

TEST(TableReader, RowsLeftOutAreCountedWithTheFirstLine) {
    // Blank lines between bad rows do not count. The line is always that of the first row left
    // out.
    const SkippedCase cases[] = {
        {"none", "0,1,2,3\n1,2,3,4\n", {{0, 1, 2, 3}, {1, 2, 3, 4}}, 0, 0},
        {"every kind, blank lines between",
         "t,x,d,y\n0,1,2,3\n\n1,,2,3\n2,abc,1,1\n \n3,1,2\n4,NaN,1,1\n5,2,3,4\n",
         {{0, 1, 2, 3}, {5, 2, 3, 4}},
         4,
         4},
        {"before the first data line and after it",
         "t,x,d,y\n0,-,1,2\n1,-,1,2\n2,1,2,3\n3,-,1,2\n4,1,2,3\n",
         {{2, 1, 2, 3}, {4, 1, 2, 3}},
         3,
         2},
        {"a bad row's time is not held against the next",
         "0,1,2,3\n9,x,2,3\n1,1,2,3\n",
         {{0, 1, 2, 3}, {1, 1, 2, 3}},
         1,
         2},
    };
    for (const SkippedCase& c : cases) {
        const TableReading r = read_table(c.text, skipping({}));
        EXPECT_FALSE(r.failure.any()) << c.what << ": " << r.detail();
        EXPECT_TRUE(same_rows(r.rows, c.rows)) << c.what << "\n" << show(r.rows);
        EXPECT_EQ(r.skipped.count, c.count) << c.what;
        EXPECT_EQ(r.skipped.line, c.line) << c.what;
        // input is -1 when nothing was skipped, and 0 (the first input) otherwise.
        EXPECT_EQ(r.skipped.input, c.count == 0 ? -1 : 0) << c.what;
    }
}

TEST(TableReader, OtherColumnsAreNeverConverted) {
    // Unchosen columns hold text, an empty id and a quoted comma, and none of them may stop the
    // reading.
    const TableReading r = read_table("id,t,x,note,d,y\nA7,0,1,n/a,2,3\n,1,2,\"x,y\",3,4\n",
                                      columns("t", "x", "d", "y"));
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}, {1, 2, 3, 4}})) << show(r.rows);
    EXPECT_EQ(r.stop.reason, TableStopReason::end_of_data);
}

struct NoDataCase {
    const char* what;
    std::string text;
    TableOptions options;
    std::string detail;
};

// Each no-data case gives status ok at open, first_data_line 0, stop no_data and a failure without
// a line.
TEST(TableReader, NoDataRowIsAFailureThatSaysWhy) {
    TableOptions forced_comma = columns("1", "2", "3", "4");
    forced_comma.delimiter = TableDelimiter::comma;
    TableOptions point_only;
    point_only.decimal_point = true;
    // Covers empty files, blank lines only, header lines only, a cut header line, decimal commas
    // under a forced point, a separator that does not fit, every row bad, a date column, and
    // metadata.
    const NoDataCase cases[] = {
        {"nothing", "", {}, "no data row: the file is empty"},
        {"a byte order mark", "\xEF\xBB\xBF", {}, "no data row: the file is empty"},
        {"blank lines", "\n\n  \r\n\t\n", {}, "no data row: the file holds blank lines only"},
        {"header lines only", "Time,X,D,Y\ns,um,um,um\n", columns("Time", "X", "D", "Y"),
         "no data row: only header lines (the last: \"s,um,um,um\")"},
        {"a long last header line is cut", "Time,X,D,Y\n# " + std::string(100, 'n') + "\n\n",
         columns("Time", "X", "D", "Y"),
         "no data row: only header lines (the last: \"# " + std::string(42, 'n') + "...\")"},
        {"a decimal comma export",
         "Test;R1\nZeit;SG1;SG2;SG3;Temp\ns;um/m;um/m;um/m;C\n\n0,000833;12,5;5,5;-1,0;23,1\n"
         "0,001667;12,75;5,5;-1,0;23,1\n",
         point_only,
         "no data row: line 5 holds 5 fields under ';' and \"0,000833\" is not a number; a "
         "decimal comma? see --decimal-comma"},
        {"a decimal comma export without names", "0,5\t1,5\t2,5\t3,5\n", point_only,
         "no data row: line 1 holds 4 fields under tabs and \"0,5\" is not a number; a decimal "
         "comma? see --decimal-comma"},
        {"a separator forced that is not the file's", "0;1;2;3\n", forced_comma,
         "no data row: line 1 holds 1 field under ',', too few for column 2"},
        {"every row holds NaN",
         "t,x,d,y\n0,NaN,1,2\n1,NaN,2,3\n",
         {},
         "no data row: line 2 holds 4 fields under ',' and \"NaN\" is not a number"},
        {"every row holds NaN, rows left out", "t,x,d,y\n0,NaN,1,2\n1,NaN,2,3\n", skipping({}),
         "no data row: line 2 holds 4 fields under ',' and \"NaN\" is not a number"},
        {"a gauge empty in every row",
         "0;;1;2\n1;;2;3\n",
         {},
         "no data row: line 1 holds 4 fields under ';' and column 2 is empty"},
        {"a date column asked for", "Date Time X D Y\n2024-03-15 0.0 1 2 3\n",
         columns("1", "2", "3", "4"),
         "no data row: line 2 holds 5 fields under blanks and \"2024-03-15\" is not a number"},
        {"a metadata line is not taken for a row",
         "Rate\t1000\tHz\n2024-03-15\t10:42\n",
         {},
         "no data row: line 2 holds 2 fields under tabs, too few for column 3"},
        {"the semicolon fixture without a decimal comma",
         testing::read_file(std::string(TERVALIN_TABLE_FIXTURES) + "/semicolon_decimal_comma.csv"),
         point_only,
         "no data row: line 3 holds 4 fields under ';' and \"0,000\" is not a number; a decimal "
         "comma? see --decimal-comma"},
    };
    for (const NoDataCase& c : cases) {
        // Every case also goes through 16 bytes, so the messages must not depend on how much of a
        // line is held.
        for (const std::size_t buffer : {kTableBufferSize, std::size_t{16}}) {
            const TableReading r = read_table(c.text, c.options, buffer);
            EXPECT_EQ(r.open.status, TableOpenStatus::ok) << c.what;
            EXPECT_EQ(r.open.first_data_line, 0u) << c.what;
            EXPECT_TRUE(r.rows.empty()) << c.what;
            EXPECT_EQ(r.stop.reason, TableStopReason::no_data) << c.what;
            EXPECT_EQ(r.failure.input, 0) << c.what;
            EXPECT_EQ(r.failure.line, 0) << c.what;
            EXPECT_EQ(r.detail(), c.detail) << c.what << ", " << buffer << " bytes";
        }
    }
}

TEST(TableReader, ANameNotFoundWhereNoLineIsDataIsAnOpenError) {
    // The only line below the names holds abc, so it is no data line. The missing name is still an
    // open error, and there is no failure.
    const TableReading r = read_table("Time,X,D,Y\n0,1,2,abc\n", columns("Time", "X", "Z", "Y"));
    EXPECT_EQ(r.open.status, TableOpenStatus::unknown_name);
    EXPECT_EQ(describe_open_error(r.open, "t.csv"),
              "column \"Z\" is not in the header of t.csv; its columns are: \"Time\", \"X\", "
              "\"D\", \"Y\"");
    EXPECT_FALSE(r.failure.any());
}

struct TimeCase {
    const char* what;
    std::string text;
    TableOptions options;
    std::size_t buffer;
    std::vector<SampleRow> rows;
    // Line of the failure, 0 when there is none.
    std::int64_t line;  // of the failure; 0 for none
    std::string detail;
};

TEST(TableReader, ATimeThatGoesBackIsAFailure) {
    const std::string notes = "\"" + std::string(100, 'n') + "\"";
    // Equal times may follow each other. Only a strict decrease is a failure.
    const TimeCase cases[] = {
        {"equal times follow each other",
         "0,1,2,3\n0,4,5,6\n1,7,8,9\n",
         {},
         kTableBufferSize,
         {{0, 1, 2, 3}, {0, 4, 5, 6}, {1, 7, 8, 9}},
         0,
         ""},
        {"back from the row before",
         "t,x,d,y\n0.5,1,2,3\n0.6,1,2,3\n0.5,1,2,3\n",
         {},
         kTableBufferSize,
         {{0.5, 1, 2, 3}, {0.6, 1, 2, 3}},
         4,
         "the time 0.5 goes back from 0.6 on line 3"},
        {"blank lines and a row left out between",
         "0.6,1,2,3\n\n0.7,x,2,3\n\n0.5,1,2,3\n",
         skipping({}),
         kTableBufferSize,
         {{0.6, 1, 2, 3}},
         5,
         "the time 0.5 goes back from 0.6 on line 1"},
        {"negative times",
         "-1e-3 1 2 3\n-2e-3 1 2 3\n",
         {},
         kTableBufferSize,
         {{-0.001, 1, 2, 3}},
         2,
         "the time -0.002 goes back from -0.001 on line 1"},
        {"times that differ in the 17th digit",
         "1.0000000000000002,1,2,3\n1,1,2,3\n",
         {},
         kTableBufferSize,
         {{1.0000000000000002, 1, 2, 3}},
         2,
         "the time 1 goes back from 1.0000000000000002 on line 1"},
        {"the time in another column",
         "x;t;d;y\n1;10;2;3\n1;20;2;3\n1;15;2;3\n",
         columns("t", "x", "d", "y"),
         kTableBufferSize,
         {{10, 1, 2, 3}, {20, 1, 2, 3}},
         4,
         "the time 15 goes back from 20 on line 3"},
        {"in lines read in pieces",
         "0,1,2,3," + notes + "\n2,1,2,3," + notes + "\n1,1,2,3," + notes + "\n",
         {},
         32,
         {{0, 1, 2, 3}, {2, 1, 2, 3}},
         3,
         "the time 1 goes back from 2 on line 2"},
    };
    for (const TimeCase& c : cases) {
        const TableReading r = read_table(c.text, c.options, c.buffer);
        EXPECT_TRUE(same_rows(r.rows, c.rows)) << c.what << "\n" << show(r.rows);
        // A failure line of 0 must mean no failure at all.
        EXPECT_EQ(r.failure.line, c.line) << c.what;
        EXPECT_EQ(r.detail(), c.detail) << c.what;
        EXPECT_EQ(r.failure.any(), c.line != 0) << c.what;
        if (c.line != 0) {
            EXPECT_EQ(r.stop.reason, TableStopReason::time_goes_back) << c.what;
        }
    }
}

struct DefaultColumnsCase {
    const char* what;
    std::string text;
    TimeColumnFault fault;
    std::string message;  // of describe_open_error
};

TEST(TableReader, DefaultColumnsAreRefusedWhereColumnOneCannotBeTheTime) {
    // 40 fields with a date first. The message lists 32 columns and counts the other 8.
    std::string forty = "2024-03-15";
    for (int j = 2; j <= 40; ++j) {
        forty += "," + std::to_string(j);
    }
    // Each kind of refused first column: a status word, a date under metadata, wide lines, counts
    // named by words or signs, and a time named in a later column.
    const DefaultColumnsCase cases[] = {
        {"a status word", "State,t,a,b,c\nok,0.0,1,2,3\nok,0.1,1,2,3\n", TimeColumnFault::text,
         "the first column of t.csv cannot be the time: it holds \"ok\", not a number; its "
         "columns are: 1 \"State\" (ok), 2 \"t\" (0.0), 3 \"a\" (1), 4 \"b\" (2), 5 \"c\" (3); "
         "name them, for example --columns \"t,a,b,c\""},
        {"a date under metadata", "Rate;1000;Hz\nDatum;Zeit/s;A;B;C\n15.03.2024;0;1;2;3\n",
         TimeColumnFault::text,
         "the first column of t.csv cannot be the time: it holds \"15.03.2024\", not a number; "
         "its columns are: 1 \"Datum\" (15.03.2024), 2 \"Zeit/s\" (0), 3 \"A\" (1), 4 \"B\" (2), "
         "5 \"C\" (3); name them, for example --columns \"Zeit/s,A,B,C\""},
        {"forty columns are listed up to 32", forty + "\n", TimeColumnFault::text,
         "the first column of t.csv cannot be the time: it holds \"2024-03-15\", not a number; "
         "its columns are: 1 (2024-03-15), 2 (2), 3 (3), 4 (4), 5 (5), 6 (6), 7 (7), 8 (8), 9 "
         "(9), 10 (10), 11 (11), 12 (12), 13 (13), 14 (14), 15 (15), 16 (16), 17 (17), 18 (18), "
         "19 (19), 20 (20), 21 (21), 22 (22), 23 (23), 24 (24), 25 (25), 26 (26), 27 (27), 28 "
         "(28), 29 (29), 30 (30), 31 (31), 32 (32), and 8 more; name them, for example --columns "
         "\"2,3,4,5\""},
        {"a count, by words and signs", "#;t [s];x;d;y\n1;0;1;2;3\n", TimeColumnFault::counts_rows,
         "the first column of t.csv cannot be the time: \"#\" counts the rows; its columns are: "
         "1 \"#\" (1), 2 \"t [s]\" (0), 3 \"x\" (1), 4 \"d\" (2), 5 \"y\" (3); name them, for "
         "example --columns \"t [s],x,d,y\""},
        {"a count with a unit, no time named", "Sample No. [-],SG1,SG2,SG3\n1,12.5,5.5,-1.0\n",
         TimeColumnFault::counts_rows,
         "the first column of t.csv cannot be the time: \"Sample No. [-]\" counts the rows; its "
         "columns are: 1 \"Sample No. [-]\" (1), 2 \"SG1\" (12.5), 3 \"SG2\" (5.5), 4 \"SG3\" "
         "(-1.0); name the time and the three gauges with --columns"},
        {"a name --columns cannot ask for", "Nr.;\"Time, s\";X;D;Y\n1;0;1;2;3\n",
         TimeColumnFault::counts_rows,
         "the first column of t.csv cannot be the time: \"Nr.\" counts the rows; its columns "
         "are: 1 \"Nr.\" (1), 2 \"Time, s\" (0), 3 \"X\" (1), 4 \"D\" (2), 5 \"Y\" (3); name "
         "them, for example --columns \"2,3,4,5\""},
        {"the time named in the last column",
         "Strain A [um/m],Strain B [um/m],Strain C [um/m],Time [s]\n1,2,3,0\n",
         TimeColumnFault::time_named,
         "the first column of t.csv cannot be the time: \"Time [s]\" in column 4 is the time; "
         "its columns are: 1 \"Strain A [um/m]\" (1), 2 \"Strain B [um/m]\" (2), 3 \"Strain C "
         "[um/m]\" (3), 4 \"Time [s]\" (0); name the time and the three gauges with --columns"},
        {"the time in milliseconds, second", "x\tt (ms)\td\ty\tz\n1\t0\t2\t3\t4\n",
         TimeColumnFault::time_named,
         "the first column of t.csv cannot be the time: \"t (ms)\" in column 2 is the time; its "
         "columns are: 1 \"x\" (1), 2 \"t (ms)\" (0), 3 \"d\" (2), 4 \"y\" (3), 5 \"z\" (4); name "
         "them, for example --columns \"t (ms),d,y,z\""},
        {"the tab fixture",
         testing::read_file(std::string(TERVALIN_TABLE_FIXTURES) + "/tab_metadata.txt"),
         TimeColumnFault::text,
         "the first column of t.csv cannot be the time: it holds \"2024-03-15\", not a number; "
         "its columns are: 1 \"Date\" (2024-03-15), 2 \"Time\" (0.000), 3 \"Strain X\" (12.5), 4 "
         "\"Strain D\" (5.5), 5 \"Strain Y\" (-1.0), 6 \"Status\" (ok); name them, for example "
         "--columns \"Time,Strain X,Strain D,Strain Y\""},
    };
    for (const DefaultColumnsCase& c : cases) {
        // Refusals must be the same through 16 bytes.
        for (const std::size_t buffer : {kTableBufferSize, std::size_t{16}}) {
            const TableReading r = read_table(c.text, {}, buffer);
            EXPECT_EQ(r.open.status, TableOpenStatus::first_column_not_time) << c.what;
            EXPECT_EQ(r.open.time_fault, c.fault) << c.what;
            EXPECT_EQ(describe_open_error(r.open, "t.csv"), c.message) << c.what;
            EXPECT_TRUE(r.rows.empty()) << c.what;
            EXPECT_FALSE(r.failure.any()) << c.what;
        }
        // Columns asked for are read as asked.
        const TableReading asked = read_table(c.text, columns("1", "2", "3", "4"));
        EXPECT_NE(asked.open.status, TableOpenStatus::first_column_not_time) << c.what;
    }
}

struct TimeNameCase {
    const char* what;
    // Five names, over the data "0,1,2,3,4".
    std::string names;  // five of them, over "0,1,2,3,4"
    bool refused;
};

TEST(TableReader, TheNamesThatTellColumnOneIsNoTime) {
    // Which first names refuse the default columns: count words alone refuse, but a count word
    // with another word does not, and a time named later refuses in several languages.
    const TimeNameCase cases[] = {
        {"a time first", "Time [s],a,b,c,t", false},
        {"a time first, in another language", "Zeit/s,a,b,c,t", false},
        {"t in any case", "T,a,b,c,time", false},
        {"a name that is no count or time", "SG1,SG2,SG3,SG4,Temp [°C]", false},
        {"T in degrees is a temperature", "SG1,SG2,SG3,SG4,T [°C]", false},
        {"Temps in degrees too", "SG1,SG2,SG3,SG4,Temps (K)", false},
        {"time with a word after it", "SG1,SG2,SG3,SG4,Time since start", false},
        {"samples, in capitals", "SAMPLES,a,b,c,d", true},
        {"index", "index,a,b,c,d", true},
        {"No", "No,a,b,c,d", true},
        {"Nr. with a unit", "Nr. [1],a,b,c,d", true},
        {"number", "Number,a,b,c,d", true},
        {"count", "Count,a,b,c,d", true},
        {"point", "Point,a,b,c,d", true},
        {"scan", "Scan,a,b,c,d", true},
        {"a count word with another word", "Scan rate,a,b,c,d", false},
        {"a names line wider than the data", "Sample,t,a,b,c,d", false},
        {"time second", "SG1,Time,SG2,SG3,SG4", true},
        {"t later", "a,b,c,d,t", true},
        {"zeit", "a,zeit [s],b,c,d", true},
        {"temps", "a,b,Temps (min),c,d", true},
        {"tiempo", "a,Tiempo/h,b,c,d", true},
        {"tempo", "a,TEMPO,b,c,d", true},
        {"tid", "a,Tid [ms],b,c,d", true},
        {"a unit after a comma", "a;Time, s;b;c;d", true},
        {"czas", "a,Czas [µs],b,c,d", true},
    };
    for (const TimeNameCase& c : cases) {
        // A name holding a comma needs semicolons, so both the names and the data switch to ';'.
        const char separator = c.names.find(';') == std::string::npos ? ',' : ';';
        std::string data = "0,1,2,3,4\n";
        std::replace(data.begin(), data.end(), ',', separator);
        const TableReading r = read_table(c.names + "\n" + data);
        // Only refused or not is compared. An accepted case must also read the row.
        EXPECT_EQ(r.open.status == TableOpenStatus::first_column_not_time, c.refused) << c.what;
        if (!c.refused) {
            EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << c.what;
        }
    }
}

TEST(TableReader, ALineLongerThanTheBufferIsReadInPieces) {
    // A 40-digit cell in an unchosen column makes the line longer than 32 bytes.
    const std::string text = "t,x,d,y\n0,1,2,3\n1,2,3,4," + std::string(40, '9') + "\n2,3,4,5\n";
    const TableReading r = read_table(text, {}, 32);
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5}})) << show(r.rows);
    EXPECT_EQ(r.stop.reason, TableStopReason::end_of_data);
    EXPECT_EQ(r.note, "");
    // 31 bytes and the line feed fit and are read whole, 32 bytes and more
    // are read in pieces: the same rows.
    for (const std::size_t zeros : {25u, 26u, 27u}) {
        const TableReading edge = read_table(std::string(zeros, '0') + ",1,2,3\n4,5,6,7", {}, 32);
        EXPECT_TRUE(same_rows(edge.rows, {{0, 1, 2, 3}, {4, 5, 6, 7}})) << zeros;
        EXPECT_EQ(edge.stop.reason, TableStopReason::end_of_data) << zeros;
    }
}

struct CellLimitCase {
    const char* what;
    // Read through a buffer of 32 bytes, with columns 1,2,3,4.
    std::string text;  // read through a buffer of 32 bytes, columns 1,2,3,4
    std::vector<SampleRow> rows;
    // 0 means read to the end.
    std::size_t stop_line;  // 0: read to the end
};

// 31 bytes of a chosen cell fit in a buffer of 32, whatever comes around
// them; 32 do not. Blanks before the cell are not counted.
TEST(TableReader, AChosenCellOfTheBufferSizeEndsTheReading) {
    // 30 zeros and a 7: 31 bytes that read as 7.
    const std::string digits31 = std::string(30, '0') + "7";  // 7
    const std::string digits32 = std::string(31, '0') + "7";
    const std::string tail = "," + std::string(40, 'n');  // a long unchosen cell after
    // 31 bytes pass after any separator, line end, carriage return or file end, after blanks and
    // in quotes. 32 bytes stop, and so do 31 bytes followed by a carriage return that is text.
    const CellLimitCase cases[] = {
        {"31 bytes, a separator after", "0,1,2," + digits31 + tail + "\n", {{0, 1, 2, 7}}, 0},
        {"31 bytes, the line feed after",
         "0,1,2" + std::string(30, ' ') + "," + digits31 + "\n",
         {{0, 1, 2, 7}},
         0},
        {"31 bytes, CRLF after",
         "0,1,2" + std::string(30, ' ') + "," + digits31 + "\r\n1,2,3,4\n",
         {{0, 1, 2, 7}, {1, 2, 3, 4}},
         0},
        {"31 bytes, the file's end after",
         "0,1,2" + std::string(30, ' ') + "," + digits31,
         {{0, 1, 2, 7}},
         0},
        {"31 bytes, a last carriage return after",
         "0,1,2" + std::string(30, ' ') + "," + digits31 + "\r",
         {{0, 1, 2, 7}},
         0},
        {"31 bytes after 40 blanks",
         "0,1,2," + std::string(40, ' ') + digits31 + "\n",
         {{0, 1, 2, 7}},
         0},
        {"31 bytes in quotes",
         "0,1,2,\"" + std::string(29, '0') + "7\"" + tail + "\n",
         {{0, 1, 2, 7}},
         0},
        {"32 bytes", "9,9,9,9\n0,1,2," + digits32 + tail + "\n", {{9, 9, 9, 9}}, 2},
        {"32 bytes, the file's end after",
         "9,9,9,9\n0,1,2" + std::string(30, ' ') + "," + digits32,
         {{9, 9, 9, 9}},
         2},
        {"31 bytes and a carriage return that is text",
         "9,9,9,9\n0,1,2" + std::string(30, ' ') + "," + digits31 + "\r5\n",
         {{9, 9, 9, 9}},
         2},
        {"a long cell in the first column",
         "9,9,9,9\n" + std::string(40, '1') + ",2,3,4\n",
         {{9, 9, 9, 9}},
         2},
    };
    for (const CellLimitCase& c : cases) {
        const TableReading r = read_table(c.text, {}, 32);
        EXPECT_TRUE(same_rows(r.rows, c.rows)) << c.what << "\n" << show(r.rows);
        if (c.stop_line == 0) {
            EXPECT_EQ(r.stop.reason, TableStopReason::end_of_data) << c.what;
            EXPECT_FALSE(r.failure.any()) << c.what << ": " << r.detail();
            continue;
        }
        EXPECT_EQ(r.stop.reason, TableStopReason::cell_too_long) << c.what;
        EXPECT_EQ(r.stop.line, c.stop_line) << c.what;
        // The long first-column case stops in column 1, the others in column 4.
        const std::size_t column = c.text.find(std::string(40, '1')) == std::string::npos ? 4 : 1;
        EXPECT_EQ(r.stop.column, column) << c.what;
        EXPECT_EQ(r.failure.line, 2) << c.what;
        EXPECT_EQ(r.detail(), "column " + std::to_string(column) +
                                  " holds a cell too long for the 32 bytes read at a time")
            << c.what;
        // Not a bad row that can be left out.
        const TableReading skipped = read_table(c.text, skipping({}), 32);
        EXPECT_EQ(skipped.failure.line, 2) << c.what;
        EXPECT_EQ(skipped.skipped.count, 0) << c.what;
    }
}

// ------------------------------------------------------------ long lines

// An export of `columns` columns: "Time [s]", then "Gauge 00002 [um/m]" and
// on; in data row r (from 0), field j (from 1) holds r * 100000 + j + 0.25.
std::string wide_export(std::size_t columns, std::size_t rows, const std::string& line_end) {
    // Worked example: in row 2, field 5 holds 200005.25. The 32-byte cell holds ",Gauge 10000
    // [um/m]".
    std::string text = "Time [s]";
    char cell[32];
    for (std::size_t j = 2; j <= columns; ++j) {
        std::snprintf(cell, sizeof cell, ",Gauge %05zu [um/m]", j);
        text += cell;
    }
    text += line_end;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t j = 1; j <= columns; ++j) {
            std::snprintf(cell, sizeof cell, "%s%zu.25", j == 1 ? "" : ",", r * 100000 + j);
            text += cell;
        }
        text += line_end;
    }
    return text;
}

// The value wide_export writes at that row and field, for building expected rows.
double wide_value(std::size_t row, std::size_t field) {
    return static_cast<double>(row * 100000 + field) + 0.25;
}

struct WideCase {
    const char* what;
    TableOptions options;
    // Fields are counted from 1: time, x, d, y.
    std::array<std::size_t, 4> fields;  // 1-based: time, x, d, y
    const char* line_end;
};

TEST(TableReader, TenThousandColumnsReadByNumberOrName) {
    const std::string gauge2 = "Gauge 00002 [um/m]";
    // Columns chosen by number or name at the start, middle and end of 10,000 columns, with one
    // chosen twice.
    const WideCase cases[] = {
        {"the first columns", columns("1", "2", "3", "4"), {1, 2, 3, 4}, "\n"},
        {"the middle", columns("1", "5000", "5001", "4999"), {1, 5000, 5001, 4999}, "\n"},
        {"the last ones", columns("1", "10000", "9999", "9998"), {1, 10000, 9999, 9998}, "\n"},
        {"the last ones, CRLF, one twice",
         columns("1", "9998", "10000", "10000"),
         {1, 9998, 10000, 10000},
         "\r\n"},
        {"by name, first and last",
         columns("Time [s]", gauge2, "Gauge 09999 [um/m]", "Gauge 10000 [um/m]"),
         {1, 2, 9999, 10000},
         "\r\n"},
        {"by name, the middle",
         columns("Time [s]", "Gauge 05000 [um/m]", "Gauge 00045 [um/m]", "Gauge 07500 [um/m]"),
         {1, 5000, 45, 7500},
         "\n"},
    };
    constexpr std::size_t kRows = 5;
    for (const char* line_end : {"\n", "\r\n"}) {
        // One file per line end. Only cases with that line end read it.
        const std::string text = wide_export(10000, kRows, line_end);
        // Premises: the names line is longer than two buffers, and the first data line longer than
        // one.
        ASSERT_GT(text.find('\n'), 2 * kTableBufferSize);  // the names line
        ASSERT_GT(text.find('\n', text.find('\n') + 1) - text.find('\n'), kTableBufferSize);
        const ScratchFile file(text);
        for (const WideCase& c : cases) {
            if (std::string(c.line_end) != line_end) {
                continue;
            }
            const TableReading r = read_table_file(file.name(), c.options);
            EXPECT_EQ(r.open.status, TableOpenStatus::ok) << c.what;
            EXPECT_EQ(r.open.first_data_line, 2u) << c.what;
            // All 10,000 names are kept. names[9998] is field 9999.
            ASSERT_EQ(r.open.names.size(), 10000u) << c.what;
            EXPECT_EQ(r.open.names[9998], "Gauge 09999 [um/m]") << c.what;
            std::vector<SampleRow> expected;
            for (std::size_t row = 0; row < kRows; ++row) {
                expected.push_back({wide_value(row, c.fields[0]), wide_value(row, c.fields[1]),
                                    wide_value(row, c.fields[2]), wide_value(row, c.fields[3])});
            }
            EXPECT_TRUE(same_rows(r.rows, expected)) << c.what << "\n" << show(r.rows);
            EXPECT_EQ(r.stop.reason, TableStopReason::end_of_data) << c.what;
        }
    }
}

// 10 MB of free text in quotes, with separators, quote pairs and blanks.
std::string notes_text() {
    // Every piece holds a comma, a semicolon, a tab and a doubled quote, so any separator appears
    // inside the quotes.
    std::string notes = "\"";
    while (notes.size() < 10'000'000) {
        notes += "Gauge X, re-glued; \"\"see log\"\"\t 12.5 um/m | ";
    }
    return notes + "\"";
}

struct LongTextCase {
    const char* what;
    std::string text;
    TableOptions options;
    std::vector<SampleRow> rows;
    std::size_t first_data_line;
    TableStopReason reason;
    std::size_t line;    // of the stop
    std::size_t column;  // of the stop
    std::string detail;  // of the failure
};

TEST(TableReader, LongCellsAndLinesAreReadAsShortOnes) {
    const std::string notes = notes_text();
    // No comma: with four fields under the comma it would be the names line.
    std::string long_comment = "#";
    while (long_comment.size() < 10'000'000) {
        long_comment += " Rosette R1 glued 2021-03-04 by JM; cured 24 h at 23 C.";
    }
    // 70,001 bytes, more than the 65536-byte buffer named in the message below.
    const std::string digits = std::string(70'000, '0') + "1";
    const std::string blanks = std::string(100'000, ' ');
    const TableOptions by_name = columns("t", "x", "d", "y");
    // Notes before, after and around the chosen cells, in the names line and in a comment. Long
    // blank lines are skipped, and long lines still stop at the right cell.
    const LongTextCase cases[] = {
        {"10 MB of notes before the chosen cells",
         "t,notes,x,d,y\n0," + notes + ",1,2,3\n1,\"short\",2,3,4\n",
         by_name,
         {{0, 1, 2, 3}, {1, 2, 3, 4}},
         2,
         TableStopReason::end_of_data,
         0,
         0,
         ""},
        {"10 MB of notes after them, CRLF",
         "t,x,d,y,notes\r\n0,1,2,3," + notes + "\r\n1,2,3,4,\r\n",
         by_name,
         {{0, 1, 2, 3}, {1, 2, 3, 4}},
         2,
         TableStopReason::end_of_data,
         0,
         0,
         ""},
        {"10 MB of notes around them, semicolons",
         "t;notes;x;d;y;more\n0;" + notes + " ;1;2;3; " + notes + "\n",
         by_name,
         {{0, 1, 2, 3}},
         2,
         TableStopReason::end_of_data,
         0,
         0,
         ""},
        {"10 MB of notes in the first data line, blanks",
         "t notes x d y\n0 " + notes + " 1 2 3\n1 n 2 3 4\n",
         by_name,
         {{0, 1, 2, 3}, {1, 2, 3, 4}},
         2,
         TableStopReason::end_of_data,
         0,
         0,
         ""},
        {"a 10 MB comment above the names",
         long_comment + "\nt,x,d,y\n0,1,2,3\n",
         by_name,
         {{0, 1, 2, 3}},
         3,
         TableStopReason::end_of_data,
         0,
         0,
         ""},
        {"10 MB of notes in the names line",
         "t," + notes + ",x,d,y\n0,n,1,2,3\n",
         by_name,
         {{0, 1, 2, 3}},
         2,
         TableStopReason::end_of_data,
         0,
         0,
         ""},
        {"a long blank line is skipped",
         "0,1,2,3\n" + blanks + "\r\n1,2,3,4\n",
         {},
         {{0, 1, 2, 3}, {1, 2, 3, 4}},
         1,
         TableStopReason::end_of_data,
         0,
         0,
         ""},
        {"a long line of tabs and blanks is blank",
         "0\t1\t2\t3\n\t \t" + blanks + "\n1\t2\t3\t4\n",
         {},
         {{0, 1, 2, 3}, {1, 2, 3, 4}},
         1,
         TableStopReason::end_of_data,
         0,
         0,
         ""},
        {"empty tab cells, then text",
         "0\t1\t2\t3\n\t\t" + blanks + "x\n",
         {},
         {{0, 1, 2, 3}},
         1,
         TableStopReason::empty_cell,
         2,
         1,
         std::string("column 1 holds an empty cell, not a number") + kSkipHint},
        {"a chosen cell too long",
         "t,x,d,y\n0,1,2,3\n1,2,3," + digits + "\n",
         by_name,
         {{0, 1, 2, 3}},
         2,
         TableStopReason::cell_too_long,
         3,
         4,
         "column 4 holds a cell too long for the 65536 bytes read at a time"},
        {"a long line with too few fields",
         "t,x,d,notes,y\n0,1,2," + notes + ",3\n1,2,3," + notes + "\n",
         by_name,
         {{0, 1, 2, 3}},
         2,
         TableStopReason::too_few_fields,
         3,
         5,
         std::string("the line has 4 columns, too few for column 5") + kSkipHint},
        {"text in a long line",
         "t,x,d,y,notes\n0,1,2,3," + notes + "\n1,2,abc,4," + notes + "\n",
         by_name,
         {{0, 1, 2, 3}},
         2,
         TableStopReason::not_a_number,
         3,
         3,
         std::string("column 3 holds \"abc\", not a number") + kSkipHint},
    };
    for (const LongTextCase& c : cases) {
        // Every case opens. The stop line and the failure line must agree.
        const TableReading r = read_table(c.text, c.options);
        EXPECT_EQ(r.open.status, TableOpenStatus::ok) << c.what;
        EXPECT_EQ(r.open.first_data_line, c.first_data_line) << c.what;
        EXPECT_TRUE(same_rows(r.rows, c.rows)) << c.what << "\n" << show(r.rows);
        EXPECT_EQ(r.stop.reason, c.reason) << c.what;
        EXPECT_EQ(r.stop.line, c.line) << c.what;
        EXPECT_EQ(r.stop.column, c.column) << c.what;
        EXPECT_EQ(r.failure.line, static_cast<std::int64_t>(c.line)) << c.what;
        EXPECT_EQ(r.detail(), c.detail) << c.what;
        EXPECT_EQ(r.note, "") << c.what;
    }
}

TEST(TableReader, ANameAfterTenMegabytesIsFoundAndTheLongOneKeptCut) {
    const std::string notes = notes_text();
    // The 10 MB name in the names line must not hide the names after it.
    const TableReading r =
        read_table("t," + notes + ",x,d,y\n0,n,1,2,3\n", columns("t", "x", "d", "y"));
    ASSERT_EQ(r.open.names.size(), 5u);
    // field_index counts from 0: the chosen columns are fields 0, 2, 3 and 4.
    EXPECT_EQ(r.open.field_index, (std::array<std::size_t, 4>{0, 2, 3, 4}));
    // The name is what the first 256 bytes hold: an opening quote, then 255
    // bytes of the notes, each "" pair read as one quote.
    std::string cut;
    // Rebuilds the cut name from the notes: it starts after the opening quote and takes one quote
    // for each doubled pair.
    for (std::size_t i = 1; i < 256; ++i) {
        cut += notes[i];
        i += notes[i] == '"' ? 1u : 0u;
    }
    EXPECT_EQ(r.open.names[1], cut + "...");
    EXPECT_EQ(r.open.names[4], "y");
}

struct HeaderLimitCase {
    const char* what;
    std::string text;
    TableOptions options;
    TableOpenStatus status;
    std::size_t first_data_line;
    std::string failure = "";  // the start of the failure's detail
};

// A header field is looked at through its first 256 bytes.
TEST(TableReader, HeaderFieldsOfMoreThan256BytesAreNoNameAndNoNumber) {
    // 255 y's and a Y make 256 bytes, which fits. 256 y's and a Y make 257 bytes, which does not.
    const std::string name256 = std::string(255, 'y') + "Y";
    const std::string name257 = std::string(256, 'y') + "Y";
    const std::string zeros256 = std::string(255, '0') + "1";
    const std::string zeros257 = std::string(256, '0') + "1";
    // Names and numbers of 256 bytes are read, also next to blanks and quotes. At 257 bytes a name
    // is no longer found, and a number is no longer a number.
    const HeaderLimitCase cases[] = {
        {"a name of 256 bytes", "t,x,d," + name256 + "\n0,1,2,3\n", columns("t", "x", "d", name256),
         TableOpenStatus::ok, 2},
        {"after blanks", "t,x,d,   " + name256 + "\n0,1,2,3\n", columns("t", "x", "d", name256),
         TableOpenStatus::ok, 2},
        {"before blanks", "t,x,d," + name256 + std::string(300, ' ') + "\n0,1,2,3\n",
         columns("t", "x", "d", name256), TableOpenStatus::ok, 2},
        {"in quotes, before blanks",
         "t,x,d,\"" + name256.substr(2) + "\"" + std::string(300, ' ') + ",n\n0,1,2,3,4\n",
         columns("t", "x", "d", name256.substr(2)), TableOpenStatus::ok, 2},
        {"a name of 257 bytes", "t,x,d," + name257 + "\n0,1,2,3\n", columns("t", "x", "d", name257),
         TableOpenStatus::unknown_name, 0},
        {"a number of 256 bytes", "0,1,2," + zeros256 + "\n1,2,3,4\n", {}, TableOpenStatus::ok, 1},
        {"a number of 256 bytes before blanks",
         "0,1,2," + zeros256 + std::string(300, ' ') + "\n1,2,3,4\n",
         {},
         TableOpenStatus::ok,
         1},
        {"blanks in open quotes count",
         "0,1,2,\"" + zeros256.substr(2) + std::string(300, ' ') + "\n",
         {},
         TableOpenStatus::ok,
         0,
         "no data row: line 1 holds 4 fields under ',' and \"" + zeros256.substr(2, 44) +
             "...\" "
             "is not a number"},
        // The first line looks like a row: a bad one.
        {"a number of 257 bytes",
         "0,1,2," + zeros257 + "\n1,2,3,4\n",
         {},
         TableOpenStatus::ok,
         2,
         "column 4 holds \"" + zeros257.substr(0, 44) + "...\", not a number"},
    };
    for (const HeaderLimitCase& c : cases) {
        const TableReading r = read_table(c.text, c.options);
        EXPECT_EQ(r.open.status, c.status) << c.what;
        EXPECT_EQ(r.open.first_data_line, c.first_data_line) << c.what;
        // An empty expected failure matches any detail through starts_with, so the check below on
        // failure.any() settles that case.
        EXPECT_TRUE(r.detail().starts_with(c.failure)) << c.what << ": " << r.detail();
        EXPECT_EQ(r.failure.any(), !c.failure.empty()) << c.what;
    }
    // The listed name is cut to its first 256 bytes, all y's, and followed by "...".
    const TableReading cut =
        read_table("t,x,d," + name257 + "\n0,1,2,3\n", columns("t", "x", "d", name257));
    EXPECT_EQ(describe_open_error(cut.open, "t.csv"),
              "column \"" + name257 +
                  "\" is not in the header of t.csv; its columns are: \"t\", "
                  "\"x\", \"d\", \"" +
                  std::string(256, 'y') + "...\"");
}

TEST(TableReader, TheNamesKeptFitInAMegabyte) {
    constexpr std::size_t kFields = 50'000;
    std::string text;
    char name[32];
    for (std::size_t j = 1; j <= kFields; ++j) {
        // 50,000 names of 20 bytes each.
        std::snprintf(name, sizeof name, "%sstrain gauge %07zu", j == 1 ? "" : ",", j);
        text += name;
    }
    text += "\n0,1,2,3\n";
    const TableReading r = read_table(text, columns("Time", "X", "D", "Y"));
    // Each 20-byte name takes 52 bytes of the 1,048,576.
    constexpr std::size_t kKept = 1'048'576 / 52;
    // No Time column exists, so the open fails, but it still reports the names kept.
    ASSERT_EQ(r.open.status, TableOpenStatus::unknown_name);
    ASSERT_EQ(r.open.names.size(), kKept);
    // 1,048,576 / 52 is 20164, so the last name kept is number 20164, and 29,836 are left out.
    EXPECT_EQ(r.open.names.back(), "strain gauge 0020164");
    EXPECT_EQ(r.open.names_left_out, kFields - kKept);
    const std::string message = describe_open_error(r.open, "t.csv");
    EXPECT_TRUE(message.ends_with("\"strain gauge 0020164\" and 29836 more"))
        << message.substr(message.size() - 80);
    // The last of them is found all the same.
    const TableReading last =
        read_table(text, columns("strain gauge 0050000", "strain gauge 0000001",
                                 "strain gauge 0020165", "strain gauge 0000004"));
    EXPECT_EQ(last.open.status, TableOpenStatus::past_last_column);
    EXPECT_EQ(last.open.column, "strain gauge 0050000");
}

struct TextLeftCase {
    const char* what;
    std::string text;  // one row, then the rest; read through 32 bytes
    bool left;
    // The next line holding text.
    std::size_t line;             // the next line, with text left
    // Rows read after the first one.
    std::vector<SampleRow> rows;  // read after the first one
    // Line of the failure, 0 for none.
    std::int64_t failure_line = 0;
};

TEST(TableReader, TextLeftAfterARowLimitInLongLines) {
    const std::string blanks(100, ' ');
    // Text is left after the first row when the next line with text is data, even a bad row. Blank
    // lines alone, up to the end, leave nothing.
    const TextLeftCase cases[] = {
        {"a long data line",
         "0,1,2,3\n1,2,3,4," + std::string(100, 'x') + "\n",
         true,
         2,
         {{1, 2, 3, 4}}},
        {"a long blank line, then data",
         "0,1,2,3\n" + blanks + "\n1,2,3,4\n",
         true,
         3,
         {{1, 2, 3, 4}}},
        {"a long blank line, then a long one",
         "0,1,2,3\n" + blanks + "\n1,2,3,4" + blanks + "\n",
         true,
         3,
         {{1, 2, 3, 4}}},
        {"a long blank line, then the end", "0,1,2,3\n" + blanks + "\n\n", false, 0, {}},
        {"a long line that is no row",
         "0,1,2,3\n1,x," + std::string(100, 'x') + "\n",
         true,
         2,
         {},
         2},
        {"a long line going back in time", "0,1,2,3\n-1,2,3,4" + blanks + "\n", true, 2, {}, 2},
    };
    for (const TextLeftCase& c : cases) {
        const ScratchFile scratch(c.text);
        std::FILE* file = std::fopen(scratch.name().c_str(), "rb");
        std::vector<char> buffer(32);
        TableReader reader;
        ASSERT_EQ(reader.open(file, buffer, {}).status, TableOpenStatus::ok) << c.what;
        SampleRow row;
        ASSERT_TRUE(reader.read_row(row)) << c.what;
        EXPECT_EQ(reader.has_text_left(), c.left) << c.what;
        // Asking twice must not move the reading.
        EXPECT_EQ(reader.has_text_left(), c.left) << c.what;  // and again, the same
        if (c.left) {
            EXPECT_EQ(reader.next_line_number(), c.line) << c.what;
            EXPECT_EQ(unused_note(reader, 1, true),
                      "data from line " + std::to_string(c.line) +
                          " of t.csv was not used: the limit of 1 rows was "
                          "reached")
                << c.what;
        }
        std::vector<SampleRow> rows;
        while (reader.read_row(row)) {
            rows.push_back(row);
        }
        EXPECT_TRUE(same_rows(rows, c.rows)) << c.what << "\n" << show(rows);
        // Read on, the line looked at fails as it would have.
        EXPECT_EQ(reader.failure().line, c.failure_line) << c.what;
        std::fclose(file);
    }
}

TEST(TableReader, AReadErrorIsReported) {
    const ScratchFile scratch("0,1,2,3\n");
    // Append mode is not readable, so the first read fails with EBADF.
    std::FILE* file = std::fopen(scratch.name().c_str(), "ab");  // not open for reading
    ASSERT_NE(file, nullptr);
    std::vector<char> buffer(kTableBufferSize);
    TableReader reader;
    // Open succeeds even though no byte can be read. The failure comes at the first row.
    EXPECT_EQ(reader.open(file, buffer, skipping({})).status, TableOpenStatus::ok);
    SampleRow row;
    EXPECT_FALSE(reader.read_row(row));
    EXPECT_EQ(reader.stop().reason, TableStopReason::read_error);
    EXPECT_EQ(reader.failure().input, 0);
    EXPECT_EQ(reader.failure().line, 1);
    EXPECT_EQ(reader.failure().detail_text(),
              std::string("the file could not be read to its end: ") + std::strerror(EBADF));
    // A read error leaves no unused note.
    EXPECT_EQ(unused_note(reader, 0), "");
    std::fclose(file);
}

// ------------------------------------------------------------ fields

TEST(TableReader, QuotedFieldsHoldSeparatorsAndQuotes) {
    // Quoted names hold a comma, a semicolon and doubled quotes. The last cell, "4""", is no
    // number.
    const std::string text =
        "\"Time, s\";\"say \"\"X\"\"\";\"D;45\";  \"Y\"  \n"
        "\"0\";\"1.5\";2;\" 3 \"\n"
        "1;2;3;\"4\"\"\"\n";
    const TableReading r = read_table(text, columns("Time, s", "say \"X\"", "D;45", "Y"));
    EXPECT_EQ(r.open.status, TableOpenStatus::ok);
    EXPECT_EQ(r.open.delimiter, TableDelimiter::semicolon);
    EXPECT_EQ(r.open.names, (std::vector<std::string>{"Time, s", "say \"X\"", "D;45", "Y"}));
    EXPECT_TRUE(same_rows(r.rows, {{0, 1.5, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.stop.reason, TableStopReason::not_a_number);
    EXPECT_EQ(r.stop.line, 3u);
    EXPECT_EQ(r.stop.column, 4u);
    // The found text keeps the doubled quote as written.
    EXPECT_STREQ(r.stop.found.data(), "4\"\"");
}

TEST(TableReader, NamesAreTrimmedOfBlanksAndQuotesOnBothSides) {
    // The names asked for are also trimmed of blanks and quotes, so " \"X\" " matches X.
    const TableReading r =
        read_table(" Time ,\"X\" , D,Y\t\n0,1,2,3\n", columns("Time", " \"X\" ", "D", "\"Y\""));
    EXPECT_EQ(r.open.names, (std::vector<std::string>{"Time", "X", "D", "Y"}));
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << show(r.rows);
}

struct DelimiterCase {
    const char* what;
    std::string text;
    TableDelimiter forced;
    bool decimal_comma;
    TableOptions columns;
    std::vector<SampleRow> rows;
    TableDelimiter found;
};

TEST(TableReader, SeparatorsFoundOrForced) {
    // Found separators give the rows. A forced separator that does not fit the file gives no rows,
    // and the delimiter is reported as detect.
    const DelimiterCase cases[] = {
        {"runs of blanks",
         "  t   x  d\ty\n  0   1  2\t3  \n",
         TableDelimiter::detect,
         false,
         {},
         {{0, 1, 2, 3}},
         TableDelimiter::space},
        {"tab before blanks",
         "t\tx d\ty\tz\n0\t1 2\t3\t4\n",
         TableDelimiter::detect,
         false,
         columns("1", "3", "4", "4"),
         {{0, 3, 4, 4}},
         TableDelimiter::tab},
        {"comma and blanks",
         "0, 1, 2, 3\n",
         TableDelimiter::detect,
         false,
         {},
         {{0, 1, 2, 3}},
         TableDelimiter::comma},
        {"semicolon before comma",
         "0;1,5;2;3\n",
         TableDelimiter::detect,
         true,
         {},
         {{0, 1.5, 2, 3}},
         TableDelimiter::semicolon},
        {"decimal comma with blanks",
         "0 1,5 2,25 -3,0e1\n",
         TableDelimiter::detect,
         true,
         {},
         {{0, 1.5, 2.25, -30}},
         TableDelimiter::space},
        {"a point still reads with a decimal comma",
         "0;1.5;2;3\n",
         TableDelimiter::detect,
         true,
         {},
         {{0, 1.5, 2, 3}},
         TableDelimiter::semicolon},
        {"forced tab",
         "0\t1,5\t2\t3\n",
         TableDelimiter::tab,
         true,
         {},
         {{0, 1.5, 2, 3}},
         TableDelimiter::tab},
        {"forced space",
         "0;9 1 2 3\n",
         TableDelimiter::space,
         false,
         columns("2", "3", "4", "2"),
         {{1, 2, 3, 1}},
         TableDelimiter::space},
        {"forced comma with a decimal comma: the comma separates",
         "0,1,5,2,3\n1,2,5,3,4\n",
         TableDelimiter::comma,
         true,
         {},
         {{0, 1, 5, 2}, {1, 2, 5, 3}},
         TableDelimiter::comma},
        {"forced comma on a semicolon file",
         "0;1;2;3\n",
         TableDelimiter::comma,
         false,
         {},
         {},
         TableDelimiter::detect},
        {"forced semicolon on a tab file",
         "t\tx\td\ty\n0\t1\t2\t3\n",
         TableDelimiter::semicolon,
         false,
         {},
         {},
         TableDelimiter::detect},
    };
    for (const DelimiterCase& c : cases) {
        TableOptions options = c.columns;
        options.delimiter = c.forced;
        options.decimal_comma = c.decimal_comma;
        const TableReading r = read_table(c.text, options);
        EXPECT_EQ(r.open.status, TableOpenStatus::ok) << c.what;
        EXPECT_EQ(r.open.delimiter, c.found) << c.what;
        EXPECT_TRUE(same_rows(r.rows, c.rows)) << c.what << "\n" << show(r.rows);
    }
}

TEST(TableReader, BlankLinesAreSkippedAndCounted) {
    const std::string text = "\r\n \nt,x,d,y\n\t\n0,1,2,3\r\n\n  \r\n1,2,3,4\n\n2,x,3,4\n";
    const TableReading r = read_table(text);
    EXPECT_EQ(r.open.first_data_line, 5u);
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}, {1, 2, 3, 4}})) << show(r.rows);
    EXPECT_EQ(r.stop.line, 10u);
}

TEST(TableReader, MetadataLinesWithFewFieldsAreNotTheNames) {
    // A line with two fields and one with three stand above the names. Neither is taken for the
    // names.
    const std::string text = "Rig\t4\nRate\t1000\tHz\nt\tx\td\ty\n0\t1\t2\t3\n";
    const TableReading r = read_table(text, columns("t", "x", "d", "y"));
    EXPECT_EQ(r.open.names, (std::vector<std::string>{"t", "x", "d", "y"}));
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << show(r.rows);
}

TEST(TableReader, ALastLineWithoutLineFeedIsRead) {
    // The last line has no line feed and is still a row.
    const TableReading r = read_table("0,1,2,3\n1,2,3,4");
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}, {1, 2, 3, 4}})) << show(r.rows);
}

TEST(TableReader, TextLeftAfterARowLimit) {
    const ScratchFile scratch("0,1,2,3\n1,2,3,4\n\n\n");
    std::FILE* file = std::fopen(scratch.name().c_str(), "rb");
    std::vector<char> buffer(kTableBufferSize);
    TableReader reader;
    ASSERT_EQ(reader.open(file, buffer, {}).status, TableOpenStatus::ok);
    SampleRow row;
    ASSERT_TRUE(reader.read_row(row));
    EXPECT_TRUE(reader.has_text_left());
    EXPECT_EQ(reader.next_line_number(), 2u);
    // Looking ahead does not consume the line, so the next read still returns it.
    ASSERT_TRUE(reader.read_row(row));  // the line looked at is still read
    EXPECT_EQ(row.time, 1.0);
    // Only blank lines remain, so no text is left.
    EXPECT_FALSE(reader.has_text_left());
    std::fclose(file);
}

// Any buffer that holds the longest chosen cell reads the same rows, the
// lines longer than it read in pieces.
TEST(TableReader, BufferSizesReadTheSameRows) {
    // A byte order mark, a comment, quoted names, 300 rows and CRLF ends. The y values have up to
    // 10 digits.
    std::string text = "\xEF\xBB\xBF# export\r\n\"t\",\"x\",\"d\",\"y\"\r\n";
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        text += std::to_string(i) + "," + std::to_string(random() % 100000) + ".25,-" +
                std::to_string(random() % 1000) + "e-2," + std::to_string(random()) + "\r\n";
    }
    const ScratchFile file(text);
    const TableReading whole = read_table_file(file.name(), columns("t", "x", "d", "y"));
    ASSERT_EQ(whole.rows.size(), 300u);
    // The longest chosen cell: 10 digits of a 32-bit number.
    for (std::size_t size = 11; size <= 64; ++size) {
        const TableReading r = read_table_file(file.name(), columns("t", "x", "d", "y"), size);
        EXPECT_TRUE(same_rows(r.rows, whole.rows)) << size;
        EXPECT_EQ(r.stop.reason, TableStopReason::end_of_data) << size;
    }
}

// A table written with its rows known: columns t, x, d, y at fields 1, 3, 6
// and 7 of 8, between and after them cells of text of up to 150 bytes, some
// in quotes holding separators and quote pairs, long blank lines between the
// rows, LF or CRLF, times that never go back; and a last line that ends the
// reading as `ending` says (a bad row, or the file's end).
struct GeneratedTable {
    std::string text;
    TableOptions options;
    std::vector<SampleRow> rows;
    std::size_t first_data_line;
    TableStopReason reason;
    std::size_t line;    // of the stop
    std::size_t column;  // of the stop
};

// The longest chosen cell written, blanks around it aside: "\"-99999.75\"".
constexpr std::size_t kLongestChosenCell = 11;

// Builds a table and the rows it must read from a seeded generator. The same seed gives the same
// table.
class TableWriter {
public:
    TableWriter(char separator, bool decimal_comma, unsigned seed)
        : separator_(separator), decimal_comma_(decimal_comma), random_(seed) {}

    // Writes a quoted title, the 8 names, and 25 rows with random blank lines between them. The
    // last line is a good row without a line end, or a bad row as ending says.
    GeneratedTable write(TableStopReason ending) {
        GeneratedTable table;
        table.options = columns("t", "x", "d", "y");
        table.options.decimal_comma = decimal_comma_;
        table.reason = ending;
        // A quoted title holding every separator, and the names, one of them quoted.
        std::string& text = table.text;
        text =
            "\"Rosette R1; glued, cured\t24 h  " + std::string(pick(200), '=') + "\"" + line_end();
        const char* names[] = {"t", "\"notes A\"", "x", "n2", "n3", "d", "y", "tail"};
        for (std::size_t f = 0; f < 8; ++f) {
            text += (f == 0 ? "" : separator()) + names[f];
        }
        text += line_end();
        std::size_t line = 2;
        for (int r = 0; r < 25; ++r) {
            if (pick(4) == 0) {
                text += std::string(pick(150), ' ') + "\t " + line_end();  // blank
                ++line;
            }
            SampleRow row{next_time(), number(), number(), number()};
            text += line_of(row, 8) + line_end();
            ++line;
            table.first_data_line = r == 0 ? line : table.first_data_line;
            table.rows.push_back(row);
        }
        SampleRow last{next_time(), number(), number(), number()};
        std::string cells[8];
        for (std::size_t f = 0; f < 8; ++f) {
            cells[f] = cell(f, last);
        }
        switch (ending) {
            case TableStopReason::not_a_number:
                // A carriage return inside a cell is text, reported as \x0D.
                cells[5] = "ab\rc";  // a carriage return that is text
                table.column = 6;
                break;
            case TableStopReason::empty_cell:
                // Under blanks a bare blank cell would join the separators, so it is quoted there.
                cells[2] = separator_ == ' ' ? "\"  \"" : "  ";
                table.column = 3;
                break;
            case TableStopReason::too_few_fields:
                table.column = 7;
                break;
            default:
                table.column = 0;
                break;
        }
        // Six fields: column 7, the y gauge, is missing.
        const std::size_t fields = ending == TableStopReason::too_few_fields ? 6 : 8;
        for (std::size_t f = 0; f < fields; ++f) {
            text += (f == 0 ? "" : separator()) + cells[f];
        }
        if (ending == TableStopReason::end_of_data) {
            table.rows.push_back(last);  // the file ends without a line end
        } else {
            text += line_end();
        }
        // The stop is on the last line, one past the last row counted.
        table.line = ending == TableStopReason::end_of_data ? 0 : line + 1;
        return table;
    }

private:
    std::size_t pick(std::size_t below) { return random_() % below; }
    // Blank separators are two spaces, so runs of blanks must read as one separator.
    std::string separator() const { return separator_ == ' ' ? "  " : std::string(1, separator_); }
    std::string line_end() { return pick(2) == 0 ? "\n" : "\r\n"; }

    // k / 4 for a whole k: exact in binary and in a few decimal digits.
    double number() { return (static_cast<double>(pick(800'000)) - 400'000.0) / 4.0; }
    // The same, from -1000 on, each one the last or above it.
    double next_time() {
        // Adds 0, 0.25 or 0.5, so times never go back, and equal times occur.
        time_ += static_cast<double>(pick(3)) / 4.0;
        return time_;
    }

    std::string line_of(const SampleRow& row, std::size_t fields) {
        std::string line;
        for (std::size_t f = 0; f < fields; ++f) {
            line += (f == 0 ? "" : separator()) + cell(f, row);
        }
        return line;
    }

    std::string cell(std::size_t field, const SampleRow& row) {
        switch (field) {
            case 0:
                return spelled(row.time);
            case 2:
                return spelled(row.x);
            case 5:
                return spelled(row.d);
            case 6:
                return spelled(row.y);
            default:
                return filler();
        }
    }

    // A number as an export spells it, with blanks or quotes around it at times.
    std::string spelled(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value);
        std::string number = text;
        if (decimal_comma_) {
            number[number.find('.')] = ',';
        }
        switch (pick(4)) {
            case 0:
                return "\"" + number + "\"";
            case 1:
                // Padding with blanks only when blanks do not separate.
                return separator_ == ' ' ? number : "   " + number + "  ";
            default:
                return number;
        }
    }

    // Text no column asked for holds.
    std::string filler() {
        const std::size_t length = pick(150);
        const bool blanks = separator_ == ' ';
        std::string text;
        // Under blanks only the first three kinds are used: an empty cell or blanks inside would
        // change the fields.
        switch (pick(blanks ? 3 : 5)) {
            case 0:  // a word, with quotes inside it
                text = "w";
                while (text.size() < length) {
                    // Picks one of four characters, so a quote can appear inside an unquoted word.
                    text += "ab\"c"[pick(4)];
                }
                return text;
            case 1:  // quoted, any separator and quote pairs inside
                text = "\"";
                while (text.size() < length) {
                    text += std::string(pick(2) == 0 ? ", ;\t" : "\"\"z");
                }
                return text + "\"";
            case 2:  // quoted, then more text up to the separator
                // A quoted part, then unquoted text up to the separator, in one cell.
                return "\"q " + std::string(length, ';') + "\"after";
            case 3:
                return "";
            default:  // blanks around, and inside
                return "  some " + std::string(length, 'x') + " text  ";
        }
    }

    char separator_;
    bool decimal_comma_;
    std::mt19937 random_;
    double time_ = -1000.0;
};

struct SeparatorCase {
    const char* what;
    char separator;
    bool decimal_comma;
    TableDelimiter found;
};

TEST(TableReader, EveryBufferThatHoldsTheChosenCellsReadsTheSameRowsAndStops) {
    const SeparatorCase separators[] = {
        {"comma", ',', false, TableDelimiter::comma},
        {"semicolon, decimal comma", ';', true, TableDelimiter::semicolon},
        {"tab", '\t', false, TableDelimiter::tab},
        {"blanks", ' ', false, TableDelimiter::space},
    };
    const TableStopReason endings[] = {
        TableStopReason::end_of_data,
        TableStopReason::not_a_number,
        TableStopReason::empty_cell,
        TableStopReason::too_few_fields,
    };
    unsigned seed = 11;
    for (const SeparatorCase& s : separators) {
        for (const TableStopReason ending : endings) {
            // Each separator and ending gets its own seed, so 16 different tables.
            TableWriter writer(s.separator, s.decimal_comma, ++seed);
            const GeneratedTable table = writer.write(ending);
            const ScratchFile file(table.text);
            const TableReading large = read_table_file(file.name(), table.options);
            ASSERT_EQ(large.open.delimiter, s.found) << s.what;
            std::vector<std::size_t> sizes;
            // From 12 bytes up to 100, plus 127, 1000 and the default size.
            for (std::size_t size = kLongestChosenCell + 1; size <= 100; ++size) {
                sizes.push_back(size);
            }
            sizes.insert(sizes.end(), {127, 1000, kTableBufferSize});
            if (ending == TableStopReason::not_a_number) {
                EXPECT_EQ(large.detail(),
                          std::string("column 6 holds \"ab\\x0Dc\", not a number") + kSkipHint)
                    << s.what;
            }
            for (const std::size_t size : sizes) {
                const TableReading r = read_table_file(file.name(), table.options, size);
                const std::string what = std::string(s.what) + ", " + std::to_string(size) +
                                         " bytes, stop " + std::to_string(static_cast<int>(ending));
                EXPECT_EQ(r.open.first_data_line, table.first_data_line) << what;
                ASSERT_TRUE(same_rows(r.rows, table.rows)) << what << "\n" << show(r.rows);
                EXPECT_EQ(r.stop.reason, table.reason) << what;
                EXPECT_EQ(r.stop.line, table.line) << what;
                EXPECT_EQ(r.stop.column, table.column) << what;
                if (ending == TableStopReason::not_a_number) {
                    EXPECT_STREQ(r.stop.found.data(), "ab\\x0Dc") << what;
                }
                EXPECT_EQ(r.failure.line, static_cast<std::int64_t>(table.line)) << what;
                EXPECT_EQ(r.failure.any(), ending != TableStopReason::end_of_data) << what;
                // Through every size, the detail must match the one from the full buffer.
                EXPECT_EQ(r.detail(), large.detail()) << what;
                EXPECT_EQ(r.note, "") << what;
                // Left out, the bad last line leaves the same rows.
                TableOptions skip = table.options;
                skip.skip_bad_rows = true;
                const TableReading left_out = read_table_file(file.name(), skip, size);
                ASSERT_TRUE(same_rows(left_out.rows, table.rows)) << what;
                EXPECT_FALSE(left_out.failure.any()) << what;
                // Left out, the bad last line counts once, at its own line.
                EXPECT_EQ(left_out.skipped.count, ending == TableStopReason::end_of_data ? 0 : 1)
                    << what;
                EXPECT_EQ(left_out.skipped.line, static_cast<std::int64_t>(table.line)) << what;
            }
        }
    }
}

}  // namespace
}  // namespace tervalin
