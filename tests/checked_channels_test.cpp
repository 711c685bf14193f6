/*
 * Tests CheckedChannelSource, the reader that checks the three channel files as it pairs them into
 * rows. read_channels writes the texts to a temporary folder and reads rows until the source stops
 * or a row limit is hit. It then copies out the failure, the unused input, the skipped rows and
 * the time tolerance. Cases cover the grammar of a single line, headers and their units, matching
 * times across the files, leaving bad rows out, and the exact text of each failure or note.
 */
#include "checked_channels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace tervalin {
namespace {

// The three channel files x.txt, d.txt and y.txt in a temporary folder, read
// through buffers of a chosen size.
struct Reading {
    std::vector<SampleRow> rows;
    InputFailure failure;
    UnusedInput unused;
    SkippedRows skipped;
    double tolerance = 0.0;
};

// The buffers and spans outlive the source, which reads through them. The source sits in its own
// block, so it is destroyed before the files are closed, and every report is copied out inside
// that block.
Reading read_channels(const std::array<std::string, kChannelCount>& texts,
                      const ChannelChecks& checks = {},
                      std::size_t buffer_size = CheckedChannelSource::kBufferSize,
                      std::int64_t limit = 1'000'000) {
    testing::TempFolder folder("tervalin-checked");
    static const std::array<std::string, kChannelCount> kNames{"x.txt", "d.txt", "y.txt"};
    std::array<std::FILE*, kChannelCount> files{};
    std::array<std::vector<char>, kChannelCount> buffers;
    std::array<std::span<char>, kChannelCount> spans;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        files[c] = std::fopen(folder.write(kNames[c], texts[c]).string().c_str(), "rb");
        buffers[c].resize(buffer_size);
        spans[c] = buffers[c];
    }
    Reading reading;
    {
        CheckedChannelSource source(files, spans, kNames, checks);
        SampleRow row;
        // The limit is an int64 like the row count passed to unused_input, so the size is cast for
        // each comparison.
        while (static_cast<std::int64_t>(reading.rows.size()) < limit && source.read_row(row)) {
            reading.rows.push_back(row);
        }
        // Passing whether the limit was hit lets unused_input tell a limit stop ("the limit of 2
        // rows was reached") from a file ending first.
        const bool at_limit = static_cast<std::int64_t>(reading.rows.size()) == limit;
        reading.failure = source.failure();
        reading.unused =
            source.unused_input({at_limit, static_cast<std::int64_t>(reading.rows.size())});
        reading.skipped = source.skipped();
        reading.tolerance = source.time_tolerance();
    }
    for (std::FILE* file : files) {
        std::fclose(file);
    }
    return reading;
}

// "0 v0\n0.001 v1\n..." with the strains given, times 1 ms apart.
std::string channel(const std::vector<double>& strains, double shift = 0.0) {
    std::string text;
    for (std::size_t i = 0; i < strains.size(); ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%.4f\t%g\n", static_cast<double>(i) * 0.001 + shift,
                      strains[i]);
        text += line;
    }
    return text;
}

// Blanks, tabs, commas and semicolons all split fields, and an empty field between two commas
// still counts. So "0,5;1,2" has four fields and "0.001,,12.5" has three. fields_or_column is the
// field count for wrong_fields and the 1-based column for bad_cell.
TEST(CheckedChannels, LineGrammar) {
    using Kind = CheckedChannelSource::LineKind;
    const struct {
        const char* line;
        Kind kind;
        double time;
        double strain;
        std::size_t fields_or_column;
    } cases[] = {
        {"0.001\t12.5", Kind::data, 0.001, 12.5, 0},
        {"  0.001   12.5  ", Kind::data, 0.001, 12.5, 0},
        {"0.001,12.5", Kind::data, 0.001, 12.5, 0},
        {"0.001 ; -3e1", Kind::data, 0.001, -30, 0},
        {"", Kind::blank, 0, 0, 0},
        {" \t ", Kind::blank, 0, 0, 0},
        {"time strain", Kind::bad_cell, 0, 0, 1},  // two fields, the first text
        {"Time [s];X [um/m];extra", Kind::header, 0, 0, 0},
        {"0.001 12.5 21.3", Kind::wrong_fields, 0, 0, 3},
        {"0.001", Kind::bad_cell, 0, 0, 2},  // the strain lost
        {"0.001,,12.5", Kind::wrong_fields, 0, 0, 3},
        {"0.001,", Kind::bad_cell, 0, 0, 2},  // an empty strain
        {"0.001 ---", Kind::bad_cell, 0, 0, 2},
        {"0.001 nan", Kind::bad_cell, 0, 0, 2},
        {"0.001 inf", Kind::bad_cell, 0, 0, 2},
        {"0,5;1,2", Kind::wrong_fields, 0, 0, 4},  // decimal commas are no channel file
    };
    for (const auto& c : cases) {
        const std::string line = c.line;
        const CheckedChannelSource::ParsedLine parsed =
            CheckedChannelSource::parse_line(line.data(), line.data() + line.size());
        EXPECT_EQ(parsed.kind, c.kind) << c.line;
        // Only the member that matches the expected kind is compared.
        if (c.kind == Kind::data) {
            EXPECT_EQ(parsed.time, c.time) << c.line;
            EXPECT_EQ(parsed.strain, c.strain) << c.line;
        } else if (c.kind == Kind::wrong_fields) {
            EXPECT_EQ(parsed.fields, c.fields_or_column) << c.line;
        } else if (c.kind == Kind::bad_cell) {
            EXPECT_EQ(parsed.column, c.fields_or_column) << c.line;
        }
    }
}

