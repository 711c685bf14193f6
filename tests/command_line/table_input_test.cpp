// Exports read with --table, run as a separate process: each realistic export
// gives the same principal strain file as the same numbers in three channel
// files, and faults of a table give their status and note.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace tervalin {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::ProgramStart;
using testing::TempFolder;

// The numbers every fixture export holds: time, X, 45 degree, Y, as spelled there.
const std::vector<std::array<const char*, 4>> kExportNumbers = {
    {"0.000", "12.5", "5.5", "-1.0"},    {"0.001", "13.75", "6.0", "-2.5"},
    {"0.002", "-3.25", "7.25", "3.333"}, {"0.003", "1.5e2", "-8.5", "4.0"},
    {"0.004", "0.125", "9.0", "5.5e-1"}, {"0.005", "-0.001", "10.125", "6.25"},
};

ProgramRun run(const TempFolder& folder, std::vector<std::string> arguments) {
    ProgramStart start;
    start.arguments = std::move(arguments);
    return testing::run_program_in(TERVALIN_PROGRAM, folder.path(), "", start);
}

std::string fixture(const char* name) {
    return (fs::path(TERVALIN_TABLE_FIXTURES) / name).string();
}

// The principal strain file of the export numbers, through three channel files.
std::string reference_file(const TempFolder& folder, const std::vector<std::string>& options) {
    const std::array<const char*, 3> names{"rx.txt", "rd.txt", "ry.txt"};
    for (std::size_t c = 0; c < names.size(); ++c) {
        std::string text;
        for (const auto& row : kExportNumbers) {
            text += std::string(row[0]) + " " + row[c + 1] + "\n";
        }
        folder.write(names[c], text);
    }
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"-q", names[0], names[1], names[2], "reference.txt"});
    const ProgramRun reference = run(folder, arguments);
    EXPECT_EQ(reference.exit_status, 0) << reference.err;
    return folder.read("reference.txt");
}

struct ExportCase {
    const char* file;
    std::vector<std::string> options;
};

TEST(TableInput, EachExportGivesTheFileOfThreeChannelFiles) {
    const ExportCase cases[] = {
        {"comma_bom.csv", {}},
        {"comma_bom.csv", {"--columns", "Time [s],X [µm/m],D [µm/m],Y [µm/m]"}},
        {"semicolon_decimal_comma.csv", {"--decimal-comma"}},
        {"semicolon_decimal_comma.csv",
         {"--decimal-comma", "--delimiter", "semicolon", "--columns",
          "Zeit,Dehnung X,Dehnung D,Dehnung Y"}},
        {"tab_metadata.txt", {"--columns", "Time,Strain X,Strain D,Strain Y"}},
        {"tab_metadata.txt", {"--columns", "2,3,4,5", "--delimiter", "tab"}},
        {"crlf_quoted.csv", {}},
    };
    for (const auto& format : std::vector<std::vector<std::string>>{
             {}, {"--format", "csv", "--angle", "--modulus", "200GPa", "--poisson", "0.3"}}) {
        TempFolder folder;
        const std::string expected = reference_file(folder, format);
        ASSERT_FALSE(expected.empty());
        for (const ExportCase& c : cases) {
            std::vector<std::string> arguments = format;
            arguments.insert(arguments.end(), {"--table", fixture(c.file)});
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.insert(arguments.end(), {"-q", "out.txt"});
            const ProgramRun result = run(folder, arguments);
            EXPECT_EQ(result.exit_status, 0) << c.file << ": " << result.err;
            EXPECT_EQ(result.err, "") << c.file;
            EXPECT_EQ(folder.read("out.txt"), expected) << c.file;
        }
    }
}

struct FaultCase {
    const char* what;
    std::string table;
    std::vector<std::string> options;
    int status;
    std::string err;     // standard error, exactly ("" for none)
    std::string output;  // out.txt afterwards ("-" for never written)
};

