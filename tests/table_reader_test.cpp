#include "table_reader.hpp"

#include <gtest/gtest.h>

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
    explicit ScratchFile(const std::string& text) : path_(folder_.write("table.txt", text)) {}

    [[nodiscard]] std::string name() const { return path_.string(); }

private:
    testing::TempFolder folder_{"tervalin-table"};
    std::filesystem::path path_;
};

struct TableReading {
    TableOpenResult open;
    std::vector<SampleRow> rows;
    TableStop stop;
    std::string note;  // the unused-data note for "t.csv", without "tervalin: " and line end
};

// The note the program prints for what `reader` left unused, after `rows` rows.
std::string unused_note(TableReader& reader, std::size_t rows) {
    const UnusedInput unused = reader.unused_input({false, static_cast<std::int64_t>(rows)});
    if (!unused.any()) {
        return "";
    }
    testing::TempFolder folder("tervalin-note");
    const std::string path = folder.file("note.txt").string();
    std::FILE* out = std::fopen(path.c_str(), "w+b");
    EXPECT_TRUE(print_unused_note(out, unused, static_cast<std::int64_t>(rows) + 1, "t.csv"));
    std::rewind(out);
    std::string text(1000, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    const std::string prefix = "tervalin: ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(text.back(), '\n');
    return text.substr(prefix.size(), text.size() - prefix.size() - 1);
}

TableReading read_table_file(const std::string& path, const TableOptions& options,
                             std::size_t buffer_size = kTableBufferSize) {
    std::vector<char> buffer(buffer_size);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    TableReader reader;
    TableReading reading;
    reading.open = reader.open(file, buffer, options);
    SampleRow row;
    while (reader.read_row(row)) {
        reading.rows.push_back(row);
    }
    reading.stop = reader.stop();
    reading.note = unused_note(reader, reading.rows.size());
    std::fclose(file);
    return reading;
}

TableReading read_table(const std::string& text, const TableOptions& options = {},
                        std::size_t buffer_size = kTableBufferSize) {
    const ScratchFile file(text);
    return read_table_file(file.name(), options, buffer_size);
}

TableOptions columns(std::string t, std::string x, std::string d, std::string y) {
    TableOptions options;
    options.columns = {std::move(t), std::move(x), std::move(d), std::move(y)};
    return options;
}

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

// Rows written out as numbers, for messages.
std::string show(const std::vector<SampleRow>& rows) {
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
    std::size_t first_data_line;
};

std::string fixture(const char* name) { return std::string(TERVALIN_TABLE_FIXTURES) + "/" + name; }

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
    EXPECT_EQ(crlf.find("\n0"), crlf.find("\r\n0") + 1);
}

TEST(TableReader, TheExportsReadTheSameThroughASmallBuffer) {
    const std::vector<SampleRow> expected = read_as_channel_files(kFixtureData);
    const TableReading reading = read_table_file(
        fixture("tab_metadata.txt"), columns("Time", "Strain X", "Strain D", "Strain Y"), 64);
    EXPECT_TRUE(same_rows(reading.rows, expected)) << show(reading.rows);
    EXPECT_EQ(reading.stop.reason, TableStopReason::end_of_data);
}

// ------------------------------------------------------------ the contract

TEST(TableReader, TheHeaderExamples) {
    const std::vector<SampleRow> two = {{0, 1, 2, 3}, {0.5, 4, 5, 6}};
    TableReading r = read_table("Time [s],X,D,Y\n0,1,2,3\n0.5,4,5,6\n");
    EXPECT_TRUE(same_rows(r.rows, two)) << show(r.rows);
    EXPECT_EQ(r.open.delimiter, TableDelimiter::comma);

    TableOptions decimal = columns("t", "x", "d", "y");
    decimal.decimal_comma = true;
    r = read_table("t;x;d;y\ns;um/m;um/m;um/m\n0,5;1;2;3\n", decimal);
    EXPECT_TRUE(same_rows(r.rows, {{0.5, 1, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.open.delimiter, TableDelimiter::semicolon);

    r = read_table("0 1 2 3\n1 4 abc 6\n");
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.stop.reason, TableStopReason::not_a_number);
    EXPECT_EQ(r.stop.line, 2u);
    EXPECT_EQ(r.stop.column, 3u);
    EXPECT_STREQ(r.stop.found.data(), "abc");

    r = read_table("Time,X,D,Y\n0,1,2,3\n", columns("Time", "X", "Z", "Y"));
    EXPECT_EQ(r.open.status, TableOpenStatus::unknown_name);
    EXPECT_EQ(describe_open_error(r.open, "t.csv"),
              "column \"Z\" is not in the header of t.csv; its columns are: \"Time\", \"X\", "
              "\"D\", \"Y\"");
    EXPECT_TRUE(r.rows.empty());

    r = read_table("0,1,2\n");
    EXPECT_EQ(r.open.status, TableOpenStatus::past_last_column);
    EXPECT_EQ(describe_open_error(r.open, "t.csv"),
              "column 4 is past the last column of t.csv, whose data has 3 columns");
}

// ------------------------------------------------------------ errors

struct OpenErrorCase {
    const char* what;
    std::string text;
    TableOptions options;
    TableOpenStatus status;
    const char* message;
};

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
        {"two columns of a channel file",
         "0.000 12.5\n0.001 13\n",
         {},
         TableOpenStatus::past_last_column,
         "column 3 is past the last column of t.csv, whose data has 2 columns"},
    };
    for (const OpenErrorCase& c : cases) {
        const TableReading r = read_table(c.text, c.options);
        EXPECT_EQ(r.open.status, c.status) << c.what;
        EXPECT_EQ(describe_open_error(r.open, "t.csv"), c.message) << c.what;
        EXPECT_TRUE(r.rows.empty()) << c.what;
    }
}

