#include "output_buffer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.hpp"

#if defined(__GLIBC__)
#include <sys/types.h>
#endif

namespace tervalin {
namespace {

using testing::read_file;
using testing::TempFolder;

// A block of 8 bytes shows every edge with short texts.
using SmallBuffer = OutputBuffer<8>;

// A file opened for writing without stdio's own buffer, so that what the
// buffer hands over is in the file at once.
std::FILE* open_unbuffered(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file != nullptr) {
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    return file;
}

enum class Action { append, reserve, write_out, finish };

struct Step {
    Action action;
    std::string text;   // appended, or put into the reserved room
    std::size_t room;   // bytes reserved
    std::string wrote;  // the whole file after the step
    std::size_t held;   // bytes held after the step
};

bool apply(SmallBuffer& buffer, const Step& step) {
    switch (step.action) {
        case Action::append:
            return buffer.append(step.text);
        case Action::reserve: {
            char* const room = buffer.reserve(step.room);
            if (room == nullptr) {
                return false;
            }
            std::memcpy(room, step.text.data(), step.text.size());
            buffer.commit(step.text.size());
            return true;
        }
        case Action::write_out:
            return buffer.write_out();
        case Action::finish:
            return buffer.finish();
    }
    return false;
}

TEST(OutputBuffer, HandsOverWholeBlocksAndWhatIsLeftAtTheEnd) {
    using enum Action;
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } const cases[] = {
        {"a text straddling the block's end",
         {{append, "abcde", 0, "", 5},
          {append, "fghij", 0, "abcdefgh", 2},
          {finish, "", 0, "abcdefghij", 0}}},
        {"a full block waits for more",
         {{append, "abcdefgh", 0, "", 8},
          {append, "i", 0, "abcdefgh", 1},
          {finish, "", 0, "abcdefghi", 0}}},
        {"a text longer than two blocks",
         {{append, "0123456789abcdefghij", 0, "0123456789abcdef", 4},
          {finish, "", 0, "0123456789abcdefghij", 0}}},
        {"room that fits after what is held",
         {{append, "abcde", 0, "", 5}, {reserve, "xyz", 3, "", 8}, {finish, "", 0, "abcdexyz", 0}}},
        {"room that does not fit: what is held goes first, the unused room is dropped",
         {{append, "abcde", 0, "", 5},
          {reserve, "wx", 4, "abcde", 2},
          {append, "yz", 0, "abcde", 4},
          {finish, "", 0, "abcdewxyz", 0}}},
        {"room of a whole block",
         {{reserve, "ABCDEFGH", 8, "", 8},
          {reserve, "I", 1, "ABCDEFGH", 1},
          {finish, "", 0, "ABCDEFGHI", 0}}},
        {"write_out mid-way, empty texts",
         {{append, "", 0, "", 0},
          {append, "ab", 0, "", 2},
          {write_out, "", 0, "ab", 0},
          {write_out, "", 0, "ab", 0},
          {append, "", 0, "ab", 0},
          {finish, "", 0, "ab", 0}}},
    };
    const TempFolder folder;
    for (const Case& c : cases) {
        const std::filesystem::path path = folder.file("out.txt");
        std::FILE* const file = open_unbuffered(path);
        ASSERT_NE(file, nullptr);
        SmallBuffer buffer(file);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            EXPECT_TRUE(apply(buffer, step)) << c.what << ", step " << i;
            EXPECT_EQ(read_file(path), step.wrote) << c.what << ", step " << i;
            EXPECT_EQ(buffer.held(), step.held) << c.what << ", step " << i;
        }
        EXPECT_EQ(buffer.error(), 0) << c.what;
        std::fclose(file);
    }
}

// Every call after a failed write says false, writes nothing and leaves the
// first error as it was.
void expect_refused(SmallBuffer& buffer, int error, const char* what) {
    EXPECT_FALSE(buffer.append("x")) << what;
    EXPECT_EQ(buffer.reserve(1), nullptr) << what;
    EXPECT_FALSE(buffer.write_out()) << what;
    EXPECT_FALSE(buffer.finish()) << what;
    EXPECT_EQ(buffer.error(), error) << what;
}