TEST(CheckedChannels, SynchronizedFilesReadAsTheyAre) {
    // X opens with two header lines and d with a prefix of bytes before its first time. The rows
    // still line up, and the tolerance is 0.0005 s when none is given.
    const Reading r = read_channels({"time strain\ns ue\n" + channel({1, 2, 3}),
                                     "\xEF\xBB\xBF" + channel({4, 5, 6}), channel({7, 8, 9})});
    ASSERT_FALSE(r.failure.any()) << r.failure.detail_text();
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[2].time, 0.002);
    EXPECT_EQ(r.rows[2].x, 3);
    EXPECT_EQ(r.rows[2].d, 6);
    EXPECT_EQ(r.rows[2].y, 9);
    EXPECT_EQ(r.tolerance, 0.0005);
    EXPECT_FALSE(r.unused.any());
}

// Every way the files can be read wrong ends in a failure naming the file
// (0 x, 1 d, 2 y), the line and what was found.
TEST(CheckedChannels, FilesThatCannotBeReadAsAskedFail) {
    // x supplies the files not under test in each case. In checks, the first member pairs by
    // position, the second sets the time tolerance, the third leaves bad rows out and the fourth
    // names the strain unit.
    const std::string x = channel({1, 2, 3, 4});
    const struct {
        const char* what;
        std::array<std::string, kChannelCount> texts;
        ChannelChecks checks;
        int input;
        std::int64_t line;
        std::string detail_start;
    } cases[] = {
        {"a third column",
         {"0 1 20\n0.001 2 21\n", x, x},
         {},
         0,
         1,
         "3 fields where a time and a strain were expected (\"0 1 20\")"},
        {"a third column in one line", {x, "0 1\n0.001 2 7\n", x}, {}, 1, 2, "3 fields"},
        {"a 45 degree file shifted by 1 s",
         {x, channel({1, 2, 3, 4}, 1.0), x},
         {},
         1,
         0,
         "row 1: the times 0 (x.txt), 1 (d.txt) and 0 (y.txt) differ by more than 0.0005 s"},
        {"times in ms in one file",
         {x, "0 1\n1 2\n2 3\n3 4\n", x},
         {},
         1,
         0,
         "row 2: the times 0.001 (x.txt), 1 (d.txt)"},
        {"a file at half the rate", {x, "0 1\n0.002 2\n0.004 3\n0.006 4\n", x}, {}, 1, 0, "row 2:"},
        {"a tolerance too tight",
         {x, channel({1, 2, 3, 4}, 0.0003), x},
         {false, 0.0001, false, {}, {}},
         1,
         0,
         "row 1:"},
        {"an empty cell",
         {x, x, "0 1\n0.001\t\n0.002 3\n"},
         {},
         2,
         2,
         "column 2 holds an empty cell, not a number"},
        {"a dash cell",
         {x, "0 1\n0.001 ---\n", x},
         {},
         1,
         2,
         "column 2 holds \"---\", not a number; --skip-bad-rows leaves such rows out"},
        {"a lost sample written as NaN",
         {"0 1\n0.001 NaN\n", x, x},
         {},
         0,
         2,
         "column 2 holds \"NaN\", not a number"},
        {"text after the data",
         {x + "end of record\n", x, x},
         {},
         0,
         5,
         "\"end of record\" is not a time and a strain"},
        {"time going back",
         {x, "0 1\n0.002 2\n0.001 3\n", x},
         {true, {}, false, {}, {}},
         1,
         3,
         "the time 0.001 goes back from 0.002 on line 2"},
        {"an empty X file", {"", x, x}, {}, 0, 0, "no data row: the file holds no line"},
        {"decimal commas", {"t;x\n0,0;1,5\n", x, x}, {}, 0, 2, "4 fields"},
        {"only a header",
         {x, "time strain\n", x},
         {},
         1,
         0,
         "no data row: no line holds a time and a strain, only header lines (the first: "
         "\"time strain\")"},
        {"every row bad",
         {"0 a\n0.001 b\n", "0 1\n0.001 2\n", "0 1\n0.001 2\n"},
         {false, {}, true, {}, {}},
         0,
         1,
         "every row was left out as bad (2)"},
    };
    for (const auto& c : cases) {
        // Only the start of each detail is compared, so a case can pin the part that matters.
        const Reading r = read_channels(c.texts, c.checks);
        EXPECT_EQ(r.failure.input, c.input) << c.what;
        EXPECT_EQ(r.failure.line, c.line) << c.what;
        EXPECT_EQ(std::string(r.failure.detail_text()).substr(0, c.detail_start.size()),
                  c.detail_start)
            << c.what << ": " << r.failure.detail_text();
    }
}

