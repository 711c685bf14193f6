// A property of argument mode's outputs, over random names: whatever OUTPUT,
// --plot and --summary-json are named (files, links, links to files not yet
// there, chains and loops of links, duplicates, "-", /dev/stdout, devices,
// folders, the file standard output is appended to), and whatever fault the
// test hook injects, no earlier file is lost:
//
// - every regular file there before the run is either as it was, or, after a
//   successful run only, one named as an output, holding that output whole;
// - after a failed or interrupted run, every file is as it was and no new
//   one is left; links and folders stay as they were in any case;
// - a successful run put every output named as a file in place whole, and
//   wrote the one named as standard output there;
// - the file standard output is appended to keeps what it held;
// - no temporary file of the program's remains.
//
// Each seed makes a fixed sequence of runs, so a failure can be run again.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "output_runner.hpp"
#include "temp_folder.hpp"

namespace tervalin {
namespace {

namespace fs = std::filesystem;
using testing::OutputRunEnd;
using testing::OutputRunStart;
using testing::StandardOutput;
using testing::TempFolder;

// The worked rosette of the command-line tests: three rows whose principal
// strains were worked by hand.
const std::string kWorkedLines =
    "5.0000000e-001  1.0000000e+002  0.0000000e+000  1.0000000e+002\n"
    "1.2500000e+000  5.0000000e+001  -5.0000000e+001  1.0000000e+002\n"
    "2.0000000e+000  3.0000000e+002  0.0000000e+000  3.0000000e+002\n";
const std::string kEarlierLog = "an earlier line\n";

// The folder every run starts from: the channel files in in/, earlier files,
// a folder, and links of every kind.
void make_folder(const TempFolder& folder) {
    fs::create_directories(folder.file("in"));
    folder.write("in/x.txt", "0.5 100\n1.25 0\n2 300\n");
    folder.write("in/d.txt", "0.5 50\n1.25 50\n2 150\n");
    folder.write("in/y.txt", "0.5 0\n1.25 0\n2 0\n");
    fs::create_directories(folder.file("sub"));
    for (const char* name : {"a.txt", "b.svg", "c.json", "old.svg", "sub/e.txt", "sub/f.svg"}) {
        folder.write(name, std::string("earlier ") + name + "\n");
    }
    const std::array<std::pair<const char*, const char*>, 11> links{{
        {"la.txt", "a.txt"},
        {"lb.svg", "b.svg"},
        {"chain.svg", "lb.svg"},
        {"dangling.svg", "new.svg"},
        {"dangling.txt", "sub/new.txt"},
        {"dangling-chain.svg", "dangling.svg"},
        {"loop1.svg", "loop2.svg"},
        {"loop2.svg", "loop1.svg"},
        {"to-channel.txt", "in/x.txt"},
        {"to-folder", "sub"},
        {"sub/up.svg", "../old.svg"},
    }};
    for (const auto& [link, target] : links) {
        fs::create_symlink(target, folder.file(link));
    }
}

// Names an output may be given.
const std::vector<std::string> kNames{
    "out.txt",   "a.txt",       "./a.txt",      "sub/../a.txt",       "b.svg",
    "c.json",    "old.svg",     "sub/e.txt",    "sub/f.svg",          "la.txt",
    "lb.svg",    "chain.svg",   "dangling.svg", "dangling.txt",       "dangling-chain.svg",
    "loop1.svg", "new.svg",     "sub/new.txt",  "to-channel.txt",     "in/x.txt",
    "sub",       "to-folder",   "sub/up.svg",   "to-folder/../a.txt", "nowhere/n.txt",
    "-",         "/dev/stdout", "/dev/fd/1",    "/dev/null",          "log.txt",
    "./log.txt"};

// Faults injected through the test hook; empty for none.
const std::vector<std::string> kHooks{"",
                                      "",
                                      "",
                                      "named-temporaries",
                                      "no-exchange",
                                      "named-temporaries,no-exchange",
                                      "put-fails=1",
                                      "put-fails=2",
                                      "named-temporaries,put-fails=3",
                                      "no-exchange,put-fails=2",
                                      "raise-after-put=1:15",
                                      "raise-after-put=2:15",
                                      "named-temporaries,no-exchange,raise-after-put=3:15"};

// What is at a name: a file and its bytes, a link and its target, a folder.
struct Entry {
    enum class Type { file, link, folder, other } type = Type::file;
    std::string text;
    bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> entries(const fs::path& folder) {
    std::map<std::string, Entry> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().lexically_relative(folder).string();
        const fs::file_type type = it->symlink_status().type();
        if (type == fs::file_type::symlink) {
            found[name] = {Entry::Type::link, fs::read_symlink(it->path()).string()};
        } else if (type == fs::file_type::directory) {
            found[name] = {Entry::Type::folder, ""};
        } else if (type == fs::file_type::regular) {
            found[name] = {Entry::Type::file, testing::read_file(it->path())};
        } else {
            found[name] = {Entry::Type::other, ""};
        }
    }
    return found;
}

// The three outputs and what each holds when whole.
enum class Kind { rows, summary, chart };

bool is_whole(Kind kind, const std::string& text) {
    switch (kind) {
        case Kind::rows:
            return text == kWorkedLines;
        case Kind::summary:
            return text.starts_with("{\"rows\":3,") && text.ends_with("}\n");
        case Kind::chart:
            return text.starts_with("<?xml ") && text.ends_with("</svg>\n");
    }
    return false;
}

// The name, relative to the folder, of the regular file an output named
// `name` ends up in, following links (one to a file not yet there too) as
// the system does; none for standard output, devices, folders, loops and
// names in missing folders.
std::optional<std::string> destination(const fs::path& folder, const std::string& name) {
    if (name.empty() || name.front() == '/' || name == "-") {
        return std::nullopt;
    }
    fs::path path = folder / name;
    for (int step = 0; step < 40; ++step) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (status.type() == fs::file_type::symlink) {
            path = path.parent_path() / fs::read_symlink(path);
            continue;
        }
        if (status.type() == fs::file_type::regular ||
            (status.type() == fs::file_type::not_found &&
             fs::is_directory(path.parent_path(), error))) {
            const fs::path whole = fs::weakly_canonical(path, error);
            const fs::path base = fs::canonical(folder, error);
            return whole.lexically_relative(base).string();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

struct Output {
    const char* option;  // "OUTPUT", "--summary-json", "--plot"
    std::string name;
    Kind kind;
};

std::string describe(const std::vector<std::string>& arguments, const std::string& hook,
                     StandardOutput out) {
    std::ostringstream text;
    text << "tervalin";
    for (const std::string& word : arguments) {
        text << " '" << word << "'";
    }
    if (out == StandardOutput::appended_log) {
        text << " >> log.txt";
    }
    if (!hook.empty()) {
        text << "   [TERVALIN_TEST_HOOK=" << hook << "]";
    }
    return text.str();
}

class OutputNames : public ::testing::TestWithParam<unsigned> {};

TEST_P(OutputNames, NoEarlierFileIsLost) {
    constexpr int kRunsPerSeed = 25;
    std::mt19937 random(GetParam());
    const auto pick = [&random](const auto& choices) -> const auto& {
        return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
    };
    const auto chance = [&random](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    for (int run = 0; run < kRunsPerSeed; ++run) {
        TempFolder folder;
        make_folder(folder);
        const StandardOutput out = chance(50) ? StandardOutput::appended_log : StandardOutput::pipe;
        if (out == StandardOutput::appended_log) {
            folder.write(testing::kLogName, kEarlierLog);
        }
        std::vector<Output> outputs{{"OUTPUT", pick(kNames), Kind::rows}};
        for (const auto& [option, kind] :
             {std::pair{"--summary-json", Kind::summary}, std::pair{"--plot", Kind::chart}}) {
            if (chance(60)) {
                // Now and then the very name of an earlier output.
                outputs.push_back(
                    {option, chance(20) ? pick(outputs).name : std::string(pick(kNames)), kind});
            }
        }
        std::vector<std::string> arguments;
        if (chance(70)) {
            arguments.emplace_back("-q");
        }
        for (std::size_t o = 1; o < outputs.size(); ++o) {
            arguments.insert(arguments.end(), {outputs[o].option, outputs[o].name});
        }
        arguments.insert(arguments.end(), {"in/x.txt", "in/d.txt", "in/y.txt", outputs[0].name});
        const std::string hook = pick(kHooks);
        SCOPED_TRACE("seed " + std::to_string(GetParam()) + ", run " + std::to_string(run) + ": " +
                     describe(arguments, hook, out));

        const std::map<std::string, Entry> before = entries(folder.path());
        // Where each output ends up, and which is standard output, told before the run.
        std::vector<std::optional<std::string>> destinations;
        std::optional<Kind> on_standard_output;
        for (const Output& output : outputs) {
            destinations.push_back(destination(folder.path(), output.name));
            const bool to_log =
                out == StandardOutput::appended_log && destinations.back() == testing::kLogName;
            if (output.name == "-" || output.name == "/dev/stdout" || output.name == "/dev/fd/1" ||
                to_log) {
                on_standard_output = output.kind;
                destinations.back().reset();
            }
        }

        OutputRunStart start;
        start.arguments = arguments;
        start.out = out;
        start.hook = hook;
        const OutputRunEnd result = testing::run_output_case(folder, start);
        const std::map<std::string, Entry> after = entries(folder.path());

        const bool succeeded = result.signal == 0 && result.status == 0;
        if (result.signal != 0) {
            EXPECT_EQ(result.signal, SIGTERM) << "only the hook's signal may end a run";
            EXPECT_NE(hook.find("raise-after-put"), std::string::npos);
        } else {
            EXPECT_TRUE(result.status >= 0 && result.status <= 2) << result.status;
        }
        if (succeeded) {
            // A successful run was asked for no two outputs into one file.
            for (std::size_t a = 0; a < outputs.size(); ++a) {
                for (std::size_t b = a + 1; b < outputs.size(); ++b) {
                    EXPECT_TRUE(!destinations[a] || destinations[a] != destinations[b])
                        << outputs[a].name << " and " << outputs[b].name;
                }
            }
        }
        for (const auto& [name, entry] : after) {
            EXPECT_FALSE(fs::path(name).filename().string().starts_with(".tervalin"))
                << name << " was left";
        }
        for (const auto& [name, entry] : before) {
            const auto now = after.find(name);
            ASSERT_NE(now, after.end()) << name << " went";
            if (entry.type != Entry::Type::file) {
                EXPECT_EQ(now->second, entry) << name << " changed";
                continue;
            }
            ASSERT_EQ(now->second.type, Entry::Type::file) << name;
            if (name == testing::kLogName && out == StandardOutput::appended_log) {
                EXPECT_TRUE(now->second.text.starts_with(kEarlierLog)) << "the log was replaced";
                continue;
            }
            if (now->second.text == entry.text) {
                continue;
            }
            bool whole_output = false;
            for (std::size_t o = 0; o < outputs.size(); ++o) {
                whole_output = whole_output || (destinations[o] == name &&
                                                is_whole(outputs[o].kind, now->second.text));
            }
            EXPECT_TRUE(succeeded && whole_output)
                << name << " was changed to: " << now->second.text.substr(0, 200);
        }
        for (const auto& [name, entry] : after) {
            if (before.contains(name)) {
                continue;
            }
            bool named = false;
            for (std::size_t o = 0; o < outputs.size(); ++o) {
                named = named || (destinations[o] == name && is_whole(outputs[o].kind, entry.text));
            }
            EXPECT_TRUE(succeeded && named) << name << " appeared";
        }
        if (succeeded) {
            for (std::size_t o = 0; o < outputs.size(); ++o) {
                if (destinations[o]) {
                    const auto written = after.find(*destinations[o]);
                    EXPECT_TRUE(written != after.end() &&
                                is_whole(outputs[o].kind, written->second.text))
                        << outputs[o].option << " " << outputs[o].name << " is not whole";
                }
            }
            const std::string standard_output =
                out == StandardOutput::pipe
                    ? result.out
                    : after.at(testing::kLogName).text.substr(kEarlierLog.size());
            if (on_standard_output) {
                EXPECT_TRUE(is_whole(*on_standard_output, standard_output)) << standard_output;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, OutputNames, ::testing::Range(1u, 9u));

}  // namespace
}  // namespace tervalin
