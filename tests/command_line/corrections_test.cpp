// The corrections, run as a separate process: the worked examples of each,
// the two ways of reading a --zero window, and the ways they are refused.
// All of them at once against exact fractions: corrections_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace tervalin {
namespace {

using testing::ProgramRun;
using testing::ProgramStart;
using testing::TempFolder;

// Runs the program with the given arguments and feeds `input` to its standard input. The relative
// names the tests pass, such as t.csv and out.csv, are the files written into and read back from
// this folder.
ProgramRun run(const TempFolder& folder, std::vector<std::string> arguments,
               const std::string& input = "") {
    ProgramStart start;
    start.arguments = std::move(arguments);
    return testing::run_program_in(TERVALIN_PROGRAM, folder.path(), input, start);
}

// The CSV's rows after its header, each a list of values ("nan" read as NaN).
std::vector<std::vector<double>> csv_rows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    std::string line;
    // The first line is the header and is dropped, so a CSV holding only its header gives no rows.
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::vector<double> values;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            // Exactly "nan" becomes NaN. Any other cell goes to std::stod, which throws when no
            // number leads it, and that fails the test.
            values.push_back(cell == "nan" ? std::nan("") : std::stod(cell));
        }
        rows.push_back(values);
    }
    return rows;
}

// One run of the program: its header line is compared whole, and only its last row is compared
// value by value.
struct WorkedExample {
    const char* what;
    std::string table;  // t,g0,g1,g2
    // Appended after the fixed arguments (-q, --table, --format csv) and before the output name.
    std::vector<std::string> options;
    std::string header;
    std::vector<double> last_row;  // the worked values, as published: 8 digits
};

