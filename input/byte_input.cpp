/*
 * Turns an attached file into UTF-8 text. attach reads two bytes to tell gzip data from plain
 * bytes, then two bytes of the text to find a UTF-16 mark, and keeps any bytes that are not a mark
 * in pending_ for the first read. read hands out pending_ first, then either the source bytes as
 * they are or transcode's UTF-8, which pulls from source_read. source_read takes bytes from the
 * file, from inflate_read on this thread, or from ahead_read, where a second ByteInput inside
 * Ahead inflates on its own thread and is fed by supply_ahead through feed. fail_read and
 * fail_data both set source_done_, so each path stops at the first failure.
 */
#include "byte_input.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tervalin {

namespace {

// Written for a lone surrogate and for an odd last byte of UTF-16.
constexpr char32_t kReplacement = 0xFFFD;
// The header is sizeof(std::max_align_t) long, so the pointer handed to zlib keeps the alignment
// that malloc gave the block.
constexpr std::size_t kAllocationHeader = sizeof(std::max_align_t);

// zlib's allocations, counted in the size_t that `opaque` points to; each
// block keeps its size in front of it for the count on the way out.
voidpf counted_alloc(voidpf opaque, uInt items, uInt size) {
    // Both factors are widened before the multiply, so the product of two uInt values cannot wrap
    // in uInt.
    const std::size_t bytes = std::size_t{items} * std::size_t{size};
    void* block = std::malloc(kAllocationHeader + bytes);
    if (block == nullptr) {
        return Z_NULL;
    }
    // The size is stored in the header so that counted_free subtracts exactly what was added here.
    std::memcpy(block, &bytes, sizeof bytes);
    *static_cast<std::size_t*>(opaque) += bytes;
    return static_cast<unsigned char*>(block) + kAllocationHeader;
}

void counted_free(voidpf opaque, voidpf address) {
    if (address == Z_NULL) {
        return;
    }
    // Steps back over the header that counted_alloc put in front of the block.
    void* block = static_cast<unsigned char*>(address) - kAllocationHeader;
    std::size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    *static_cast<std::size_t*>(opaque) -= bytes;
    std::free(block);
}

// avail_out is a uInt, so larger requests are clamped; inflate_read loops and simply takes more
// passes.
uInt at_most_uint(std::size_t size) noexcept {
    return static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
}

// `out` needs room for 4 bytes; returns how many were written. For example, U+00B0 gives 0xC0|0x02
// = C2, then 0x80|0x30 = B0.
std::size_t put_utf8(char32_t code, unsigned char* out) noexcept {
    if (code < 0x80) {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 4;
}

// High surrogates are D800–DBFF and low ones DC00–DFFF.
bool is_high_surrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(char32_t unit) noexcept { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

// The destructor calls inflateEnd only after inflateInit2 succeeded. Copies are deleted because
// two copies of a z_stream would share zlib's state and end it twice.
struct ByteInput::Gzip {
    Gzip() noexcept = default;
    ~Gzip() {
        if (initialised) {
            inflateEnd(&stream);
        }
    }
    Gzip(const Gzip&) = delete;
    Gzip& operator=(const Gzip&) = delete;

    z_stream stream{};
    std::size_t zlib_held = 0;  // bytes zlib allocated for its state and window
    bool initialised = false;
    // Set on Z_STREAM_END; inflate_read then calls next_member before it inflates again.
    bool member_ended = false;  // the member read last ended with its trailer
    // refill_compressed moves the unread bytes to the front of this buffer and tops it up from the
    // file.
    std::array<unsigned char, kCompressedBufferSize> input;
};

// The reader's thread puts the file's bytes into `packed`; the thread
// inflates them through `inflater`, whose file is that ring, into `text`;
// the reader takes the text from there. Each ring's counters say how many
// blocks were ever put into it and taken from it; a slot belongs to one
// side at a time, by those counters, so only they need the lock.
struct ByteInput::Ahead {
    static constexpr std::size_t kTextBlocks = kReadAheadTextBlocks;
    static constexpr std::size_t kPackedBlocks = kReadAheadPackedBlocks;
    struct Packed {
        std::array<unsigned char, kReadAheadBlockSize> bytes;
        std::size_t size = 0;
    };
    struct Text {
        std::array<unsigned char, kReadAheadBlockSize> bytes;
        std::size_t size = 0;
        bool last = false;  // the text ends with this block: it ran out, or failed
        bool failed = false;
        // The inflater's failure is copied into the block, so the reader can report it without
        // touching the inflater while the thread runs.
        int system_error = 0;
        std::array<char, 96> detail{};
    };

    Ahead() noexcept = default;
    ~Ahead() { stop(); }
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    // Ends the thread, if any, and makes the rings empty.
    void stop() noexcept {
        if (thread.joinable()) {
            {
                const std::lock_guard lock(mutex);
                stopping = true;
            }
            changed.notify_all();
            thread.join();
        }
        stopping = false;
        packed_put = packed_taken = text_put = text_taken = 0;
        file_ended = false;
        file_error = 0;
        packed_pos = 0;
        holding_packed = false;
        holding_text = false;
        text_pos = 0;
    }

    // The thread: fills text blocks until the text ends or it is stopped.
    void run() noexcept {
        // Waits for a free text slot, then fills it outside the lock: the slot belongs to the
        // thread until text_put moves on. With kTextBlocks 2, text_put 5 and text_taken 3 mean the
        // ring is full, and the thread waits.
        for (;;) {
            std::size_t slot = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock,
                             [this] { return stopping || text_put - text_taken < kTextBlocks; });
                if (stopping) {
                    return;
                }
                slot = text_put % kTextBlocks;
            }
            Text& block = text[slot];
            block.size =
                inflater.read(reinterpret_cast<char*>(block.bytes.data()), block.bytes.size());
            // inflater.read gives fewer bytes than asked only at the end of the text or at a
            // failure, so a short block is the last one.
            block.last = block.size < block.bytes.size();
            block.failed = inflater.failed();
            block.system_error = inflater.system_error();
            block.detail = inflater.detail_;
            {
                const std::lock_guard lock(mutex);
                // When stopped during the inflate, text_put is not advanced, so the reader never
                // sees this block.
                if (stopping) {
                    return;  // the reading was cut short by stop(): nothing to hand out
                }
                ++text_put;
            }
            changed.notify_all();
            if (block.last) {
                return;
            }
        }
    }

    // The inflater's read of its file, on the thread: up to `size` of the
    // bytes the reader put, fewer only once the file ended (`error` its
    // errno, if it failed) or the thread is stopped.
    std::size_t feed(unsigned char* out, std::size_t size, int& error) noexcept {
        // When the ring is empty and the file has ended, it returns short with file_error. The
        // inflater's file_read turns that into its end or its failure.
        std::size_t done = 0;
        while (done < size) {
            if (!holding_packed) {
                std::unique_lock lock(mutex);
                changed.wait(
                    lock, [this] { return stopping || packed_put != packed_taken || file_ended; });
                // A stop returns error 0, so the inflater ends without a failure; run drops that
                // text anyway.
                if (stopping || packed_put == packed_taken) {
                    error = stopping ? 0 : file_error;
                    return done;
                }
                holding_packed = true;
                packed_pos = 0;
            }
            const Packed& block = packed[packed_taken % kPackedBlocks];
            const std::size_t count = std::min(size - done, block.size - packed_pos);
            std::memcpy(out + done, block.bytes.data() + packed_pos, count);
            packed_pos += count;
            done += count;
            // A slot is released only once it has been copied in full, so supply_ahead can refill
            // it.
            if (packed_pos == block.size) {
                holding_packed = false;
                {
                    const std::lock_guard lock(mutex);
                    ++packed_taken;
                }
                changed.notify_all();
            }
        }
        return done;
    }

    // Its fed_by_ points back at this Ahead, so its file_read calls feed and never calls fread.
    ByteInput inflater;
    std::array<Packed, kPackedBlocks> packed;
    std::array<Text, kTextBlocks> text;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t packed_put = 0;
    std::size_t packed_taken = 0;
    std::size_t text_put = 0;
    std::size_t text_taken = 0;
    bool file_ended = false;  // the reader put the file's last bytes
    int file_error = 0;       // and the file's read failed with this errno
    bool stopping = false;
    std::thread thread;
    // The thread's place in the compressed block it reads.
    bool holding_packed = false;
    std::size_t packed_pos = 0;
    // The reader's place in the text block it takes from.
    bool holding_text = false;
    std::size_t text_pos = 0;
};

ByteInput::ByteInput() noexcept = default;
ByteInput::~ByteInput() = default;
ByteInput::ByteInput(ByteInput&& other) noexcept { *this = std::move(other); }

// `other` is left with file_ended_ and source_done_ true, so it reads nothing until attached
// again. Moving the unique_ptr keeps the Ahead at its address, so a running thread's captured
// reference and the inflater's fed_by_ stay valid. The Ahead this object held before is destroyed,
// and its destructor stops its thread.
ByteInput& ByteInput::operator=(ByteInput&& other) noexcept {
    if (this != &other) {
        file_ = std::exchange(other.file_, nullptr);
        gzip_ = std::move(other.gzip_);
        ahead_ = std::move(other.ahead_);
        ahead_active_ = std::exchange(other.ahead_active_, false);
        fed_by_ = std::exchange(other.fed_by_, nullptr);
        units_ = std::move(other.units_);
        units_pos_ = std::exchange(other.units_pos_, 0);
        units_end_ = std::exchange(other.units_end_, 0);
        pending_ = other.pending_;
        pending_pos_ = std::exchange(other.pending_pos_, 0);
        pending_end_ = std::exchange(other.pending_end_, 0);
        gzip_active_ = std::exchange(other.gzip_active_, false);
        encoding_ = std::exchange(other.encoding_, InputEncoding::utf8);
        file_ended_ = std::exchange(other.file_ended_, true);
        source_done_ = std::exchange(other.source_done_, true);
        failed_ = std::exchange(other.failed_, false);
        system_error_ = std::exchange(other.system_error_, 0);
        detail_ = other.detail_;
        other.detail_[0] = '\0';
    }
    return *this;
}

void ByteInput::attach(std::FILE* file) {
    // The thread must stop before start_text and start_read_ahead reset the state and rings it
    // uses.
    if (ahead_) {
        ahead_->stop();
    }
    start_text(file);

    std::array<unsigned char, 2> head{};
    const std::size_t head_size = file_read(head.data(), head.size());
    std::array<unsigned char, 2> text = head;
    std::size_t text_size = head_size;
    // A file shorter than two bytes is plain. For gzip, the two magic bytes are handed to zlib and
    // the next two text bytes are inflated to look for a mark.
    if (head_size == 2 && head[0] == 0x1F && head[1] == 0x8B) {
        gzip_active_ = true;
        // A pipe is inflated here: the thread would hold its bytes ahead
        // of need, and a pipe may be slow to give them.
        if (std::ftell(file) >= 0 && start_read_ahead(head)) {
            // ahead_read may call supply_ahead, which reads the file on this thread.
            text_size = ahead_read(text.data(), text.size());
        } else {
            if (!start_gzip(head)) {
                return;
            }
            text_size = inflate_read(text.data(), text.size());
        }
    } else if (file_ended_) {
        source_done_ = true;
    }

    if (text_size == 2 && text[0] == 0xFF && text[1] == 0xFE) {
        encoding_ = InputEncoding::utf16le;
    } else if (text_size == 2 && text[0] == 0xFE && text[1] == 0xFF) {
        encoding_ = InputEncoding::utf16be;
    } else {
        // Kept bytes go out first through take_pending. For example, plain "ab" puts 61 62 in
        // pending_, and the file goes on from its third byte.
        if (text_size == 2 || !failed_) {  // a lone byte before a failure tells no form: dropped
            std::memcpy(pending_.data(), text.data(), text_size);
            pending_end_ = text_size;
        }
        return;
    }
    // Allocated only for UTF-16, and kept for later attaches.
    if (!units_) {
        units_.reset(new unsigned char[kUtf16BufferSize]);
    }
}

// Resets positions and flags only; the buffers and zlib's allocations are kept for reuse.
void ByteInput::start_text(std::FILE* file) noexcept {
    ahead_active_ = false;
    file_ = file;
    units_pos_ = units_end_ = 0;
    pending_pos_ = pending_end_ = 0;
    gzip_active_ = false;
    encoding_ = InputEncoding::utf8;
    source_done_ = false;
    file_ended_ = false;
    failed_ = false;
    system_error_ = 0;
    detail_[0] = '\0';
}

// The first call sets up zlib with 16 + MAX_WBITS, which means the gzip wrapper and a window of up
// to 32 KiB. Later calls use inflateReset and keep the allocations. The head bytes were already
// read from the file, so they are placed at the front of the input for zlib.
bool ByteInput::start_gzip(const std::array<unsigned char, 2>& head) {
    if (!gzip_) {
        gzip_.reset(new Gzip);
    }
    z_stream& stream = gzip_->stream;
    if (!gzip_->initialised) {
        stream.zalloc = counted_alloc;
        stream.zfree = counted_free;
        // Points the counting allocator at zlib_held, so memory_held includes zlib's blocks.
        stream.opaque = &gzip_->zlib_held;
        stream.next_in = Z_NULL;
        stream.avail_in = 0;
        if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {  // gzip only
            fail_data("there is no memory to inflate the gzip data", nullptr);
            return false;
        }
        gzip_->initialised = true;
    } else {
        inflateReset(&stream);
    }
    gzip_->member_ended = false;
    std::memcpy(gzip_->input.data(), head.data(), head.size());
    stream.next_in = gzip_->input.data();
    stream.avail_in = static_cast<uInt>(head.size());
    return true;
}

// The inflater shares file_ but never freads it because fed_by_ is set. If the thread cannot be
// created, attach inflates on this thread instead and calls start_gzip there.
bool ByteInput::start_read_ahead(const std::array<unsigned char, 2>& head) {
    if (!ahead_) {
        ahead_ = std::make_unique<Ahead>();
    }
    Ahead& ahead = *ahead_;
    ByteInput& inflater = ahead.inflater;
    inflater.start_text(file_);
    inflater.fed_by_ = &ahead;
    inflater.gzip_active_ = true;
    if (!inflater.start_gzip(head)) {
        return false;  // no memory: inflated here, where the failure is told
    }
    try {
        ahead.thread = std::thread([&ahead] { ahead.run(); });
    } catch (const std::system_error&) {
        return false;
    }
    ahead_active_ = true;
    return true;
}

// Runs on the caller's thread and freads into free packed slots until the ring is full or the file
// ends. The fread happens outside the lock because the slot is the reader's until packed_put moves
// on.
void ByteInput::supply_ahead() noexcept {
    Ahead& ahead = *ahead_;
    for (;;) {
        std::size_t slot = 0;
        {
            const std::lock_guard lock(ahead.mutex);
            if (ahead.file_ended || ahead.packed_put - ahead.packed_taken >= Ahead::kPackedBlocks) {
                return;
            }
            slot = ahead.packed_put % Ahead::kPackedBlocks;
        }
        Ahead::Packed& block = ahead.packed[slot];
        errno = 0;
        block.size = std::fread(block.bytes.data(), 1, block.bytes.size(), file_);
        const bool ended = block.size < block.bytes.size();
        // errno is consulted only after a short read that ferror confirms; an errno of 0 becomes
        // EIO.
        const int error = ended && std::ferror(file_) != 0 ? (errno != 0 ? errno : EIO) : 0;
        {
            const std::lock_guard lock(ahead.mutex);
            ++ahead.packed_put;
            // The end and its errno are published with the block, and feed checks for an empty
            // ring first, so the thread uses up this block before it sees the end.
            ahead.file_ended = ended;
            ahead.file_error = error;
        }
        ahead.changed.notify_all();
        if (ended) {
            return;
        }
    }
}

// While waiting for a text block, the reader keeps filling the packed ring itself, because only
// this thread reads the file. It waits on the condition only when the file has ended or the ring
// is full, and the thread then has work to do or is finishing.
std::size_t ByteInput::ahead_read(unsigned char* out, std::size_t size) noexcept {
    Ahead& ahead = *ahead_;
    std::size_t done = 0;
    while (done < size && !source_done_) {
        if (!ahead.holding_text) {
            supply_ahead();
            std::unique_lock lock(ahead.mutex);
            while (ahead.text_put == ahead.text_taken) {
                if (!ahead.file_ended &&
                    ahead.packed_put - ahead.packed_taken < Ahead::kPackedBlocks) {
                    lock.unlock();  // the thread may be waiting for the file's bytes
                    supply_ahead();
                    lock.lock();
                    continue;
                }
                ahead.changed.wait(lock);
            }
            ahead.holding_text = true;
            ahead.text_pos = 0;
        }
        const Ahead::Text& block = ahead.text[ahead.text_taken % Ahead::kTextBlocks];
        const std::size_t count = std::min(size - done, block.size - ahead.text_pos);
        std::memcpy(out + done, block.bytes.data() + ahead.text_pos, count);
        ahead.text_pos += count;
        done += count;
        if (ahead.text_pos < block.size) {
            continue;
        }
        // The last block is never released and holding_text stays set; source_done_ keeps any
        // later call from reaching it.
        if (block.last) {  // the text ends here, as the inflater found it
            source_done_ = true;
            if (block.failed) {
                failed_ = true;
                system_error_ = block.system_error;
                detail_ = block.detail;
            }
            break;
        }
        // Releasing the slot lets run refill it.
        ahead.holding_text = false;
        {
            const std::lock_guard lock(ahead.mutex);
            ++ahead.text_taken;
        }
        ahead.changed.notify_all();
    }
    return done;
}

std::size_t ByteInput::read(char* out, std::size_t size) noexcept {
    std::size_t done = 0;
    // pending_ holds up to two non-mark bytes from attach, or the tail of a character that
    // transcode cut. For example, "°" (C2 B0) read with size 1 gives C2; the next read gives B0.
    if (pending_pos_ != pending_end_) {
        done = take_pending(out, size);
        if (done == size) {
            return done;
        }
    }
    if (encoding_ == InputEncoding::utf8) {
        // UTF-8 goes straight into the caller's buffer.
        return done + source_read(reinterpret_cast<unsigned char*>(out + done), size - done);
    }
    return done + transcode(out + done, size - done);
}

bool ByteInput::at_end() const noexcept {
    // Needs file_, so a new or moved-from object is not at its end.
    return file_ != nullptr && source_done_ && !failed_ && pending_pos_ == pending_end_ &&
           units_pos_ == units_end_;
}

// Sums the owned buffers and zlib's counted blocks. The Ahead counts its rings through sizeof, and
// its inflater's zlib state through the recursive call.
std::size_t ByteInput::memory_held() const noexcept {
    std::size_t held = 0;
    if (gzip_) {
        held += sizeof(Gzip) + gzip_->zlib_held;
    }
    if (units_) {
        held += kUtf16BufferSize;
    }
    if (ahead_) {
        held += sizeof(Ahead) + ahead_->inflater.memory_held();
    }
    return held;
}

void ByteInput::fail_read(int error) noexcept {
    failed_ = true;
    source_done_ = true;
    // A read error never reports 0, so system_error() tells a read error from bad data.
    system_error_ = error != 0 ? error : EIO;
    detail_[0] = '\0';
}

void ByteInput::fail_data(const char* what, const char* zlib_message) noexcept {
    failed_ = true;
    source_done_ = true;
    // 0 marks a data failure. snprintf cuts the detail to fit 96 bytes.
    system_error_ = 0;
    if (zlib_message != nullptr && zlib_message[0] != '\0') {
        std::snprintf(detail_.data(), detail_.size(), "%s (%s)", what, zlib_message);
    } else {
        std::snprintf(detail_.data(), detail_.size(), "%s", what);
    }
}

std::size_t ByteInput::file_read(unsigned char* out, std::size_t size) noexcept {
    if (file_ended_ || size == 0) {
        return 0;
    }
    if (fed_by_ != nullptr) {  // the read-ahead's inflater: the bytes the reader put
        int error = 0;
        const std::size_t got = fed_by_->feed(out, size, error);
        if (got < size) {
            file_ended_ = true;
            if (error != 0) {
                fail_read(error);
            }
        }
        return got;
    }
    // errno is cleared so that a stale value is not reported; fail_read maps 0 to EIO.
    errno = 0;
    const std::size_t got = std::fread(out, 1, size, file_);
    // Any short read ends the file, and ferror decides whether it also failed.
    if (got < size) {
        file_ended_ = true;
        if (std::ferror(file_) != 0) {
            fail_read(errno);
        }
    }
    return got;
}

std::size_t ByteInput::source_read(unsigned char* out, std::size_t size) noexcept {
    if (source_done_) {
        return 0;
    }
    if (gzip_active_) {
        return ahead_active_ ? ahead_read(out, size) : inflate_read(out, size);
    }
    const std::size_t got = file_read(out, size);
    // For plain bytes, the source ends when the file does.
    source_done_ = file_ended_;
    return got;
}

// Moves the unused bytes to the front and fills the rest. For example, 3 bytes left at offset
// 65533 move to 0, and up to 65533 more are read. Returns false only when the read failed.
bool ByteInput::refill_compressed() noexcept {
    z_stream& stream = gzip_->stream;
    unsigned char* const buffer = gzip_->input.data();
    const std::size_t kept = stream.avail_in;
    if (kept > 0 && stream.next_in != buffer) {
        std::memmove(buffer, stream.next_in, kept);
    }
    const std::size_t got = file_read(buffer + kept, kCompressedBufferSize - kept);
    stream.next_in = buffer;
    stream.avail_in = static_cast<uInt>(kept + got);
    return !failed_;
}

// Reads until two bytes are held or the file ends, so the next member's magic can be checked. No
// bytes left is a clean end. A lone 1F at the end passes the first test and then fails as ending
// early. inflateReset keeps the window's allocation.
bool ByteInput::next_member() noexcept {
    z_stream& stream = gzip_->stream;
    while (stream.avail_in < 2 && !file_ended_) {
        if (!refill_compressed()) {
            return false;
        }
    }
    if (stream.avail_in == 0) {
        source_done_ = true;  // the last member ended with the file
        return false;
    }
    // The second byte is compared only when it is there.
    if (stream.next_in[0] != 0x1F || (stream.avail_in >= 2 && stream.next_in[1] != 0x8B)) {
        fail_data("the gzip data is followed by bytes that are not gzip data", nullptr);
        return false;
    }
    if (stream.avail_in < 2) {
        fail_data("the gzip data ends early", nullptr);
        return false;
    }
    inflateReset(&stream);
    gzip_->member_ended = false;
    return true;
}

std::size_t ByteInput::inflate_read(unsigned char* out, std::size_t size) noexcept {
    z_stream& stream = gzip_->stream;
    std::size_t done = 0;
    while (done < size && !source_done_) {
        if (gzip_->member_ended && !next_member()) {
            break;
        }
        // Refills only when the input is empty; otherwise inflate still has bytes to work on.
        if (stream.avail_in == 0 && !file_ended_ && !refill_compressed()) {
            break;
        }
        const uInt room = at_most_uint(size - done);
        stream.next_out = out + done;
        stream.avail_out = room;
        const int status = inflate(&stream, Z_NO_FLUSH);
        // The bytes written are the room given minus what inflate left unused.
        done += room - stream.avail_out;
        switch (status) {
            case Z_STREAM_END:
                gzip_->member_ended = true;
                break;
            case Z_OK:
                break;
            // With input still to come, the next pass refills; only an empty input after the
            // file's end means the data was cut short.
            case Z_BUF_ERROR:  // no progress: the input is used up
                if (stream.avail_in == 0 && file_ended_) {
                    fail_data("the gzip data ends early", nullptr);
                }
                break;
            case Z_MEM_ERROR:
                fail_data("there is no memory to inflate the gzip data", nullptr);
                break;
            default:
                // zlib's message, such as "incorrect data check", is added in parentheses.
                fail_data("the gzip data is corrupt", stream.msg);
                break;
        }
    }
    return done;
}

std::size_t ByteInput::take_pending(char* out, std::size_t size) noexcept {
    const std::size_t count = std::min(size, pending_end_ - pending_pos_);
    std::memcpy(out, pending_.data() + pending_pos_, count);
    pending_pos_ += count;
    return count;
}

// Keeps at least 4 bytes in units_ while the source lasts, so a surrogate pair is never split by a
// refill; the 1–3 leftover bytes are moved to the front first. For the pair D835 DF00: 0x10000 +
// (0x35 << 10) + 0x300 = 0x1D700, which encodes as F0 9D 9C 80.
std::size_t ByteInput::transcode(char* out, std::size_t size) noexcept {
    unsigned char* const units = units_.get();
    const bool little = encoding_ == InputEncoding::utf16le;
    const auto unit_at = [little](const unsigned char* p) noexcept -> char32_t {
        return little ? char32_t{p[0]} | (char32_t{p[1]} << 8) : (char32_t{p[0]} << 8) | p[1];
    };
    std::size_t done = 0;
    while (done < size) {
        std::size_t left = units_end_ - units_pos_;
        if (left < 4 && !source_done_) {  // a surrogate pair takes 4 bytes
            std::memmove(units, units + units_pos_, left);
            units_pos_ = 0;
            units_end_ = left + source_read(units + left, kUtf16BufferSize - left);
            left = units_end_;
        }
        if (left == 0) {
            break;
        }
        // Fewer than 4 bytes left: the source has ended, or failed and cut the
        // last character, which is then dropped.
        const unsigned char* const p = units + units_pos_;
        char32_t code = kReplacement;
        std::size_t used = 2;
        // After a clean end, the odd byte becomes U+FFFD; after a failure, it is dropped.
        if (left == 1) {
            if (failed_) {
                break;
            }
            used = 1;  // an odd last byte
        } else {
            const char32_t first = unit_at(p);
            // A high surrogate without a low one after it becomes U+FFFD and uses 2 bytes, so the
            // next unit is read on its own. A lone low surrogate is also U+FFFD.
            if (is_high_surrogate(first)) {
                if (left >= 4 && is_low_surrogate(unit_at(p + 2))) {
                    code = 0x10000 + ((first - 0xD800) << 10) + (unit_at(p + 2) - 0xDC00);
                    used = 4;
                } else if (left < 4 && failed_) {
                    break;
                }
            } else if (!is_low_surrogate(first)) {
                code = first;
            }
        }
        units_pos_ += used;
        std::array<unsigned char, 4> bytes{};
        const std::size_t length = put_utf8(code, bytes.data());
        const std::size_t fits = std::min(length, size - done);
        std::memcpy(out + done, bytes.data(), fits);
        done += fits;
        // pending_ is empty at this point, because read drained it first; and since done has
        // reached size, the loop ends here.
        if (fits < length) {  // the rest of the character goes out with the next read
            std::memcpy(pending_.data(), bytes.data() + fits, length - fits);
            pending_pos_ = 0;
            pending_end_ = length - fits;
        }
    }
    return done;
}

}  // namespace tervalin
