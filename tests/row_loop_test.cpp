/*
 * These tests drive run_row_loop with a fake source and fake sinks and check what comes out. The
 * source makes rows in which all three gauges equal the row's index, so each e1 a sink records can
 * be checked against that index. BlockSource and BlockSink go through the block entry points that
 * RowSource and RowSink provide, and they count those calls. The sinks record every row they take,
 * so the tests can check row count, order, the limit and how the row loop ends. They also record
 * whether the sinks were started, finished or abandoned, and a source or sink can be told to fail
 * at a chosen row.
 */
#include "row_loop.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace tervalin {
namespace {

// The largest int64_t, so min(rows, limit) is just rows, and no test case's row count reaches this
// limit.
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// Rows i = 0, 1, ...: time i / 1000 and three gauges of i microstrain, whose
// principal strains are e1 = e2 = i exactly (the shear is zero). With
// `fail_at`, reading that row fails instead.
class CountingSource : public RowSource {
public:
    // The default fail_at of -1 never matches next_, because next_ starts at 0 and only grows, so
    // a source built without it never fails.
    CountingSource(std::int64_t rows, std::int64_t fail_at = -1) : rows_(rows), fail_at_(fail_at) {}

    bool read_row(SampleRow& row) noexcept override {
        if (next_ == fail_at_) {
            failure_.input = 0;
            failure_.line = next_ + 1;
            return false;
        }
        if (next_ >= rows_) {
            return false;
        }
        const auto i = static_cast<double>(next_++);
        // The fields are time, x, d and y, so row 5 reads {0.005, 5, 5, 5}.
        row = {i / 1000.0, i, i, i};
        return true;
    }
    // Records the stop the loop reported, so the test can check it against the row count the loop
    // returned.
    UnusedInput unused_input(const LoopStop& stop) noexcept override {
        stop_ = stop;
        return {};
    }
    const InputFailure& failure() const noexcept override { return failure_; }

    LoopStop stop_;

private:
    std::int64_t rows_;
    std::int64_t fail_at_;
    std::int64_t next_ = 0;
    InputFailure failure_;
};

// The same rows, read many at a time.
class BlockSource final : public CountingSource {
public:
    using CountingSource::CountingSource;
    // Counts each block read so the test can bound how many reads the loop made.
    std::size_t read_rows(std::span<SampleRow> rows) noexcept override {
        ++calls;
        return CountingSource::read_rows(rows);
    }
    int calls = 0;
};

// Keeps what it was given and how its life went; fails on row `fail_at`.
class RecordingSink : public RowSink {
public:
    explicit RecordingSink(std::int64_t fail_at = -1) : fail_at_(fail_at) {}
    // The assignment yields true, so starting always succeeds and marks the sink as started.
    bool start() noexcept override { return started = true; }
    bool take(const ReducedRow& row) noexcept override {
        // The sink refuses once it already holds fail_at rows, so it keeps exactly fail_at rows
        // and does not record the refused one.
        if (static_cast<std::int64_t>(e1.size()) == fail_at_) {
            return false;
        }
        times.push_back(row.sample.time);
        e1.push_back(row.strains.e1);
        return true;
    }
    bool finish() noexcept override { return finished = true; }
    void abandon() noexcept override { abandoned = true; }
    // Reports ENOSPC whenever a failure row was set, even before that row arrives; the tests only
    // read it from the sink that failed.
    int error() const noexcept override { return fail_at_ >= 0 ? ENOSPC : 0; }