// Every case except the ones for gauge factor and transverse sensitivity is made to reach x 475, d
// -225, y -325. For those, (x+y)/2 is 75 and the radius is sqrt(400^2 + (-225-75)^2) = 500, so e1
// is 575, e2 is -425 and the max shear is 1000. In the first case the means of the three unloaded
// rows are (12, -8, 5), and 487-12 gives 475. A unitless --zero counts rows, while "2ms" covers
// the rows at 0 and 0.001 s but not the one at 0.002 s.
TEST(Corrections, TheWorkedExamples) {
    const WorkedExample cases[] = {
        {"zero: the means of three unloaded rows",
         "0,12,-8,5\n0.001,12,-8,5\n0.002,12,-8,5\n0.003,487,-233,-320\n",
         {"--zero", "3", "--angle"},
         "time_s,e1_ue,e2_ue,max_shear_ue,angle_deg",
         {0.003, 575, -425, 1000, -18.434949}},
        {"zero over the first 2 ms",
         "0,12,-8,5\n0.001,12,-8,5\n0.002,487,-233,-320\n",
         {"--zero", "2ms", "--gauges"},
         "time_s,e1_ue,e2_ue,max_shear_ue,x_ue,d_ue,y_ue",
         {0.002, 575, -425, 1000, 475, -225, -325}},
        {"offsets given",
         "0,487,-233,-320\n",
         {"--offsets", "12,-8,5", "--gauges"},
         "time_s,e1_ue,e2_ue,max_shear_ue,x_ue,d_ue,y_ue",
         {0, 575, -425, 1000, 475, -225, -325}},
        {"the 45 degree gauge wired the other way round",
         "0,475,225,-325\n",
         {"--invert", "d", "--gauges"},
         "time_s,e1_ue,e2_ue,max_shear_ue,x_ue,d_ue,y_ue",
         {0, 575, -425, 1000, 475, -225, -325}},
        {"gauge factor",
         "0,475,-225,-325\n",
         {"--gauge-factor", "2.0:2.10", "--gauges"},
         "time_s,e1_ue,e2_ue,max_shear_ue,x_ue,d_ue,y_ue",
         {0, 547.61905, -404.76190, 952.38095, 452.38095, -214.28571, -309.52381}},
        {"transverse sensitivity, rectangular",
         "0,475,-225,-325\n",
         {"--transverse-sensitivity", "0.02", "--gauges"},
         "time_s,e1_ue,e2_ue,max_shear_ue,x_ue,d_ue,y_ue",
         {0, 580.40621, -434.18562, 1014.5918, 478.94703, -231.26726, -332.72644}},
        {"transverse sensitivity, delta",
         "0,1000,0,-500\n",
         {"--rosette", "delta", "--transverse-sensitivity", "0.03", "--gauges"},
         "time_s,e1_ue,e2_ue,max_shear_ue,a_ue,b_ue,c_ue",
         {0, 1061.8481, -740.99049, 1802.8386, 1012.1900, -9.9234311, -520.98013}},
        {"per-gauge values alike are the one value",
         "0,475,-225,-325\n",
         {"--transverse-sensitivity", "0.02,0.02,0.02", "--kt-poisson", "0.285"},
         "time_s,e1_ue,e2_ue,max_shear_ue",
         {0, 580.40621, -434.18562, 1014.5918}},
        {"the window",
         "0,1,1,1\n1,475,-225,-325\n2,1,1,1\n",
         {"--from", "500ms", "--to", "2"},
         "time_s,e1_ue,e2_ue,max_shear_ue",
         {1, 575, -425, 1000}},
    };
    for (const WorkedExample& c : cases) {
        TempFolder folder;
        folder.write("t.csv", "t,g0,g1,g2\n" + c.table);
        std::vector<std::string> arguments{"-q", "--table", "t.csv", "--format", "csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("out.csv");
        const ProgramRun result = run(folder, arguments);
        // ASSERT ends the whole test, so the first case that fails hides the ones after it.
        ASSERT_EQ(result.exit_status, 0) << c.what << ": " << result.err;
        const std::string text = folder.read("out.csv");
        EXPECT_EQ(text.substr(0, text.find('\n')), c.header) << c.what;
        const std::vector<std::vector<double>> rows = csv_rows(text);
        // Checked before back(), which must not be called on an empty vector.
        ASSERT_FALSE(rows.empty()) << c.what;
        // Checked so the loop below never indexes past the row's end.
        ASSERT_EQ(rows.back().size(), c.last_row.size()) << c.what;
        for (std::size_t i = 0; i < c.last_row.size(); ++i) {
            // Values are published to 8 significant digits, so rounding can be off by half a unit
            // in the 8th digit. That is below 5e-8 relative even for a leading 1 (1014.5918 ±
            // 0.00005). The 1e-9 term gives the time column's 0 some slack.
            const double tolerance = std::abs(c.last_row[i]) * 6e-8 + 1e-9;
            EXPECT_NEAR(rows.back()[i], c.last_row[i], tolerance) << c.what << ", column " << i;
        }
    }
}

// The window's own rows keep what is left of them once their mean is taken away.
TEST(Corrections, TheZeroWindowRowsLoseTheirMean) {
    TempFolder folder;
    // The values are exact in binary, so the means (12, -8, 5) and the remainders can be compared
    // with EXPECT_EQ rather than with a tolerance.
    folder.write("t.csv", "0,12.5,-8.25,5\n0.001,11.5,-7.75,5\n0.002,487,-233,-320\n");
    const ProgramRun result =
        run(folder, {"-q", "--table", "t.csv", "--zero", "2", "--gauges", "--format", "csv", "-"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::vector<std::vector<double>> rows = csv_rows(result.out);
    ASSERT_EQ(rows.size(), 3u);
    // Means (12, -8, 5): the rows' gauges are what is left, exactly.
    EXPECT_EQ(std::vector<double>(rows[0].begin() + 4, rows[0].end()),
              (std::vector<double>{0.5, -0.25, 0}));
    EXPECT_EQ(std::vector<double>(rows[1].begin() + 4, rows[1].end()),
              (std::vector<double>{-0.5, 0.25, 0}));
    EXPECT_EQ(std::vector<double>(rows[2].begin() + 4, rows[2].end()),
              (std::vector<double>{475, -225, -325}));
    // x 0.5, d -0.25, y 0: e1 = 0.25 + sqrt(0.25^2 + 0.5^2) = (1 + sqrt 5) / 4.
    EXPECT_NEAR(rows[0][1], (1 + std::sqrt(5.0)) / 4, 1e-15);
}

// A file is read twice, standard input once with the window held: the same file.
TEST(Corrections, AZeroWindowFromStandardInputIsHeld) {
    TempFolder folder;
    std::string x;
    std::string d;
    std::string y;
    // Fifty rows, one per second, with the first ten unloaded. A 10 s window therefore takes the
    // rows at 0 to 9 s, whose means are (12, -8, 5).
    for (int i = 0; i < 50; ++i) {
        // At i = 10 the load is 100: x 112, d -58, y 5 - 33.333333.
        const double load = i < 10 ? 0.0 : 10.0 * i;
        // std::to_string writes six decimals, e.g. "12.000000".
        x += std::to_string(i) + " " + std::to_string(12 + load) + "\n";
        d += std::to_string(i) + " " + std::to_string(-8 - load / 2) + "\n";
        y += std::to_string(i) + " " + std::to_string(5 - load / 3) + "\n";
    }
    folder.write("x.txt", x);
    folder.write("d.txt", d);
    folder.write("y.txt", y);
    // The reference run reads all three gauges from files, and only this run writes the JSON
    // summary.
    const ProgramRun files = run(folder, {"-q", "--zero", "10s", "--summary-json", "files.json",
                                          "x.txt", "d.txt", "y.txt", "files.txt"});
    ASSERT_EQ(files.exit_status, 0) << files.err;
    const ProgramRun piped =
        run(folder, {"-q", "--zero", "10s", "x.txt", "-", "y.txt", "piped.txt"}, d);
    ASSERT_EQ(piped.exit_status, 0) << piped.err;
    // The two outputs must match byte for byte.
    EXPECT_EQ(folder.read("piped.txt"), folder.read("files.txt"));
    // The offsets found by --zero are written to the summary, and their exact text is matched.
    EXPECT_NE(folder.read("files.json").find("\"offsets\":{\"x\":12.0,\"d\":-8.0,\"y\":5.0}"),
              std::string::npos)
        << folder.read("files.json");
    EXPECT_NE(folder.read("files.json").find("\"corrections\":{\"zero\":{\"seconds\":10.0}}"),
              std::string::npos);
}

// With --angle-min-shear, no angle where the shear is below it: nan.
TEST(Corrections, NoAngleWhereTheShearIsTooSmall) {
    TempFolder folder;
    // Row 0 has shear 0. Row 2 (x 10, d 5, y 0) has centre 5 and radius sqrt(5^2 + 0^2) = 5, so
    // its shear is exactly 10, right at the limit.
    folder.write("t.csv", "0,3,3,3\n1,475,-225,-325\n2,10,5,0\n");
    const ProgramRun result = run(folder, {"-q", "--table", "t.csv", "--angle", "--angle-min-shear",
                                           "10", "--format", "csv", "-"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::vector<std::vector<double>> rows = csv_rows(result.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(std::isnan(rows[0][4]));  // shear 0
    EXPECT_NEAR(rows[1][4], -18.434949, 1e-6);
    EXPECT_FALSE(std::isnan(rows[2][4]));  // shear 10: not below
    // Without --format csv the default output is used, and the test only checks that a nan shows
    // up somewhere in it.
    const ProgramRun classic =
        run(folder, {"-q", "--table", "t.csv", "--angle", "--angle-min-shear", "10", "-"});
    EXPECT_NE(classic.out.find("nan"), std::string::npos) << classic.out;
}

// An empty `err` means only the "tervalin: " prefix is checked. A non-empty `input` switches the
// run from --table to gauge files with standard input.
struct Refusal {
    const char* what;
    std::vector<std::string> options;
    std::string input;  // standard input, for "-"
    int status;
    std::string err;
};

TEST(Corrections, WhatCannotBeCorrectedIsRefused) {
    std::string long_input;
    // 70000 rows, more than the 65536 that standard input may hold. A --zero of 69000 still fits
    // within the recording, so it is the standard-input limit that refuses it.
    for (int i = 0; i < 70000; ++i) {
        long_input += std::to_string(i) + " 1\n";
    }
    // Three rows from 0 to 0.002 s. --zero 5, --zero 1s and --from 1 all reach past them. In the
    // cases below, status 2 goes with the option messages that point to --help, and status 1 goes
    // with messages naming the data file.
    const std::string table = "0,1,2,3\n0.001,1,2,3\n0.002,1,2,3\n";
    const Refusal cases[] = {
        {"a gauge factor of zero",
         {"--gauge-factor", "2:0"},
         "",
         2,
         "tervalin: gauge factor 2:0: both factors must be finite numbers above zero (see "
         "'tervalin --help')\n"},
        {"a negative gauge factor",
         {"--gauge-factor", "-2:2.1"},
         "",
         2,
         "tervalin: gauge factor -2:2.1: both factors must be finite numbers above zero (see "
         "'tervalin --help')\n"},
        {"Kt above 1",
         {"--transverse-sensitivity", "1.5"},
         "",
         2,
         "tervalin: transverse sensitivity 1.5 is not between -1 and 1 (a fraction: 0.02 for "
         "2 %) "
         "(see 'tervalin --help')\n"},
        {"Kt of 1",
         {"--transverse-sensitivity", "1"},
         "",
         2,
         "tervalin: transverse sensitivity 1 makes the rosette's equations singular (see "
         "'tervalin --help')\n"},
        {"--zero longer than the recording",
         {"--zero", "5"},
         "",
         1,
         "tervalin: t.csv: --zero 5: the recording holds 3 rows\n"},
        {"--zero longer in time than the recording",
         {"--zero", "1s"},
         "",
         1,
         "tervalin: t.csv: --zero 1s: the recording lasts only 0.002 s\n"},
        {"--from after --to",
         {"--from", "2", "--to", "1"},
         "",
         2,
         "tervalin: --from 2 --to 1: the window holds no time (see 'tervalin --help')\n"},
        {"a window that holds no row",
         {"--from", "1"},
         "",
         1,
         "tervalin: t.csv: no row in the time window from 1 s: the rows run from 0 s to 0.002 "
         "s\n"},
        {"a zero window that standard input cannot hold",
         {"--zero", "69000"},
         long_input,
         1,
         "tervalin: x.txt: --zero: the window holds more than the 65536 rows that input read "
         "once (standard input) may hold; save it to a file, or take a shorter window\n"},
        {"--zero and --offsets", {"--zero", "2", "--offsets", "1,2,3"}, "", 2, ""},
        {"a gauge that is none",
         {"--invert", "z"},
         "",
         2,
         "tervalin: --invert z: name the gauges by x, d, y (a, b, c for a delta rosette), e.g. "
         "--invert d (see 'tervalin --help')\n"},
        {"--zero of no unit and a fraction", {"--zero", "2.5"}, "", 2, ""},
        {"--angle-min-shear without --angle", {"--angle-min-shear", "5"}, "", 2, ""},
    };
    for (const Refusal& c : cases) {
        TempFolder folder;
        folder.write("t.csv", table);
        std::vector<std::string> arguments{"-q"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // With no input, every gauge comes from the table t.csv.
        if (c.input.empty()) {
            arguments.insert(arguments.end(), {"--table", "t.csv", "out.txt"});
        } else {
            folder.write("x.txt", c.input);
            // x.txt serves as both x and y, and standard input is d.
            arguments.insert(arguments.end(), {"x.txt", "-", "x.txt", "out.txt"});
        }
        // The input is passed even when it is empty.
        const ProgramRun result = run(folder, arguments, c.input);
        EXPECT_EQ(result.exit_status, c.status) << c.what << ": " << result.err;
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err) << c.what;
        } else {
            EXPECT_TRUE(result.err.starts_with("tervalin: ")) << c.what << ": " << result.err;
        }
        // Refusals found only after reading the data must not leave an output file either.
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.txt")) << c.what;
    }
}

}  // namespace
}  // namespace tervalin