// A stream open for reading only: the C library's own fwrite on such a
// stream gives the error number expected.
TEST(OutputBuffer, ReadOnlyStreamReportsTheLibrarysErrorAndRefusesMore) {
    const TempFolder folder;
    const std::filesystem::path path = folder.write("kept.txt", "kept");
    std::FILE* const probe = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(probe, nullptr);
    errno = 0;
    ASSERT_EQ(std::fwrite("abc", 1, 3, probe), 0u);
    const int expected = errno != 0 ? errno : EIO;
    std::fclose(probe);

    struct Case {
        const char* what;
        std::string text;
        bool first_call_fails;  // else the failure comes with finish()
    } const cases[] = {
        {"a text past the block", "0123456789", true},
        {"a short text, failing at the end", "abc", false},
    };
    for (const Case& c : cases) {
        std::FILE* const file = std::fopen(path.string().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        SmallBuffer buffer(file);
        EXPECT_EQ(buffer.append(c.text), !c.first_call_fails) << c.what;
        EXPECT_FALSE(buffer.finish()) << c.what;
        EXPECT_EQ(buffer.error(), expected) << c.what;
        expect_refused(buffer, expected, c.what);
        std::fclose(file);
        EXPECT_EQ(read_file(path), "kept") << c.what;
    }
}

TEST(OutputBuffer, AttachStartsAfresh) {
    const TempFolder folder;
    const std::filesystem::path path = folder.write("kept.txt", "kept");
    std::FILE* const read_only = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(read_only, nullptr);
    SmallBuffer buffer(read_only);
    EXPECT_FALSE(buffer.append("0123456789"));
    EXPECT_NE(buffer.error(), 0);
    std::fclose(read_only);

    std::FILE* const file = open_unbuffered(folder.file("new.txt"));
    ASSERT_NE(file, nullptr);
    buffer.attach(file);
    EXPECT_EQ(buffer.error(), 0);
    EXPECT_EQ(buffer.held(), 0u) << "nothing of the failed stream is carried over";
    EXPECT_TRUE(buffer.append("abc"));
    EXPECT_TRUE(buffer.finish());
    std::fclose(file);
    EXPECT_EQ(read_file(folder.file("new.txt")), "abc");
}

#if defined(__linux__)
// /dev/full takes no byte: a write reports ENOSPC, from fwrite when the
// stream is unbuffered, from fflush when stdio gathers the bytes first.
TEST(OutputBuffer, FullDeviceReportsNoSpaceOnce) {
    struct Case {
        const char* what;
        bool unbuffered;
        std::string text;
        bool append_fails;
    } const cases[] = {
        {"unbuffered, a text past the block", true, "0123456789", true},
        {"unbuffered, a short text", true, "abc", false},
        {"stdio's buffer, a text past the block", false, "0123456789", false},
    };
    for (const Case& c : cases) {
        std::FILE* const full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        if (c.unbuffered) {
            std::setvbuf(full, nullptr, _IONBF, 0);
        }
        SmallBuffer buffer(full);
        EXPECT_EQ(buffer.append(c.text), !c.append_fails) << c.what;
        EXPECT_FALSE(buffer.finish()) << c.what;
        EXPECT_EQ(buffer.error(), ENOSPC) << c.what;
        expect_refused(buffer, ENOSPC, c.what);
        std::fclose(full);
    }
}
#endif

#if defined(__GLIBC__)
// A stream that fails its first write with EDQUOT and every later one with
// EIO, counting the calls. stdio gathers what the buffer hands over and
// meets the failure when the buffer's finish() flushes; after that nothing
// more reaches the stream, not even 10,000 bytes that would fill stdio's own
// buffer.
struct FailingSink {
    int calls = 0;
};

ssize_t failing_write(void* cookie, const char*, std::size_t) {
    FailingSink& sink = *static_cast<FailingSink*>(cookie);
    errno = ++sink.calls == 1 ? EDQUOT : EIO;
    return -1;
}

TEST(OutputBuffer, FirstErrorIsKeptAndNoWriteFollowsIt) {
    FailingSink sink;
    cookie_io_functions_t functions{};
    functions.write = failing_write;
    std::FILE* const file = fopencookie(&sink, "w", functions);
    ASSERT_NE(file, nullptr);
    SmallBuffer buffer(file);
    EXPECT_TRUE(buffer.append("0123456789"));
    EXPECT_EQ(sink.calls, 0);
    EXPECT_FALSE(buffer.finish());
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(buffer.error(), EDQUOT);
    EXPECT_FALSE(buffer.append(std::string(10'000, 'z')));
    expect_refused(buffer, EDQUOT, "after EDQUOT");
    EXPECT_EQ(sink.calls, 1);
    std::fclose(file);
}
#endif

}  // namespace
}  // namespace tervalin
