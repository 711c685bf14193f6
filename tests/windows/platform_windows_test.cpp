// The Windows platform code through the interface the run driver uses, on
// files in a temporary folder.
#include "platform.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "temp_folder.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tervalin {
namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture for each test, so every test gets its own folder; path gives an
// entry's full name in it, and write and read go through the folder to the bytes on disk.
class PlatformTest : public ::testing::Test {
protected:
    [[nodiscard]] std::string path(const std::string& name) const {
        return folder_.file(name).string();
    }
    void write(const std::string& name, const std::string& bytes) const {
        folder_.write(name, bytes);
    }
    [[nodiscard]] std::string read(const std::string& name) const { return folder_.read(name); }

private:
    // A folder of each test's own, made before it runs and removed after it.
    testing::TempFolder folder_{"tervalin-platform"};
};

// Appends blocks of up to 256 bytes until fread gives 0, which happens at end of file and on a
// read error alike; appending by count keeps zero bytes and Ctrl-Z.
std::string read_all(std::FILE* file) {
    std::string text;
    char block[256];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        text.append(block, got);
    }
    return text;
}

// Lets File close the stream when it leaves scope, also when an ASSERT ends the test early;
// unique_ptr calls no deleter on a null pointer.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

TEST_F(PlatformTest, ChannelFileGivesItsBytesUnchanged) {
    // CR LF stays CR LF and a Ctrl-Z ends nothing, as a text-mode stream would.
    const std::string bytes =
        "0.0 1.0\r\n\x1a"
        "0.5 2.0\n1.0 3.0";
    write("x.txt", bytes);
    const File file(platform::open_input_file(path("x.txt").c_str()));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_all(file.get()), bytes);
}

TEST_F(PlatformTest, MissingChannelFileAndFolderAreRefused) {
    // The folder exists, so refusing it tests a name that is present but is no regular file,
    // besides the missing one.
    fs::create_directory(path("folder"));
    EXPECT_EQ(platform::open_input_file(path("missing.txt").c_str()), nullptr);
    EXPECT_EQ(platform::open_input_file(path("folder").c_str()), nullptr);
}

TEST_F(PlatformTest, SameFileThroughAnySpellingOrHardLink) {
    write("d.txt", "1 2\n");
    write("other.txt", "1 2\n");
    // CreateHardLinkA takes the new name first and the existing file second, and returns zero on
    // failure.
    ASSERT_NE(CreateHardLinkA(path("hard.txt").c_str(), path("d.txt").c_str(), nullptr), 0);
    const File file(platform::open_input_file(path("d.txt").c_str()));
    ASSERT_NE(file, nullptr);
    // Case, a hard link, a '.' step and a '..' step must all count as the same file; the folder in
    // the '..' spelling is only created further down, so it does not exist while this name is
    // checked.
    for (const std::string& name : {path("d.txt"), path("D.TXT"), path("hard.txt"),
                                    path("folder\\..\\d.txt"), path(".\\d.txt")}) {
        EXPECT_TRUE(platform::is_same_file(file.get(), name.c_str())) << name;
    }
    fs::create_directory(path("folder"));
    // other.txt holds the same bytes as d.txt, so equal contents must not be taken for the same
    // file.
    for (const std::string& name : {path("other.txt"), path("missing.txt"), path("folder")}) {
        EXPECT_FALSE(platform::is_same_file(file.get(), name.c_str())) << name;
    }
}

TEST_F(PlatformTest, OutputFileEndsLinesWithCrLfAndReplacesOldContents) {
    write("out.txt", "old contents that must go, all of them\n");
    {
        const File file(platform::create_output_file(path("out.txt").c_str()));
        ASSERT_NE(file, nullptr);
        const std::string lines = "1  2\n3  4\n";
        ASSERT_EQ(std::fwrite(lines.data(), 1, lines.size(), file.get()), lines.size());
    }
    EXPECT_EQ(read("out.txt"), "1  2\r\n3  4\r\n");
}

