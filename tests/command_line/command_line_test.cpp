// Argument mode, run as a separate process on files in a temporary folder:
// statuses, exact standard output, standard error, the files left behind and
// the JSON summary read back.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console_texts.hpp"
#include "program_runner.hpp"

namespace tervalin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ProgramRun;
using testing::ProgramStart;
using testing::TempFolder;

// Three rows worked by hand (time, x, d, y):
//   0.5,  100,  50, 0: s = 100, g = 0,   D = 100^2 -> e1 100, e2 0,   shear 100
//   1.25,   0,  50, 0: s = 0,   g = 100, D = 100^2 -> e1 50,  e2 -50, shear 100
//   2,    300, 150, 0: s = 300, g = 0,   D = 300^2 -> e1 300, e2 0,   shear 300
void write_worked_rosette(const TempFolder& folder) {
    // The times 0.5, 1.25 and 2 are the same in all three files, so pairing by time and pairing by
    // position give the same rows.
    folder.write("x.txt", "0.5 100\n1.25 0\n2 300\n");
    folder.write("d.txt", "0.5 50\n1.25 50\n2 150\n");
    folder.write("y.txt", "0.5 0\n1.25 0\n2 0\n");
}

// The rows those three give: time, e1, e2 and shear. Each is written with seven digits after the
// point and a three-digit exponent, and columns are separated by two spaces.
const std::string kWorkedLines =
    "5.0000000e-001  1.0000000e+002  0.0000000e+000  1.0000000e+002\n"
    "1.2500000e+000  5.0000000e+001  -5.0000000e+001  1.0000000e+002\n"
    "2.0000000e+000  3.0000000e+002  0.0000000e+000  3.0000000e+002\n";

// The dialogue's summary block from its heading to its last line.
const std::string kWorkedSummary =
    " Strain Summary \n"
    "\n X-axis: max=      300  min=        0"
    "\n 45 deg: max=      150  min=       50"
    "\n Y-axis: max=        0  min=        0\n"
    "\n max e1    =      300 "
    "\n max e2    =      -50 "
    "\n max shear =      300 \n";

// The worked example of the analysis: one row, x = 475, d = -225, y = -325.
void write_worked_example(const TempFolder& folder) {
    folder.write("x.txt", "0 475\n");
    folder.write("d.txt", "0 -225\n");
    folder.write("y.txt", "0 -325\n");
}

// The summary the worked example prints. Each channel has one value, so its max and min are equal.
const std::string kWorkedExampleSummary =
    " Strain Summary \n"
    "\n X-axis: max=      475  min=      475"
    "\n 45 deg: max=     -225  min=     -225"
    "\n Y-axis: max=     -325  min=     -325\n"
    "\n max e1    =      575 "
    "\n max e2    =     -425 "
    "\n max shear =     1000 \n";
// Printed after the strain summary when a modulus and a Poisson ratio are given. s1 agrees with
// plane-stress Hooke's law: 200000 MPa / (1 − 0.09) × (575 + 0.3 × −425) × 1e-6 = 98.35.
const std::string kWorkedExampleStresses =
    "\n Stress Summary (MPa) \n"
    "\n max s1    =    98.35 "
    "\n min s2    =   -55.49 "
    "\n max tau   =    76.92 "
    "\n von Mises =    134.9 \n";

// The default names: the three channels, then OUTPUT, all relative to the run's folder.
const std::vector<std::string> kNames{"x.txt", "d.txt", "y.txt", "out.txt"};

// Appends the names after the options. `options` is taken by value, so the caller's list is not
// changed.
std::vector<std::string> with_names(std::vector<std::string> options,
                                    const std::vector<std::string>& names = kNames) {
    options.insert(options.end(), names.begin(), names.end());
    return options;
}

// `start` is a copy, so setting its arguments leaves the caller's ProgramStart as it was. Standard
// input is empty.
ProgramRun run(const TempFolder& folder, const std::vector<std::string>& arguments,
               ProgramStart start = {}) {
    start.arguments = arguments;
    return testing::run_program_in(TERVALIN_PROGRAM, folder.path(), "", start);
}