    std::vector<double> times;
    std::vector<double> e1;
    bool started = false;
    bool finished = false;
    bool abandoned = false;

private:
    std::int64_t fail_at_;
};

// The same, taking many rows at a time.
class BlockSink final : public RecordingSink {
public:
    using RecordingSink::RecordingSink;
    bool take_rows(std::span<const ReducedRow> rows) noexcept override {
        ++calls;
        return RecordingSink::take_rows(rows);
    }
    int calls = 0;
};

// Every row reaches every sink once, in order, whatever the row count beside
// the loop's block and the row limit; the limit is reported reached exactly
// when the rows stopped at it.
TEST(RowLoop, EverySinkGetsEveryRowInOrderUpToTheLimit) {
    const std::int64_t block = kLoopBlockRows;
    // The cases cover row counts just below, at and above one block, and a limit of 0, 1 and one
    // block. They include a limit equal to the row count (300 of 300, reached), a limit just above
    // it (300 of 301, not reached) and no rows at all.
    const struct {
        std::int64_t rows, limit;
    } cases[] = {{0, kNoLimit},
                 {1, kNoLimit},
                 {block - 1, kNoLimit},
                 {block, kNoLimit},
                 {block + 1, kNoLimit},
                 {1000, kNoLimit},
                 {1000, 0},
                 {1000, 1},
                 {1000, block},
                 {1000, 300},
                 {300, 300},
                 {300, 301},
                 {0, 0}};
    for (const auto& c : cases) {
        for (const bool blocks : {false, true}) {
            BlockSource block_source(c.rows);
            CountingSource row_source(c.rows);
            // Both sources are built on each pass but only one is run, so the same case is tried
            // once row by row and once in blocks.
            RowSource& source = blocks ? static_cast<RowSource&>(block_source) : row_source;
            RecordingSink one_by_one;
            BlockSink many;
            RowSink* const sinks[] = {&one_by_one, &many};
            StrainFigures figures;
            const RowLoopEnd end = run_row_loop(source, {}, sinks, figures, c.limit);

            // For example, 1000 rows with a limit of 300 gives 300, and 300 rows with a limit of
            // 301 gives 300.
            const std::int64_t expected = std::min(c.rows, c.limit);
            const auto what = ::testing::Message()
                              << c.rows << " rows, limit " << c.limit << (blocks ? ", blocks" : "");
            EXPECT_EQ(end.failed_sink, nullptr) << what;
            EXPECT_FALSE(end.source_failed) << what;
            EXPECT_EQ(end.stop.rows, expected) << what;
            // The limit counts as reached when it is at most the row count, so {0, 0} reaches it
            // with no rows.
            EXPECT_EQ(end.stop.row_limit_reached, c.limit <= c.rows) << what;
            EXPECT_EQ(figures.rows, expected) << what;
            EXPECT_EQ(blocks ? block_source.stop_.rows : row_source.stop_.rows, expected) << what;
            for (const RecordingSink* sink : {&one_by_one, static_cast<RecordingSink*>(&many)}) {
                ASSERT_EQ(static_cast<std::int64_t>(sink->e1.size()), expected) << what;
                for (std::int64_t i = 0; i < expected; ++i) {
                    const auto k = static_cast<std::size_t>(i);
                    EXPECT_EQ(sink->e1[k], static_cast<double>(i)) << what;
                    EXPECT_EQ(sink->times[k], static_cast<double>(i) / 1000.0) << what;
                }
                EXPECT_TRUE(sink->started && sink->finished && !sink->abandoned) << what;
            }
            if (expected > 0) {  // whole blocks handed on, not rows one by one
                // This is ceiling division, so with expected = block + 1 the block sink may be
                // called at most twice, which forces full blocks.
                EXPECT_LE(many.calls, (expected + block - 1) / block) << what;
                if (blocks) {
                    // This allows one read beyond the whole blocks, for the final short or empty
                    // read.
                    EXPECT_LE(block_source.calls, expected / block + 1) << what;
                }
            }
        }
    }
}

// A source that fails, or a sink that fails, in the middle of a block ends
// the run there: every sink is abandoned, none finished.
TEST(RowLoop, FailureInsideABlockAbandonsEverySink) {
    // One and a half blocks, so the failure lands in the middle of the second block and not on a
    // block edge.
    const std::int64_t inside = kLoopBlockRows + kLoopBlockRows / 2;
    {
        BlockSource source(1000, inside);
        RecordingSink a;
        BlockSink b;
        RowSink* const sinks[] = {&a, &b};
        StrainFigures figures;
        const RowLoopEnd end = run_row_loop(source, {}, sinks, figures, kNoLimit);
        EXPECT_TRUE(end.source_failed);
        EXPECT_EQ(end.failed_sink, nullptr);
        EXPECT_EQ(source.failure().line, inside + 1);
        for (const RecordingSink* sink : {&a, static_cast<RecordingSink*>(&b)}) {
            EXPECT_TRUE(sink->abandoned && !sink->finished);
            // The bound is "at most" because rows already read in the failing block need not reach
            // the sinks.
            EXPECT_LE(static_cast<std::int64_t>(sink->e1.size()), inside);
        }
    }
    // Either sink fails, with the block sink always first, so a failure is tried both before and
    // after another sink has taken the row.
    for (const bool first_fails : {true, false}) {
        CountingSource source(1000);
        BlockSink first(first_fails ? inside : -1);
        RecordingSink second(first_fails ? -1 : inside);
        RowSink* const sinks[] = {&first, &second};
        StrainFigures figures;
        const RowLoopEnd end = run_row_loop(source, {}, sinks, figures, kNoLimit);
        EXPECT_EQ(end.failed_sink, first_fails ? static_cast<RowSink*>(&first) : &second);
        EXPECT_FALSE(end.source_failed);
        EXPECT_EQ(end.failed_sink->error(), ENOSPC);
        // The failing sink refused row `inside`, so it holds exactly the rows before it.
        EXPECT_EQ(static_cast<std::int64_t>((first_fails ? first : second).e1.size()), inside);
        EXPECT_TRUE(first.abandoned && second.abandoned);
        EXPECT_FALSE(first.finished || second.finished);
    }
}

}  // namespace
}  // namespace tervalin
