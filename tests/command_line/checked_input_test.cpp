// Channel files shaped like real exports, run through the real program: each
// either reads right or fails with a clear message and status 1, every
// earlier output left as it was. Never a plausible result that is wrong.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace tervalin {
namespace {

using testing::ProgramRun;
using testing::ProgramStart;
using testing::TempFolder;

// The text out.txt holds before every case. A failing case must leave it byte for byte as it was;
// a case that reads right must replace it.
const std::string kOldOutput = "an earlier run's rows\n";
// s.json is a second output that a failure must leave alone, so a run cannot fail after writing
// one output but not the other.
const std::string kOldJson = "{\"an earlier\":\"summary\"}\n";

// Runs the program with `folder` as its working directory and `input` on standard input, so every
// case names its files relative to the folder.
ProgramRun run(const TempFolder& folder, std::vector<std::string> arguments,
               const std::string& input = "") {
    ProgramStart start;
    start.arguments = std::move(arguments);
    return testing::run_program_in(TERVALIN_PROGRAM, folder.path(), input, start);
}

// `rows` lines of "time strain", 1 ms apart from `start`, strains from `strain(i)`;
// `extra` appended to every line.
std::string channel(int rows, double (*strain)(int), double start = 0.0, double step = 0.001,
                    const std::string& extra = "") {
    std::string text;
    for (int i = 0; i < rows; ++i) {
        // Each line is the time, a tab, the strain, then `extra`. With the defaults, row 3 under
        // x_strain reads "0.003000\t30.000". The 96 bytes hold the two numbers and the short
        // extras used here.
        char line[96];
        std::snprintf(line, sizeof line, "%.6f\t%.3f%s\n", start + step * i, strain(i),
                      extra.c_str());
        text += line;
    }
    return text;
}

// Three linear channels that differ in slope and sign, so a channel read in the wrong place, or a
// row paired with the wrong one, changes the rows written.
double x_strain(int i) { return 10.0 * i; }
double d_strain(int i) { return 3.0 * i - 7; }
double y_strain(int i) { return -2.0 * i; }

// One way an input can go wrong: how to write the files, the extra options, standard input, the
// expected exit status and the expected start of standard error.
struct CheckedCase {
    const char* what;
    std::function<void(const TempFolder&)> prepare;  // writes x.txt, d.txt, y.txt
    std::vector<std::string> options;
    std::string input;  // standard input
    // The cases use 0 for a run that reads right, 1 for input that cannot be read and 2 for
    // arguments refused before any reading.
    int status;
    std::string err_start;
    // With status 0: the file OUTPUT must equal, as the clean files give it.
    bool same_as_clean;
};

// Three channels with identical times 1 ms apart. Every case that succeeds is compared with these
// files' rows.
void write_clean(const TempFolder& f, int rows = 40) {
    f.write("x.txt", channel(rows, x_strain));
    f.write("d.txt", channel(rows, d_strain));
    f.write("y.txt", channel(rows, y_strain));
}

TEST(CheckedInput, EachWayOfGoingWrongFailsOrReadsRight) {
    const std::vector<CheckedCase> cases = {
        {"a temperature column in every file",
         [](const TempFolder& f) {
             // A third column after every strain gives each line three fields. The read stops at
             // the first line of the first channel.
             f.write("x.txt", channel(40, x_strain, 0, 0.001, "\t23.5"));
             f.write("d.txt", channel(40, d_strain, 0, 0.001, "\t23.5"));
             f.write("y.txt", channel(40, y_strain, 0, 0.001, "\t23.5"));
         },
         {},
         "",
         1,
         "tervalin: line 1 of x.txt: 3 fields where a time and a strain were expected",
         false},
        {"a temperature column in the X file only",
         [](const TempFolder& f) {
             write_clean(f);
             // Only x.txt gets the extra column, here after a space rather than a tab. The message
             // is the same three fields.
             f.write("x.txt", channel(40, x_strain, 0, 0.001, " 23.5"));
         },
         {},
         "",
         1,
         "tervalin: line 1 of x.txt: 3 fields",
         false},
        {"the 45 degree file shifted by 1 s",
         [](const TempFolder& f) {
             write_clean(f);
             // d.txt starts at 1 s, so row 1 reads 1 against 0 in the other two files. That is
             // beyond the 0.0005 s the message allows, half the 1 ms step here.
             f.write("d.txt", channel(40, d_strain, 1.0));
         },
         {},
         "",
         1,
         "tervalin: d.txt: row 1: the times 0 (x.txt), 1 (d.txt) and 0 (y.txt) differ by more "
         "than 0.0005 s",
         false},
        {"the 45 degree file at half the rate",
         [](const TempFolder& f) {
             write_clean(f);
             // With a 2 ms step, row 1 still agrees at time 0. Row 2 is the first to differ: 0.002
             // against 0.001.
             f.write("d.txt", channel(40, d_strain, 0, 0.002));
         },
         {},
         "",
         1,
         "tervalin: d.txt: row 2: the times 0.001 (x.txt), 0.002 (d.txt)",
         false},
        {"the Y file's times in ms",
         [](const TempFolder& f) {
             write_clean(f);
             // A step of 1.0, as if the times were written in milliseconds. Row 2 reads 1 against
             // 0.001.
             f.write("y.txt", channel(40, y_strain, 0, 1.0));
         },
         {},
         "",
         1,
         "tervalin: y.txt: row 2:",
         false},
        {"shifted files paired by position when asked",
         [](const TempFolder& f) {
             write_clean(f);
             // The same 1 s shift that fails above is accepted with --pair-by-position, and its
             // rows must then equal the clean files' rows.
             f.write("d.txt", channel(40, d_strain, 1.0));
         },
         {"--pair-by-position"},
         "",
         0,
         "",
         true},
        {"header lines, units and a byte order mark",
         [](const TempFolder& f) {
             write_clean(f);
             // x.txt gets a byte order mark, a title, a header and a units line before its
             // numbers; d.txt gets a semicolon header. All of them are passed over.
             f.write("x.txt", "\xEF\xBB\xBFRosette R1, grid X\ntime strain\ns um/m\n" +
                                  channel(40, x_strain));
             f.write("d.txt", "Time [s];Strain [um/m]\n" + channel(40, d_strain));
         },
         {},
         "",
         0,
         "",
         true},
        {"a dash cell in the middle",
         [](const TempFolder& f) {
             write_clean(f);
             std::string d = channel(40, d_strain);
             const std::size_t line_21 = [&] {
                 std::size_t at = 0;
                 for (int n = 0; n < 20; ++n) {
                     at = d.find('\n', at) + 1;
                 }
                 return at;
             }();
             // Replaces that line's text but not its newline. The time is kept, so only the strain
             // cell is bad.
             d.replace(line_21, d.find('\n', line_21) - line_21, "0.020000\t---");
             f.write("d.txt", d);
         },
         {},
         "",
         1,
         "tervalin: line 21 of d.txt: column 2 holds \"---\", not a number; --skip-bad-rows",
         false},
        {"a lost sample as NaN",
         [](const TempFolder& f) {
             write_clean(f);
             f.write("y.txt", channel(20, y_strain) + "0.020000\tNaN\n");
         },
         {},
         "",
         1,
         "tervalin: line 21 of y.txt: column 2 holds \"NaN\", not a number",
         false},
        {"a time that goes back",
         [](const TempFolder& f) {
             write_clean(f, 3);
             // x.txt's third time, 0.001, is earlier than its second. --pair-by-position keeps the
             // times from being compared across files, so the order within x.txt is what gets
             // reported.
             f.write("x.txt", "0 0\n0.002 10\n0.001 20\n");
         },
         {"--pair-by-position"},
         "",
         1,
         "tervalin: line 3 of x.txt: the time 0.001 goes back from 0.002 on line 2",
         false},
        {"an empty X file",
         [](const TempFolder& f) {
             write_clean(f);
             // An empty x.txt beside two full files: the error names the empty one.
             f.write("x.txt", "");
         },
         {},
         "",
         1,
         "tervalin: x.txt: no data row: the file holds no line of numbers",
         false},
        {"files of decimal commas",
         [](const TempFolder& f) {
             write_clean(f);
             f.write("x.txt", "Zeit;Dehnung\n0,000;0,0\n0,001;10,0\n");
         },
         {},
         "",
         1,
         "tervalin: line 2 of x.txt: 4 fields",
         false},
        {"the X file from standard input",
         [](const TempFolder& f) { write_clean(f); },
         {"-", "d.txt", "y.txt", "out.txt"},
         channel(40, x_strain),
         0,
         "",
         true},
        {"two files from standard input",
         [](const TempFolder& f) { write_clean(f); },
         {"-", "-", "y.txt", "out.txt"},
         "",
         2,
         "tervalin: at most one channel file can be standard input (-)",
         false},
        {"a bad line from standard input",
         [](const TempFolder& f) { write_clean(f); },
         {"d.txt", "-", "y.txt", "out.txt"},
         "0 1\n0.001 2 3\n",
         1,
         "tervalin: line 2 of standard input: 3 fields",
         false},
    };
    // Each case gets a fresh folder with its channels, an earlier out.txt and an earlier s.json,
    // so every run has two outputs it could overwrite.
    for (const CheckedCase& c : cases) {
        TempFolder folder;
        c.prepare(folder);
        folder.write("out.txt", kOldOutput);
        folder.write("s.json", kOldJson);
        // -q keeps the summary off standard output, so standard error is the only text checked.
        // --summary-json adds a second output that must survive any failure.
        std::vector<std::string> arguments = {"-q", "--summary-json", "s.json"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Options starting with "--" are flags, so the four default names follow them. A case
        // whose options start with a name, such as "-", gives all four names itself.
        if (c.options.empty() || c.options.front().starts_with("--")) {
            arguments.insert(arguments.end(), {"x.txt", "d.txt", "y.txt", "out.txt"});
        }
        const ProgramRun result = run(folder, arguments, c.input);
        EXPECT_EQ(result.exit_status, c.status) << c.what << ": " << result.err;
        EXPECT_TRUE(result.err.starts_with(c.err_start)) << c.what << ": " << result.err;
        if (c.status != 0) {
            // A failure is exactly one line on standard error.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.what;
            EXPECT_EQ(folder.read("out.txt"), kOldOutput) << c.what;
            EXPECT_EQ(folder.read("s.json"), kOldJson) << c.what;
        } else {
            // The clean files have identical times, so pairing them by position matches each row
            // to its own time. A case passes only if its out.txt is byte-identical to that
            // reference.
            TempFolder clean;
            write_clean(clean);
            const ProgramRun reference =
                run(clean, {"-q", "--pair-by-position", "x.txt", "d.txt", "y.txt", "out.txt"});
            ASSERT_EQ(reference.exit_status, 0) << reference.err;
            EXPECT_EQ(folder.read("out.txt"), clean.read("out.txt")) << c.what;
        }
    }
}

// Bad rows left out when asked: counted on standard error and in the JSON.
TEST(CheckedInput, BadRowsLeftOutAreCounted) {
    TempFolder folder;
    write_clean(folder, 4);
    // With --skip-bad-rows that row is dropped, leaving 3 lines of output. The run reports the
    // count, and the file and line of the first bad row.
    folder.write("d.txt", "0 -7\n0.001 ---\n0.002 -1\n0.003 2\n");
    const ProgramRun result = run(folder, {"-q", "--skip-bad-rows", "--summary-json", "s.json",
                                           "x.txt", "d.txt", "y.txt", "out.txt"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "tervalin: 1 row was left out as bad, the first at line 2 of d.txt\n");
    const std::string out = folder.read("out.txt");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    EXPECT_NE(folder.read("s.json").find(R"("skipped":{"rows":1,"file":"d.txt","line":2})"),
              std::string::npos);
}

// A file that ends first is a note naming it, its rows and what the longest
// still holds; the rows before are kept, status 0.
TEST(CheckedInput, AShortFileIsANoteNamingIt) {
    TempFolder folder;
    write_clean(folder);
    // d.txt is one row short, 39 against 40. Row 40 of x.txt is the first unused row, and x.txt is
    // named as still holding 1 more.
    folder.write("d.txt", channel(39, d_strain));
    const ProgramRun result = run(folder, {"-q", "x.txt", "d.txt", "y.txt", "out.txt"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err,
              "tervalin: data from row 40 of x.txt was not used: d.txt ended after 39 rows; "
              "x.txt holds 1 more\n");
}

}  // namespace
}  // namespace tervalin

namespace tervalin {
namespace {

// Tables shaped like real exports: each reads right or fails, status and the
// first words of its message, OUTPUT left as it was.
TEST(CheckedInput, TablesThatCannotBeReadAsAskedFail) {
    // One table export: its text, the extra options, the expected status and the expected start of
    // standard error.
    const struct {
        const char* what;
        std::string table;
        std::vector<std::string> options;
        int status;
        std::string err_start;
    } cases[] = {
        {"decimal commas read with --decimal-point",
         "Zeit;X;D;Y\n0,000;12,5;5,5;-1,0\n0,001;13,0;6,0;-2,0\n",
         {"--decimal-point"},
         1,
         "tervalin: t.csv: no data row: line 2 holds 4 fields under ';' and \"0,000\" is not a "
         "number; a decimal comma? see --decimal-comma"},
        {"a date in column 1 under the default columns",
         "Date,SG1,SG2,SG3\n2024-03-15,12.5,5.5,-1.0\n",
         {},
         2,
         "tervalin: the first column of t.csv cannot be the time"},
        {"a sample index in column 1 under the default columns",
         "Sample,Time,SG1,SG2,SG3\n1,0.000,12.5,5.5,-1.0\n2,0.001,13,6,-2\n",
         {},
         2,
         "tervalin: the first column of t.csv cannot be the time"},
        {"an empty table", "", {}, 1, "tervalin: t.csv: no data row: the file is empty"},
        {"a lost sample written as NaN",
         "t,x,d,y\n0,1,2,3\n0.001,NaN,2,3\n",
         {},
         1,
         "tervalin: line 3 of t.csv: column 2 holds \"NaN\", not a number"},
        {"a time that goes back",
         "t,x,d,y\n0,1,2,3\n0.002,1,2,3\n0.001,1,2,3\n",
         {},
         1,
         "tervalin: line 4 of t.csv: the time 0.001 goes back from 0.002"},
    };
    // Only the table and out.txt are in the folder. The table name follows --table and OUTPUT
    // comes last, after the case's options.
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("t.csv", c.table);
        folder.write("out.txt", kOldOutput);
        std::vector<std::string> arguments = {"-q", "--table", "t.csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("out.txt");
        const ProgramRun result = run(folder, arguments);
        EXPECT_EQ(result.exit_status, c.status) << c.what << ": " << result.err;
        EXPECT_TRUE(result.err.starts_with(c.err_start)) << c.what << ": " << result.err;
        EXPECT_EQ(folder.read("out.txt"), kOldOutput) << c.what;
    }
    // The sample-index export reads right once its columns are named.
    TempFolder folder;
    // The time is in column 2 here. Naming the columns by their headers lets the sample index in
    // column 1 be passed over.
    folder.write("t.csv", "Sample,Time,SG1,SG2,SG3\n1,0.000,475,-225,-325\n");
    const ProgramRun named =
        run(folder, {"-q", "--table", "t.csv", "--columns", "Time,SG1,SG2,SG3", "out.txt"});
    ASSERT_EQ(named.exit_status, 0) << named.err;
    // 475, -225, -325: e1 575, e2 -425, shear 1000 (the worked example).
    EXPECT_EQ(folder.read("out.txt"),
              "0.0000000e+000  5.7500000e+002  -4.2500000e+002  1.0000000e+003\n");
}

}  // namespace
}  // namespace tervalin
