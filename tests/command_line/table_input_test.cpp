// Exports read with --table, run as a separate process: each realistic export
// gives the same principal strain file as the same numbers in three channel
// files, and faults of a table give their status and note.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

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

// Starts the program under test as its own process with the temporary folder passed as the place
// to run in; the tests give bare names like "t.csv" and read results back from the same folder.
// Each call builds a fresh ProgramStart, so no arguments carry over between runs.
ProgramRun run(const TempFolder& folder, std::vector<std::string> arguments) {
    ProgramStart start;
    start.arguments = std::move(arguments);
    return testing::run_program_in(TERVALIN_PROGRAM, folder.path(), "", start);
}

// Fixture names are joined to the fixture folder so they still resolve when the program runs
// inside a temporary folder.
std::string fixture(const char* name) {
    return (fs::path(TERVALIN_TABLE_FIXTURES) / name).string();
}

// The principal strain file of the export numbers, through three channel files.
std::string reference_file(const TempFolder& folder, const std::vector<std::string>& options) {
    // Writes one channel file per gauge from kExportNumbers, column c + 1 of each row beside its
    // time: rx.txt takes the X column, rd.txt the 45 degree one and ry.txt the Y one. For example,
    // row 0 puts "0.000 12.5" into rx.txt.
    const std::array<const char*, 3> names{"rx.txt", "rd.txt", "ry.txt"};
    for (std::size_t c = 0; c < names.size(); ++c) {
        std::string text;
        for (const auto& row : kExportNumbers) {
            text += std::string(row[0]) + " " + row[c + 1] + "\n";
        }
        folder.write(names[c], text);
    }
    // The caller's options go first and the output name last, the same order the table runs use,
    // so both runs differ only in how the numbers are read.
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"-q", names[0], names[1], names[2], "reference.txt"});
    const ProgramRun reference = run(folder, arguments);
    // Only EXPECT, so the file is still read and returned after a failed run; the callers assert
    // that it is not empty.
    EXPECT_EQ(reference.exit_status, 0) << reference.err;
    return folder.read("reference.txt");
}

// One export to read and the options given with it; an empty list makes the program choose
// delimiter, columns and units itself.
struct ExportCase {
    const char* file;
    std::vector<std::string> options;
};

// For each set of format options, one reference is made from channel files with those same
// options, and every export case must give byte for byte the same output file.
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
    // The second set changes the output format and the elastic constants. Because the reference
    // uses the same set, a mismatch can only come from how the table was read.
    for (const auto& format : std::vector<std::vector<std::string>>{
             {}, {"--format", "csv", "--angle", "--modulus", "200GPa", "--poisson", "0.3"}}) {
        // A fresh folder for each format set, so reference.txt and out.txt from the first set
        // never stand in for the second.
        TempFolder folder;
        const std::string expected = reference_file(folder, format);
        ASSERT_FALSE(expected.empty());
        for (const ExportCase& c : cases) {
            std::vector<std::string> arguments = format;
            // Order is format options, the table, the case's own options, then -q and the output
            // name, which must stay last.
            arguments.insert(arguments.end(), {"--table", fixture(c.file)});
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.insert(arguments.end(), {"-q", "out.txt"});
            const ProgramRun result = run(folder, arguments);
            EXPECT_EQ(result.exit_status, 0) << c.file << ": " << result.err;
            // A realistic export must read without any note on standard error, not even a warning.
            EXPECT_EQ(result.err, "") << c.file;
            EXPECT_EQ(folder.read("out.txt"), expected) << c.file;
        }
    }
}

