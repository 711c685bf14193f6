/*
 * Tests ByteInput, which reads a FILE* as UTF-8 text: attach tells gzip data and UTF-16 behind a
 * byte order mark, and read gives the text in requests of any size. The helpers make gzip data
 * with zlib's deflate, UTF-16 bytes, temporary files and pipes fed by a thread. read_all reads to
 * the end and checks that exactly one of at_end and failed holds. The tests cover every form and
 * its edge cases, files of other tools, memory over megabytes, the read-ahead thread, cut and
 * corrupt gzip data, pipes, read errors, and attaching again and moving.
 */
#include "byte_input.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "temp_folder.hpp"

namespace tervalin {
namespace {

using std::string_literals::operator""s;

// The deleter of FilePointer: each file opened in these tests closes when its pointer is reset or
// leaves scope; unique_ptr never calls it for null.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// gzip data of `text` made by zlib's deflate: the writing side, which the
// class under test never uses.
std::string gzip(std::string_view text, int level = Z_DEFAULT_COMPRESSION) {
    // These are EXPECT checks rather than ASSERT, since gtest's ASSERT macros need a function
    // returning void. A windowBits of 16 + MAX_WBITS asks zlib for the gzip wrapper rather than
    // the zlib one.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    // deflateBound sizes the output for all of the input, so the single Z_FINISH call below must
    // end the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    // zlib's next_in is not const, hence the cast.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// `units` as UTF-16 bytes, little- or big-endian, behind their byte order mark.
std::string utf16(std::u16string_view units, bool little_endian, bool mark = true) {
    std::string bytes;
    if (mark) {
        bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    }
    for (const char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF);
        // Each unit is split into its low and high byte, put in the order of the chosen
        // endianness.
        const char high = static_cast<char>(unit >> 8);
        bytes += little_endian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// The same text twice: as UTF-8 from the compiler's narrow literal, as UTF-16
// from its u"" literal.
constexpr std::string_view kTextUtf8 =
    "t (s),\u03B5x (\u00B5\u03B5),T \u00B0C,\U0001D700\r\n0.001,12.5,-3.25,21.5\r\n";
// Both literals must spell the same text, because the UTF-16 cases are compared with kTextUtf8.
// The last character of the first line lies past U+FFFF, so the u"" literal holds it as a
// surrogate pair that a reader must join.
constexpr std::u16string_view kTextUtf16 =
    u"t (s),\u03B5x (\u00B5\u03B5),T \u00B0C,\U0001D700\r\n0.001,12.5,-3.25,21.5\r\n";

// What read_all saw: the text and the input's state once reading ended.
struct Reading {
    std::string text;
    bool at_end = false;
    bool failed = false;
    int system_error = 0;
    std::string detail;
};

// Reads all of `input` `chunk` bytes at a time, checking that only the last
// read comes short and that reads give 0 after it.
Reading read_all(ByteInput& input, std::size_t chunk) {
    Reading reading;
    std::vector<char> buffer(chunk);
    for (;;) {
        const std::size_t got = input.read(buffer.data(), chunk);
        reading.text.append(buffer.data(), got);
        // A read shorter than the request ends the loop, so an input whose size the chunk divides
        // ends with a read of 0.
        if (got < chunk) {
            break;
        }
    }
    EXPECT_EQ(input.read(buffer.data(), chunk), 0u);
    reading.at_end = input.at_end();
    reading.failed = input.failed();
    reading.system_error = input.system_error();
    reading.detail = input.failure_detail();
    // Exactly one of the two holds once the input is done.
    EXPECT_NE(reading.at_end, reading.failed);
    return reading;
}

// A temporary file holding `bytes`, opened for reading.
class BytesFile {
public:
    // folder_ is declared before file_, so it exists when this initializer writes the file into
    // it, and it is removed only after file_ has closed the file.
    explicit BytesFile(const std::string& bytes)
        : file_(std::fopen(folder_.write("input.bin", bytes).string().c_str(), "rb")) {
        EXPECT_NE(file_, nullptr);
    }
    [[nodiscard]] std::FILE* get() const noexcept { return file_.get(); }

private:
    testing::TempFolder folder_{"tervalin-bytes"};
    FilePointer file_;
};

// When `used` is given, the reader is moved into it so the caller can ask what attach found; the
// file itself closes on return.
Reading read_bytes(const std::string& bytes, std::size_t chunk, ByteInput* used = nullptr) {
    BytesFile file(bytes);
    ByteInput input;
    input.attach(file.get());
    Reading reading = read_all(input, chunk);
    if (used != nullptr) {
        *used = std::move(input);
    }
    return reading;
}

// The read end of a pipe that a thread fills with `bytes`, 1000 at a time.
class PipeInput {
public:
    explicit PipeInput(std::string bytes) : bytes_(std::move(bytes)) {
        int ends[2] = {-1, -1};
        EXPECT_EQ(pipe(ends), 0);
        file_.reset(fdopen(ends[0], "rb"));
        EXPECT_NE(file_, nullptr);
        // The writer captures this for bytes_, which lives until the destructor joins the thread.
        // It stops at the first failed write and closes its end, so the reader sees the end of the
        // data.
        writer_ = std::thread([this, out = ends[1]] {
            std::size_t at = 0;
            while (at < bytes_.size()) {
                // Parts of at most 1000 bytes, so the reader gets the data in short pieces.
                const std::size_t part = std::min<std::size_t>(1000, bytes_.size() - at);
                const ssize_t written = write(out, bytes_.data() + at, part);
                if (written <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(written);
            }
            close(out);
        });
    }
    ~PipeInput() {
        file_.reset();  // a writer still blocked gets EPIPE
        // Joined only after the read end is closed, so a writer still blocked cannot hold up the
        // join.
        writer_.join();
    }
    // Not copyable: the thread holds this.
    PipeInput(const PipeInput&) = delete;
    PipeInput& operator=(const PipeInput&) = delete;
    [[nodiscard]] std::FILE* get() const noexcept { return file_.get(); }

private:
    std::string bytes_;
    FilePointer file_;
    std::thread writer_;
};

// Lines of numbers that compress about as real tables do, `size` bytes or a
// little more.
std::string table_text(std::size_t size) {
    std::string text = "time,x,45,y\n";
    // A fixed seed and a linear congruential step give the same table every run.
    std::uint32_t state = 12345;
    // Whole lines are added until the size is reached, so the text overshoots it by less than one
    // line.
    for (std::size_t row = 0; text.size() < size; ++row) {
        state = state * 1103515245u + 12345u;
        text += std::to_string(row) + "." + std::to_string(state % 1000) + "," +
                std::to_string(static_cast<int>(state >> 20) - 2048) + ",-3.25," +
                std::to_string(state % 97) + "\n";
    }
    return text;
}

// The examples of the header's contract.
TEST(ByteInput, HeaderExamples) {
    EXPECT_EQ(read_bytes("t,x\n", 64).text, "t,x\n");
    EXPECT_EQ(read_bytes("\xEF\xBB\xBFt", 64).text, "\xEF\xBB\xBFt");
    ByteInput input;
    // Moving the reader into `input` lets compressed() and encoding() be checked for the same
    // bytes.
    EXPECT_EQ(read_bytes(gzip("t,x\n"), 64, &input).text, "t,x\n");
    EXPECT_TRUE(input.compressed());
    EXPECT_EQ(read_bytes("\xFF\xFEt\x00\xB0\x00"s, 64, &input).text, "t\xC2\xB0");
    EXPECT_EQ(input.encoding(), InputEncoding::utf16le);
    EXPECT_EQ(read_bytes("\xFE\xFF\x00\xB5\xD8\x35\xDF\x00"s, 64, &input).text,
              "\xC2\xB5\xF0\x9D\x9C\x80");
    EXPECT_EQ(input.encoding(), InputEncoding::utf16be);
    EXPECT_EQ(read_bytes("\xFF\xFE\x00\xD8\x41\x00"s, 64).text, "\xEF\xBF\xBD\x41");
    EXPECT_EQ(read_bytes("\xFF\xFE\x41", 64).text, "\xEF\xBF\xBD");

    const std::string packed = gzip("t,x\n");
    // Dropping the last byte cuts the gzip trailer short.
    EXPECT_EQ(read_bytes(packed.substr(0, packed.size() - 1), 64).detail,
              "the gzip data ends early");
    std::string bad_crc = packed;
    // The gzip trailer is the CRC-32 then the length, four bytes each, so size - 8 is the CRC's
    // first byte.
    bad_crc[bad_crc.size() - 8] ^= 1;
    EXPECT_EQ(read_bytes(bad_crc, 64).detail, "the gzip data is corrupt (incorrect data check)");
    // Bytes after the last member that start no new member are a failure of their own.
    EXPECT_EQ(read_bytes(packed + "junk", 64).detail,
              "the gzip data is followed by bytes that are not gzip data");
}

// Every form, read through requests of every size, gives the same text.
TEST(ByteInput, ReadsEveryFormThroughAnyRequestSize) {
    // For the case cut in a unit: 5 bytes are the 2 of the mark and 3 more, a unit and a half, so
    // the first member ends inside a unit.
    const std::string two_halves = utf16(kTextUtf16, true);
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        bool compressed;
        InputEncoding encoding;
    } cases[] = {
        {"plain", "t,x\n0,1\n", "t,x\n0,1\n", false, InputEncoding::utf8},
        {"empty", "", "", false, InputEncoding::utf8},
        {"one byte", "7", "7", false, InputEncoding::utf8},
        {"half a gzip mark is text", "\x1F", "\x1F", false, InputEncoding::utf8},
        {"1F not followed by 8B", "\x1F\x8A\x08", "\x1F\x8A\x08", false, InputEncoding::utf8},
        {"the UTF-8 mark stays", "\xEF\xBB\xBFt\n", "\xEF\xBB\xBFt\n", false, InputEncoding::utf8},
        {"FF alone", "\xFF", "\xFF", false, InputEncoding::utf8},
        {"FE then text", "\xFEtext", "\xFEtext", false, InputEncoding::utf8},
        {"UTF-8 as it is", std::string(kTextUtf8), std::string(kTextUtf8), false,
         InputEncoding::utf8},
        {"UTF-16 LE", utf16(kTextUtf16, true), std::string(kTextUtf8), false,
         InputEncoding::utf16le},
        {"UTF-16 BE", utf16(kTextUtf16, false), std::string(kTextUtf8), false,
         InputEncoding::utf16be},
        {"UTF-16 mark only", "\xFF\xFE", "", false, InputEncoding::utf16le},
        {"lone high surrogate", utf16(u"\xD800Z", true), "\uFFFDZ", false, InputEncoding::utf16le},
        {"high surrogate before a pair", utf16(u"\xD83D\xD83D\xDCC8", false), "\uFFFD\U0001F4C8",
         false, InputEncoding::utf16be},
        {"lone low surrogate", utf16(u"\xDC00Z", true), "\uFFFDZ", false, InputEncoding::utf16le},
        {"high surrogate at the end", utf16(u"A\xD800", false), "A\uFFFD", false,
         InputEncoding::utf16be},
        {"odd last byte", utf16(u"A", true) + "B", "A\uFFFD", false, InputEncoding::utf16le},
        {"NUL", utf16(std::u16string(1, u'\0'), true), "\0"s, false, InputEncoding::utf16le},
        {"a second mark is a character", utf16(u"A\uFEFF", true), "A\uFEFF", false,
         InputEncoding::utf16le},
        {"gzip", gzip("t,x\n0,1\n"), "t,x\n0,1\n", true, InputEncoding::utf8},
        {"gzip of nothing", gzip(""), "", true, InputEncoding::utf8},
        {"gzip of UTF-16 LE", gzip(utf16(kTextUtf16, true)), std::string(kTextUtf8), true,
         InputEncoding::utf16le},
        {"gzip of UTF-16 BE", gzip(utf16(kTextUtf16, false), 9), std::string(kTextUtf8), true,
         InputEncoding::utf16be},
        {"gzip of a UTF-8 mark", gzip("\xEF\xBB\xBFt"), "\xEF\xBB\xBFt", true, InputEncoding::utf8},
        {"two members", gzip("abc\n") + gzip("def\n"), "abc\ndef\n", true, InputEncoding::utf8},
        {"an empty member between", gzip("abc") + gzip("") + gzip("def"), "abcdef", true,
         InputEncoding::utf8},
        {"an empty member first", gzip("") + gzip("abc"), "abc", true, InputEncoding::utf8},
        {"UTF-16 cut between members in a unit",
         gzip(two_halves.substr(0, 5)) + gzip(two_halves.substr(5)), std::string(kTextUtf8), true,
         InputEncoding::utf16le},
        {"the mark cut between members", gzip("\xFF") + gzip("\xFE\x41\x00"s), "A", true,
         InputEncoding::utf16le},
        {"gzip inside gzip opens once", gzip(gzip("abc")), gzip("abc"), true, InputEncoding::utf8},
    };
    for (const auto& c : cases) {
        // The small sizes split the multi-byte sequences at many places; 1 << 20 is more than any
        // case holds.
        for (const std::size_t chunk : {1u, 2u, 3u, 5u, 7u, 64u, 4096u, 1u << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(chunk) + " at a time");
            ByteInput input;
            const Reading reading = read_bytes(c.bytes, chunk, &input);
            EXPECT_EQ(reading.text, c.text);
            EXPECT_TRUE(reading.at_end);
            EXPECT_EQ(input.compressed(), c.compressed);
            EXPECT_EQ(input.encoding(), c.encoding);
        }
    }
}

// Files written by Python's codecs and gzip module and by the gzip tool
// (fixtures/bytes/make_fixtures.sh), each against the text Python wrote.
TEST(ByteInput, ReadsFilesOfOtherTools) {
    // The fixtures lie beside this source file.
    const std::filesystem::path folder =
        std::filesystem::path(__FILE__).parent_path() / "fixtures" / "bytes";
    const struct {
        const char* name;
        InputEncoding encoding;
        bool compressed;
    } files[] = {
        {"utf16le_named.csv.gz", InputEncoding::utf16le, true},  // a file name in its header
        {"utf16be.csv", InputEncoding::utf16be, false},
        {"two_members.csv.gz", InputEncoding::utf8, true},  // a character cut between members
    };
    for (const auto& f : files) {
        const std::string expected =
            testing::read_file(folder / (std::string(f.name) + ".expected"));
        // An empty expected text fails here instead of being compared.
        ASSERT_FALSE(expected.empty()) << f.name;
        for (const std::size_t chunk : {1u, 4096u}) {
            SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(chunk) + " at a time");
            const FilePointer file(std::fopen((folder / f.name).string().c_str(), "rb"));
            ASSERT_NE(file, nullptr);
            ByteInput input;
            input.attach(file.get());
            // Checked before any read: attach has already found the form.
            EXPECT_EQ(input.encoding(), f.encoding);
            EXPECT_EQ(input.compressed(), f.compressed);
            const Reading reading = read_all(input, chunk);
            EXPECT_EQ(reading.text, expected);
            EXPECT_TRUE(reading.at_end);
        }
    }
}

// Megabytes of gzip data stream through the same buffers: memory after the
// first bytes is the memory at the end.
TEST(ByteInput, StreamsMegabytesInFixedMemory) {
    // 8u << 20 is 8 MiB, far more than the buffers hold, so the data must stream through them.
    const std::string text = table_text(8u << 20);
    const std::string wide = [&] {
        std::u16string units(text.begin(), text.end());
        // The text is ASCII, so each byte widens to its own unit, and position 1000 is the same in
        // units and in bytes. The UTF-8 form of the same character goes in at 1000 below.
        units.insert(units.begin() + 1000, u'\u00B5');  // one character of two UTF-8 bytes
        return utf16(units, false);
    }();
    std::string wide_text = text;
    wide_text.insert(1000, "\u00B5");
    const struct {
        const char* name;
        std::string bytes;
        const std::string& text;
    } cases[] = {
        {"gzip", gzip(text), text},
        {"gzip of UTF-16", gzip(wide), wide_text},
    };
    for (const auto& c : cases) {
        // A request of a power of two, one just below it, and a small one.
        for (const std::size_t chunk : {65536u, 65521u, 1000u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(chunk) + " at a time");
            BytesFile file(c.bytes);
            ByteInput input;
            input.attach(file.get());
            // Taken after attach and before any read.
            const std::size_t held = input.memory_held();
            EXPECT_GT(held, ByteInput::kCompressedBufferSize);
            // The read-ahead's rings beside zlib's buffers (a file can be sought).
            EXPECT_LE(held, ByteInput::kCompressedBufferSize + ByteInput::kUtf16BufferSize +
                                ByteInput::kReadAheadSize + (48u << 10));
            std::vector<char> buffer(chunk);
            std::string got;
            std::size_t most = held;
            for (std::size_t n; (n = input.read(buffer.data(), chunk)) > 0;) {
                got.append(buffer.data(), n);
                most = std::max(most, input.memory_held());
            }
            // No read may grow what is held.
            EXPECT_EQ(most, held);
            EXPECT_TRUE(input.at_end());
            // Compared with == so that a failure prints the sizes, not megabytes of text.
            EXPECT_TRUE(got == c.text) << got.size() << " bytes read of " << c.text.size();
        }
    }
}

// A gzip file is inflated ahead on a thread that never touches the file:
// between reads the caller may seek it back and attach again, or close it
// and let the reader go, in the middle of the text.
TEST(ByteInput, ReadAheadLeavesTheFileToTheCaller) {
    const std::string text = table_text(2u << 20);
    testing::TempFolder folder("tervalin-bytes");
    const std::filesystem::path path = folder.write("big.gz", gzip(text));
    std::vector<char> part(100000);
    {
        const FilePointer file(std::fopen(path.string().c_str(), "rb"));
        ByteInput input;
        input.attach(file.get());
        // The first 100000 bytes come out. Then the file goes back to its start and is attached
        // again, and the whole text must follow.
        ASSERT_EQ(input.read(part.data(), part.size()), part.size());
        EXPECT_EQ(text.compare(0, part.size(), part.data(), part.size()), 0);
        ASSERT_EQ(std::fseek(file.get(), 0, SEEK_SET), 0);
        input.attach(file.get());
        const Reading again = read_all(input, 65536);
        EXPECT_TRUE(again.at_end);
        EXPECT_TRUE(again.text == text) << again.text.size() << " bytes read again";
    }
    // The file is closed before any read and again in the middle of the text, with no check after
    // it. The test passes when the reader then goes without fault or hang.
    for (const std::size_t before : {std::size_t{0}, std::size_t{100000}}) {
        FilePointer file(std::fopen(path.string().c_str(), "rb"));
        ByteInput input;
        input.attach(file.get());
        ASSERT_EQ(input.read(part.data(), before), before);
        file.reset();  // closed under the read-ahead; the reader then goes
    }
}

// gzip data cut anywhere after its mark is a failure, never an end, and what
// came before the cut is the text's start; only the cut between the members
// is a whole file.
TEST(ByteInput, GzipCutShortIsAFailureAtEveryCut) {
    // Two members: the first 700 bytes of the text at level 9 and the rest at level 1.
    const std::string text = table_text(1500);
    const std::string first = gzip(text.substr(0, 700), 9);
    const std::string second = gzip(text.substr(700), 1);
    const std::string whole = first + second;
    const std::string wide_text = text.substr(0, 200) + std::string(kTextUtf8);
    const std::string wide =
        gzip(utf16(std::u16string(text.begin(), text.begin() + 200).append(kTextUtf16), true));
    testing::TempFolder folder("tervalin-bytes");
    const struct {
        const std::string& bytes;
        const std::string& text;
        std::size_t whole_at;  // a cut that leaves whole members
    } payloads[] = {{whole, text, first.size()}, {wide, wide_text, 0}};
    for (const auto& p : payloads) {
        // Cuts start at 2, past the two bytes of the gzip mark. A whole_at of 0 matches no cut, so
        // every cut of the UTF-16 payload must fail.
        for (std::size_t cut = 2; cut < p.bytes.size(); ++cut) {
            const std::filesystem::path path = folder.write("cut.gz", p.bytes.substr(0, cut));
            for (const std::size_t chunk : {1u, 4096u}) {
                SCOPED_TRACE("cut at " + std::to_string(cut) + ", " + std::to_string(chunk) +
                             " at a time");
                const FilePointer file(std::fopen(path.string().c_str(), "rb"));
                ByteInput input;
                input.attach(file.get());
                const Reading reading = read_all(input, chunk);
                // Whatever came out before the failure is a prefix of the text.
                EXPECT_EQ(p.text.compare(0, reading.text.size(), reading.text), 0)
                    << "the " << reading.text.size() << " bytes read are not the text's start";
                if (cut == p.whole_at) {
                    EXPECT_TRUE(reading.at_end);
                    // Cut exactly after the first member, its 700 bytes are a whole file.
                    EXPECT_EQ(reading.text, text.substr(0, 700));
                    continue;
                }
                EXPECT_TRUE(reading.failed);
                EXPECT_EQ(reading.detail, "the gzip data ends early");
                // A cut is a fault of the data, not of the system, so errno stays 0.
                EXPECT_EQ(reading.system_error, 0);
            }
        }
    }
}

// Bad gzip data, and what follows the last member, each with its detail.
TEST(ByteInput, BadGzipDataIsAFailureWithItsDetail) {
    const std::string text = "time,x\n0.001,12.5\n0.002,13\n";
    const std::string packed = gzip(text);
    // A copy of the gzip data with one byte replaced.
    const auto changed = [&](std::size_t at, char value) {
        std::string bytes = packed;
        bytes[at] = value;
        return bytes;
    };
    const std::size_t end = packed.size();
    // Byte 2 of a gzip header is the method and byte 3 the flags. zlib writes a 10-byte header
    // here, so byte 10 starts the first deflate block, where setting bits 0x06 makes its type 3,
    // which deflate reserves. After a whole member, one 1F or a whole mark may begin another
    // member, so it ends early; zeros, junk and 1F then 00 are not gzip data.
    const struct {
        const char* name;
        std::string bytes;
        const char* detail;
        bool text_whole;  // the fault comes after all of the text
    } cases[] = {
        {"CRC", changed(end - 8, static_cast<char>(packed[end - 8] ^ 1)),
         "the gzip data is corrupt (incorrect data check)", true},
        {"length", changed(end - 4, static_cast<char>(packed[end - 4] + 1)),
         "the gzip data is corrupt (incorrect length check)", true},
        {"method", changed(2, 7), "the gzip data is corrupt (unknown compression method)", false},
        {"reserved flag", changed(3, '\x20'), "the gzip data is corrupt (unknown header flags set)",
         false},
        {"block type 3", changed(10, static_cast<char>(packed[10] | 0x06)),
         "the gzip data is corrupt (invalid block type)", false},
        {"junk after", packed + "junk", "the gzip data is followed by bytes that are not gzip data",
         true},
        {"zeros after", packed + std::string(4, '\0'),
         "the gzip data is followed by bytes that are not gzip data", true},
        {"1F 00 after", packed + "\x1F"s + '\0',
         "the gzip data is followed by bytes that are not gzip data", true},
        {"1F after", packed + "\x1F", "the gzip data ends early", true},
        {"a mark after", packed + "\x1F\x8B", "the gzip data ends early", true},
        {"a header after", packed + packed.substr(0, 10), "the gzip data ends early", false},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {1u, 4096u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(chunk) + " at a time");
            ByteInput input;
            const Reading reading = read_bytes(c.bytes, chunk, &input);
            EXPECT_TRUE(input.compressed());
            EXPECT_TRUE(reading.failed);
            EXPECT_EQ(reading.detail, c.detail);
            EXPECT_EQ(reading.system_error, 0);
            // Only faults after all of the text let the whole text come out first.
            if (c.text_whole) {
                EXPECT_EQ(reading.text, text);
            }
        }
    }
}

// A pipe is read as a file is: nothing sought, short reads of the pipe put
// together.
TEST(ByteInput, ReadsPipes) {
    const std::string text = table_text(1u << 20);
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        InputEncoding encoding;
    } cases[] = {
        {"plain", text, text, InputEncoding::utf8},
        {"gzip, two members", gzip(text.substr(0, 1000)) + gzip(text.substr(1000)), text,
         InputEncoding::utf8},
        {"UTF-16", utf16(kTextUtf16, true), std::string(kTextUtf8), InputEncoding::utf16le},
        {"gzip of UTF-16", gzip(utf16(kTextUtf16, false)), std::string(kTextUtf8),
         InputEncoding::utf16be},
        {"gzip cut short", gzip(text).substr(0, 5000), "", InputEncoding::utf8},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {7u, 65536u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(chunk) + " at a time");
            // The pipe gives its data in pieces of at most 1000 bytes, as PipeInput writes it.
            PipeInput pipe(c.bytes);
            ByteInput input;
            input.attach(pipe.get());
            // The form is known before the first read.
            EXPECT_EQ(input.encoding(), c.encoding);
            const Reading reading = read_all(input, chunk);
            // An empty expected text marks the cut case: it must fail with its detail, and what
            // came out must be a prefix of the text.
            if (c.text.empty()) {
                EXPECT_EQ(reading.detail, "the gzip data ends early");
                EXPECT_EQ(text.compare(0, reading.text.size(), reading.text), 0);
            } else {
                EXPECT_TRUE(reading.text == c.text) << reading.text.size() << " bytes";
                EXPECT_TRUE(reading.at_end);
            }
        }
    }
}

