// The text of an input file as UTF-8 bytes, whatever form it was stored in:
// gzip-compressed or not, UTF-16 with a byte order mark or not.
//
// A gzip file is known by its first two bytes (1F 8B), never by its name, and
// is inflated as it is read; members one after another (as `cat a.gz b.gz`
// makes them) read as one text. Then, compressed or not, text that starts
// with a UTF-16 byte order mark (FF FE little-endian, FE FF big-endian) is
// turned into UTF-8 without the mark. Anything else passes through unchanged,
// a UTF-8 byte order mark included.
//
//   74 2C 78 0A                          -> "t,x\n"              (as it is)
//   EF BB BF 74                          -> EF BB BF 74          (the UTF-8 mark stays)
//   1F 8B ... (gzip of "t,x\n")          -> "t,x\n"              compressed()
//   FF FE 74 00 B0 00                    -> 74 C2 B0 = "t°"      encoding() utf16le
//   FE FF 00 B5 D8 35 DF 00              -> C2 B5 F0 9D 9C 80 = "µ𝜀"  encoding() utf16be
//   FF FE 00 D8 41 00                    -> EF BF BD 41          (a lone surrogate: U+FFFD)
//   FF FE 41                             -> EF BF BD             (an odd last byte: U+FFFD)
//   1F 8B ... cut short                  -> failed(), "the gzip data ends early"
//   1F 8B ... a wrong CRC                -> failed(), "the gzip data is corrupt (incorrect data check)"
//   gzip, then "junk"                    -> failed(), "the gzip data is followed by bytes that are
//                                           not gzip data"
//
// The form is told from the first bytes read, so standard input and pipes
// work as files do: nothing is ever sought. A failure is never an end: a read
// error (failed(), with the system's errno) or bad gzip data (failed(), with
// an English detail) stops the text. Text read before the failure is still
// handed out, the read that reaches the failure comes short, and read gives 0
// from then on. gzip text already handed out before its data turns out bad (a
// CRC is checked at the end of its member) stays handed out; the failure still
// follows it.
//
// attach allocates the buffers of the form it finds (64 KiB and zlib's 7 KiB
// state for gzip, 32 KiB for UTF-16, nothing for plain text; an object used
// again keeps them) and reads the first bytes. zlib's 32 KiB window comes with
// the first inflated byte, in attach unless the first gzip member is empty.
// Nothing else is allocated: memory stays the same for any length of file.
// Plain text is read straight into the caller's buffer.
//
// gzip data in a file that can be sought (a regular file, not a pipe) is
// inflated ahead on a thread of its own, so that inflating and the caller's
// work on the text go on at once; kReadAheadSize more bytes are held for it.
// The file itself is read on the caller's thread only, inside read(), into a
// ring of compressed blocks that the thread inflates into a ring of text
// blocks: the file may be closed or sought whenever no read() is under way.
// Where no thread can be had, or the file is a pipe, gzip data is inflated
// straight into the caller's buffer.
//
// A reader keeps a ByteInput& (or pointer) where it kept the std::FILE*, and
// reads as it read with std::fread:
//
//   const std::size_t got = input.read(buffer + end, wanted);
//   if (got < wanted) {              // was: std::fread(buffer + end, 1, wanted, file)
//       failed = input.failed();     // was: std::ferror(file) != 0
//       at_eof = true;               // reason: system_error() (errno), else failure_detail()
//   }
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>

namespace tervalin {

enum class InputEncoding { utf8, utf16le, utf16be };

class ByteInput {
public:
    static constexpr std::size_t kCompressedBufferSize = 64 * 1024;
    static constexpr std::size_t kUtf16BufferSize = 32 * 1024;
    // The gzip read-ahead's rings: of inflated text, and of the compressed
    // bytes it is inflated from, in blocks of one size.
    static constexpr std::size_t kReadAheadTextBlocks = 2;
    static constexpr std::size_t kReadAheadPackedBlocks = 1;
    static constexpr std::size_t kReadAheadBlockSize = 64 * 1024;
    // Both rings.
    static constexpr std::size_t kReadAheadSize =
        (kReadAheadTextBlocks + kReadAheadPackedBlocks) * kReadAheadBlockSize;

    // A moved-from object reads nothing until attached again.
    ByteInput() noexcept;
    ~ByteInput();
    ByteInput(ByteInput&& other) noexcept;
    ByteInput& operator=(ByteInput&& other) noexcept;
    ByteInput(const ByteInput&) = delete;
    ByteInput& operator=(const ByteInput&) = delete;