TEST_F(PlatformTest, OutputFileInMissingFolderOrOnFolderFails) {
    fs::create_directory(path("folder"));
    EXPECT_EQ(platform::create_output_file(path("nowhere\\out.txt").c_str()), nullptr);
    EXPECT_EQ(platform::create_output_file(path("folder").c_str()), nullptr);
}

// Opens the output `name` and writes `text` into it.
void write_replacement(const std::string& name, const std::string& text,
                       platform::ReplacementFile& output) {
    ASSERT_TRUE(platform::open_replacement(name, output)) << name;
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), output.file), text.size());
}

// The names in `folder` that show a file to be one of the program's own.
std::vector<std::string> temporary_files(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Matches names by their ".tervalin" prefix; the tests expect this list to be empty after
        // a commit, whether the commit succeeded or was taken back.
        if (entry.path().filename().string().starts_with(".tervalin")) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// Sets the test hook (app/test_hook.hpp) for as long as it lives.
class TestHook {
public:
    explicit TestHook(const std::string& setting) {
        _putenv(("TERVALIN_TEST_HOOK=" + setting).c_str());
    }
    // With an empty value _putenv removes the variable, so later tests run without the hook;
    // copying is deleted so that only one object clears it.
    ~TestHook() { _putenv("TERVALIN_TEST_HOOK="); }
    TestHook(const TestHook&) = delete;
    TestHook& operator=(const TestHook&) = delete;
};

TEST_F(PlatformTest, OutputsArePutInPlaceTogether) {
    write("a.txt", "earlier a\n");
    platform::ReplacementFile a;
    platform::ReplacementFile b;
    // a.txt exists beforehand and b.txt does not, so the commit must both replace and create; the
    // text is written with \n and read back with \r\n.
    write_replacement(path("a.txt"), "new a\n", a);
    write_replacement(path("b.txt"), "new b\n", b);
    std::array<platform::ReplacementFile*, 2> both{&a, &b};
    const platform::CommitResult result = platform::commit_replacements(both.data(), both.size());
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(read("a.txt"), "new a\r\n");
    EXPECT_EQ(read("b.txt"), "new b\r\n");
    EXPECT_TRUE(temporary_files(path(".")).empty());
}

// The second output failing, the first one is taken back: the earlier file
// where there was one, no file where there was none.
TEST_F(PlatformTest, SecondOutputFailingLeavesBothAsTheyWere) {
    // The loop runs twice in the same folder: first with an earlier a.txt, then with a.txt
    // removed, so that taking it back means deleting it.
    for (const bool first_is_new : {false, true}) {
        if (!first_is_new) {
            write("a.txt", "earlier a\n");
        } else {
            fs::remove(path("a.txt"));
        }
        write("b.txt", "earlier b\n");
        platform::ReplacementFile a;
        platform::ReplacementFile b;
        write_replacement(path("a.txt"), "new a\n", a);
        write_replacement(path("b.txt"), "new b\n", b);
        std::array<platform::ReplacementFile*, 2> both{&a, &b};
        // The hook is set only after both outputs are written, so only the commit sees it, and it
        // is cleared at the end of each pass.
        const TestHook hook("put-fails=2");
        const platform::CommitResult result =
            platform::commit_replacements(both.data(), both.size());
        EXPECT_EQ(result.failed, 1u);
        EXPECT_EQ(result.error, EBUSY);
        EXPECT_EQ(fs::exists(path("a.txt")), !first_is_new);
        if (!first_is_new) {
            EXPECT_EQ(read("a.txt"), "earlier a\n");
        }
        EXPECT_EQ(read("b.txt"), "earlier b\n");
        EXPECT_TRUE(temporary_files(path(".")).empty());
    }
}

TEST_F(PlatformTest, CannotCreateTellsTheFolderOrTheName) {
    platform::ReplacementFile output;
    EXPECT_FALSE(platform::open_replacement(path("nowhere\\out.txt"), output));
    // Besides the false result, the call leaves ENOENT in errno and names no folder in
    // failed_folder.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(output.failed_folder, "");
}

// run_windows_tests.sh starts this test with no console, as CI has none.
TEST(KeyWait, WithoutConsoleEndsAtOnce) { EXPECT_EQ(platform::wait_for_key(), -1); }

}  // namespace
}  // namespace tervalin
