/*
 * Writes reduced rows to the strain file through two batches that take turns. start() sizes both
 * buffers and writes any CSV header. take() lays each row's fields into the batch being filled and
 * calls hand_over() once it holds kBatchRows rows. hand_over() either writes the batch in place or
 * passes it to write_batches() on the second thread and waits for the other batch to be free.
 * mutex_ guards every batch's full and rows flags, stopping_ and failed_. start() must come before
 * the first take(), and finish() or abandon() ends the run.
 */
#include "streaming_sink.hpp"

#include <cassert>
#include <new>
#include <span>
#include <string>
#include <system_error>

namespace tervalin {

StreamingFileSink::~StreamingFileSink() { stop_writing(); }

bool StreamingFileSink::start() noexcept {
    std::array<double, kMaxLineFields> fields{};
    // The field count comes from a blank row because the columns alone decide it, so every row
    // takes exactly field_count_ doubles.
    field_count_ = row_fields(columns_, ReducedRow{}, fields);
    try {
        for (Batch& batch : batches_) {
            // Room for a whole row of fields past the last: rows are put in place.
            batch.fields = std::make_unique<double[]>(kBatchRows * field_count_ + kMaxLineFields);
        }
        fill_cursor_ = batches_[filling_].fields.get();
        if (format_ == FileFormat::csv && !writer_.put_text(csv_header(columns_) + "\n")) {
            failed_ = true;
            return false;
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    // With no thread started, writing_thread_ is not joinable, and hand_over() writes each batch
    // itself.
    if (writing_ == BatchWriting::in_place) {
        return true;
    }
    try {
        writing_thread_ = std::thread([this] { write_batches(); });
    } catch (const std::system_error&) {
        // No second thread: hand_over() writes each batch itself.
    }
    return true;
}

bool StreamingFileSink::write_batch(const Batch& batch) noexcept {
    const double* fields = batch.fields.get();
    const std::size_t count = field_count_;
    const double* const end = fields + batch.rows * count;
    const bool csv = format_ == FileFormat::csv;
    for (; fields != end; fields += count) {
        const std::span<const double> line(fields, count);
        if (!(csv ? writer_.put_csv_line(line) : writer_.put_classic_line(line))) {
            return false;
        }
    }
    return true;
}

void StreamingFileSink::write_batches() noexcept {
    std::size_t next = 0;
    for (;;) {
        std::unique_lock lock(mutex_);
        // next alternates 0, 1, 0, … just as filling_ does, so batches are written in the order
        // they were handed.
        batch_full_.wait(lock, [&] { return batches_[next].full || stopping_; });
        if (!batches_[next].full) {
            return;  // stopping, and every handed batch is written
        }
        // The write runs outside the lock so take() can fill the other batch meanwhile. After a
        // failure, the remaining batches are skipped but still marked free, so hand_over() never
        // waits forever.
        const bool skip = failed_;
        lock.unlock();
        const bool written = skip || write_batch(batches_[next]);
        lock.lock();
        failed_ = failed_ || !written;
        batches_[next].full = false;
        batches_[next].rows = 0;
        lock.unlock();
        batch_free_.notify_one();
        next = 1 - next;
    }
}

bool StreamingFileSink::hand_over() noexcept {
    Batch& handed = batches_[filling_];
    handed.rows = filled_rows_;
    filled_rows_ = 0;
    // On the in-place path the same batch is refilled and filling_ never changes.
    if (!writing_thread_.joinable()) {
        const bool written = write_batch(handed);
        fill_cursor_ = handed.fields.get();
        return written;
    }
    std::unique_lock lock(mutex_);
    handed.full = true;
    batch_full_.notify_one();
    filling_ = 1 - filling_;
    // The filler switches to the other batch and waits until the writing thread has emptied it, so
    // only two batches of rows are ever held.
    batch_free_.wait(lock, [&] { return !batches_[filling_].full; });
    fill_cursor_ = batches_[filling_].fields.get();
    return !failed_;
}

void StreamingFileSink::stop_writing() noexcept {
    if (!writing_thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    batch_full_.notify_one();
    // The thread returns only when its next batch is not full, so every batch handed before
    // stopping_ is written before join returns.
    writing_thread_.join();
}

bool StreamingFileSink::take(const ReducedRow& row) noexcept {
    assert(fill_cursor_ != nullptr && "start() comes before the first row");
    // The span reaches kMaxLineFields past the cursor, and the extra kMaxLineFields doubles
    // allocated in start() keep this in bounds for a batch's last row.
    row_fields(columns_, row, std::span<double, kMaxLineFields>(fill_cursor_, kMaxLineFields));
    fill_cursor_ += field_count_;
    // The 2048th row makes filled_rows_ equal kBatchRows, so hand_over() runs, and its false
    // result reports a failed write.
    return ++filled_rows_ < kBatchRows || hand_over();
}

void StreamingFileSink::abandon() noexcept {
    {
        std::lock_guard lock(mutex_);
        failed_ = true;  // the writing thread skips what is still handed
    }
    stop_writing();
}

bool StreamingFileSink::finish() noexcept {
    // A partly filled last batch is handed over only if it holds rows.
    const bool handed = filled_rows_ == 0 || hand_over();
    stop_writing();
    // writer_.finish() runs only when nothing has failed, because && stops at the first false.
    return handed && !failed_ && writer_.finish();
}

}  // namespace tervalin
