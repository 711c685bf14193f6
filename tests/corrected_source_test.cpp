#include "corrected_source.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace tervalin {
namespace {

// Rows from a vector; reading row `fail_at` fails instead. Counts the rows it
// handed out, so a test sees how far the source was read.
class VectorSource final : public RowSource {
public:
    explicit VectorSource(std::vector<SampleRow> rows, std::size_t fail_at = SIZE_MAX)
        : rows_(std::move(rows)), fail_at_(fail_at) {}

    bool read_row(SampleRow& row) noexcept override {
        if (next_ == fail_at_) {
            failure_.input = 0;
            failure_.line = static_cast<std::int64_t>(next_) + 1;
            return false;
        }
        if (next_ >= rows_.size()) {
            return false;
        }
        row = rows_[next_++];
        return true;
    }
    UnusedInput unused_input(const LoopStop&) noexcept override { return {}; }
    const InputFailure& failure() const noexcept override { return failure_; }

    [[nodiscard]] std::size_t handed_out() const noexcept { return next_; }

private:
    std::vector<SampleRow> rows_;
    std::size_t fail_at_;
    std::size_t next_ = 0;
    InputFailure failure_;
};

// What reading a corrected source gave.
struct Reading {
    std::vector<SampleRow> rows;
    std::string failure;
    std::array<double, 3> offsets{};
    std::int64_t zero_rows = 0;
    std::size_t inner_read = 0;  // rows the inner sources handed out
};

// Reads up to `limit` rows one by one, or in blocks of sizes from `random`
// when it is given, from `rows` corrected as `request` asks; `rewind` reads
// the zero window from a second source over the same rows, else it is held.
Reading read_corrected(const std::vector<SampleRow>& rows, const CorrectionRequest& request,
                       bool rewind, std::mt19937_64* random = nullptr, std::size_t limit = SIZE_MAX,
                       std::size_t fail_at = SIZE_MAX) {
    VectorSource first(rows, fail_at);
    VectorSource again(rows, fail_at);
    CorrectedSource::Rewind anew;
    if (rewind) {
        anew = [&again]() -> RowSource* { return &again; };
    }
    CorrectedSource source(first, request, anew);
    Reading reading;
    std::vector<SampleRow> block(300);
    while (reading.rows.size() < limit) {
        std::size_t asked = random == nullptr ? 1 : 1 + (*random)() % block.size();
        asked = std::min(asked, limit - reading.rows.size());
        const std::size_t read = random == nullptr
                                     ? (source.read_row(block[0]) ? 1 : 0)
                                     : source.read_rows(std::span(block).first(asked));
        reading.rows.insert(reading.rows.end(), block.begin(),
                            block.begin() + static_cast<std::ptrdiff_t>(read));
        if (read < asked) {
            break;
        }
    }
    reading.failure = source.failure().detail_text();
    reading.offsets = source.offsets();
    reading.zero_rows = source.zero_window_rows();
    reading.inner_read = first.handed_out() + again.handed_out();
    return reading;
}

bool same_rows(const std::vector<SampleRow>& a, const std::vector<SampleRow>& b) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (bits(a[i].time) != bits(b[i].time) || bits(a[i].x) != bits(b[i].x) ||
            bits(a[i].d) != bits(b[i].d) || bits(a[i].y) != bits(b[i].y)) {
            return false;
        }
    }
    return true;
}

