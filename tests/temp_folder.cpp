/*
 * Makes a private folder with a fresh name under the system temporary folder, and deletes it with
 * everything in it when the object is destroyed. The constructor tries up to 100 names made of the
 * prefix, 16 hex digits of random bits and a count shared by the whole process. It keeps the first
 * name that create_directory reports as new. The destructor makes the inner folders writable
 * before calling remove_all, and it ignores every error.
 */
#include "temp_folder.hpp"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tervalin::testing {
namespace {

namespace fs = std::filesystem;

std::string hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the last digit back, four bits per step, so leading zeros stay: 0x1f gives
    // fifteen '0's then "1f".
    for (std::size_t i = text.size(); i-- > 0; value >>= 4) {
        text[i] = kDigits[value & 0xf];
    }
    return text;
}

}  // namespace

TempFolder::TempFolder(std::string_view prefix) {
    // Atomic so that objects built at the same time on different threads still get different
    // counts.
    static std::atomic<unsigned long> made{0};
    const fs::path base = fs::temp_directory_path();
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Two draws fill the high and low halves of the 64 bits.
        const std::uint64_t bits = (std::uint64_t{entropy()} << 32) ^ std::uint64_t{entropy()};
        const fs::path candidate =
            base / (std::string(prefix) + "-" + hex(bits) + "-" + std::to_string(++made));
        // Creates the folder only if nothing has that name: false when it is taken.
        if (fs::create_directory(candidate)) {
            std::error_code ignored;
            // Replaces the permissions so only the owner can read, write or enter the folder.
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ignored);
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no free name for a temporary folder in " + base.string());
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto entry = fs::recursive_directory_iterator(path_, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
        // Symlinks are skipped so that targets outside the folder keep their permissions.
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

fs::path TempFolder::write(const std::string& name, const std::string& contents) const {
    const fs::path file = path_ / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(file, std::ios::binary) << contents;
    return file;
}

std::string TempFolder::read(const std::string& name) const { return read_file(path_ / name); }

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    // An unopened file yields no characters, so the result is "".
    contents << file.rdbuf();
    return contents.str();
}

}  // namespace tervalin::testing