// A read error keeps its errno and no detail; read gives 0 after it.
TEST(ByteInput, ReadErrorKeepsTheSystemsReason) {
    testing::TempFolder folder("tervalin-bytes");
    // Opening a folder for reading succeeds; reading it fails with EISDIR, already during attach.
    const FilePointer file(std::fopen(folder.path().string().c_str(), "rb"));  // a folder
    ASSERT_NE(file, nullptr);
    ByteInput input;
    input.attach(file.get());
    EXPECT_TRUE(input.failed());
    EXPECT_FALSE(input.at_end());
    EXPECT_EQ(input.system_error(), EISDIR);
    EXPECT_STREQ(input.failure_detail(), "");
    char byte = 0;
    // A read after the failure gives nothing and leaves the input failed.
    EXPECT_EQ(input.read(&byte, 1), 0u);
    EXPECT_TRUE(input.failed());
}

// One object for file after file, and moved in the middle of one: its
// buffers are kept, its state goes along.
TEST(ByteInput, AttachesAgainAndMoves) {
    // Each round reads the gzip file, then the UTF-16 one, then the plain one. The rewinds are
    // needed because round 0 read each file to its end.
    const std::string text = table_text(300000);
    BytesFile packed(gzip(text));
    BytesFile wide(utf16(kTextUtf16, true));
    BytesFile plain("t,x\n");
    ByteInput input;
    std::size_t held = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::rewind(packed.get());
        input.attach(packed.get());
        if (round == 0) {
            // What the gzip form holds before the UTF-16 buffer has ever been taken.
            held = input.memory_held();
        }
        // Round 0 holds exactly `held`; round 1 holds `held` plus kUtf16BufferSize, taken by the
        // UTF-16 file of round 0 and kept.
        EXPECT_EQ(input.memory_held(), held + (round == 0 ? 0 : ByteInput::kUtf16BufferSize));
        std::vector<char> half(text.size() / 2);
        ASSERT_EQ(input.read(half.data(), half.size()), half.size());
        // Moved in the middle of the text, the rest comes out of `moved`.
        ByteInput moved = std::move(input);
        EXPECT_EQ(input.read(half.data(), 1), 0u);  // the moved-from object reads nothing
        Reading rest = read_all(moved, 4096);
        EXPECT_TRUE(std::string(half.begin(), half.end()) + rest.text == text);
        EXPECT_TRUE(rest.at_end);
        // Moved back, so the same object and its buffers go on to the next files.
        input = std::move(moved);

        std::rewind(wide.get());
        input.attach(wide.get());
        EXPECT_FALSE(input.compressed());
        // Three bytes at a time, so multi-byte UTF-8 characters split across requests.
        EXPECT_EQ(read_all(input, 3).text, kTextUtf8);
        std::rewind(plain.get());
        input.attach(plain.get());
        EXPECT_EQ(input.encoding(), InputEncoding::utf8);
        EXPECT_EQ(read_all(input, 3).text, "t,x\n");
        // The buffers of both forms, taken once.
        EXPECT_EQ(input.memory_held(), held + ByteInput::kUtf16BufferSize);
    }
}

}  // namespace
}  // namespace tervalin
