// What the other tests stand on: the examples of temp_folder.hpp and of
// console_texts.hpp, word for word.
#include "console_texts.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tervalin::testing {
namespace {

namespace fs = std::filesystem;

TEST(TempFolder, HeaderExamples) {
    const TempFolder folder;
    const TempFolder table("tervalin-table");
    // On Windows the temporary folder is given with a trailing separator:
    // C:\users\me\Temp\ / "" keeps it, and its parent path drops it.
    EXPECT_EQ(folder.path().parent_path(), (fs::temp_directory_path() / "").parent_path());
    EXPECT_TRUE(folder.path().filename().string().starts_with("tervalin-test-"));
    EXPECT_TRUE(table.path().filename().string().starts_with("tervalin-table-"));
    EXPECT_TRUE(fs::is_directory(folder.path()));
    EXPECT_TRUE(fs::is_empty(folder.path()));

    EXPECT_EQ(folder.write("x.txt", "0 1\n"), folder.path() / "x.txt");
    EXPECT_EQ(folder.read("x.txt"), "0 1\n");
    EXPECT_EQ(folder.read("none.txt"), "");
    EXPECT_EQ(folder.file("y.txt"), folder.path() / "y.txt");
    EXPECT_FALSE(fs::exists(folder.path() / "y.txt"));
}

TEST(TempFolder, BytesGoInAndComeOutUnchanged) {
    const TempFolder folder;
    const std::string bytes("a\r\nb\0c\x1a\n\xff", 9);
    folder.write("bytes.bin", bytes);
    EXPECT_EQ(fs::file_size(folder.path() / "bytes.bin"), 9u);
    EXPECT_EQ(folder.read("bytes.bin"), bytes);
}

TEST(TempFolder, EveryFolderIsNew) {
    const TempFolder first;
    const TempFolder second;
    const TempFolder third("tervalin-test");
    EXPECT_NE(first.path(), second.path());
    EXPECT_NE(second.path(), third.path());
    EXPECT_NE(first.path(), third.path());
}

TEST(TempFolder, GoesWithEverythingInIt) {
    fs::path where;
    {
        const TempFolder folder;
        where = folder.path();
        folder.write("x.txt", "0 1\n");
        fs::create_directories(folder.path() / "a" / "b");
        folder.write("a/b/deep.txt", "deep");
        // A read-only folder holding a file: the file goes too.
        fs::create_directory(folder.path() / "ro");
        folder.write("ro/kept.txt", "kept");
        fs::permissions(folder.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        ASSERT_TRUE(fs::exists(folder.path() / "a" / "b" / "deep.txt"));
    }
    EXPECT_FALSE(fs::exists(where));
}

// A name no longer than the buffer is shown whole by failed_long, ellipsis and all.
TEST(ConsoleTexts, OnlyTheFirst259CharactersOfALongNameAreShown) {
    const std::string exact(259, 'n');
    EXPECT_EQ(failed_long(exact), " Failed to open file: " + exact + "... \n");
    EXPECT_EQ(failed_long(exact + "x"), failed_long(exact));
}

}  // namespace
}  // namespace tervalin::testing
