// The streaming file sink hands rows to a second thread in batches: its file
// must hold exactly the lines of writing every row in turn, whatever the row
// count falls on, and a failed write must reach the run.
#include "streaming_sink.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "temp_folder.hpp"

namespace tervalin {
namespace {

using testing::TempFolder;

// Row i: every field different and different from every other row's, so a
// lost, doubled or swapped row shows.
ReducedRow numbered_row(std::size_t i) {
    const double n = static_cast<double>(i);
    ReducedRow row;
    row.sample = {n * 0.001, n + 0.25, -n, 3 * n};
    row.strains = {n + 0.5, -n - 0.125, 2 * n + 0.625};
    row.angle = -n / 7;
    row.stresses = {n * 1.5, -n * 2.5, n * 0.75, n * 3.25};
    return row;
}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_unbuffered(const std::filesystem::path& path) {
    File file(std::fopen(path.string().c_str(), "wb"));
    if (file) {
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
    }
    return file;
}

// The reference: each row's fields put straight through a line writer.
std::string written_row_by_row(TempFolder& folder, FileFormat format, const RowColumns& columns,
                               std::size_t rows) {
    File file = open_unbuffered(folder.file("reference.txt"));
    auto writer = std::make_unique<LineWriter>();
    writer->attach(file.get());
    bool written = format != FileFormat::csv || writer->put_text(csv_header(columns) + "\n");
    for (std::size_t i = 0; i < rows; ++i) {
        std::array<double, kMaxLineFields> fields{};
        const std::size_t count = row_fields(columns, numbered_row(i), fields);
        const std::span<const double> line(fields.data(), count);
        written = written && (format == FileFormat::csv ? writer->put_csv_line(line)
                                                        : writer->put_classic_line(line));
    }
    EXPECT_TRUE(written && writer->finish());
    file.reset();
    return folder.read("reference.txt");
}

struct SinkCase {
    const char* name;
    FileFormat format;
    RowColumns columns;
    std::size_t rows;
    BatchWriting writing = BatchWriting::second_thread;
};

void PrintTo(const SinkCase& c, std::ostream* out) { *out << c.name; }

class StreamingSinkRows : public ::testing::TestWithParam<SinkCase> {};

constexpr std::size_t kBatch = StreamingFileSink::kBatchRows;
constexpr RowColumns kAllColumns{.angle = true, .stresses = true, .unit = StressUnit::ksi};

INSTANTIATE_TEST_SUITE_P(
    Batches, StreamingSinkRows,
    ::testing::Values(
        SinkCase{"NoRow", FileFormat::classic, {}, 0},
        SinkCase{"OneRow", FileFormat::classic, {}, 1},
        SinkCase{"OneShortOfABatch", FileFormat::classic, {}, kBatch - 1},
        SinkCase{"ExactlyOneBatch", FileFormat::classic, {}, kBatch},
        SinkCase{"OnePastABatch", FileFormat::classic, {}, kBatch + 1},
        SinkCase{"ManyBatches", FileFormat::classic, {}, 5 * kBatch + 17},
        SinkCase{"ManyBatchesEveryColumn", FileFormat::classic, kAllColumns, 3 * kBatch + 1},
        SinkCase{"CsvNoRow", FileFormat::csv, {}, 0},
        SinkCase{"CsvTwoBatches", FileFormat::csv, kAllColumns, 2 * kBatch},
        SinkCase{"InPlaceOneRow", FileFormat::classic, {}, 1, BatchWriting::in_place},
        SinkCase{
            "InPlaceManyBatches", FileFormat::classic, {}, 5 * kBatch + 17, BatchWriting::in_place},
        SinkCase{"InPlaceCsvEveryColumn", FileFormat::csv, kAllColumns, 2 * kBatch + 3,
                 BatchWriting::in_place}),
    [](const ::testing::TestParamInfo<SinkCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_P(StreamingSinkRows, FileIsEveryRowInTurn) {
    const SinkCase& c = GetParam();
    TempFolder folder;
    const std::string expected = written_row_by_row(folder, c.format, c.columns, c.rows);

    File file = open_unbuffered(folder.file("streamed.txt"));
    ASSERT_TRUE(file);
    auto writer = std::make_unique<LineWriter>();
    writer->attach(file.get());
    {
        StreamingFileSink sink(*writer, c.format, c.columns, c.writing);
        ASSERT_TRUE(sink.start());
        for (std::size_t i = 0; i < c.rows; ++i) {
            ASSERT_TRUE(sink.take(numbered_row(i))) << "row " << i;
        }
        ASSERT_TRUE(sink.finish());
    }
    file.reset();
    EXPECT_EQ(folder.read("streamed.txt"), expected);
}

// A run ended by something else (another sink failed) drops the sink unfinished:
// its thread stops, and what reached the file is whole lines from the start.
TEST(StreamingSink, DroppedUnfinishedLeavesAPrefixOfWholeLines) {
    TempFolder folder;
    const std::size_t rows = 40 * kBatch;
    const std::string expected = written_row_by_row(folder, FileFormat::classic, {}, rows);
    File file = open_unbuffered(folder.file("streamed.txt"));
    ASSERT_TRUE(file);
    auto writer = std::make_unique<LineWriter>();
    writer->attach(file.get());
    {
        StreamingFileSink sink(*writer, FileFormat::classic, {});
        ASSERT_TRUE(sink.start());
        for (std::size_t i = 0; i < rows; ++i) {
            ASSERT_TRUE(sink.take(numbered_row(i)));
        }
    }
    file.reset();
    const std::string streamed = folder.read("streamed.txt");
    ASSERT_FALSE(streamed.empty());  // far more rows than one write block were handed over
    EXPECT_EQ(streamed, expected.substr(0, streamed.size()));
    EXPECT_EQ(streamed.back(), '\n');
}

#if defined(__linux__)
// A full device: the failure comes back through take() or finish(), with the
// system's reason, and the rows stop long before their end, whichever way the
// batches are written.
TEST(StreamingSink, FailedWriteEndsTheRunWithTheSystemsReason) {
    for (const BatchWriting writing : {BatchWriting::second_thread, BatchWriting::in_place}) {
        SCOPED_TRACE(writing == BatchWriting::in_place ? "in place" : "second thread");
        File full(std::fopen("/dev/full", "wb"));
        if (!full) {
            GTEST_SKIP() << "no /dev/full here";
        }
        std::setvbuf(full.get(), nullptr, _IONBF, 0);
        auto writer = std::make_unique<LineWriter>();
        writer->attach(full.get());
        StreamingFileSink sink(*writer, FileFormat::classic, {}, writing);
        ASSERT_TRUE(sink.start());
        bool taken = true;
        std::size_t i = 0;
        for (; taken && i < 100 * kBatch; ++i) {
            taken = sink.take(numbered_row(i));
        }
        EXPECT_FALSE(taken && sink.finish());
        EXPECT_LT(i, 100 * kBatch);
        EXPECT_EQ(writer->error(), ENOSPC);
    }
}
#endif

}  // namespace
}  // namespace tervalin