// A table given to the program, the options for it, and what must come of the run. An empty err
// means only the shape of a usage message is checked.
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
    // Status 2 marks a fault in the options or the header found before any row is read; status 1
    // marks a fault in a data row. Every status-1 case leaves out.txt as "-", so a failed read
    // never leaves partial output.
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
    // Each case gets its own folder, so one case's out.txt or t.csv cannot leak into the next.
    for (const FaultCase& c : cases) {
        TempFolder folder;
        folder.write("t.csv", c.table);
        // Writing "-" into out.txt first lets the last check tell an untouched output file from a
        // rewritten or emptied one.
        folder.write("out.txt", "-");
        std::vector<std::string> arguments{"-q"};
        // Only the "columns without a table" case has four or more options ending in "y". It
        // passes x, d and y as channel files instead, so it must not get --table, or the run would
        // not test --columns without one.
        if (c.options.size() < 4 || c.options.back() != "y") {
            arguments.insert(arguments.end(), {"--table", "t.csv"});
        }
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("out.txt");
        const ProgramRun result = run(folder, arguments);
        EXPECT_EQ(result.exit_status, c.status) << c.what << ": " << result.err;
        // An exact message is required whenever one is given and for every successful run.
        // Otherwise the run must have failed with a usage note that starts with the program's name
        // and points to --help.
        if (!c.err.empty() || c.status == 0) {
            EXPECT_EQ(result.err, c.err) << c.what;
        } else {
            EXPECT_TRUE(result.err.starts_with("tervalin: ")) << c.what << ": " << result.err;
            EXPECT_NE(result.err.find("--help"), std::string::npos) << c.what;
        }
        EXPECT_EQ(folder.read("out.txt"), c.output) << c.what;
    }
}

// "./t.csv" differs in spelling from "t.csv", so the refusal must come from recognising the same
// file, not from comparing names. The table must also survive unchanged.
TEST(TableInput, OutputIsTheTableOrTheTableIsMissing) {
    TempFolder folder;
    folder.write("t.csv", "t,x,d,y\n0,3,2,1\n");
    const ProgramRun same = run(folder, {"--table", "t.csv", "./t.csv"});
    EXPECT_EQ(same.exit_status, 1);
    EXPECT_EQ(same.err, "tervalin: ./t.csv is one of the input files\n");
    EXPECT_EQ(folder.read("t.csv"), "t,x,d,y\n0,3,2,1\n");
    const ProgramRun missing = run(folder, {"--table", "none.csv", "out.txt"});
    EXPECT_EQ(missing.exit_status, 1);
    // A table that cannot be opened is status 1, with the system's reason appended after the name.
    EXPECT_EQ(missing.err, "tervalin: cannot open none.csv: No such file or directory\n");
}