// Files whose name shows them to be the program's temporary files.
std::vector<std::string> temporary_files(const fs::path& folder) {
    std::vector<std::string> found;
    // Walks the whole tree, so a temporary file left beside an output in a subfolder such as
    // results/ is found too.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".tervalin")) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// One argument-mode run: its arguments, its exit status, its exact standard output and standard
// error, and what out.txt holds afterwards.
struct ArgumentCase {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // standard output, exactly
    std::string err;  // standard error, exactly; or its start, see below
    // When true, `err` need only start standard error, and standard error must then be exactly one
    // line.
    bool err_is_prefix = false;
    std::optional<std::string> output;  // out.txt afterwards; none: as it was before
    // Runs after the worked rosette and the earlier out.txt are written, so it can replace a
    // channel or add a folder.
    std::function<void(const TempFolder&)> prepare = [](const TempFolder&) {};
};

// What out.txt holds before every argument case. A case with no expected output must leave exactly
// this.
const std::string kOldOutput = "an earlier run's file\n";

std::vector<ArgumentCase> argument_cases() {
    // Usage errors are checked only by this prefix, plus the one-line and --help rules in the test
    // body.
    const std::string usage = "tervalin: ";
    return {
        // what, arguments, status, standard output, standard error, prefix?, out.txt after
        {"a run", kNames, 0, kWorkedSummary, "", false, kWorkedLines},
        {"quiet", with_names({"-q"}), 0, "", "", false, kWorkedLines},
        {"long quiet after the names",
         {"x.txt", "d.txt", "y.txt", "out.txt", "--quiet"},
         0,
         "",
         "",
         false,
         kWorkedLines},
        {"standard output as OUTPUT leaves the summary out",
         {"x.txt", "d.txt", "y.txt", "-"},
         0,
         kWorkedLines,
         "",
         false,
         std::nullopt},
        {"row limit", with_names({"-n", "2"}), 0,
         " Strain Summary \n"
         "\n X-axis: max=      100  min=        0"
         "\n 45 deg: max=       50  min=       50"
         "\n Y-axis: max=        0  min=        0\n"
         "\n max e1    =      100 "
         "\n max e2    =      -50 "
         "\n max shear =      100 \n",
         "tervalin: data from row 3 of x.txt was not used: the limit of 2 rows was reached\n",
         false, kWorkedLines.substr(0, kWorkedLines.rfind("2.0"))},
        {"row limit as large as the data", with_names({"--max-rows=3"}), 0, kWorkedSummary, "",
         false, kWorkedLines},
        {"a shorter channel", with_names({"-q"}), 0, "",
         "tervalin: data from row 3 of x.txt was not used", true,
         kWorkedLines.substr(0, kWorkedLines.rfind("2.0")),
         [](const TempFolder& f) { f.write("d.txt", "0.5 50\n1.25 50\n"); }},
        {"help", {"--help"}, 0, "", "", false, std::nullopt},
        {"version", {"-V"}, 0, "tervalin 1.0\n", "", false, std::nullopt},
        {"one name", {"x.txt"}, 2, "", usage, true, std::nullopt},
        {"five names", with_names({}, {"x.txt", "d.txt", "y.txt", "a", "b"}), 2, "", usage, true,
         std::nullopt},
        {"unknown option", with_names({"--frobnicate"}), 2, "", usage, true, std::nullopt},
        {"row limit zero", with_names({"-n", "0"}), 2, "", usage, true, std::nullopt},
        {"row limit not a number", with_names({"-n", "1e3"}), 2, "", usage, true, std::nullopt},
        {"row limit missing",
         {"x.txt", "d.txt", "y.txt", "out.txt", "-n"},
         2,
         "",
         usage,
         true,
         std::nullopt},
        {"JSON and rows both to standard output",
         {"--summary-json", "-", "x.txt", "d.txt", "y.txt", "-"},
         2,
         "",
         usage,
         true,
         std::nullopt},
        {"plot and rows both to standard output",
         {"--plot", "-", "x.txt", "d.txt", "y.txt", "-"},
         2,
         "",
         usage,
         true,
         std::nullopt},
        {"plot and JSON both to standard output",
         with_names({"--summary-json", "-", "--plot", "-"}), 2, "", usage, true, std::nullopt},
        {"plot into OUTPUT",
         with_names({"-q", "--plot", "chart.svg"}, {"x.txt", "d.txt", "y.txt", "chart.svg"}), 1, "",
         "tervalin: chart.svg is named for two outputs\n", false, std::nullopt},
        {"JSON into OUTPUT spelt another way", with_names({"-q", "--summary-json", "./out.txt"}), 1,
         "", "tervalin: ./out.txt is named for two outputs\n", false, std::nullopt},
        {"missing channel", with_names({}, {"x.txt", "missing.txt", "y.txt", "out.txt"}), 1, "",
         "tervalin: cannot open missing.txt: No such file or directory\n", false, std::nullopt},
        {"channel is a folder", with_names({}, {"x.txt", "d.txt", "folder", "out.txt"}), 1, "",
         "tervalin: cannot open folder: Is a directory\n", false, std::nullopt,
         [](const TempFolder& f) { fs::create_directory(f.path() / "folder"); }},
        {"output is a channel", with_names({}, {"x.txt", "d.txt", "y.txt", "./d.txt"}), 1, "",
         "tervalin: ./d.txt is one of the channel files\n", false, std::nullopt},
        {"output in a missing folder",
         with_names({}, {"x.txt", "d.txt", "y.txt", "nowhere/out.txt"}), 1, "",
         "tervalin: cannot create nowhere/out.txt: No such file or directory\n", false,
         std::nullopt},
        {"output is a folder", with_names({}, {"x.txt", "d.txt", "y.txt", "folder"}), 1, "",
         "tervalin: cannot create folder: Is a directory\n", false, std::nullopt,
         [](const TempFolder& f) { fs::create_directory(f.path() / "folder"); }},
        {"output to a full device", with_names({}, {"x.txt", "d.txt", "y.txt", "/dev/full"}), 1, "",
         "tervalin: cannot write /dev/full: No space left on device\n", false, std::nullopt},
        {"output to the null device", with_names({"-q"}, {"x.txt", "d.txt", "y.txt", "/dev/null"}),
         0, "", "", false, std::nullopt},
        // The worked example x = 475, d = -225, y = -325, steel at 200 GPa and 0.3:
        // e1 575, e2 -425, angle -18.434949, s1 98.351648, s2 -55.494505,
        // tau_max 76.923077, von Mises 134.94689 MPa.
        {"angle and stresses, classic",
         with_names({"--angle", "--modulus", "200GPa", "--poisson", "0.3"}), 0,
         kWorkedExampleSummary + kWorkedExampleStresses, "", false,
         "0.0000000e+000  5.7500000e+002  -4.2500000e+002  1.0000000e+003  -1.8434949e+001  "
         "9.8351648e+001  -5.5494505e+001  7.6923077e+001  1.3494689e+002\n",
         write_worked_example},
        {"angle, csv", with_names({"--angle", "--format", "csv"}), 0, kWorkedExampleSummary, "",
         false, "time_s,e1_ue,e2_ue,max_shear_ue,angle_deg\n0,575,-425,1000,-18.43494882292201\n",
         write_worked_example},
        {"empty channel files are no result", with_names({"--format=csv"}), 1, "",
         "tervalin: x.txt: no data row: the file holds no line of numbers\n", false, std::nullopt,
         [](const TempFolder& f) {
             // All three channels are empty, so no row is read. out.txt keeps its earlier text,
             // with not even a CSV header written.
             for (const char* name : {"x.txt", "d.txt", "y.txt"}) {
                 f.write(name, "");
             }
         }},
        // Delta a = 1000, b = 0, c = -500: e1 1048.5838, e2 -715.25044.
        {"delta rosette", with_names({"--rosette", "delta"}), 0,
         " Strain Summary \n"
         "\n  0 deg: max=     1000  min=     1000"
         "\n 60 deg: max=        0  min=        0"
         "\n120 deg: max=     -500  min=     -500\n"
         "\n max e1    =     1049 "
         "\n max e2    =   -715.3 "
         "\n max shear =     1764 \n",
         "", false, "0.0000000e+000  1.0485838e+003  -7.1525044e+002  1.7638342e+003\n",
         [](const TempFolder& f) {
             // A delta rosette with a = 1000 at 0°, b = 0 at 60° and c = −500 at 120°. e1 + e2 =
             // 333.33, twice the mean of the three, and the shear 1764 is e1 − e2.
             f.write("x.txt", "0 1000\n");
             f.write("d.txt", "0 0\n");
             f.write("y.txt", "0 -500\n");
         }},
        {"modulus without a unit", with_names({"--modulus", "200", "--poisson", "0.3"}), 2, "",
         usage, true, std::nullopt},
        {"modulus in an unknown unit", with_names({"--modulus", "200Pa", "--poisson", "0.3"}), 2,
         "", usage, true, std::nullopt},
        {"modulus negative", with_names({"--modulus", "-200GPa", "--poisson", "0.3"}), 2, "", usage,
         true, std::nullopt},
        {"modulus infinite", with_names({"--modulus", "1e999GPa", "--poisson", "0.3"}), 2, "",
         usage, true, std::nullopt},
        {"modulus without Poisson", with_names({"--modulus", "200GPa"}), 2, "", usage, true,
         std::nullopt},
        {"Poisson without modulus", with_names({"--poisson", "0.3"}), 2, "", usage, true,
         std::nullopt},
        {"Poisson of one half", with_names({"--modulus", "200GPa", "--poisson", "0.5"}), 2, "",
         usage, true, std::nullopt},
        {"Poisson of minus one", with_names({"--modulus", "200GPa", "--poisson", "-1"}), 2, "",
         usage, true, std::nullopt},
        {"unknown rosette", with_names({"--rosette", "star"}), 2, "", usage, true, std::nullopt},
        {"unknown format", with_names({"--format", "xlsx"}), 2, "", usage, true, std::nullopt},
        {"JSON into a missing folder", with_names({"--summary-json", "no/s.json"}), 1, "",
         "tervalin: cannot create no/s.json: No such file or directory\n", false, std::nullopt},
    };
}

// Lets gtest name a case by its `what` in failure messages, rather than printing raw bytes.
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.what; }

