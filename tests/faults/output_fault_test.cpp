// What argument mode does with its outputs when names, links, standard
// streams, the file system or signals work against it: two outputs through
// links to one file, OUTPUT named as standard output, closed standard
// streams, a failure or a signal between putting two outputs in place,
// signals while writing, names that would reach the terminal raw, loops of
// links. Each case runs the real program and checks its end, standard output
// and error exactly, and every file of its folder afterwards.
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "output_runner.hpp"
#include "program_runner.hpp"
#include "temp_folder.hpp"

namespace tervalin {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::OutputRunEnd;
using testing::OutputRunStart;
using testing::StandardOutput;
using testing::TempFolder;

// ---------------------------------------------------------------- the files

// Three rows worked by hand (time, x, d, y):
//   0.5,  100,  50, 0: s = 100, g = 0,   D = 100^2 -> e1 100, e2 0,   shear 100
//   1.25,   0,  50, 0: s = 0,   g = 100, D = 100^2 -> e1 50,  e2 -50, shear 100
//   2,    300, 150, 0: s = 300, g = 0,   D = 300^2 -> e1 300, e2 0,   shear 300
const std::string kWorkedLines =
    "5.0000000e-001  1.0000000e+002  0.0000000e+000  1.0000000e+002\n"
    "1.2500000e+000  5.0000000e+001  -5.0000000e+001  1.0000000e+002\n"
    "2.0000000e+000  3.0000000e+002  0.0000000e+000  3.0000000e+002\n";

// The earlier files a run may replace, each with its own text, and the line
// standard output's file held before the run.
const std::vector<std::pair<std::string, std::string>> kEarlierFiles{
    {"out.txt", "an earlier run's rows\n"},
    {"chart.svg", "an earlier run's chart\n"},
    {"s.json", "an earlier run's summary\n"}};
const std::string kEarlierLog = "an earlier line\n";

void write_start_files(const TempFolder& folder) {
    folder.write("x.txt", "0.5 100\n1.25 0\n2 300\n");
    folder.write("d.txt", "0.5 50\n1.25 50\n2 150\n");
    folder.write("y.txt", "0.5 0\n1.25 0\n2 0\n");
    for (const auto& [name, text] : kEarlierFiles) {
        folder.write(name, text);
    }
}

// What is at a name of the folder: a file and its bytes, a link and where it
// points, a folder, or something else (a FIFO).
struct Entry {
    enum class Type { file, link, folder, other } type = Type::file;
    std::string text;  // a file's bytes, a link's target
    bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> entries(const fs::path& folder) {
    std::map<std::string, Entry> found;
    std::error_code error;  // a loop of links is no error here: the links themselves are listed
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().lexically_relative(folder).string();
        // The entry's own type, never followed: a link may lead round in a loop.
        const fs::file_type type = it->symlink_status().type();
        if (type == fs::file_type::symlink) {
            found[name] = {Entry::Type::link, fs::read_symlink(it->path()).string()};
        } else if (type == fs::file_type::directory) {
            found[name] = {Entry::Type::folder, ""};
        } else if (type != fs::file_type::regular) {
            found[name] = {Entry::Type::other, ""};  // a FIFO, say: reading it would wait
        } else {
            found[name] = {Entry::Type::file, testing::read_file(it->path())};
        }
    }
    return found;
}

// What a file holds after the run.
enum class Holds {
    rows,     // kWorkedLines
    summary,  // the JSON summary of the three rows
    chart,    // an SVG document
    nothing,  // no file has the name
};

bool holds(const std::map<std::string, Entry>& after, const std::string& name, Holds what) {
    const auto it = after.find(name);
    if (what == Holds::nothing || it == after.end()) {
        return what == Holds::nothing && it == after.end();
    }
    const std::string& text = it->second.text;
    switch (what) {
        case Holds::rows:
            return text == kWorkedLines;
        case Holds::summary:
            return text.starts_with("{\"rows\":3,") && text.ends_with("}\n");
        case Holds::chart:
            return text.starts_with("<?xml ") && text.ends_with("</svg>\n");
        case Holds::nothing:
            break;
    }
    return false;
}

// ----------------------------------------------------------- the fault table

struct End {
    int status = -1;  // -1 when a signal ended the run
    int signal = 0;
    bool operator==(const End&) const = default;
};
End exited(int status) { return {status, 0}; }
End killed_by(int signal) { return {-1, signal}; }

void PrintTo(const End& end, std::ostream* out) {
    *out << (end.signal != 0 ? "killed by signal " : "exit status ")
         << (end.signal != 0 ? end.signal : end.status);
}

struct OutputCase {
    const char* name;
    std::vector<std::string> arguments;
    StandardOutput out = StandardOutput::pipe;
    bool close_error = false;
    std::string hook;
    End end;
    std::string out_text;  // what the run wrote to standard output (after kEarlierLog in the log)
    std::string err;       // standard error, exactly (when not closed)
    std::vector<std::pair<std::string, Holds>> files = {};  // every other name stays as it was
    std::function<void(const TempFolder&)> prepare = [](const TempFolder&) {};
    bool unprivileged = false;  // run as an ordinary user, for permissions to count
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

// The arguments of a run that writes all three outputs.
std::vector<std::string> all_three(std::vector<std::string> options = {}) {
    for (const char* word : {"-q", "--summary-json", "s.json", "--plot", "chart.svg", "x.txt",
                             "d.txt", "y.txt", "out.txt"}) {
        options.emplace_back(word);
    }
    return options;
}

void remove_file(const TempFolder& folder, const char* name) { fs::remove(folder.file(name)); }

std::vector<OutputCase> output_cases() {
    using enum StandardOutput;
    const std::string help = " (see 'tervalin --help')\n";
    const std::string busy = ": Device or resource busy\n";
    const std::vector<std::pair<std::string, Holds>> all_new{
        {"out.txt", Holds::rows}, {"s.json", Holds::summary}, {"chart.svg", Holds::chart}};
    // The three rows as one export, and a fourth that the row limit leaves unused.
    const auto write_worked_table = [](const TempFolder& f) {
        f.write("t.csv", "Time,X,D,Y\n0.5,100,50,0\n1.25,0,50,0\n2,300,150,0\n2.5,1,1,1\n");
    };
    return {
        // Two outputs into one file through links to a file not yet there.
        {"ChartLinkedToOutputNotYetThere",
         {"-q", "--plot", "chart.svg", "x.txt", "d.txt", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: chart.svg is named for two outputs\n",
         {{"out.txt", Holds::nothing}},
         [](const TempFolder& f) {
             remove_file(f, "out.txt");
             remove_file(f, "chart.svg");
             fs::create_symlink("out.txt", f.file("chart.svg"));
         }},
        {"JsonLinkedToOutputNotYetThere",
         {"-q", "--summary-json", "s.json", "x.txt", "d.txt", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: s.json is named for two outputs\n",
         {{"out.txt", Holds::nothing}},
         [](const TempFolder& f) {
             remove_file(f, "out.txt");
             remove_file(f, "s.json");
             fs::create_symlink("out.txt", f.file("s.json"));
         }},
        {"OutputLinkedThroughAChainToChartNotYetThere",
         {"-q", "--plot", "results/chart.svg", "x.txt", "d.txt", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: results/chart.svg is named for two outputs\n",
         {},
         [](const TempFolder& f) {
             remove_file(f, "out.txt");
             fs::create_directory(f.file("results"));
             fs::create_symlink("step.txt", f.file("out.txt"));
             fs::create_symlink("results/chart.svg", f.file("step.txt"));
         }},

        // OUTPUT named as standard output is written as standard output.
        {"DevStdoutAppendedToALog",
         {"x.txt", "d.txt", "y.txt", "/dev/stdout"},
         appended_log,
         false,
         "",
         exited(0),
         kWorkedLines,
         "",
         {}},
        {"DevFdOneAppendedToALog",
         {"-q", "x.txt", "d.txt", "y.txt", "/dev/fd/1"},
         appended_log,
         false,
         "",
         exited(0),
         kWorkedLines,
         "",
         {}},
        {"ProcSelfFdOneAppendedToALog",
         {"-q", "x.txt", "d.txt", "y.txt", "/proc/self/fd/1"},
         appended_log,
         false,
         "",
         exited(0),
         kWorkedLines,
         "",
         {}},
        {"LogNamedAsOutputWhileAppendedTo",
         {"-q", "x.txt", "d.txt", "y.txt", "./log.txt"},
         appended_log,
         false,
         "",
         exited(0),
         kWorkedLines,
         "",
         {}},
        {"DevStdoutIntoAPipe",
         {"-q", "x.txt", "d.txt", "y.txt", "/dev/stdout"},
         pipe,
         false,
         "",
         exited(0),
         kWorkedLines,
         "",
         {}},
        {"JsonOnDevStdoutBesideOutputOnStandardOutput",
         {"-q", "--summary-json", "/dev/stdout", "x.txt", "d.txt", "y.txt", "-"},
         appended_log,
         false,
         "",
         exited(2),
         "",
         "tervalin: OUTPUT and --summary-json cannot both be standard output" + help,
         {}},
        {"JsonNamedAsTheLogBesideOutputOnStandardOutput",
         {"-q", "--summary-json", "log.txt", "x.txt", "d.txt", "y.txt", "-"},
         appended_log,
         false,
         "",
         exited(2),
         "",
         "tervalin: OUTPUT and --summary-json cannot both be standard output" + help,
         {}},
        {"StandardOutputAppendedToAChannel",
         {"-q", "log.txt", "d.txt", "y.txt", "-"},
         appended_log,
         false,
         "",
         exited(1),
         "",
         "tervalin: standard output is one of the channel files\n",
         {}},
        {"DevStdoutWithStandardOutputClosed",
         {"-q", "x.txt", "d.txt", "y.txt", "/dev/stdout"},
         closed,
         false,
         "",
         exited(1),
         "",
         "tervalin: cannot write standard output: Bad file descriptor\n",
         {}},
        {"DevNullWithStandardOutputClosed",
         {"-q", "x.txt", "d.txt", "y.txt", "/dev/null"},
         closed,
         false,
         "",
         exited(0),
         "",
         "",
         {}},

        // Closed standard streams: no output file takes their place. The
        // table is the one input, so OUTPUT would be the next file opened.
        {"StandardOutputAndErrorClosed",
         {"-q", "-n", "3", "--table", "t.csv", "out.txt"},
         closed,
         true,
         "",
         exited(0),
         "",
         "",
         {{"out.txt", Holds::rows}},
         write_worked_table},
        {"StandardOutputAndErrorClosedWithASummaryToWrite",
         {"-n", "3", "--table", "t.csv", "out.txt"},
         closed,
         true,
         "",
         exited(1),
         "",
         "",
         {},
         write_worked_table},

        // All outputs or none: a failure or a signal between two of them.
        {"AllThreePutInPlace", all_three(), pipe, false, "", exited(0), "", "", all_new},
        {"AllThreePutInPlaceNamedWithoutExchange", all_three(), pipe, false,
         "named-temporaries,no-exchange", exited(0), "", "", all_new},
        {"SecondPutFails", all_three(), pipe, false, "put-fails=2", exited(1), "",
         "tervalin: cannot replace s.json" + busy},
        {"ThirdPutFailsNamedTemporaries", all_three(), pipe, false, "named-temporaries,put-fails=3",
         exited(1), "", "tervalin: cannot replace chart.svg" + busy},
        {"SecondPutFailsWithoutExchange", all_three(), pipe, false, "no-exchange,put-fails=2",
         exited(1), "", "tervalin: cannot replace s.json" + busy},
        {"ThirdPutFailsNamedWithoutExchange", all_three(), pipe, false,
         "named-temporaries,no-exchange,put-fails=3", exited(1), "",
         "tervalin: cannot replace chart.svg" + busy},
        {"SecondPutFailsAfterANewOutput",
         all_three(),
         pipe,
         false,
         "put-fails=2",
         exited(1),
         "",
         "tervalin: cannot replace s.json" + busy,
         {{"out.txt", Holds::nothing}},
         [](const TempFolder& f) { remove_file(f, "out.txt"); }},
        {"SecondPutOfANewJsonFails",
         all_three(),
         pipe,
         false,
         "put-fails=2",
         exited(1),
         "",
         "tervalin: cannot create s.json" + busy,
         {{"s.json", Holds::nothing}},
         [](const TempFolder& f) { remove_file(f, "s.json"); }},
        {"TerminatedAfterTheFirstPut", all_three(), pipe, false, "raise-after-put=1:15",
         killed_by(SIGTERM), "", ""},
        {"TerminatedAfterTheSecondPutNamedWithoutExchange", all_three(), pipe, false,
         "named-temporaries,no-exchange,raise-after-put=2:15", killed_by(SIGTERM), "", ""},
        {"InterruptedAfterTheLastPut", all_three(), pipe, false, "raise-after-put=3:2",
         killed_by(SIGINT), "", ""},
        {"HungUpAfterANewOutputWasPut",
         all_three(),
         pipe,
         false,
         "raise-after-put=1:1",
         killed_by(SIGHUP),
         "",
         "",
         {{"out.txt", Holds::nothing}},
         [](const TempFolder& f) { remove_file(f, "out.txt"); }},
        {"UserSignalAfterTheSecondPutNamedTemporaries", all_three(), pipe, false,
         "named-temporaries,raise-after-put=2:10", killed_by(SIGUSR1), "", ""},

        // Messages that say what failed.
        {"EmptyOutputName",
         {"x.txt", "d.txt", "y.txt", ""},
         pipe,
         false,
         "",
         exited(2),
         "",
         "tervalin: OUTPUT: an empty name names no file" + help},
        {"EmptyJsonName",
         {"--summary-json", "", "x.txt", "d.txt", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(2),
         "",
         "tervalin: --summary-json: an empty name names no file" + help},
        {"EmptyChartName",
         {"--plot", "", "x.txt", "d.txt", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(2),
         "",
         "tervalin: --plot: an empty name names no file" + help},
        {"EmptyChannelName",
         {"x.txt", "", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(2),
         "",
         "tervalin: FILE_45: an empty name names no file" + help},
        {"EmptyTableName",
         {"--table", "", "out.txt"},
         pipe,
         false,
         "",
         exited(2),
         "",
         "tervalin: --table: an empty name names no file" + help},
        {"WritableOutputInAReadOnlyFolder",
         {"-q", "x.txt", "d.txt", "y.txt", "ro/out.txt"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: cannot create a temporary file beside ro/out.txt in ro: Permission denied\n",
         {},
         [](const TempFolder& f) {
             fs::permissions(f.path(),
                             fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
             fs::create_directory(f.file("ro"));
             f.write("ro/out.txt", "an earlier run's rows, writable by all\n");
             fs::permissions(f.file("ro/out.txt"), fs::perms::all & ~fs::perms::owner_exec &
                                                       ~fs::perms::group_exec &
                                                       ~fs::perms::others_exec);
             fs::permissions(f.file("ro"), fs::perms::owner_read | fs::perms::owner_exec |
                                               fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
         },
         true},
        {"ReadOnlyOutputInAWritableFolder",
         {"-q", "--summary-json", "s.json", "x.txt", "d.txt", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: cannot replace out.txt: Permission denied\n",
         {},
         [](const TempFolder& f) {
             fs::permissions(f.path(), fs::perms::all);
             f.write("out.txt", "an earlier run's rows, kept read-only\n");
             fs::permissions(f.file("out.txt"), fs::perms::owner_read | fs::perms::group_read |
                                                    fs::perms::others_read);
         },
         true},
        {"RowLimitTooLarge",
         {"-n", "99999999999999999999", "x.txt", "d.txt", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(2),
         "",
         "tervalin: --max-rows: '99999999999999999999' is too large: at most "
         "9223372036854775807" +
             help},
        {"LinkLoopAsOutput",
         {"-q", "x.txt", "d.txt", "y.txt", "a"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: cannot create a: Too many levels of symbolic links\n",
         {},
         [](const TempFolder& f) {
             fs::create_symlink("b", f.file("a"));
             fs::create_symlink("a", f.file("b"));
         }},
        {"LinkToItselfAsChart",
         {"-q", "--plot", "self.svg", "x.txt", "d.txt", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: cannot create self.svg: Too many levels of symbolic links\n",
         {},
         [](const TempFolder& f) { fs::create_symlink("self.svg", f.file("self.svg")); }},

        // Names reach the terminal escaped.
        {"ChannelNameWithAC1Control",
         {"-q", "x\xC2\x9B.txt", "d.txt", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: cannot open x\\xC2\\x9B.txt: No such file or directory\n"},
        {"OutputFolderNameNotUtf8",
         {"-q", "x.txt", "d.txt", "y.txt", "no\xFF/out.txt"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: cannot create no\\xFF/out.txt: No such file or directory\n"},
        {"OutputLinkToAChannelNamedWithAnEscape",
         {"-q", "x.txt", "d.txt", "y.txt", "\x1B[2J"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: \\x1B[2J is one of the channel files\n",
         {},
         [](const TempFolder& f) { fs::create_symlink("x.txt", f.file("\x1B[2J")); }},
        {"TwoOutputsOneNameWithAC1Control",
         {"-q", "--plot", "c\xC2\x9B.svg", "x.txt", "d.txt", "y.txt", "c\xC2\x9B.svg"},
         pipe,
         false,
         "",
         exited(1),
         "",
         "tervalin: c\\xC2\\x9B.svg is named for two outputs\n"},
        {"ModulusWithAnEscape",
         {"--modulus", "1\x1B[31m", "--poisson", "0.3", "x.txt", "d.txt", "y.txt", "out.txt"},
         pipe,
         false,
         "",
         exited(2),
         "",
         "tervalin: --modulus: '1\\x1B[31m' is not a finite positive number with a unit of GPa, "
         "MPa, psi, ksi or Msi" +
             help},
        {"TableNameWithAC1Control",
         {"--table", "t\xC2\x9B.csv", "--columns", "Time,X,D,Z", "out.txt"},
         pipe,
         false,
         "",
         exited(2),
         "",
         "tervalin: column \"Z\" is not in the header of t\\xC2\\x9B.csv; its columns are: "
         "\"Time\", \"X\", \"D\", \"Y\"" +
             help,
         {},
         [](const TempFolder& f) { f.write("t\xC2\x9B.csv", "Time,X,D,Y\n0,1,2,3\n"); }},
    };
}

class OutputFaultTable : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputFaultTable, EndMessagesAndEveryFileAfterwards) {
    const OutputCase& c = GetParam();
    TempFolder folder;
    write_start_files(folder);
    if (c.out == StandardOutput::appended_log) {
        folder.write(testing::kLogName, kEarlierLog);
    }
    c.prepare(folder);
    const std::map<std::string, Entry> before = entries(folder.path());

    OutputRunStart start;
    start.arguments = c.arguments;
    start.out = c.out;
    start.close_error = c.close_error;
    start.hook = c.hook;
    start.unprivileged = c.unprivileged;
    const OutputRunEnd result = testing::run_output_case(folder, start);
    if (c.unprivileged && result.status == testing::kCannotStart) {
        GTEST_SKIP() << "an unprivileged user cannot run the program where it was built";
    }

    EXPECT_EQ((End{result.status, result.signal}), c.end);
    if (!c.close_error) {
        EXPECT_EQ(result.err, c.err);
    }
    if (c.out == StandardOutput::pipe) {
        EXPECT_EQ(result.out, c.out_text);
    }
    std::map<std::string, Entry> after = entries(folder.path());
    if (c.out == StandardOutput::appended_log) {
        EXPECT_EQ(after[testing::kLogName].text, kEarlierLog + c.out_text);
        after[testing::kLogName] = before.at(testing::kLogName);
    }
    for (const auto& [name, what] : c.files) {
        EXPECT_TRUE(holds(after, name, what)) << name << " holds " << after[name].text;
        after.erase(name);
    }
    std::map<std::string, Entry> unchanged = before;
    for (const auto& [name, what] : c.files) {
        unchanged.erase(name);
    }
    EXPECT_EQ(after, unchanged) << "a file changed, appeared or went";
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputFaultTable, ::testing::ValuesIn(output_cases()),
                         [](const ::testing::TestParamInfo<OutputCase>& row) {
                             return std::string(row.param.name);
                         });

// ------------------------------------------------------- signals while writing

// The rows fed through the FIFO x.txt, and d.txt and y.txt as long: "i 100+i".
constexpr int kFedRows = 200'000;
// Once this much has been written into the FIFO, the run has read all but
// one pipe's buffer of it: it is past creating its outputs, in the row loop.
constexpr std::size_t kFedBeforeTheSignal = 1 << 20;

// Writes `text` into the FIFO at `path` until `enough` bytes are through,
// then signals the program; gives up when it has ended meanwhile. The FIFO
// is opened for reading and writing, which never waits for a reader.
void feed_then_signal(const fs::path& path, const std::string& text, std::size_t enough,
                      pid_t program, int signal_number, const std::function<bool()>& ended) {
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::size_t written = 0;
    while (written < enough && !ended()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        }
        pollfd wait_for_room{fd, POLLOUT, 0};
        poll(&wait_for_room, 1, 100);  // looks at `ended` again at least this often
    }
    if (written >= enough) {
        kill(program, signal_number);
    }
    close(fd);
}

struct SignalCase {
    int signal_number;
    const char* signal_name;
    bool named_temporaries;  // as on a file system without unnamed files
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.signal_name << (c.named_temporaries ? " with named temporaries" : "");
}

std::vector<SignalCase> signal_cases() {
    // SIGXFSZ is missing: the program ignores it, so that a write past the
    // file-size limit fails as an error instead.
    const std::vector<std::pair<int, const char*>> signals{
        {SIGINT, "SIGINT"},     {SIGTERM, "SIGTERM"},     {SIGHUP, "SIGHUP"},
        {SIGQUIT, "SIGQUIT"},   {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},
        {SIGALRM, "SIGALRM"},   {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
        {SIGXCPU, "SIGXCPU"},   {SIGPOLL, "SIGPOLL"},     {SIGPWR, "SIGPWR"},
        {SIGRTMIN, "SIGRTMIN"}, {SIGKILL, "SIGKILL"}};
    std::vector<SignalCase> cases;
    for (const auto& [number, name] : signals) {
        cases.push_back({number, name, false});
        if (number != SIGKILL) {  // which no program can clean up after
            cases.push_back({number, name, true});
        }
    }
    return cases;
}

class SignalWhileWriting : public ::testing::TestWithParam<SignalCase> {};

// Ended by a signal with hundreds of MB still to come, a run leaves every
// earlier output as it was and no file of its own behind.
TEST_P(SignalWhileWriting, LeavesEarlierOutputsAndNoTemporaryFile) {
    const SignalCase& c = GetParam();
    TempFolder folder;
    const std::string rows = testing::equal_channel_pairs(kFedRows);
    folder.write("d.txt", rows);
    folder.write("y.txt", rows);
    ASSERT_EQ(mkfifo(folder.file("x.txt").c_str(), 0600), 0);
    for (const auto& [name, text] : kEarlierFiles) {
        folder.write(name, text);
    }
    const std::map<std::string, Entry> before = entries(folder.path());

    OutputRunStart start;
    start.arguments = all_three();
    start.hook = c.named_temporaries ? "named-temporaries" : "";
    const fs::path fifo = folder.file("x.txt");
    const OutputRunEnd result = testing::run_output_case(
        folder, start, [&](pid_t program, const std::function<bool()>& ended) {
            feed_then_signal(fifo, rows, kFedBeforeTheSignal, program, c.signal_number, ended);
        });

    EXPECT_EQ((End{result.status, result.signal}), killed_by(c.signal_number)) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(entries(folder.path()), before) << "an output changed or a file was left";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWriting, ::testing::ValuesIn(signal_cases()),
                         [](const ::testing::TestParamInfo<SignalCase>& row) {
                             return std::string(row.param.signal_name) +
                                    (row.param.named_temporaries ? "_NamedTemporaries" : "");
                         });

}  // namespace
}  // namespace tervalin