TEST(CheckedChannels, PairingByPositionReadsShiftedTimes) {
    // d is 1 s late. When rows pair by position, the same shift that fails above reads without a
    // failure.
    const Reading r = read_channels({channel({1, 2}), channel({3, 4}, 1.0), channel({5, 6})},
                                    {true, {}, false, {}, {}});
    ASSERT_FALSE(r.failure.any()) << r.failure.detail_text();
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1].d, 4);
}

TEST(CheckedChannels, BadRowsAreLeftOutWhenAskedAndCounted) {
    const Reading r =
        read_channels({"0 1\n0.001 ---\n0.002 3\n0.003 4\n", "0 5\n0.001 6\n0.002\t\n0.003 8\n",
                       "0 9\n0.001 10\n0.002 11\n0.003 12\n"},
                      {false, {}, true, {}, {}});
    ASSERT_FALSE(r.failure.any()) << r.failure.detail_text();
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1].time, 0.003);
    EXPECT_EQ(r.rows[1].x, 4);
    EXPECT_EQ(r.skipped.count, 2);
    EXPECT_EQ(r.skipped.input, 0);
    EXPECT_EQ(r.skipped.line, 2);
}

// A file that ends first is a note naming it, its rows and what the longest
// still holds; the rows up to it are kept.
TEST(CheckedChannels, AFileEndingFirstIsANote) {
    // d ends after 3 rows while x holds 5 and y holds 4, so the note names x, the longest, with 2
    // more. In the limited read all files hold 3 rows, but the limit of 2 stops the reading first.
    const Reading r =
        read_channels({channel({1, 2, 3, 4, 5}), channel({1, 2, 3}), channel({1, 2, 3, 4})});
    ASSERT_FALSE(r.failure.any()) << r.failure.detail_text();
    EXPECT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.unused.input, 0);
    EXPECT_STREQ(r.unused.reason_text(), "d.txt ended after 3 rows; x.txt holds 2 more");

    const Reading limited =
        read_channels({channel({1, 2, 3}), channel({1, 2, 3}), channel({1, 2, 3})}, {},
                      CheckedChannelSource::kBufferSize, 2);
    EXPECT_EQ(limited.unused.input, 0);
    EXPECT_STREQ(limited.unused.reason_text(), "the limit of 2 rows was reached");
}

// Header lines of any length are passed; small buffers read what large ones do.
TEST(CheckedChannels, LongHeaderLinesAndSmallBuffers) {
    // The 200,000-character title line is far longer than each buffer below, yet it is passed over
    // as a header.
    const std::string title = "# " + std::string(200'000, 'c') + "\n";
    const std::array<std::string, kChannelCount> texts{
        title + channel({1, 2, 3}), "t ue\n" + channel({4, 5, 6}), channel({7, 8, 9})};
    const Reading large = read_channels(texts);
    ASSERT_FALSE(large.failure.any()) << large.failure.detail_text();
    ASSERT_EQ(large.rows.size(), 3u);
    // A size of 23 makes refill boundaries fall at odd offsets into the lines.
    for (const std::size_t size : {std::size_t{16}, std::size_t{23}, std::size_t{64}}) {
        const Reading small = read_channels(texts, {}, size);
        ASSERT_FALSE(small.failure.any()) << size << ": " << small.failure.detail_text();
        ASSERT_EQ(small.rows.size(), 3u) << size;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(small.rows[i].x, large.rows[i].x);
            EXPECT_EQ(small.rows[i].y, large.rows[i].y);
        }
    }
    // "0 " and 100 digits exceed a 64-byte buffer. Unlike a header, an overlong data line fails in
    // input 0.
    const Reading long_data =
        read_channels({"0 " + std::string(100, '1') + "\n", "0 1\n", "0 1\n"}, {}, 64);
    EXPECT_EQ(long_data.failure.input, 0);
    EXPECT_STREQ(long_data.failure.detail_text(),
                 "the line is longer than the 64 bytes read at a time");
}