// A test's name from a case's `what`: "a run, quiet" -> "a_run__quiet".
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& row) {
    // gtest takes only letters, digits and underscores in a parameter's name, so every other
    // character becomes '_'.
    std::string name;
    for (const char ch : std::string(row.param.what)) {
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

// One test per ArgumentCase, each run in its own temporary folder.
class ArgumentTable : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentTable, StatusOutputErrorsAndFiles) {
    const ArgumentCase& c = GetParam();
    TempFolder folder;
    // Every case starts from the worked rosette and an earlier out.txt. `prepare` runs last, so it
    // can overwrite either one.
    write_worked_rosette(folder);
    folder.write("out.txt", kOldOutput);
    c.prepare(folder);
    // x.txt as it was before the run, to show that no run writes to a channel file.
    const std::string channel_before = folder.read("x.txt");

    const ProgramRun result = run(folder, c.arguments);

    EXPECT_EQ(result.exit_status, c.status);
    // The help text is not fixed here: only its usage line and a few option names are checked.
    if (std::string(c.what) == "help") {
        EXPECT_NE(result.out.find("Usage: tervalin [OPTIONS] X_FILE FILE_45 Y_FILE OUTPUT\n"),
                  std::string::npos);
        for (const char* option :
             {"--help", "--version", "--max-rows", "--quiet", "--summary-json"}) {
            EXPECT_NE(result.out.find(option), std::string::npos) << option;
        }
    } else {
        EXPECT_EQ(result.out, c.out);
    }
    if (c.err_is_prefix) {
        EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
        // A usage error, or a note about an unused row, is exactly one line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        if (c.status == 2) {
            // Every usage error points to --help.
            EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
        }
    } else {
        EXPECT_EQ(result.err, c.err);
    }
    // A case with no expected output demands kOldOutput. A failed run, or output sent elsewhere,
    // leaves out.txt alone.
    EXPECT_EQ(folder.read("out.txt"), c.output.value_or(kOldOutput));
    EXPECT_EQ(folder.read("x.txt"), channel_before);
    // Whatever the outcome, no temporary file is left anywhere in the folder.
    EXPECT_TRUE(temporary_files(folder.path()).empty());
}

// One test per case, named from its `what`.
INSTANTIATE_TEST_SUITE_P(Arguments, ArgumentTable, ::testing::ValuesIn(argument_cases()),
                         case_name<ArgumentCase>);

// ------------------------------------------------- standard output as connected

// Where a case's standard output goes.
enum class Connection {
    file,                        // kStandardOutputFile in the folder, read afterwards
    full_device,                 // /dev/full: every write fails with "No space left on device"
    closed_pipe,                 // a pipe whose read end is closed before the program starts
    closed_pipe_signal_ignored,  // the same, the program started with SIGPIPE ignored
};

const std::string kStandardOutputFile = "standard_output.txt";

// How the program ended: an exit status, or the signal that ended it.
struct End {
    // Exactly one of the two is set. The defaulted == lets EXPECT_EQ compare whole ends.
    int status = -1;  // -1 when a signal ended it
    int signal = 0;   // 0 when it exited
    bool operator==(const End&) const = default;
};

// exited(0) for a clean exit; killed_by(SIGPIPE) for the closed-pipe cases.
End exited(int status) { return {status, 0}; }
End killed_by(int signal) { return {-1, signal}; }

// Prints an End in words in failure messages, instead of two raw numbers.
void PrintTo(const End& end, std::ostream* out) {
    if (end.signal != 0) {
        *out << "killed by signal " << end.signal;
    } else {
        *out << "exit status " << end.status;
    }
}

// Standard output is not captured here. In the file case it is read back from kStandardOutputFile.
struct ConnectedRun {
    End end;
    std::string err;  // everything written to standard error
};