// A 10,000-column export, every line longer than the 64 KiB read at a time:
// the gauges chosen by name, far apart, give the file of the same numbers in
// three channel files. x = 3, d = 2, y = 1 gives e1 = (3 + 1) / 2 + sqrt(1^2 +
// 0^2) = 3, e2 = 1 and a shear of 2, the first row.
TEST(TableInput, ATenThousandColumnExportGivesTheFileOfThreeChannelFiles) {
    // The three gauges sit far apart and at the very end of the row, so reaching them means
    // walking the whole line.
    constexpr std::size_t kColumns = 10000;
    constexpr std::size_t kX = 5000;  // 1-based columns of the gauges chosen
    constexpr std::size_t kD = 9999;
    constexpr std::size_t kY = 10000;
    const std::vector<std::array<const char*, 4>> numbers = {
        {"0.000", "3", "2", "1"},          {"0.001", "10", "0", "-10"},
        {"0.002", "0", "5", "0"},          {"0.003", "100", "100", "100"},
        {"0.004", "-12.25", "7.5", "3e2"}, {"0.005", "41.396", "-180.5", "650.1"},
    };
    // Column j is headed "Gauge j [um/m]", so the gauge names given to --columns below match the
    // column numbers kX, kD and kY.
    std::string table = "Time [s]";
    for (std::size_t j = 2; j <= kColumns; ++j) {
        table += ",Gauge " + std::to_string(j) + " [um/m]";
    }
    // CRLF endings on a wide file check that the carriage return is not taken into the last cell,
    // which holds the Y gauge.
    table += "\r\n";
    for (const auto& row : numbers) {
        table += row[0];
        for (std::size_t j = 2; j <= kColumns; ++j) {
            // Filler columns hold -1.0625. Column 7 holds a quoted cell with a comma inside; if it
            // were split in two, every later column would shift by one and the chosen gauges would
            // be wrong.
            table += j == kX   ? std::string(",") + row[1]
                     : j == kD ? std::string(",") + row[2]
                     : j == kY ? std::string(",") + row[3]
                     : j == 7  ? std::string(",\"re-glued, see log\"")
                               : std::string(",-1.0625");
        }
        table += "\r\n";
    }
    // The first data row must start past 128 KiB, so the header alone spans more than two 64 KiB
    // reads.
    ASSERT_GT(table.find("\r\n0.000,"), std::size_t{2 * 64 * 1024});
    // Every data row, measured here by the first, is itself longer than one 64 KiB read, so no row
    // arrives whole in a single read.
    ASSERT_GT(table.find("\r\n0.001,") - table.find("\r\n0.000,"), std::size_t{64 * 1024});

    TempFolder folder;
    folder.write("wide.csv", table);
    // The same six rows as three small channel files give the reference output.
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
    // Pins the reference's first line to the worked example above, so a wrong reference cannot
    // make the comparison pass.
    ASSERT_EQ(expected.substr(0, expected.find('\n') + 1),
              "0.0000000e+000  3.0000000e+000  1.0000000e+000  2.0000000e+000\n");

    // Columns are chosen by header name, not by number, so the header must be parsed across its
    // many reads.
    const ProgramRun result =
        run(folder,
            {"--table", "wide.csv", "--columns",
             "Time [s],Gauge 5000 [um/m],Gauge 9999 [um/m],Gauge 10000 [um/m]", "-q", "out.txt"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(folder.read("out.txt"), expected);
}

// The realistic exports live in their own fixture folder, apart from the --table fixtures.
std::string export_fixture(const char* name) {
    return (fs::path(TERVALIN_EXPORT_FIXTURES) / name).string();
}

// Exports as acquisition programs write them (tests/fixtures/exports/
// make_exports.py made them from the same numbers): each read with no more
// than its columns gives the file of the clean channel files.
TEST(TableInput, ExportsAsTheyComeGiveTheFileOfThreeChannelFiles) {
    // Spelled exactly as in the export, including the double space, because names are matched as
    // written.
    const std::string german_columns = "Zeit  1 - Standardmessrate,R3 0°,R3 45°,R3 90°";
    // Cases with no options leave the program to find the delimiter, decimal mark, header, columns
    // and units on its own.
    const ExportCase cases[] = {
        // Windows-1252, semicolons, decimal commas, CRLF, metadata above a blank line, units.
        {"german_export.csv", {"--columns", german_columns}},
        {"german_export.csv", {}},
        {"german_export.csv.gz", {"--columns", german_columns}},
        // Two header blocks ending in ***End_of_Header***, a last column "Comment".
        {"labview.lvm", {}},
        {"labview.lvm", {"--columns", "X_Value,SG1,SG2,SG3"}},
        // ISO 8601 stamps after a sample index; with a zone offset and a decimal comma.
        {"iso_stamps.csv", {"--columns", "Timestamp,SG1,SG2,SG3"}},
        {"iso_stamps.csv.gz", {"--columns", "Timestamp,SG1,SG2,SG3"}},
        {"iso_stamps_local.txt", {}},
        // Clock times across midnight.
        {"midnight.txt", {}},
        // A Windows-1252 header chosen by the names typed in UTF-8.
        {"latin1.txt", {"--columns", "Zeit,R3 0°,R3 45°,R3 90°"}},
        // UTF-16LE with its byte order mark, plain and compressed.
        {"utf16le.txt", {}},
        {"utf16le.txt.gz", {"--columns", "Time [s],ε 0° [µm/m],ε 45° [µm/m],ε 90° [µm/m]"}},
        // mm/m and ms from the units line; m/m from the option.
        {"mm_per_m.csv", {}},
        {"mm_per_m.csv", {"--strain-unit", "mm/m", "--time-unit", "ms"}},
        {"m_per_m.txt", {"--strain-unit", "m/m"}},
    };
    // One reference for every case: each export holds the kExportNumbers values, after any unit
    // conversion, so each must give this file.
    TempFolder folder;
    const std::string expected = reference_file(folder, {});
    ASSERT_FALSE(expected.empty());
    for (const ExportCase& c : cases) {
        std::vector<std::string> arguments{"--table", export_fixture(c.file)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"-q", "out.txt"});
        const ProgramRun result = run(folder, arguments);
        EXPECT_EQ(result.exit_status, 0) << c.file << ": " << result.err;
        EXPECT_EQ(result.err, "") << c.file;
        EXPECT_EQ(folder.read("out.txt"), expected) << c.file;
    }
    // Channel files compressed, their header naming ms and mm/m.
    for (const char* suffix : {".txt", ".txt.gz"}) {
        std::vector<std::string> arguments{"-q"};
        for (const char* name : {"channel_x", "channel_45", "channel_y"}) {
            arguments.push_back(export_fixture((std::string(name) + suffix).c_str()));
        }
        arguments.push_back("out.txt");
        const ProgramRun result = run(folder, arguments);
        EXPECT_EQ(result.exit_status, 0) << suffix << ": " << result.err;
        EXPECT_EQ(folder.read("out.txt"), expected) << suffix;
    }
}

// A gzip export large enough to be inflated well ahead of its reading gives
// the plain one's file, also when a zero window makes the run read it twice
// (the file is sought back to its start under the read-ahead), and when a
// row limit stops the reading in the middle.
TEST(TableInput, LargeGzipReadAheadGivesThePlainFilesResult) {
    // 40000 rows give an output well over 100000 characters, enough for the compressed reading to
    // run far ahead.
    TempFolder folder;
    std::string table = "Time [s]\tX\tD\tY\n";
    std::array<std::string, 3> channels;
    // The three strains cycle with periods 997, 89 and 501, so values keep changing. For example,
    // i = 1000 gives "-297.25", "147.5" and "-499.125" with time "1000e-3".
    for (int i = 0; i < 40000; ++i) {
        const std::string time = std::to_string(i) + "e-3";
        const std::array<std::string, 3> strains{std::to_string(i % 997 - 300) + ".25",
                                                 std::to_string(i % 89 * 7) + ".5",
                                                 std::to_string(-(i % 501)) + ".125"};
        table += time + "\t" + strains[0] + "\t" + strains[1] + "\t" + strains[2] + "\n";
        for (std::size_t c = 0; c < channels.size(); ++c) {
            channels[c] += time + " " + strains[c] + "\n";
        }
    }
    // Each text is written plain and gzipped at level 6, so every compressed file has a plain twin
    // with the same content.
    const std::array<std::string, 4> names{"t.txt", "x.txt", "d.txt", "y.txt"};
    const std::array<const std::string*, 4> texts{&table, &channels[0], &channels[1], &channels[2]};
    for (std::size_t k = 0; k < names.size(); ++k) {
        folder.write(names[k], *texts[k]);
        gzFile packed = gzopen((folder.path() / (names[k] + ".gz")).string().c_str(), "wb6");
        ASSERT_NE(packed, nullptr);
        // gzwrite returns the number of bytes taken in; anything short of the whole text fails the
        // test before any run.
        ASSERT_EQ(gzwrite(packed, texts[k]->data(), static_cast<unsigned>(texts[k]->size())),
                  static_cast<int>(texts[k]->size()));
        ASSERT_EQ(gzclose(packed), Z_OK);
    }
    // A --max-rows of 25000 of the 40000 rows stops the reading partway through the compressed
    // data.
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"--zero", "1000"}, {"--zero", "2.5s", "--from", "3"}, {"--max-rows", "25000"}};
    for (const auto& options : option_sets) {
        // Both ways of input are checked, each only against its own plain and packed runs, never
        // against the other way.
        for (const bool table_input : {true, false}) {
            std::string results[2];
            for (const bool packed : {false, true}) {
                const std::string gz = packed ? ".gz" : "";
                std::vector<std::string> arguments = options;
                if (table_input) {
                    arguments.insert(arguments.end(), {"--table", "t.txt" + gz});
                } else {
                    arguments.insert(arguments.end(), {"x.txt" + gz, "d.txt" + gz, "y.txt" + gz});
                }
                arguments.insert(arguments.end(), {"-q", "out.txt"});
                // Removing out.txt first keeps a run that writes nothing from passing on the
                // previous run's output.
                fs::remove(folder.path() / "out.txt");
                const ProgramRun result = run(folder, arguments);
                EXPECT_EQ(result.exit_status, 0) << result.err;
                results[packed ? 1 : 0] = folder.read("out.txt");
            }
            // Guards against two equal but empty or tiny outputs passing the comparison.
            EXPECT_GT(results[0].size(), 100000u);
            // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure prints only the labels, not
            // two texts of over 100000 characters.
            EXPECT_TRUE(results[0] == results[1])
                << (table_input ? "table" : "channel files") << ", options "
                << ::testing::PrintToString(options);
        }
    }
}