// The examples of the source's contract, word for word.
TEST(CorrectedSource, HeaderExamples) {
    const std::vector<SampleRow> unloaded{
        {0, 12, -8, 5}, {0, 12, -8, 5}, {0, 12, -8, 5}, {0.003, 487, -233, -320}};
    CorrectionRequest zero_rows;
    zero_rows.zero_rows = 3;
    for (const bool rewind : {true, false}) {
        const Reading r = read_corrected(unloaded, zero_rows, rewind);
        EXPECT_EQ(r.offsets, (std::array<double, 3>{12, -8, 5}));
        EXPECT_TRUE(
            same_rows(r.rows, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.003, 475, -225, -325}}))
            << rewind;
        EXPECT_EQ(r.failure, "");
    }

    // Rows every millisecond: the first two are inside 0.002 s of the first.
    const std::vector<SampleRow> ms{{0, 1, 10, 100}, {0.001, 3, 30, 300}, {0.002, 50, 50, 50}};
    CorrectionRequest zero_seconds;
    zero_seconds.zero_seconds = 0.002;
    const Reading by_time = read_corrected(ms, zero_seconds, true);
    EXPECT_EQ(by_time.zero_rows, 2);
    EXPECT_EQ(by_time.offsets, (std::array<double, 3>{2, 20, 200}));

    // From 1 to 2 s, offsets from the file's first row, which is outside.
    const std::vector<SampleRow> seconds{
        {0, 10, 10, 10}, {1, 11, 12, 13}, {1.5, 20, 20, 20}, {2, 30, 30, 30}};
    CorrectionRequest window;
    window.zero_rows = 1;
    window.from = 1;
    window.to = 2;
    EXPECT_TRUE(
        same_rows(read_corrected(seconds, window, true).rows, {{1, 1, 2, 3}, {1.5, 10, 10, 10}}));

    CorrectionRequest zero_ten;
    zero_ten.zero_rows = 10;
    EXPECT_EQ(read_corrected(seconds, zero_ten, true).failure,
              "--zero 10: the recording holds 4 rows");

    const std::vector<SampleRow> to_two{{0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}};
    CorrectionRequest from_five;
    from_five.from = 5;
    EXPECT_EQ(read_corrected(to_two, from_five, true).failure,
              "no row in the time window from 5 s: the rows run from 0 s to 2 s");
}

// Blocks of any size give the rows, the offsets and the failure one by one
// reading gives, and read the inner source exactly as far, whatever is
// asked: windows by rows or time, held or read again, a start time, an end
// time, a failing inner source, and a row limit in the middle.
TEST(CorrectedSource, BlocksReadAsOneByOne) {
    std::mt19937_64 random(20261213);
    std::normal_distribution<double> noise(0.0, 200.0);
    std::vector<SampleRow> rows(3000);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = {static_cast<double>(i) * 0.001, noise(random), noise(random), noise(random)};
    }
    std::vector<CorrectionRequest> requests(7);
    requests[1].zero_rows = 100;
    requests[2].zero_seconds = 0.25;
    requests[2].from = 0.5;
    requests[3].gauges.invert = {false, true, false};
    requests[3].gauges.gauge_factor = GaugeFactorPair{2.0, 2.1};
    requests[3].gauges.transverse = std::array<double, 3>{0.02, 0.03, 0.01};
    requests[3].zero_rows = 1000;
    requests[4].from = 1.2345;
    requests[4].to = 2.5;
    requests[5].from = 9;  // past the last row
    requests[6].gauges.offset = {1, 2, 3};
    requests[6].offsets_given = true;
    requests[6].from = 0.2;

    for (std::size_t k = 0; k < requests.size(); ++k) {
        for (const bool rewind : {true, false}) {
            for (const std::size_t fail_at : {SIZE_MAX, std::size_t{2222}}) {
                for (const std::size_t limit : {SIZE_MAX, std::size_t{777}}) {
                    const CorrectionRequest& request = requests[k];
                    const Reading one =
                        read_corrected(rows, request, rewind, nullptr, limit, fail_at);
                    const Reading blocks =
                        read_corrected(rows, request, rewind, &random, limit, fail_at);
                    const std::string what = "request " + std::to_string(k) +
                                             (rewind ? ", read again" : ", held") +
                                             (fail_at == SIZE_MAX ? "" : ", failing") +
                                             (limit == SIZE_MAX ? "" : ", limited");
                    EXPECT_TRUE(same_rows(one.rows, blocks.rows)) << what;
                    EXPECT_EQ(one.failure, blocks.failure) << what;
                    EXPECT_EQ(one.offsets, blocks.offsets) << what;
                    EXPECT_EQ(one.inner_read, blocks.inner_read) << what;
                }
            }
        }
    }
    // The cases do what they are meant to: rows left out, a row limit met.
    EXPECT_EQ(read_corrected(rows, requests[4], true).rows.size(), 2500 - 1235);
    EXPECT_EQ(read_corrected(rows, requests[5], true).failure,
              "no row in the time window from 9 s: the rows run from 0 s to 2.999 s");
    EXPECT_EQ(read_corrected(rows, requests[1], true, nullptr, 777).rows.size(), 777);
}

}  // namespace
}  // namespace tervalin