struct StopCase {
    const char* what;
    std::string text;
    TableOptions options;
    std::size_t rows;
    TableStopReason reason;
    std::size_t line;
    std::size_t column;
    std::string note;  // the unused-data note for t.csv
};

TEST(TableReader, ALineThatIsNotDataEndsTheReading) {
    const StopCase cases[] = {
        {"text cell in the middle",
         "t,x,d,y\n0,1,2,3\n1,1,2,3\n2,abc,2,3\n3,1,2,3\n",
         {},
         2,
         TableStopReason::not_a_number,
         4,
         2,
         "data from line 4 of t.csv was not used: column 2 holds \"abc\", not a number"},
        {"empty cell",
         "0;1;2;3\n1;;2;3\n",
         {},
         1,
         TableStopReason::empty_cell,
         2,
         2,
         "data from line 2 of t.csv was not used: column 2 holds an empty cell, not a number"},
        {"quoted empty cell",
         "0,1,2,3\n1,2,3,\"\"\n",
         {},
         1,
         TableStopReason::empty_cell,
         2,
         4,
         "data from line 2 of t.csv was not used: column 4 holds an empty cell, not a number"},
        {"too few columns",
         "0\t1\t2\t3\n1\t2\t3\n",
         {},
         1,
         TableStopReason::too_few_fields,
         2,
         4,
         "data from line 2 of t.csv was not used: the line has 3 columns, too few for column 4"},
        {"too few for a column far right", "0,1,2,3,4,5\n1,2\n", columns("1", "2", "6", "6"), 1,
         TableStopReason::too_few_fields, 2, 6,
         "data from line 2 of t.csv was not used: the line has 2 columns, too few for column 6"},
        {"a second header",
         "a b c d\n0 1 2 3\na b c d\n0 1 2 3\n",
         {},
         1,
         TableStopReason::not_a_number,
         3,
         1,
         "data from line 3 of t.csv was not used: column 1 holds \"a\", not a number"},
        {"a number with text after it",
         "0,1,2,3\n1,2mm,3,4\n",
         {},
         1,
         TableStopReason::not_a_number,
         2,
         2,
         "data from line 2 of t.csv was not used: column 2 holds \"2mm\", not a number"},
        {"bytes that are not text",
         std::string("0,1,2,3\n1,2,\x01\xff\xc3\xa9t\xe2\x82,4\n"),
         {},
         1,
         TableStopReason::not_a_number,
         2,
         3,
         "data from line 2 of t.csv was not used: column 3 holds "
         "\"\\x01\\xFF\xc3\xa9t\\xE2\\x82\", "
         "not a number"},
        {"an overlong form and a terminal control are no text either",
         std::string("0,1,2,3\n1,\xe0\x80\x80,\xc2\x9b[2J,4\n"),
         {},
         1,
         TableStopReason::not_a_number,
         2,
         2,
         "data from line 2 of t.csv was not used: column 2 holds \"\\xE0\\x80\\x80\", not a "
         "number"},
        {"a long cell is cut",
         "0,1,2,3\n1,2,3," + std::string(60, 'x') + "\n",
         {},
         1,
         TableStopReason::not_a_number,
         2,
         4,
         "data from line 2 of t.csv was not used: column 4 holds \"xxxxxxxxxxxxxxxxxxxxxxxxxxxx"
         "xxxxxxxxxxxxxxxx...\", not a number"},
        {"the file ends", "0,1,2,3\n\n", {}, 1, TableStopReason::end_of_data, 0, 0, ""},
    };
    for (const StopCase& c : cases) {
        const TableReading r = read_table(c.text, c.options);
        EXPECT_EQ(r.open.status, TableOpenStatus::ok) << c.what;
        EXPECT_EQ(r.rows.size(), c.rows) << c.what;
        EXPECT_EQ(r.stop.reason, c.reason) << c.what;
        EXPECT_EQ(r.stop.line, c.line) << c.what;
        EXPECT_EQ(r.stop.column, c.column) << c.what;
        EXPECT_EQ(r.note, c.note) << c.what;
    }
}