// The JSON summary gives the first row's stamp as written; with plain
// numbers, null.
TEST(TableInput, TheSummaryGivesTheFirstTimeStamp) {
    // "-" as the summary target puts the JSON on standard output, where the test looks for it.
    TempFolder folder;
    const ProgramRun stamped =
        run(folder, {"--table", export_fixture("midnight.txt"), "--summary-json", "-", "out.txt"});
    EXPECT_EQ(stamped.exit_status, 0) << stamped.err;
    // The stamp must appear as the file spells it, not converted to seconds.
    EXPECT_NE(stamped.out.find("\"start\":\"23:59:59.998\""), std::string::npos) << stamped.out;
    const ProgramRun plain =
        run(folder, {"--table", export_fixture("mm_per_m.csv"), "--summary-json", "-", "out.txt"});
    // An export with plain numbers for time gives a JSON null start.
    EXPECT_NE(plain.out.find("\"start\":null"), std::string::npos) << plain.out;
}

// Where the file and the options disagree, or the file cannot be what it
// is read as, the run stops with a message naming both; nothing is written.
TEST(TableInput, UnitsStampsAndCompressionThatCannotBeReadFail) {
    // The bytes of a real gzip export, cut short below to make a stream that ends early.
    std::string gzip_text;
    {
        std::ifstream in(export_fixture("german_export.csv.gz"), std::ios::binary);
        gzip_text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // At least 100 bytes, so cutting off the last 30 still leaves a gzip stream that begins
    // correctly.
    ASSERT_GT(gzip_text.size(), 100u);
    // Unit and option faults are status 2. Faults met in a row of stamps, and the cut gzip data,
    // are status 1 with a line number.
    const FaultCase cases[] = {
        {"a unit that contradicts the option",
         "Time,SG1,SG2,SG3\ns,mm/m,mm/m,mm/m\n0,0.001,0.002,0.003\n",
         {"--strain-unit", "um/m"},
         2,
         "tervalin: column \"SG1\" of t.csv is in mm/m, but --strain-unit says µm/m (see "
         "'tervalin --help')\n",
         "-"},
        {"a gauge in a unit that is no strain",
         "Time,SG1 [mV/V],SG2 [mV/V],SG3 [mV/V]\n0,1,2,3\n",
         {},
         2,
         "tervalin: column \"SG1 [mV/V]\" of t.csv is in mV/V, not a strain (see 'tervalin "
         "--help')\n",
         "-"},
        {"the force column chosen as a gauge",
         "Zeit;X;D;Y;Kraft\ns;µm/m;µm/m;µm/m;N\n0;1;2;3;4\n",
         {"--columns", "Zeit,X,D,Kraft"},
         2,
         "tervalin: column \"Kraft\" of t.csv is in N, not a strain (see 'tervalin --help')\n",
         "-"},
        {"a time in a unit that is no time",
         "Weg [mm],SG1,SG2,SG3\n0,1,2,3\n",
         {},
         2,
         "tervalin: column \"Weg [mm]\" of t.csv is in mm, not a time (see 'tervalin --help')\n",
         "-"},
        {"a time stamp that goes back",
         "Time\tSG1\tSG2\tSG3\n10:42:07.125\t3\t2\t1\n10:42:07.100\t3\t2\t1\n",
         {},
         1,
         "tervalin: line 3 of t.csv: the time stamp \"10:42:07.100\" goes back from "
         "\"10:42:07.125\" on line 2\n",
         "-"},
        {"a clock time after a date-time",
         "Time\tSG1\tSG2\tSG3\n2024-03-15 10:42:07.125\t3\t2\t1\n10:42:07.200\t3\t2\t1\n",
         {},
         1,
         "tervalin: line 3 of t.csv: column 1 holds \"10:42:07.200\", a time stamp of another "
         "kind than the first row's \"2024-03-15 10:42:07.125\"\n",
         "-"},
        {"a number among time stamps",
         "Time\tSG1\tSG2\tSG3\n10:42:07.125\t3\t2\t1\n12.5\t3\t2\t1\n",
         {},
         1,
         "tervalin: line 3 of t.csv: column 1 holds \"12.5\", not a time stamp; --skip-bad-rows "
         "leaves such rows out\n",
         "-"},
        {"stamps with a time unit",
         "Time,SG1,SG2,SG3\n10:42:07,3,2,1\n",
         {"--time-unit", "ms"},
         2,
         "tervalin: column \"Time\" of t.csv holds time stamps, which take no --time-unit (see "
         "'tervalin --help')\n",
         "-"},
        {"a unit that is none",
         "t,x,d,y\n0,3,2,1\n",
         {"--strain-unit", "mV/V"},
         2,
         "tervalin: --strain-unit: \"mV/V\" is not a unit of strain; use um/m, ue, ppm, mm/m, %, "
         "m/m or in/in (see 'tervalin --help')\n",
         "-"},
        {"gzip data cut short",
         gzip_text.substr(0, gzip_text.size() - 30),
         {"--columns", "Zeit  1 - Standardmessrate,R3 0°,R3 45°,R3 90°"},
         1,
         "",
         "-"},
    };
    // The table is always named t.csv, even when it holds gzip bytes, so compression has to be
    // recognised from the content, not the name.
    for (const FaultCase& c : cases) {
        TempFolder folder;
        folder.write("t.csv", c.table);
        folder.write("out.txt", "-");
        std::vector<std::string> arguments{"-q", "--table", "t.csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("out.txt");
        const ProgramRun result = run(folder, arguments);
        EXPECT_EQ(result.exit_status, c.status) << c.what << ": " << result.err;
        // Only the cut gzip case gives no exact message, since the line where the data runs out
        // depends on where the cut falls; its prefix and ending are checked instead.
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err) << c.what;
        } else {
            EXPECT_TRUE(result.err.starts_with("tervalin: line ")) << c.what << ": " << result.err;
            EXPECT_TRUE(result.err.ends_with(" of t.csv: the gzip data ends early\n"))
                << c.what << ": " << result.err;
        }
        EXPECT_EQ(folder.read("out.txt"), c.output) << c.what;
    }
}

