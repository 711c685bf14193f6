/*
 * Tests the three-channel sample reader and the number parsing under it. Each case writes the
 * X-axis, 45 degree and Y-axis texts to temporary files. It reads rows with read_sample_row until
 * that fails or a row limit is hit, then asks find_unused_data which channel still held data and
 * why reading stopped. ChannelFiles owns the folder, the FILE handles and the buffers, and
 * read_rows must run before unused(), because it sets the limit flag that unused() passes on.
 * Further tests check that tiny buffers, very long numbers and a rounding halfway case give the
 * same values as whole text and strtod.
 */
#include "channel_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "number_scanner.hpp"
#include "temp_folder.hpp"

namespace tervalin {
namespace {

// ---------------------------------------------------------------- streams

// Channel files held in temporary files, read through buffers of a chosen size.
class ChannelFiles {
public:
    // Opening with "w+b" lets one handle be written and then read back. Without the rewind the
    // position stays at the end of the written text and every channel would read as empty.
    // buffer_size lets a test shrink the buffers so that numbers span refills.
    ChannelFiles(const std::string& x, const std::string& d, const std::string& y,
                 std::size_t buffer_size = kChannelBufferSize) {
        const std::string* texts[] = {&x, &d, &y};
        static const char* const names[] = {"x.txt", "d.txt", "y.txt"};
        for (std::size_t c = 0; c < 3; ++c) {
            files_[c] = std::fopen(folder_.file(names[c]).string().c_str(), "w+b");
            std::fwrite(texts[c]->data(), 1, texts[c]->size(), files_[c]);
            std::rewind(files_[c]);
            buffers_[c].resize(buffer_size);
            // The channel stream reads through files_[c] and buffers_[c]; both are members, so
            // they live as long as channels_.
            channels_[c].stream.attach(files_[c], buffers_[c]);
        }
    }
    ~ChannelFiles() {
        for (std::FILE* file : files_) {
            std::fclose(file);
        }
    }
    ChannelFiles(const ChannelFiles&) = delete;
    ChannelFiles& operator=(const ChannelFiles&) = delete;

    // Stops at limit rows or at the first failed read. row_limit_reached_ is true whenever the
    // count equals limit, even if the files hold exactly that many rows; the RowLimit test below
    // expects none in that case.
    std::vector<SampleRow> read_rows(std::size_t limit = 1'000'000) {
        std::vector<SampleRow> rows;
        SampleRow row;
        while (rows.size() < limit && read_sample_row(channels_, row)) {
            rows.push_back(row);
        }
        row_limit_reached_ = rows.size() == limit;
        return rows;
    }
    // Before read_rows has run, row_limit_reached_ is still false, so a limit stop could not be
    // reported.
    UnusedData unused() { return find_unused_data(channels_, row_limit_reached_); }

private:
    // Files in a temporary folder: std::tmpfile wants the drive's root on Windows.
    // Declared first, so that it goes after the files are closed.
    testing::TempFolder folder_{"tervalin-channel"};
    std::array<std::FILE*, 3> files_{};
    std::array<std::vector<char>, 3> buffers_;
    std::array<GaugeChannel, 3> channels_{};
    bool row_limit_reached_ = false;
};

// Line i is "i<TAB>strain+i", and std::to_string prints six decimals, so pairs(2, 1) gives
// "0\t1.000000\n1\t2.000000\n".
std::string pairs(int count, double strain) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::to_string(i) + "\t" + std::to_string(strain + i) + "\n";
    }
    return text;
}

struct RowsCase {
    const char* what;
    std::string x, d, y;
    std::size_t rows;
    UnusedData unused;
};