TEST(TableInput, FaultsGiveTheirStatusNoteAndRowsBefore) {
    // x = 3, d = 2, y = 1: s = 4, g = 0, D = 2^2 -> e1 3, e2 1, shear 2.
    // x = 3, d = 2, y = 1: s = 4, g = 0, D = 2^2 -> e1 3, e2 1, shear 2.
    const std::string row0 = "0.0000000e+000  3.0000000e+000  1.0000000e+000  2.0000000e+000\n";
    const FaultCase cases[] = {
        // what, table, options, status, standard error, out.txt
        {"a name not in the header",
         "t,x,d,y\n0,3,2,1\n",
         {"--columns", "t,x,D,y"},
         2,
         "tervalin: column \"D\" is not in the header of t.csv; its columns are: \"t\", \"x\", "
         "\"d\", \"y\" (see 'tervalin --help')\n",
         "-"},
        {"a column past the last", "t,x,d\n0,3,1\n", {}, 2, "", "-"},
        // A bad row never ends the reading quietly: the run fails, OUTPUT as it was.
        {"a text cell in the middle",
         "t,x,d,y\n0,3,2,1\n1,abc,1,1\n2,3,2,1\n",
         {},
         1,
         "tervalin: line 3 of t.csv: column 2 holds \"abc\", not a number; --skip-bad-rows "
         "leaves such rows out\n",
         "-"},
        {"an empty cell",
         "t,x,d,y\n0,3,2,1\n1,3,,1\n",
         {},
         1,
         "tervalin: line 3 of t.csv: column 3 holds an empty cell, not a number; "
         "--skip-bad-rows leaves such rows out\n",
         "-"},
        {"too few columns",
         "t,x,d,y\n0,3,2,1\n1,3,1\n",
         {},
         1,
         "tervalin: line 3 of t.csv: the line has 3 columns, too few for column 4; "
         "--skip-bad-rows leaves such rows out\n",
         "-"},
        {"a bad row left out when asked",
         "t,x,d,y\n0,3,2,1\n1,abc,1,1\n",
         {"--skip-bad-rows"},
         0,
         "tervalin: 1 row was left out as bad, the first at line 3 of t.csv\n",
         row0},
        {"the row limit",
         "t,x,d,y\n0,3,2,1\n\n1,3,2,1\n",
         {"-n", "1"},
         0,
         "tervalin: data from line 4 of t.csv was not used: the limit of 1 rows was reached\n",
         row0},
        {"five columns asked for", "t,x,d,y\n0,3,2,1\n", {"--columns", "1,2,3,4,5"}, 2, "", "-"},
        {"decimal comma with comma columns",
         "t;x;d;y\n0;3;1;1\n",
         {"--decimal-comma", "--delimiter", "comma"},
         2,
         "",
         "-"},
        {"columns without a table", "", {"--columns", "1,2,3,4", "x", "d", "y"}, 2, "", "-"},
    };
    for (const FaultCase& c : cases) {
        TempFolder folder;
        folder.write("t.csv", c.table);
        folder.write("out.txt", "-");
        std::vector<std::string> arguments{"-q"};
        if (c.options.size() < 4 || c.options.back() != "y") {
            arguments.insert(arguments.end(), {"--table", "t.csv"});
        }
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("out.txt");
        const ProgramRun result = run(folder, arguments);
        EXPECT_EQ(result.exit_status, c.status) << c.what << ": " << result.err;
        if (!c.err.empty() || c.status == 0) {
            EXPECT_EQ(result.err, c.err) << c.what;
        } else {
            EXPECT_TRUE(result.err.starts_with("tervalin: ")) << c.what << ": " << result.err;
            EXPECT_NE(result.err.find("--help"), std::string::npos) << c.what;
        }
        EXPECT_EQ(folder.read("out.txt"), c.output) << c.what;
    }
}

TEST(TableInput, OutputIsTheTableOrTheTableIsMissing) {
    TempFolder folder;
    folder.write("t.csv", "t,x,d,y\n0,3,2,1\n");
    const ProgramRun same = run(folder, {"--table", "t.csv", "./t.csv"});
    EXPECT_EQ(same.exit_status, 1);
    EXPECT_EQ(same.err, "tervalin: ./t.csv is one of the input files\n");
    EXPECT_EQ(folder.read("t.csv"), "t,x,d,y\n0,3,2,1\n");
    const ProgramRun missing = run(folder, {"--table", "none.csv", "out.txt"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "tervalin: cannot open none.csv: No such file or directory\n");
}

// A 10,000-column export, every line longer than the 64 KiB read at a time:
// the gauges chosen by name, far apart, give the file of the same numbers in
// three channel files. x = 3, d = 2, y = 1 gives e1 = (3 + 1) / 2 + sqrt(1^2 +
// 0^2) = 3, e2 = 1 and a shear of 2, the first row.
TEST(TableInput, ATenThousandColumnExportGivesTheFileOfThreeChannelFiles) {
    constexpr std::size_t kColumns = 10000;
    constexpr std::size_t kX = 5000;  // 1-based columns of the gauges chosen
    constexpr std::size_t kD = 9999;
    constexpr std::size_t kY = 10000;
    const std::vector<std::array<const char*, 4>> numbers = {
        {"0.000", "3", "2", "1"},          {"0.001", "10", "0", "-10"},
        {"0.002", "0", "5", "0"},          {"0.003", "100", "100", "100"},
        {"0.004", "-12.25", "7.5", "3e2"}, {"0.005", "41.396", "-180.5", "650.1"},
    };
    std::string table = "Time [s]";
    for (std::size_t j = 2; j <= kColumns; ++j) {
        table += ",Gauge " + std::to_string(j) + " [um/m]";
    }
    table += "\r\n";
    for (const auto& row : numbers) {
        table += row[0];
        for (std::size_t j = 2; j <= kColumns; ++j) {
            table += j == kX   ? std::string(",") + row[1]
                     : j == kD ? std::string(",") + row[2]
                     : j == kY ? std::string(",") + row[3]
                     : j == 7  ? std::string(",\"re-glued, see log\"")
                               : std::string(",-1.0625");
        }
        table += "\r\n";
    }
    ASSERT_GT(table.find("\r\n0.000,"), std::size_t{2 * 64 * 1024});
    ASSERT_GT(table.find("\r\n0.001,") - table.find("\r\n0.000,"), std::size_t{64 * 1024});

    TempFolder folder;
    folder.write("wide.csv", table);
    const std::array<const char*, 3> names{"rx.txt", "rd.txt", "ry.txt"};
    for (std::size_t c = 0; c < names.size(); ++c) {
        std::string text;
        for (const auto& row : numbers) {
            text += std::string(row[0]) + " " + row[c + 1] + "\n";
        }
        folder.write(names[c], text);
    }
    const ProgramRun reference = run(folder, {"-q", names[0], names[1], names[2], "reference.txt"});
    ASSERT_EQ(reference.exit_status, 0) << reference.err;
    const std::string expected = folder.read("reference.txt");
    ASSERT_EQ(expected.substr(0, expected.find('\n') + 1),
              "0.0000000e+000  3.0000000e+000  1.0000000e+000  2.0000000e+000\n");

    const ProgramRun result =
        run(folder,
            {"--table", "wide.csv", "--columns",
             "Time [s],Gauge 5000 [um/m],Gauge 9999 [um/m],Gauge 10000 [um/m]", "-q", "out.txt"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(folder.read("out.txt"), expected);
}

}  // namespace
}  // namespace tervalin