// The descriptor `run_connected` gives the program as its standard output.
int open_standard_output(const TempFolder& folder, Connection to) {
    if (to == Connection::file) {
        // Every descriptor is opened with O_CLOEXEC so none leaks past execv. The child's dup2
        // copies onto 0, 1 and 2 do not carry the flag, so those three survive.
        return open(folder.file(kStandardOutputFile).c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (to == Connection::full_device) {
        return open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    // Both closed-pipe kinds get the same pipe. They differ only in how the child sets SIGPIPE.
    int ends[2];
    // -1 on failure, which run_connected turns into an exception.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    // With no reader left, every write to the other end fails with EPIPE, and with SIGPIPE unless
    // it is ignored.
    close(ends[0]);  // the reader is gone before the program writes anything
    return ends[1];
}

// Runs the program in `folder` with standard output connected as `to` says,
// standard input from /dev/null, standard error on a pipe read to its end,
// and no controlling terminal; returns once the program has ended.
ConnectedRun run_connected(const TempFolder& folder, const std::vector<std::string>& arguments,
                           Connection to) {
    // Everything the child needs is made before the fork: it may not allocate.
    std::string program = TERVALIN_PROGRAM;
    // `words` owns the strings that argv points into, so it must outlive execv. argv[0] is the
    // program path, and the list ends in the null pointer execv needs.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string where = folder.path().string();
    const bool pipe_signal_ignored = to == Connection::closed_pipe_signal_ignored;
    const int out = open_standard_output(folder, to);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int err[2];
    // Any failed open or pipe stops the case with an exception before the fork.
    if (out < 0 || in < 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot connect the program's standard streams");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // A new session with no controlling terminal, so nothing from the test's terminal reaches
        // the program.
        setsid();
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // An ignored SIGPIPE stays ignored across execv, so the program starts with it ignored.
        // Otherwise it gets the default, whatever the test process has set.
        signal(SIGPIPE, pipe_signal_ignored ? SIG_IGN : SIG_DFL);
        // If chdir fails, or execv returns, the child exits 127. No case expects that, so it shows
        // up as a wrong End.
        if (chdir(where.c_str()) == 0) {
            execv(argv[0], argv.data());
        }
        _exit(127);
    }
    // The parent drops its copies. Without closing err[1], read on err[0] would never see end of
    // file, because the parent itself would still hold a writer.
    close(in);
    close(out);
    close(err[1]);
    ConnectedRun run;
    std::array<char, 4096> chunk{};
    // Reads standard error until end of file, which comes once every writer has closed it. An
    // interrupted read is retried; any other error ends the loop.
    for (;;) {
        const ssize_t n = read(err[0], chunk.data(), chunk.size());
        if (n > 0) {
            run.err.append(chunk.data(), static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(err[0]);
    int status = 0;
    // Reaps the child, waiting again if a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A signal end records the signal number; any other end records the exit status.
    run.end = WIFSIGNALED(status) ? killed_by(WTERMSIG(status)) : exited(WEXITSTATUS(status));
    return run;
}

// The words of `text` between spaces (tabs are part of a word):
// "-q  --plot a.svg" -> {"-q", "--plot", "a.svg"}.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        // Two spaces in a row give an empty span, which is skipped rather than kept as an empty
        // word.
        if (end > start) {
            words.push_back(text.substr(start, end - start));
        }
        // Stepping past the space ends the loop when the text ends in a space, since `start` then
        // reaches the size.
        start = end + 1;
    }
    return words;
}

// Channel files this long make an OUTPUT of about 13 MB, far past any pipe's
// buffer: the rows are written in many blocks after the reader has gone.
constexpr int kManyRows = 200'000;

// The first row of such files: 0 100 in every channel gives e1 = e2 = 100 and
// no shear.
const std::string kFirstEqualRow =
    "0.0000000e+000  1.0000000e+002  1.0000000e+002  0.0000000e+000\n";

// The earlier files a run may replace, each with its own text.
const std::vector<std::pair<std::string, std::string>> kEarlierFiles{
    {"out.txt", "an earlier run's rows\n"},
    {"chart.svg", "an earlier run's chart\n"},
    {"s.json", "an earlier run's summary\n"}};

// One run with standard output connected in a chosen way: arguments as one string, the connection,
// the expected End and standard error, and the files written.
struct ConnectionCase {
    const char* what;
    std::string arguments;  // split at blanks
    Connection to;
    End end;
    std::string err;        // standard error, exactly
    std::string out_start;  // what standard output starts with, when it is a file
    // The files the run writes, split at blanks; every other earlier file stays as it was.
    std::string replaced;
};

void PrintTo(const ConnectionCase& c, std::ostream* out) { *out << c.what; }

std::vector<ConnectionCase> connection_cases() {
    using enum Connection;
    // OUTPUT is "-", so the rows go to standard output and the chart and JSON go to files.
    const std::string rows = "--plot chart.svg --summary-json s.json x.txt d.txt y.txt -";
    // The rows go to out.txt, so the strain summary is what goes to standard output.
    const std::string summary = "--plot chart.svg --summary-json s.json x.txt d.txt y.txt out.txt";
    // The JSON summary on standard output.
    const std::string json_out = "--summary-json - --plot chart.svg x.txt d.txt y.txt out.txt";
    // The SVG chart on standard output.
    const std::string chart_out = "--plot - --summary-json s.json x.txt d.txt y.txt out.txt";
    // The one message every full-device case expects, whatever was being written when the write
    // failed.
    const std::string full = "tervalin: cannot write standard output: No space left on device\n";
    // The ending of every usage error below.
    const std::string usage = " (see 'tervalin --help')\n";
    const std::string zero_column =
        "tervalin: --columns: column 0 is not a column: columns count from 1" + usage;
    const std::string not_svg = "tervalin: --plot: the chart is written as SVG; name it ";
    // Cases of both closed-pipe kinds expect this end, even when the program starts with SIGPIPE
    // ignored.
    const End pipe_signal = killed_by(SIGPIPE);
    // When the full device or the closed pipe stops a run, nothing is replaced: out.txt, chart.svg
    // and s.json keep their earlier texts. "0" and a quoted "00" among tabs are both refused as
    // column 0 before missing.csv is opened. Column 10 is accepted, so the run gets as far as the
    // failing open.
    return {
        // what, arguments, standard output, end, standard error, standard output's
        // start, files written
        {"help into a file", "--help", file, exited(0), "",
         "Principal strains of a three-gauge rosette, from three channel files of time and\n", ""},
        {"help into a full device", "--help", full_device, exited(1), full, "", ""},
        {"help into a closed pipe", "--help", closed_pipe, pipe_signal, "", "", ""},
        {"help into a closed pipe, SIGPIPE ignored", "-h", closed_pipe_signal_ignored, pipe_signal,
         "", "", ""},
        {"version into a file", "--version", file, exited(0), "", "tervalin 1.0\n", ""},
        {"version into a full device", "-V", full_device, exited(1), full, "", ""},
        {"version into a closed pipe, SIGPIPE ignored", "-V", closed_pipe_signal_ignored,
         pipe_signal, "", "", ""},

        {"rows into a file", rows, file, exited(0), "", kFirstEqualRow, "chart.svg s.json"},
        {"rows into a full device", rows, full_device, exited(1), full, "", ""},
        {"rows into a closed pipe", rows, closed_pipe, pipe_signal, "", "", ""},
        {"rows into a closed pipe, SIGPIPE ignored", rows, closed_pipe_signal_ignored, pipe_signal,
         "", "", ""},

        {"summary into a file", summary, file, exited(0), "", " Strain Summary \n",
         "out.txt chart.svg s.json"},
        {"summary into a full device", summary, full_device, exited(1), full, "", ""},
        {"summary into a closed pipe", summary, closed_pipe, pipe_signal, "", "", ""},
        {"summary into a closed pipe, SIGPIPE ignored", summary, closed_pipe_signal_ignored,
         pipe_signal, "", "", ""},
        {"JSON into a closed pipe", json_out, closed_pipe, pipe_signal, "", "", ""},
        {"chart into a full device", chart_out, full_device, exited(1), full, "", ""},
        {"chart into a closed pipe", chart_out, closed_pipe, pipe_signal, "", "", ""},
        // Only standard output's reader going ends a run quietly.
        {"OUTPUT into a full device, summary into a closed pipe", "x.txt d.txt y.txt /dev/full",
         closed_pipe, exited(1), "tervalin: cannot write /dev/full: No space left on device\n", "",
         ""},

        // Usage errors are found before any file is opened.
        {"column 0 of a missing table", "--table missing.csv --columns 0,2,3,4 out.txt", file,
         exited(2), zero_column, "", ""},
        {"column 00 quoted among tabs", "--table missing.csv --columns 1,2,\t\"00\"\t,4 out.txt",
         file, exited(2), zero_column, "", ""},
        {"column 10 is a column", "--table missing.csv --columns 10,2,3,4 out.txt", file, exited(1),
         "tervalin: cannot open missing.csv: No such file or directory\n", "", ""},
        {"chart named as a PNG", "--plot chart.png missing.txt d.txt y.txt out.txt", file,
         exited(2), not_svg + "chart.svg (rsvg-convert -o chart.png chart.svg makes a PNG)" + usage,
         "", ""},
        {"chart named with no extension in a folder",
         "--plot results/run missing.txt d.txt y.txt out.txt", file, exited(2),
         not_svg + "results/run.svg (rsvg-convert -o results/run.png results/run.svg makes a " +
             "PNG)" + usage,
         "", ""},
        {"chart named in capitals", "-q --plot CHART.SVG x.txt d.txt y.txt o", file, exited(0), "",
         "", "CHART.SVG o"},
        {"chart named in mixed case", "-q --plot chart.Svg x.txt d.txt y.txt o", file, exited(0),
         "", "", "chart.Svg o"},
    };
}

// One test per ConnectionCase.
class ConnectionTable : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionTable, EndErrorsAndFilesLeft) {
    const ConnectionCase& c = GetParam();
    TempFolder folder;
    // Static, so the 200000-row text is built once and shared by every case. All three channels
    // hold the same text.
    static const std::string channel = testing::equal_channel_pairs(kManyRows);
    for (const char* name : {"x.txt", "d.txt", "y.txt"}) {
        folder.write(name, channel);
    }
    for (const auto& [name, text] : kEarlierFiles) {
        folder.write(name, text);
    }

    // The arguments are split at spaces only, so tabs stay inside a word.
    const ConnectedRun result = run_connected(folder, words_of(c.arguments), c.to);

    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.err, c.err);
    // Standard output can be read back only when it went to a file.
    if (c.to == Connection::file) {
        const std::string out = folder.read(kStandardOutputFile);
        EXPECT_TRUE(out.starts_with(c.out_start)) << out.substr(0, 200);
        // An empty expected start means standard output must be empty, not just any text.
        EXPECT_EQ(out.empty(), c.out_start.empty()) << out.substr(0, 200);
    }
    const std::vector<std::string> replaced = words_of(c.replaced);
    // Each file the run is expected to write must be non-empty. This also covers CHART.SVG and o,
    // which had no earlier text.
    for (const std::string& name : replaced) {
        EXPECT_FALSE(folder.read(name).empty()) << name;
    }
    for (const auto& [name, text] : kEarlierFiles) {
        // An earlier file keeps its old text exactly when the run was not expected to write it.
        const bool written = std::find(replaced.begin(), replaced.end(), name) != replaced.end();
        EXPECT_EQ(folder.read(name) == text, !written) << name;
    }
    // The channels are never written, however the run ends.
    EXPECT_EQ(folder.read("x.txt"), channel);
    EXPECT_TRUE(temporary_files(folder.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(StandardOutput, ConnectionTable, ::testing::ValuesIn(connection_cases()),
                         case_name<ConnectionCase>);

// The JSON summary, parsed back: every value as computed by hand above.
// The usage text reads as written by hand: no library's notes on an
// option's line, the output columns with their units, and examples that run.
TEST(Help, NamesTheColumnsAndItsExamplesRun) {
    TempFolder folder;
    const ProgramRun help = run(folder, {"--help"});
    ASSERT_EQ(help.exit_status, 0);
    // None of these strings may appear anywhere in the help text.
    for (const char* artefact : {"Needs:", "Excludes:", ":{", "NONNEGATIVE", "TEXT"}) {
        EXPECT_EQ(help.out.find(artefact), std::string::npos) << artefact;
    }
    // The output column names of every mode must appear, including the raw-channel ones x_ue and
    // a_ue.
    for (const char* column : {"time_s", "e1_ue", "e2_ue", "max_shear_ue", "angle_deg", "s1_MPa",
                               "von_mises_MPa", "x_ue", "a_ue"}) {
        EXPECT_NE(help.out.find(column), std::string::npos) << column;
    }
    // The first example, the example rosette, as the usage text spells it.
    const std::size_t at = help.out.find("  tervalin examples/");
    ASSERT_NE(at, std::string::npos);
    // The example line is indented by two spaces. `line` is that line without them, up to its
    // newline.
    std::string line = help.out.substr(at + 2, help.out.find('\n', at) - at - 2);
    std::vector<std::string> words;
    // The `<=` keeps a final empty word when the line ends in a space, as two spaces in a row
    // would add one. The count of 5 therefore needs exactly the program, three channels and
    // OUTPUT, one space apart.
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(words.size(), 5u) << line;
    for (std::size_t w = 1; w < 4; ++w) {
        // Words 1 to 3 are the channel paths under "examples/". That prefix is swapped for the
        // examples folder, so a word examples/f.txt becomes TERVALIN_EXAMPLES followed by /f.txt.
        // Word 4, OUTPUT, stays relative and lands in the temporary folder.
        words[w] = std::string(TERVALIN_EXAMPLES) + words[w].substr(std::string("examples").size());
    }
    // Runs the example without its first word, the program's name.
    const ProgramRun example = run(folder, {words.begin() + 1, words.end()});
    EXPECT_EQ(example.exit_status, 0) << example.err;
    EXPECT_NE(example.out.find("Strain Summary"), std::string::npos);
    std::ifstream expected(std::string(TERVALIN_EXAMPLES) + "/expected_principal_strains.txt");
    // The help example must name strains.txt as OUTPUT for this comparison to hold.
    EXPECT_EQ(folder.read("strains.txt"),
              std::string(std::istreambuf_iterator<char>(expected), {}));
}

// Values are taken in any case and spacing where nothing is ambiguous; a
// value refused is echoed as typed.
TEST(Help, ForgivingValuesAndRefusalsAsTyped) {
    TempFolder folder;
    write_worked_rosette(folder);
    const std::vector<std::string> files{"x.txt", "d.txt", "y.txt"};
    // Runs with the given options, then the channels, -q and out.txt. Each call overwrites the
    // same out.txt, so its text is read before the next run.
    const auto file_of = [&](std::vector<std::string> options) {
        options.insert(options.end(), files.begin(), files.end());
        options.insert(options.end(), {"-q", "out.txt"});
        const ProgramRun result = run(folder, options);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return folder.read("out.txt");
    };
    EXPECT_EQ(file_of({"--rosette", "Delta"}), file_of({"--rosette", "delta"}));
    EXPECT_EQ(file_of({"--format", "CSV"}), file_of({"--format", "csv"}));
    const std::string steel = file_of({"--modulus", "200GPa", "--poisson", "0.3"});
    // "200 GPa" is a single argument with a space inside.
    EXPECT_EQ(file_of({"--modulus", "200 GPa", "--poisson", "0.3"}), steel);
    EXPECT_EQ(file_of({"--modulus", "200gpa", "--poisson", "0.3"}), steel);
    // The two psi-based spellings are compared with each other, not with the steel result.
    EXPECT_EQ(file_of({"--modulus", "29 msi", "--poisson", "0.3"}),
              file_of({"--modulus", "29Msi", "--poisson", "0.3"}));
    // A refused value is quoted as typed, capitals and spaces kept, and the run exits 2.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--rosette", "Deltoid"}, "tervalin: --rosette: Deltoid not in {rectangular,delta}"},
        {{"--format", "Excel"}, "tervalin: --format: Excel not in {classic,csv}"},
        {{"--modulus", "200 furlongs", "--poisson", "0.3"},
         "tervalin: --modulus: '200 furlongs' is not a finite positive number"},
    };
    for (const auto& [options, start] : refused) {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"x.txt", "d.txt", "y.txt", "out.txt"});
        const ProgramRun result = run(folder, arguments);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_TRUE(result.err.starts_with(start)) << result.err;
    }
}

TEST(SummaryJson, ValuesTimesAndNamesOfTheWorkedRosette) {
    TempFolder folder;
    write_worked_rosette(folder);
    // d.txt gets a fourth row at 2.5 that x.txt and y.txt lack. Three rows are used, and row 4 of
    // d.txt is reported as unused.
    folder.write("d.txt", "0.5 50\n1.25 50\n2 150\n2.5 99\n");
    const ProgramRun result = run(folder, with_names({"--summary-json", "summary.json", "-q"}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const std::string text = folder.read("summary.json");
    // The summary ends with a newline after its closing brace.
    ASSERT_TRUE(text.ends_with("}\n"));
    const json summary = json::parse(text);
    // Only rows actually used are counted.
    EXPECT_EQ(summary["rows"], 3);
    EXPECT_EQ(summary["output"], "out.txt");
    EXPECT_EQ(summary["rosette"], "rectangular");
    const json& channels = summary["channels"];
    EXPECT_EQ(channels["x"], json({{"file", "x.txt"}, {"max", 300.0}, {"min", 0.0}}));
    EXPECT_EQ(channels["d"], json({{"file", "d.txt"}, {"max", 150.0}, {"min", 50.0}}));
    EXPECT_EQ(channels["y"], json({{"file", "y.txt"}, {"max", 0.0}, {"min", 0.0}}));
    const json& peaks = summary["peaks"];
    EXPECT_EQ(peaks["e1"], json({{"value", 300.0}, {"time", 2.0}}));
    // The e2 peak is the most negative value, −50, at row 2's time 1.25.
    EXPECT_EQ(peaks["e2"], json({{"value", -50.0}, {"time", 1.25}}));
    // The shear of 100 at 0.5 is passed by 300 at 2.
    EXPECT_EQ(peaks["shear"], json({{"value", 300.0}, {"time", 2.0}}));
    // The file that ended is named, and how much the longest still holds.
    EXPECT_EQ(summary["unused"],
              json({{"row", 4},
                    {"file", "d.txt"},
                    {"reason", "x.txt ended after 3 rows; d.txt holds 1 more"}}));
    EXPECT_EQ(result.err,
              "tervalin: data from row 4 of d.txt was not used: x.txt ended after 3 rows; d.txt "
              "holds 1 more\n");
}

TEST(SummaryJson, AngleAndStressPeaksOfTheWorkedExample) {
    TempFolder folder;
    // The worked example, then a row at half its strains: every peak stays at time 0.
    folder.write("x.txt", "0 475\n1 237.5\n");
    folder.write("d.txt", "0 -225\n1 -112.5\n");
    folder.write("y.txt", "0 -325\n1 -162.5\n");
    // The JSON goes to standard output, so result.out must be the whole summary and parse alone.
    const ProgramRun result =
        run(folder, with_names({"--summary-json", "-", "--angle", "--modulus", "200GPa",
                                "--poisson", "0.3", "--rosette", "rectangular"}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const json summary = json::parse(result.out);
    EXPECT_EQ(summary["rosette"], "rectangular");
    // Agrees with half of atan((2d − x − y)/(x − y)) = atan(−600/800) / 2 = −36.87° / 2. The
    // tolerance is half a unit in the sixth decimal.
    EXPECT_NEAR(summary["angle_at_peak_e1"].get<double>(), -18.434949, 5e-7);
    const json& stresses = summary["stresses"];
    EXPECT_EQ(stresses["unit"], "MPa");
    const std::pair<const char*, double> expected[] = {
        {"s1", 98.351648}, {"s2", -55.494505}, {"tau_max", 76.923077}, {"von_mises", 134.94689}};
    for (const auto& [name, value] : expected) {
        EXPECT_NEAR(stresses[name]["value"].get<double>(), value, 5e-6) << name;
        // The second row is half the first, so every peak is at time 0.
        EXPECT_EQ(stresses[name]["time"], 0.0) << name;
    }
}

// A run that reads no row makes no summary at all: it fails, and says why.
TEST(SummaryJson, NoRowIsAFailureNotAnEmptySummary) {
    TempFolder folder;
    for (const char* name : {"x.txt", "d.txt", "y.txt"}) {
        folder.write(name, "");
    }
    const ProgramRun result = run(folder, with_names({"--summary-json", "-"}));
    EXPECT_EQ(result.exit_status, 1);
    // A failed run writes no summary, not even an empty one.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tervalin: x.txt: no data row: the file holds no line of numbers\n");
}

// Values are the binary64 values themselves: text that reads back to the same bits.
TEST(SummaryJson, ValuesReadBackToTheSameBits) {
    TempFolder folder;
    // 0.1 + 0.2 style values whose shortest text is long, and a huge one.
    folder.write("x.txt", "0.1 0.30000000000000004\n0.7 1e300\n");
    // 2.5e-310 is below the smallest normal double, a subnormal that must survive the round trip.
    folder.write("d.txt", "0.1 0.1\n0.7 2.5e-310\n");
    folder.write("y.txt", "0.1 -123.456789012345678\n0.7 0\n");
    const ProgramRun result = run(folder, with_names({"--summary-json", "s.json", "-q"}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const json summary = json::parse(folder.read("s.json"));
    // Exact equality: the JSON text must read back to the very double the program read, which is
    // the double the compiler makes of the same literal.
    EXPECT_EQ(summary["channels"]["x"]["min"].get<double>(), 0.30000000000000004);
    EXPECT_EQ(summary["channels"]["x"]["max"].get<double>(), 1e300);
    EXPECT_EQ(summary["channels"]["d"]["min"].get<double>(), 2.5e-310);
    EXPECT_EQ(summary["channels"]["y"]["min"].get<double>(), -123.456789012345678);
    // (1e300)^2 overflows: the discriminant is infinite, so are e1 and the shear.
    EXPECT_TRUE(summary["peaks"]["e1"]["value"].is_null());
}

TEST(SummaryJson, NamesThatAreNotUtf8DoNotStopTheRun) {
    TempFolder folder;
    write_worked_rosette(folder);
    // A file name holding two bytes that are not UTF-8.
    const std::string odd = "x\xff\xfe.txt";
    fs::copy_file(folder.path() / "x.txt", folder.path() / odd);
    const ProgramRun result =
        run(folder, with_names({"--summary-json", "s.json", "-q"}, {odd, "d.txt", "y.txt", "o"}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const json summary = json::parse(folder.read("s.json"));
    // Each of the two bytes comes back as U+FFFD, the replacement character, in its three-byte
    // UTF-8 form.
    EXPECT_EQ(summary["channels"]["x"]["file"], "x\xEF\xBF\xBD\xEF\xBF\xBD.txt");
}

// ----------------------------------------------------------- whole or not at all

TEST(WholeOrNotAtAll, FileSizeLimitLeavesTheEarlierOutputAndNoTemporaryFile) {
    TempFolder folder;
    testing::write_equal_channels(folder, 20'000);  // about 1.3 MB of output
    folder.write("out.txt", kOldOutput);
    ProgramStart start;
    // Far below the output's size, so the write fails partway.
    start.file_size_limit_bytes = 300'000;
    const ProgramRun result = run(folder, kNames, start);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tervalin: cannot write out.txt: File too large\n");
    // out.txt keeps its earlier text, so none of the partial rows reached it.
    EXPECT_EQ(folder.read("out.txt"), kOldOutput);
    EXPECT_TRUE(temporary_files(folder.path()).empty());
}

TEST(WholeOrNotAtAll, ClosedStandardOutputIsAFailure) {
    TempFolder folder;
    write_worked_rosette(folder);
    ProgramStart start;
    // The program starts with its standard output closed.
    start.close_standard_output = true;
    // The rows go to standard output.
    const ProgramRun rows = run(folder, {"x.txt", "d.txt", "y.txt", "-"}, start);
    EXPECT_EQ(rows.exit_status, 1);
    EXPECT_TRUE(rows.err.starts_with("tervalin: cannot write standard output: ")) << rows.err;

    // The rows go to out.txt and the summary to standard output. Either use of the closed stream
    // fails with status 1.
    const ProgramRun summary = run(folder, kNames, start);
    EXPECT_EQ(summary.exit_status, 1);
    EXPECT_TRUE(summary.err.starts_with("tervalin: cannot write standard output: ")) << summary.err;
}

TEST(WholeOrNotAtAll, LinkIsWrittenThroughAndAnEarlierFileKeepsItsPermissions) {
    TempFolder folder;
    write_worked_rosette(folder);
    fs::create_directory(folder.path() / "results");
    folder.write("results/target.txt", kOldOutput);
    // 0640 on the target, not the 0644 a new file gets under umask 022, so keeping it shows the
    // earlier file's permissions were carried over.
    fs::permissions(folder.path() / "results/target.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative link target resolves from the link's own folder, so link.txt points at
    // results/target.txt.
    fs::create_symlink("results/target.txt", folder.path() / "link.txt");

    const ProgramRun result =
        run(folder, with_names({"-q"}, {"x.txt", "d.txt", "y.txt", "link.txt"}));

    ASSERT_EQ(result.exit_status, 0) << result.err;
    // link.txt is still a link after the run: the rows went through it to the target rather than
    // replacing it.
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.txt"));
    EXPECT_EQ(folder.read("results/target.txt"), kWorkedLines);
    EXPECT_EQ(fs::status(folder.path() / "results/target.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(temporary_files(folder.path()).empty());
}

TEST(WholeOrNotAtAll, LinkToAFileNotYetThereCreatesThatFile) {
    TempFolder folder;
    write_worked_rosette(folder);
    fs::create_directory(folder.path() / "results");
    // A link to a file not yet there. The run must create results/new.txt and leave the link in
    // place.
    fs::create_symlink("results/new.txt", folder.path() / "link.txt");

    const ProgramRun result =
        run(folder, with_names({"-q"}, {"x.txt", "d.txt", "y.txt", "link.txt"}));

    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.txt"));
    EXPECT_EQ(folder.read("results/new.txt"), kWorkedLines);
    EXPECT_TRUE(temporary_files(folder.path()).empty());
}

// Started with hangups ignored (nohup), a run outlives a hangup that comes
// while it writes its output through a temporary file.
TEST(WholeOrNotAtAll, IgnoredHangupStaysIgnored) {
    TempFolder folder;
    write_worked_rosette(folder);
    ASSERT_EQ(mkfifo((folder.path() / "slow_x.txt").c_str(), 0600), 0);
    // The FIFO's writer opens it at once, so the run gets past opening its
    // files and creating its output, then waits for the rows; the hangup
    // comes while it waits.
    const std::string script =
        "trap '' HUP; (sleep 2; cat x.txt) > slow_x.txt & "
        "\"$0\" -q slow_x.txt d.txt y.txt out.txt & run=$!; "
        "sleep 1; kill -HUP $run; wait $run; echo \"status $?\"";
    ProgramStart start;
    // trap '' HUP makes the shell ignore hangups, and the programs it starts inherit that. With sh
    // -c, the word after the script is $0, so "$0" runs the program.
    start.arguments = {"-c", script, TERVALIN_PROGRAM};
    const ProgramRun result = testing::run_program_in("/bin/sh", folder.path(), "", start);
    // Status 0 and complete rows: the hangup at 1 s did not end the run, which then read x.txt's
    // rows at 2 s.
    EXPECT_EQ(result.out, "status 0\n") << result.err;
    EXPECT_EQ(folder.read("out.txt"), kWorkedLines);
    EXPECT_TRUE(temporary_files(folder.path()).empty());
}

// A chart on standard output is the whole stream: no summary after it.
TEST(Plot, OnStandardOutputIsTheWholeStream) {
    TempFolder folder;
    write_worked_rosette(folder);
    const ProgramRun result = run(folder, with_names({"--plot", "-"}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // The output starts with the XML declaration and ends with "</svg>" and a newline, with no
    // summary text after it.
    EXPECT_TRUE(result.out.starts_with("<?xml ")) << result.out.substr(0, 80);
    EXPECT_TRUE(result.out.ends_with("</svg>\n"));
    EXPECT_EQ(result.out.find("Strain Summary"), std::string::npos);
    // The rows still go to out.txt.
    EXPECT_EQ(folder.read("out.txt"), kWorkedLines);
}

TEST(WholeOrNotAtAll, NewFileGetsTheUsualPermissions) {
    TempFolder folder;
    write_worked_rosette(folder);
    fs::remove(folder.path() / "out.txt");
    // umask can only be read by setting it, so it is set to 022 and at once restored. `mask` is
    // the value the program inherits.
    const mode_t mask = umask(022);
    umask(mask);
    const ProgramRun result = run(folder, with_names({"-q"}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    struct stat info {};
    ASSERT_EQ(stat((folder.path() / "out.txt").c_str(), &info), 0);
    // For example, a mask of 022 gives 0666 & ~022 = 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// Names of any length the system takes: far past the dialogue's 259 characters.
TEST(Names, LongPathsWork) {
    TempFolder folder;
    write_worked_rosette(folder);
    // Two folders of 200 characters each, within the usual 255-byte limit on one name, so the
    // whole path passes 400 characters.
    const std::string deep = std::string(200, 'a') + "/" + std::string(200, 'b');
    fs::create_directories(folder.path() / deep);
    for (const char* name : {"x.txt", "d.txt", "y.txt"}) {
        fs::copy_file(folder.path() / name, folder.path() / deep / name);
    }
    const ProgramRun result = run(folder, with_names({"-q"}, {deep + "/x.txt", deep + "/d.txt",
                                                              deep + "/y.txt", deep + "/o.txt"}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(folder.read(deep + "/o.txt"), kWorkedLines);
}

// The dialogue's reference run, through the command line: the same file, and
// the same summary from its heading on.
TEST(Examples, SameFileAndSummaryAsTheDialogue) {
    TempFolder folder;
    const fs::path examples = TERVALIN_EXAMPLES;
    const ProgramRun result =
        run(folder, {(examples / "rosette_x.txt").string(), (examples / "rosette_45.txt").string(),
                     (examples / "rosette_y.txt").string(), "strains.txt"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string summary = testing::read_file(examples / "expected_summary.txt");
    // The expected summary file starts with two newlines that standard output lacks. The rest must
    // match exactly.
    ASSERT_TRUE(summary.starts_with("\n\n Strain Summary "));
    EXPECT_EQ(result.out, summary.substr(2));
    EXPECT_EQ(folder.read("strains.txt"),
              testing::read_file(examples / "expected_principal_strains.txt"));
}

}  // namespace
}  // namespace tervalin