TEST(TableReader, OtherColumnsAreNeverConverted) {
    const TableReading r = read_table("id,t,x,note,d,y\nA7,0,1,n/a,2,3\n,1,2,\"x,y\",3,4\n",
                                      columns("t", "x", "d", "y"));
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}, {1, 2, 3, 4}})) << show(r.rows);
    EXPECT_EQ(r.stop.reason, TableStopReason::end_of_data);
}

TEST(TableReader, AnEmptyFileOrOneWithoutDataGivesNoRowAndNoError) {
    for (const std::string text : {"", "\xEF\xBB\xBF", "\n\n  \r\n", "Time,X,D,Y\ns,um,um,um\n"}) {
        const TableReading r = read_table(text, columns("Time", "X", "D", "Y"));
        EXPECT_EQ(r.open.status, TableOpenStatus::ok);
        EXPECT_EQ(r.open.first_data_line, 0u);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_EQ(r.stop.reason, TableStopReason::end_of_data);
        EXPECT_EQ(r.note, "");
    }
}

TEST(TableReader, ALineLongerThanTheBufferEndsTheReadingWithItsNumber) {
    const std::string text = "t,x,d,y\n0,1,2,3\n1,2,3,4," + std::string(40, '9') + "\n2,3,4,5\n";
    const TableReading r = read_table(text, {}, 32);
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << show(r.rows);
    EXPECT_EQ(r.stop.reason, TableStopReason::line_too_long);
    EXPECT_EQ(r.stop.line, 3u);
    EXPECT_EQ(r.note,
              "data from line 3 of t.csv was not used: the line is longer than the 32 bytes read "
              "at a time");
    // 31 bytes and the line feed fit; 32 bytes do not.
    EXPECT_EQ(read_table(std::string(25, '0') + ",1,2,3\n4,5,6,7", {}, 32).rows.size(), 2u);
    EXPECT_EQ(read_table(std::string(26, '0') + ",1,2,3\n4,5,6,7", {}, 32).stop.reason,
              TableStopReason::line_too_long);
}

TEST(TableReader, AReadErrorIsReported) {
    const ScratchFile scratch("0,1,2,3\n");
    std::FILE* file = std::fopen(scratch.name().c_str(), "ab");  // not open for reading
    ASSERT_NE(file, nullptr);
    std::vector<char> buffer(kTableBufferSize);
    TableReader reader;
    EXPECT_EQ(reader.open(file, buffer, {}).status, TableOpenStatus::ok);
    SampleRow row;
    EXPECT_FALSE(reader.read_row(row));
    EXPECT_EQ(reader.stop().reason, TableStopReason::read_error);
    EXPECT_EQ(unused_note(reader, 0),
              "data from line 1 of t.csv was not used: the file could not be read to its end");
    std::fclose(file);
}

// ------------------------------------------------------------ fields

TEST(TableReader, QuotedFieldsHoldSeparatorsAndQuotes) {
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
    EXPECT_STREQ(r.stop.found.data(), "4\"\"");
}

TEST(TableReader, NamesAreTrimmedOfBlanksAndQuotesOnBothSides) {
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
    const std::string text = "Rig\t4\nRate\t1000\tHz\nt\tx\td\ty\n0\t1\t2\t3\n";
    const TableReading r = read_table(text, columns("t", "x", "d", "y"));
    EXPECT_EQ(r.open.names, (std::vector<std::string>{"t", "x", "d", "y"}));
    EXPECT_TRUE(same_rows(r.rows, {{0, 1, 2, 3}})) << show(r.rows);
}

TEST(TableReader, ALastLineWithoutLineFeedIsRead) {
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
    ASSERT_TRUE(reader.read_row(row));  // the line looked at is still read
    EXPECT_EQ(row.time, 1.0);
    EXPECT_FALSE(reader.has_text_left());
    std::fclose(file);
}

// Any buffer that holds the longest line reads the same rows.
TEST(TableReader, BufferSizesReadTheSameRows) {
    std::string text = "\xEF\xBB\xBF# export\r\n\"t\",\"x\",\"d\",\"y\"\r\n";
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        text += std::to_string(i) + "," + std::to_string(random() % 100000) + ".25,-" +
                std::to_string(random() % 1000) + "e-2," + std::to_string(random()) + "\r\n";
    }
    const TableReading whole = read_table(text, columns("t", "x", "d", "y"));
    ASSERT_EQ(whole.rows.size(), 300u);
    for (std::size_t size : {40u, 41u, 47u, 64u, 333u}) {
        const TableReading r = read_table(text, columns("t", "x", "d", "y"), size);
        EXPECT_TRUE(same_rows(r.rows, whole.rows)) << size;
        EXPECT_EQ(r.stop.reason, TableStopReason::end_of_data) << size;
    }
}

}  // namespace
}  // namespace tervalin