// In these cases the named channel is one that still held data when reading stopped. With 12, 10
// and 12 pairs, X's 11th pair was already read for a row that d cannot complete, and the case
// expects channel 0. Junk left only in the Y file still counts as other_file_ended on channel 2.
TEST(ReadSampleRow, RowsAndWhatIsLeftUnused) {
    const RowsCase cases[] = {
        // what, X-axis file, 45 degree file, Y-axis file, rows, unused data
        {"all used", pairs(5, 1), pairs(5, 2), pairs(5, 3), 5, {}},
        {"10, 12 and 11 pairs",
         pairs(10, 1),
         pairs(12, 2),
         pairs(11, 3),
         10,
         {1, UnusedReason::other_file_ended}},
        {"a pair read for a row that is not kept",
         pairs(12, 1),
         pairs(10, 2),
         pairs(12, 3),
         10,
         {0, UnusedReason::other_file_ended}},
        {"text header",
         "time strain\n" + pairs(3, 1),
         pairs(3, 2),
         pairs(3, 3),
         0,
         {0, UnusedReason::not_a_pair}},
        {"comma separated",
         pairs(2, 1),
         "0,1\n1,2\n",
         pairs(2, 3),
         0,
         {1, UnusedReason::not_a_pair}},
        {"time without strain at the end",
         pairs(3, 1) + "3\n",
         pairs(4, 2),
         pairs(4, 3),
         3,
         {0, UnusedReason::not_a_pair}},
        {"trailing blank lines", pairs(2, 1) + "\n\n  \r\n", pairs(2, 2), pairs(2, 3), 2, {}},
        {"empty files", "", "", "", 0, {}},
        {"junk after the data",
         pairs(2, 1),
         pairs(2, 2),
         pairs(2, 3) + "end\n",
         2,
         {2, UnusedReason::other_file_ended}},
        {"NUL bytes",
         std::string("0 1\n\0\0\0", 7),
         pairs(3, 2),
         pairs(3, 3),
         1,
         {0, UnusedReason::not_a_pair}},
    };
    for (const RowsCase& c : cases) {
        // Each case builds fresh files and buffers, and the what text labels any failure.
        ChannelFiles files(c.x, c.d, c.y);
        EXPECT_EQ(files.read_rows().size(), c.rows) << c.what;
        const UnusedData unused = files.unused();
        EXPECT_EQ(unused.channel, c.unused.channel) << c.what;
        EXPECT_EQ(unused.reason, c.unused.reason) << c.what;
    }
}

TEST(ReadSampleRow, RowLimitReportsDataLeftOnlyWhenThereIsSome) {
    // The only thing after the third Y pair is " \n", so reaching the limit with just white space
    // left reports none. In the second half, d holds a fourth pair, which makes it channel 1 with
    // row_limit.
    ChannelFiles exact(pairs(3, 1), pairs(3, 2), pairs(3, 3) + " \n");
    EXPECT_EQ(exact.read_rows(3).size(), 3u);
    EXPECT_EQ(exact.unused().reason, UnusedReason::none);

    ChannelFiles longer(pairs(3, 1), pairs(4, 2), pairs(3, 3));
    EXPECT_EQ(longer.read_rows(3).size(), 3u);
    EXPECT_EQ(longer.unused().channel, 1);
    EXPECT_EQ(longer.unused().reason, UnusedReason::row_limit);
}

TEST(ReadSampleRow, PairsAcrossLinesAndTheYAxisTime) {
    // Three numbers a line are still read as pairs; CRLF is white space; the
    // row's time is the Y-axis file's whatever the others say.
    ChannelFiles files("0 10 1\r\n11 2 12\r\n", "5 20\n6 21\n7 22\n", "0.5 30\n1.5 31\n2.5 32\n");
    // The X numbers 0 10 1 11 2 12 pair up as (0,10), (1,11) and (2,12), regardless of where the
    // lines break.
    const std::vector<SampleRow> rows = files.read_rows();
    ASSERT_EQ(rows.size(), 3u);
    const double expected[3][4] = {{0.5, 10, 20, 30}, {1.5, 11, 21, 31}, {2.5, 12, 22, 32}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].time, expected[i][0]);
        EXPECT_EQ(rows[i].x, expected[i][1]);
        EXPECT_EQ(rows[i].d, expected[i][2]);
        EXPECT_EQ(rows[i].y, expected[i][3]);
    }
    EXPECT_EQ(files.unused().reason, UnusedReason::none);
}

TEST(ReadSampleRow, TimeWithoutStrainEndsTheReadingWithoutAKeptRow) {
    // The file ends after a time, or the text after a time is not a number.
    for (const std::string tail : {"2", "2 x", "2,5"}) {
        ChannelFiles files("0 1\n1 2\n" + tail, pairs(3, 2), pairs(3, 3));
        EXPECT_EQ(files.read_rows().size(), 2u) << tail;
        EXPECT_EQ(files.unused().channel, 0) << tail;
        EXPECT_EQ(files.unused().reason, UnusedReason::not_a_pair) << tail;
    }
}

