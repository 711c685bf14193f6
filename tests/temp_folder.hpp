// A fresh folder of its own under the system's temporary folder, removed with
// everything in it when the object goes. Standard C++ only, so the same code
// serves the tests on Linux, the Windows build of the unit tests and the
// benchmarks.
//
//   TempFolder folder;                    // e.g. /tmp/tervalin-test-3f9c0a1b7d2e4c55-1
//   TempFolder table("tervalin-table");   // e.g. /tmp/tervalin-table-8e01d3c4b5a69f70-2
//   folder.write("x.txt", "0 1\n");       // -> folder.path() / "x.txt", holding "0 1\n"
//   folder.read("x.txt")                  // -> "0 1\n"
//   folder.read("none.txt")               // -> "" (no such file)
//   folder.file("y.txt")                  // -> folder.path() / "y.txt", nothing created
//
// Names are the prefix, 64 random bits and a count of the folders this process
// made; a name already taken is never reused, as the folder is created only
// where none was. The folder is private to its owner; on the way out, read-only
// folders inside it are made writable so that all of it goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tervalin::testing {

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "tervalin-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    // The path of `name` in the folder.
    [[nodiscard]] std::filesystem::path file(const std::string& name) const { return path_ / name; }
    // Writes `contents` byte for byte to the file `name` in the folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& contents) const;
    // The whole contents of the file `name` in the folder, byte for byte; "" when it cannot be read.
    [[nodiscard]] std::string read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// The whole contents of any file, byte for byte; "" when it cannot be read.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

}  // namespace tervalin::testing
