// Output gathered in a block of memory and handed to a stdio stream in large
// writes: the one buffer of the principal strain files, the chart and the
// console summaries.
//
// OutputBuffer<N> holds up to N bytes. append() copies text in, handing the
// block to the stream with one fwrite whenever it is full. reserve(n) gives
// room for n bytes to format into in place, handing over what is held first
// when fewer than n are free; commit(k) keeps the first k of them.
// write_out() hands over what is held; finish() does that and flushes the
// stream. The first write or flush that fails is remembered with its errno
// (EIO when the C library sets none); from then on nothing more reaches the
// stream and every call says false. Nothing allocates or throws.
//
// With a block of 8 bytes:
//   append("abcde"), append("fghij")  -> fwrite "abcdefgh"; "ij" held
//   append of 20 bytes                 -> fwrite 8 bytes, fwrite 8 bytes; 4 held
//   5 held, reserve(3)                 -> no write; the room after the 5
//   5 held, reserve(4)                 -> fwrite the 5; the room at the block's start
//   finish() with "ij" held            -> fwrite "ij", fflush
//   an fwrite fails with ENOSPC        -> error() == ENOSPC; later calls false, no fwrite
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tervalin {

// The stream an output buffer writes to, and the first error met on it.
class OutputStream {
public:
    // Writes to `out` from now on, with no error.
    void attach(std::FILE* out) noexcept {
        out_ = out;
        error_ = 0;
    }
    // Writes `bytes` with one fwrite; false, writing nothing, once an error was met.
    [[nodiscard]] bool write(std::string_view bytes) noexcept;
    // Flushes the stream; false, flushing nothing, once an error was met.
    [[nodiscard]] bool flush() noexcept;
    // The errno of the first failed write or flush; 0 while none failed.
    [[nodiscard]] int error() const noexcept { return error_; }

private:
    std::FILE* out_ = nullptr;
    int error_ = 0;
};

template <std::size_t BlockSize>
class OutputBuffer {
    static_assert(BlockSize > 0);

public:
    static constexpr std::size_t kBlockSize = BlockSize;

    OutputBuffer() noexcept = default;
    explicit OutputBuffer(std::FILE* out) noexcept { attach(out); }
    // A copy would write the held bytes twice.
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Writes to `out` from now on, with nothing held and no error.
    void attach(std::FILE* out) noexcept {
        stream_.attach(out);
        used_ = 0;
    }

    // Text of any length; false once a write has failed.
    bool append(std::string_view text) noexcept {
        if (stream_.error() != 0) {
            return false;
        }
        while (!text.empty()) {
            if (used_ == BlockSize && !write_out()) {
                return false;
            }
            const std::size_t part = std::min(text.size(), BlockSize - used_);
            std::memcpy(block_.data() + used_, text.data(), part);
            used_ += part;
            text.remove_prefix(part);
        }
        return true;
    }

    // Room for `size` bytes (1 to the block size) to be written in place and
    // then kept with commit(); nullptr once a write has failed.
    [[nodiscard]] char* reserve(std::size_t size) noexcept {
        assert(size > 0 && size <= BlockSize);
        if (BlockSize - used_ >= size) {  // never after a failure: see refused()
            return block_.data() + used_;
        }
        return write_out() ? block_.data() : nullptr;
    }
    // Keeps the first `length` bytes of the room reserve() gave.
    void commit(std::size_t length) noexcept {
        assert(length <= BlockSize - used_);
        used_ += length;
    }

    // Hands what is held to the stream; false when that write, or one
    // before it, failed.
    [[nodiscard]] bool write_out() noexcept {
        if (!stream_.write(std::string_view(block_.data(), used_))) {
            return refused();
        }
        used_ = 0;
        return true;
    }
    // Hands what is held to the stream and flushes it; false when a write
    // or the flush failed.
    [[nodiscard]] bool finish() noexcept { return write_out() && (stream_.flush() || refused()); }

    // The errno of the first failed write or flush; 0 while none failed.
    [[nodiscard]] int error() const noexcept { return stream_.error(); }
    // Bytes held, not yet handed to the stream; the whole block once the stream failed.
    [[nodiscard]] std::size_t held() const noexcept { return used_; }

private:
    // Once the stream has failed the block counts as full: no call finds
    // room in it, and each goes to the stream, which refuses.
    bool refused() noexcept {
        used_ = BlockSize;
        return false;
    }

    std::size_t used_ = 0;
    OutputStream stream_;
    std::array<char, BlockSize> block_;  // not cleared: only what was put in is written
};

}  // namespace tervalin