    // Starts reading `file` (open in binary mode, positioned at its start)
    // and reads its first bytes to tell its form; after it compressed() and
    // encoding() are known, or failed() is true. Allocates the buffers of that
    // form unless an earlier attach already did; may throw std::bad_alloc.
    // The caller keeps the file open while reading and closes it.
    void attach(std::FILE* file);

    // Up to `size` bytes of text into `out`: fewer only at the end of the text
    // or at a failure, 0 when none is left. Any size works, 1 included; a
    // UTF-8 character cut by `size` goes on in the next call.
    [[nodiscard]] std::size_t read(char* out, std::size_t size) noexcept;

    // All the text was handed out and nothing failed.
    [[nodiscard]] bool at_end() const noexcept;
    // A read error or bad gzip data ended the text. May turn true while text
    // read before the failure is still to be handed out.
    [[nodiscard]] bool failed() const noexcept { return failed_; }
    // The errno of a read error; 0 when no read failed (bad data included).
    [[nodiscard]] int system_error() const noexcept { return system_error_; }
    // What was wrong with the data, e.g. "the gzip data ends early"; "" for a
    // read error and when nothing failed.
    [[nodiscard]] const char* failure_detail() const noexcept { return detail_.data(); }
    // The file is gzip data.
    [[nodiscard]] bool compressed() const noexcept { return gzip_active_; }
    // The encoding of the (inflated) file: UTF-16 ones are told by their mark.
    [[nodiscard]] InputEncoding encoding() const noexcept { return encoding_; }
    // The file attached; nullptr before attach.
    [[nodiscard]] std::FILE* file() const noexcept { return file_; }
    // The bytes held for reading: the buffers and zlib's allocations.
    [[nodiscard]] std::size_t memory_held() const noexcept;

private:
    struct Gzip;   // zlib's stream and the compressed bytes
    struct Ahead;  // the gzip data inflated ahead on a thread of its own

    void fail_read(int error) noexcept;
    void fail_data(const char* what, const char* zlib_message) noexcept;
    void detect() noexcept;
    // The bytes under the text: the file's, or inflated from it.
    std::size_t source_read(unsigned char* out, std::size_t size) noexcept;
    std::size_t file_read(unsigned char* out, std::size_t size) noexcept;
    std::size_t inflate_read(unsigned char* out, std::size_t size) noexcept;
    bool refill_compressed() noexcept;
    // Forgets the last file's state and reading position: `file` from its start.
    void start_text(std::FILE* file) noexcept;
    // Sets up zlib for a gzip file whose first two bytes are `head`; false
    // with the failure set when zlib has no memory for it. May throw
    // std::bad_alloc.
    bool start_gzip(const std::array<unsigned char, 2>& head);
    // Starts inflating on a thread; false when no thread can be had.
    bool start_read_ahead(const std::array<unsigned char, 2>& head);
    // The text inflated ahead, and the file's bytes handed to the thread.
    std::size_t ahead_read(unsigned char* out, std::size_t size) noexcept;
    void supply_ahead() noexcept;
    bool next_member() noexcept;
    std::size_t transcode(char* out, std::size_t size) noexcept;
    std::size_t take_pending(char* out, std::size_t size) noexcept;

    std::FILE* file_ = nullptr;
    std::unique_ptr<Gzip> gzip_;
    std::unique_ptr<Ahead> ahead_;
    bool ahead_active_ = false;  // this file's gzip data comes through ahead_
    Ahead* fed_by_ = nullptr;    // the read-ahead's own inflater: its bytes come from there
    std::unique_ptr<unsigned char[]> units_;  // UTF-16 bytes not yet turned into UTF-8
    std::size_t units_pos_ = 0;
    std::size_t units_end_ = 0;
    std::array<unsigned char, 4> pending_{};  // bytes read ahead, or the rest of a character
    std::size_t pending_pos_ = 0;
    std::size_t pending_end_ = 0;
    bool gzip_active_ = false;
    InputEncoding encoding_ = InputEncoding::utf8;
    bool file_ended_ = false;  // the file gave its last byte, or failed
    bool source_done_ = true;  // the bytes under the text ended, or failed
    bool failed_ = false;
    int system_error_ = 0;
    std::array<char, 96> detail_{};
};

}  // namespace tervalin
