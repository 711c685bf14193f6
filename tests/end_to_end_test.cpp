// The real program, run as a separate process on files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "console_texts.hpp"
#include "program_runner.hpp"

namespace tervalin {
namespace {

namespace fs = std::filesystem;
using namespace testing;  // the runner and the console texts

ProgramRun run(const TempFolder& folder, const std::string& input) {
    return testing::run_program_in(TERVALIN_PROGRAM, folder.path(), input);
}

std::string pairs(int count) { return equal_channel_pairs(count); }
void write_channels(const TempFolder& folder, int rows) { write_equal_channels(folder, rows); }

TEST(EndToEnd, ExampleRunGivesTheReferenceFileAndSummary) {
    TempFolder folder;
    for (const char* name : {"rosette_x.txt", "rosette_45.txt", "rosette_y.txt"}) {
        fs::copy_file(fs::path(TERVALIN_EXAMPLES) / name, folder.path() / name);
    }
    // Three names typed on one line answer all three channel questions.
    const ProgramRun result =
        run(folder, "rosette_x.txt rosette_45.txt rosette_y.txt\nstrains.txt\n");
    const std::string summary = read_file(fs::path(TERVALIN_EXAMPLES) / "expected_summary.txt");
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(result.out, kIntro + kChannelQuestions + opened("rosette_x.txt") +
                              opened("rosette_45.txt") + opened("rosette_y.txt") + kOutputQuestion +
                              summary + kClosing);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, kNoConsoleStatus);
    EXPECT_EQ(folder.read("strains.txt"),
              read_file(fs::path(TERVALIN_EXAMPLES) / "expected_principal_strains.txt"));
}

TEST(EndToEnd, RunWithNoRowEmptiesTheOutputAndShowsTheSeeds) {
    TempFolder folder;
    folder.write("x.txt", "");
    folder.write("d.txt", "\n");
    folder.write("y.txt", "   ");
    folder.write("out.txt", "old contents that must go\n");
    const ProgramRun result = run(folder, "x.txt d.txt y.txt out.txt\n");
    EXPECT_EQ(result.out, kIntro + kChannelQuestions + opened("x.txt") + opened("d.txt") +
                              opened("y.txt") + kOutputQuestion + kNoRowSummary + kClosing);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, kNoConsoleStatus);
    ASSERT_TRUE(fs::exists(folder.path() / "out.txt"));
    EXPECT_EQ(fs::file_size(folder.path() / "out.txt"), 0u);
}

// The dialogue's failures (names missing, cut, NUL bytes, folders, input that
// ends early) are rows of the fault table, tests/faults/fault_table_test.cpp.

// Creating the output would empty a channel file: refused, however it is named.
TEST(EndToEnd, OutputThatIsAChannelFileIsRefused) {
    for (const std::string output : {"d.txt", "./d.txt", "link.txt", "hard.txt"}) {
        TempFolder folder;
        write_channels(folder, 3);
        fs::create_symlink("d.txt", folder.path() / "link.txt");
        fs::create_hard_link(folder.path() / "d.txt", folder.path() / "hard.txt");
        const ProgramRun result = run(folder, "x.txt d.txt y.txt " + output + "\n");
        EXPECT_EQ(result.out, kIntro + kChannelQuestions + opened("x.txt") + opened("d.txt") +
                                  opened("y.txt") + kOutputQuestion + output_is_channel(output))
            << output;
        EXPECT_EQ(result.exit_status, kFailureStatus) << output;
        EXPECT_EQ(folder.read("d.txt"), pairs(3)) << output;
    }
}

// Data that no kept row used is named on standard error; the console text
// and exit status stay those of an ordinary run.
TEST(EndToEnd, UnusedDataIsReportedOnStandardError) {
    struct Case {
        const char* what;
        std::string x, d, y;
        std::string err;
    } const cases[] = {
        {"every number used", pairs(4), pairs(4), pairs(4) + "\r\n\r\n", ""},
        {"files of 10, 12 and 11 pairs", pairs(10), pairs(12), pairs(11),
         not_used(11, "d.txt", "another channel file ended before it")},
        {"header line", "time strain\n" + pairs(3), pairs(3), pairs(3),
         not_used(1, "x.txt", kNotAPair)},
        {"time without a strain", pairs(3), pairs(3), pairs(2) + "7\n",
         not_used(3, "y.txt", kNotAPair)},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write("x.txt", c.x);
        folder.write("d.txt", c.d);
        folder.write("y.txt", c.y);
        const ProgramRun result = run(folder, "x.txt d.txt y.txt out.txt\n");
        EXPECT_EQ(result.err, c.err) << c.what;
        EXPECT_EQ(result.exit_status, kNoConsoleStatus) << c.what;
        EXPECT_TRUE(result.out.ends_with(kClosing)) << c.what;
    }
}

TEST(EndToEnd, RowsPastTheMillionthAreNeitherReadNorWritten) {
    TempFolder folder;
    write_channels(folder, 1'000'003);
    const ProgramRun result = run(folder, "x.txt d.txt y.txt out.txt\n");
    EXPECT_EQ(result.exit_status, kNoConsoleStatus);
    EXPECT_EQ(result.err, not_used(1'000'001, "x.txt", kRowLimit));
    const std::string file = folder.read("out.txt");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1'000'000);
    // The last line is row 999,999: time 999999, strains 1000099 on every gauge.
    EXPECT_TRUE(file.ends_with("9.9999900e+005  1.0000990e+006  1.0000990e+006  0.0000000e+000\n"));
}

// A full disk is reported, never passed off as a finished run.
TEST(EndToEnd, WriteFailureIsReportedWithStatusOne) {
    TempFolder folder;
    write_channels(folder, 5000);
    const ProgramRun result = run(folder, "x.txt d.txt y.txt /dev/full\n");
    EXPECT_EQ(result.out, kIntro + kChannelQuestions + opened("x.txt") + opened("d.txt") +
                              opened("y.txt") + kOutputQuestion + failed_write("/dev/full"));
    EXPECT_EQ(result.exit_status, kFailureStatus);
}

}  // namespace
}  // namespace tervalin