// A channel file whose header names a unit that is no strain, or one the
// option contradicts.
TEST(TableInput, ChannelFileUnitsThatCannotBeReadFail) {
    // u.txt has no header and so names no unit; it fills the channels that are not under test.
    TempFolder folder;
    folder.write("x.txt", "Time [s]\tStrain [mV/V]\n0\t1\n0.001\t2\n");
    folder.write("m.txt", "Time [s]\tStrain [mm/m]\n0\t1\n0.001\t2\n");
    folder.write("u.txt", "0 1\n0.001 2\n");
    // The mV/V file is given as the X channel. It fails with status 1 and a line number, unlike a
    // table's unit fault, which is status 2.
    ProgramRun result = run(folder, {"-q", "x.txt", "u.txt", "u.txt", "out.txt"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              "tervalin: line 1 of x.txt: column 2, the strain, is in mV/V, not a "
              "strain\n");
    // With --strain-unit ue, m.txt's mm/m header contradicts the option; the message spells the
    // option's unit as µε.
    result = run(folder, {"-q", "--strain-unit", "ue", "u.txt", "m.txt", "u.txt", "out.txt"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              "tervalin: line 1 of m.txt: column 2, the strain, is in mm/m, but "
              "--strain-unit says µε\n");
    // The folder was never given an out.txt, so this shows that neither failed run created one.
    EXPECT_FALSE(fs::exists(folder.path() / "out.txt"));
}

}  // namespace
}  // namespace tervalin
