#include "channel_reader.hpp"

#include <cstddef>
#include <cstring>

#include "number_scanner.hpp"

namespace tervalin {
namespace {

// The C isspace set in the "C" locale, without the locale lookup.
constexpr bool is_space(int c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void ChannelStream::attach(std::FILE* file, std::span<char> buffer) noexcept {
    file_ = file;
    buffer_ = buffer.data();
    capacity_ = buffer.size();
    pos_ = 0;
    end_ = 0;
    at_eof_ = file == nullptr;
    failed_ = false;
    last_status_ = ReadStatus::pair;
}

bool ChannelStream::fill() noexcept {
    if (at_eof_) {
        return false;
    }
    if (pos_ > 0) {  // keep the unread tail: a number may continue in the next block
        std::memmove(buffer_, buffer_ + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == capacity_) {
        return false;
    }
    const std::size_t wanted = capacity_ - end_;
    const std::size_t got = std::fread(buffer_ + end_, 1, wanted, file_);
    end_ += got;
    if (got < wanted) {
        failed_ = std::ferror(file_) != 0;
        at_eof_ = std::feof(file_) != 0 || failed_;
    }
    return got > 0;
}

bool ChannelStream::ensure(std::size_t count) noexcept {
    while (end_ - pos_ < count) {
        if (!fill()) {
            return false;
        }
    }
    return true;
}

bool ChannelStream::skip_space() noexcept {
    for (;;) {
        while (pos_ < end_ && is_space(static_cast<unsigned char>(buffer_[pos_]))) {
            ++pos_;
        }
        if (pos_ < end_) {
            return true;
        }
        if (!fill()) {
            return false;
        }
    }
}

bool ChannelStream::read_number(double& value) noexcept {
    const char* first = buffer_ + pos_;
    const PrefixScan scan = scan_number_prefix(first, buffer_ + end_);
    if (scan.touched_end && !at_eof_) {
        return read_long_number(value);  // the number may go on in the next block
    }
    if (scan.result.ec != std::errc{}) {
        return false;
    }
    value = scan.result.value;
    pos_ += static_cast<std::size_t>(scan.result.ptr - first);
    return true;
}

bool ChannelStream::read_long_number(double& value) noexcept {
    // Reads through refills; the scanner never looks more than three bytes
    // ahead (e, sign, digit), so a buffer of kMinChannelBufferSize always suffices.
    class StreamSource final : public CharacterSource {
    public:
        explicit StreamSource(ChannelStream& stream) noexcept : stream_(stream) {}
        int peek(std::size_t offset) noexcept override {
            if (!stream_.ensure(offset + 1)) {
                return -1;
            }
            return static_cast<unsigned char>(stream_.buffer_[stream_.pos_ + offset]);
        }
        void advance(std::size_t count) noexcept override { stream_.pos_ += count; }

    private:
        ChannelStream& stream_;
    };
    StreamSource source(*this);
    return scan_number_from(source, value);
}

ReadStatus ChannelStream::read_pair(double& time, double& strain) noexcept {
    double new_time = 0.0;
    double new_strain = 0.0;
    ReadStatus status = ReadStatus::pair;
    if (!skip_space()) {
        status = ReadStatus::end_of_data;
    } else if (!read_number(new_time)) {
        status = ReadStatus::not_a_number;
    } else if (!skip_space() || !read_number(new_strain)) {
        status = ReadStatus::half_pair;
    }
    if (failed_) {
        status = ReadStatus::read_error;  // what came before the error is suspect
    }
    if (status == ReadStatus::pair) {
        time = new_time;
        strain = new_strain;
    }
    last_status_ = status;
    return status;
}

bool ChannelStream::has_text_left() noexcept { return skip_space() || failed_; }

bool read_sample_row(std::span<GaugeChannel, kChannelCount> channels, SampleRow& row) noexcept {
    for (GaugeChannel& channel : channels) {
        // Every channel writes the row's time, so the Y-axis file's time stays.
        if (channel.stream.read_pair(row.time, channel.strain) != ReadStatus::pair) {
            return false;
        }
    }
    row.x = channels[0].strain;
    row.d = channels[1].strain;
    row.y = channels[2].strain;
    return true;
}

UnusedData find_unused_data(std::span<GaugeChannel, kChannelCount> channels,
                            bool row_limit_reached) noexcept {
    // The first channel, from `first` on, with text past the white space ahead.
    const auto first_with_text_left = [&](int first, UnusedReason reason) noexcept {
        for (int c = first; c < kChannelCount; ++c) {
            if (channels[static_cast<std::size_t>(c)].stream.has_text_left()) {
                return UnusedData{c, reason};
            }
        }
        return UnusedData{};
    };
    if (row_limit_reached) {
        return first_with_text_left(0, UnusedReason::row_limit);
    }
    // The failed row read every channel up to the one that failed; the ones
    // before it gave a pair that is now not kept, the ones after it were not read.
    int failed = 0;
    while (failed < kChannelCount - 1 &&
           channels[static_cast<std::size_t>(failed)].stream.last_status() == ReadStatus::pair) {
        ++failed;
    }
    switch (channels[static_cast<std::size_t>(failed)].stream.last_status()) {
        case ReadStatus::not_a_number:
        case ReadStatus::half_pair:
            return {failed, UnusedReason::not_a_pair};
        case ReadStatus::read_error:
            return {failed, UnusedReason::read_error};
        case ReadStatus::pair:  // no read failed: nothing was left behind
            return {};
        case ReadStatus::end_of_data:
            break;
    }
    if (failed > 0) {
        return {0, UnusedReason::other_file_ended};
    }
    return first_with_text_left(1, UnusedReason::other_file_ended);
}

UnusedInput ChannelRowSource::unused_input(const LoopStop& stop) noexcept {
    const UnusedData unused = find_unused_data(channels_, stop.row_limit_reached);
    UnusedInput result;
    result.input = unused.channel;
    switch (unused.reason) {
        case UnusedReason::not_a_pair:
            set_reason(result, "it is not a time and strain pair");
            break;
        case UnusedReason::read_error:
            set_reason(result, "the file could not be read");
            break;
        case UnusedReason::other_file_ended:
            set_reason(result, "another channel file ended before it");
            break;
        case UnusedReason::row_limit:
            std::snprintf(result.reason.data(), result.reason.size(),
                          "the limit of %lld rows was reached", static_cast<long long>(stop.rows));
            break;
        case UnusedReason::none:
            result.input = -1;
            break;
    }
    return result;
}

}  // namespace tervalin
