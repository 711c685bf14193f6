// The principal strain file written line by line as the rows arrive: memory
// stays the same for any number of rows.
//
// classic: "%14.7e" fields joined by two blanks, no header:
//   row time 0.001, strains x = 400, d = 300, y = 0 ->
//   "1.0000000e-003  4.2360680e+002  -2.3606798e+001  4.4721360e+002\n"
// csv: a header line, then the shortest text of each value, commas between:
//   "time_s,e1_ue,e2_ue,max_shear_ue\n"
//   "0.001,423.60679774997897,-23.606797749978966,447.21359549995793\n"
//
// Rows are gathered in batches; a second thread formats and writes each full
// batch while the run reads and solves the next, so the text formatting and
// the write calls overlap the reading. The file's bytes are those of writing
// every row in turn. Without a second thread (none could be started) each
// batch is written in place, as it is when asked to.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "line_writer.hpp"
#include "row_columns.hpp"
#include "row_sink.hpp"

namespace tervalin {

// Where the batches are formatted and written.
enum class BatchWriting { second_thread, in_place };

class StreamingFileSink final : public RowSink {
public:
    // Rows a batch holds.
    static constexpr std::size_t kBatchRows = 2048;

    // `writer` is used only by this sink (and its thread) until finish() returned.
    StreamingFileSink(LineWriter& writer, FileFormat format, const RowColumns& columns,
                      BatchWriting writing = BatchWriting::second_thread) noexcept
        : writer_(writer), format_(format), columns_(columns), writing_(writing) {}
    ~StreamingFileSink() override;

    // Sets up the batches, writes the CSV header and starts the writing
    // thread; false when that failed.
    [[nodiscard]] bool start() noexcept override;
    [[nodiscard]] bool take(const ReducedRow& row) noexcept override;
    [[nodiscard]] bool finish() noexcept override;
    // Stops the writing thread; batches not yet written are dropped.
    void abandon() noexcept override;
    [[nodiscard]] int error() const noexcept override { return writer_.error(); }

private:
    // One batch of rows' fields, `field_count` to a row. Each on its own
    // cache line, so filling one never slows the writing of the other.
    struct alignas(64) Batch {
        std::unique_ptr<double[]> fields;
        std::size_t rows = 0;
        bool full = false;  // handed to the writing thread, not yet written
    };

    // Formats and writes `batch`'s rows; false when a write failed.
    [[nodiscard]] bool write_batch(const Batch& batch) noexcept;
    // Hands the current batch over and waits for the other one to be free;
    // false when a write has failed.
    [[nodiscard]] bool hand_over() noexcept;
    // The writing thread's work: every handed batch, in turn, until stopped.
    void write_batches() noexcept;
    // Stops the writing thread after the batches handed so far.
    void stop_writing() noexcept;

    LineWriter& writer_;
    FileFormat format_;
    RowColumns columns_;
    BatchWriting writing_;
    std::size_t field_count_ = 0;

    std::array<Batch, 2> batches_;
    std::size_t filling_ = 0;        // the batch this thread fills
    double* fill_cursor_ = nullptr;  // where its next row's fields go
    std::size_t filled_rows_ = 0;    // rows in it so far
    std::mutex mutex_;
    std::condition_variable batch_full_;
    std::condition_variable batch_free_;
    bool stopping_ = false;
    bool failed_ = false;  // a write failed; set by the writing thread
    std::thread writing_thread_;
};

}  // namespace tervalin