// The units a header names: the numbers read as microstrain and seconds,
// the decimal point moved before rounding (1.001 mm/m is 1001).
TEST(CheckedChannels, HeaderUnitsConvertTheNumbers) {
    const std::string plain = "0 1\n0.001 2\n";
    const struct {
        const char* what;
        std::string x_text;
        ChannelChecks checks;
        std::vector<double> x_strains;
        double second_time;
    } cases[] = {
        {"tab-separated names with units",
         "Time [ms]\tStrain [mm/m]\n0\t1.001\n1\t0.002\n",
         {},
         {1001, 2},
         0.001},
        {"a units line", "s,mm/m\n0,1.001\n0.001,0.002\n", {}, {1001, 2}, 0.001},
        {"units in brackets, blanks between",
         "Time (s) Strain (um/m)\n0 1\n0.001 2\n",
         {},
         {1, 2},
         0.001},
        {"a strain unit alone", "Dehnung [mm/m]\n0 1.001\n0.001 0.002\n", {}, {1001, 2}, 0.001},
        {"the option where the header names none",
         "0 0.000001001\n0.001 0.000002\n",
         {false, {}, false, "m/m", {}},
         {1.001, 2},
         0.001},
        {"no units: microstrain and seconds", "t eps\n0 1\n0.001 2\n", {}, {1, 2}, 0.001},
    };
    for (const auto& c : cases) {
        ChannelChecks checks = c.checks;
        // Every case pairs rows by position.
        checks.pair_by_position = true;
        // With an m/m option, the d and y texts are also in m/m, so 0.000002 reads as 2
        // microstrain and matches the expected d of 2.
        const std::string others =
            c.checks.strain_unit == "m/m" ? "0 0.000001\n0.001 0.000002\n" : plain;
        const Reading r = read_channels({c.x_text, others, others}, checks);
        ASSERT_FALSE(r.failure.any()) << c.what << ": " << r.failure.detail_text();
        ASSERT_EQ(r.rows.size(), 2u) << c.what;
        EXPECT_EQ(r.rows[0].x, c.x_strains[0]) << c.what;
        EXPECT_EQ(r.rows[1].x, c.x_strains[1]) << c.what;
        EXPECT_EQ(r.rows[1].d, 2) << c.what;
    }
    // Multiplying 1.001 by 1000 in binary misses 1001, so the exact 1001 above cannot come from
    // scaling after parsing.
    EXPECT_NE(1.001 * 1000, 1001);
}

TEST(CheckedChannels, HeaderUnitsThatCannotBeRightFail) {
    const std::string plain = "0 1\n0.001 2\n";
    ChannelChecks micro;
    micro.strain_unit = "um/m";
    const struct {
        std::string x_text;
        ChannelChecks checks;
        std::int64_t line;
        const char* detail;
    } cases[] = {
        {"Time [s]\tStrain [mV/V]\n0\t1\n",
         {},
         1,
         "column 2, the strain, is in mV/V, not a strain"},
        {"# rosette 3\nTime [mm]\tStrain [um/m]\n0\t1\n",
         {},
         2,
         "column 1, the time, is in mm, not a time"},
        {"t [s], e [mm/m]\n0, 1\n", micro, 1,
         "column 2, the strain, is in mm/m, but --strain-unit says µm/m"},
    };
    for (const auto& c : cases) {
        const Reading r = read_channels({c.x_text, plain, plain}, c.checks);
        EXPECT_EQ(r.failure.input, 0) << c.x_text;
        EXPECT_EQ(r.failure.line, c.line) << c.x_text;
        EXPECT_STREQ(r.failure.detail_text(), c.detail) << c.x_text;
        EXPECT_TRUE(r.rows.empty());
    }
}

}  // namespace
}  // namespace tervalin