// Numbers split across buffer refills must read exactly as whole ones.
TEST(ReadSampleRow, TinyBuffersReadTheSameRows) {
    std::string x, d, y;
    // A fixed seed keeps the strains, and so the rows, the same on every run.
    std::mt19937_64 random(20261211);
    std::uniform_real_distribution<double> strain(-2000, 2000);
    for (int i = 0; i < 300; ++i) {
        char line[128];
        // The three files use different shapes: fixed point with CRLF, exponent form with runs of
        // spaces, and signed numbers with an exponent. For i = 12, the Y line is "+12.2e+0
        // -.125E-1". So signs, dots and exponents can all land on a refill boundary.
        std::snprintf(line, sizeof line, "%.3f\t%.17g\r\n", i * 0.001, strain(random));
        x += line;
        std::snprintf(line, sizeof line, "%.6e   %.3f\n", i * 0.001, strain(random));
        d += line;
        std::snprintf(line, sizeof line, "+%d.%de+0 -.%d5E-1\n", i, i % 10, i);
        y += line;
    }
    // The reference read uses the default buffer size.
    ChannelFiles reference(x, d, y);
    const std::vector<SampleRow> expected = reference.read_rows();
    ASSERT_EQ(expected.size(), 300u);
    // Each size from kMinChannelBufferSize to 40 splits the same text at different offsets, and
    // each must give bit-identical rows.
    for (std::size_t size = kMinChannelBufferSize; size <= 40; ++size) {
        ChannelFiles small(x, d, y, size);
        const std::vector<SampleRow> rows = small.read_rows();
        ASSERT_EQ(rows.size(), expected.size()) << size;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].time, expected[i].time);
            EXPECT_EQ(rows[i].x, expected[i].x);
            EXPECT_EQ(rows[i].d, expected[i].d);
            EXPECT_EQ(rows[i].y, expected[i].y);
        }
    }
}

// Long and random numbers against the C library's strtod, both converted
// from whole text and streamed through a small buffer.
TEST(ReadSampleRow, LongNumbersMatchStrtod) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> digit('0', '9');
    std::uniform_int_distribution<int> length(1, 1200);
    std::uniform_int_distribution<int> exponent(-700, 400);
    for (int n = 0; n < 400; ++n) {
        std::string number = n % 2 ? "-" : "";
        // length % 400 gives 0 to 399 integer digits, so some numbers start at the dot. The
        // fraction alone can be 1200 digits, many times the 16-byte stream buffer.
        const int integer_digits = length(random) % 400;
        for (int i = 0; i < integer_digits; ++i)
            number += static_cast<char>(digit(random));
        number += '.';
        const int fraction_digits = length(random);
        for (int i = 0; i < fraction_digits; ++i)
            number += static_cast<char>(digit(random));
        // Every third number gets an exponent from -700 to 400, which reaches past the double
        // range at both ends. There, strtod's result is still the value compared.
        if (n % 3 == 0)
            number += "e" + std::to_string(exponent(random));
        const double expected = std::strtod(number.c_str(), nullptr);

        const ScanResult whole = scan_number(number.data(), number.data() + number.size());
        // ptr at the end shows every character was taken as part of the number.
        EXPECT_EQ(whole.ptr, number.data() + number.size());
        EXPECT_EQ(whole.value, expected) << number;

        // The number is the X strain after time 1. The d and y files only supply a matching row.
        ChannelFiles streamed("1 " + number + "\n", "1 1\n", "1 1\n", 16);
        const std::vector<SampleRow> rows = streamed.read_rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].x, expected) << number;
    }
}

TEST(ReadSampleRow, HalfwayCaseDecidedPastEightHundredDigits) {
    // 1 + 2^-53 is exactly halfway between two doubles; a nonzero digit far
    // beyond the 800th must still round it up.
    std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
    // The final 1 comes after the 55-character halfway text and 1000 zeros, so only digits far
    // past the 800th separate the two lines.
    const std::string up = halfway + std::string(1000, '0') + "1";
    // An 8-byte buffer and the default size must round both lines the same way.
    for (std::size_t size : {std::size_t{8}, kChannelBufferSize}) {
        ChannelFiles files("0 " + halfway + "\n0 " + up + "\n", pairs(2, 1), pairs(2, 1), size);
        const std::vector<SampleRow> rows = files.read_rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].x, 1.0);  // ties go to even
        EXPECT_EQ(rows[1].x, std::nextafter(1.0, 2.0));
    }
}

}  // namespace
}  // namespace tervalin
