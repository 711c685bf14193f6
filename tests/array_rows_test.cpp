/*
 * Checks ArraySource, which reads rows from strided columns of caller memory, against rows read
 * one by one. Also checks ArraySink, which writes reduced rows into the columns a caller provides
 * and refuses rows past its capacity with ENOSPC.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <vector>

#include "array_sink.hpp"
#include "array_source.hpp"

namespace tervalin::python {
namespace {

// A column over a vector of doubles. The step, counted in elements, becomes a byte stride, so a
// step of 3 reads every third value. The last field is false here and true for the float columns
// below.
StridedColumn doubles(const std::vector<double>& values, std::ptrdiff_t step = 1) {
    return {reinterpret_cast<const char*>(values.data()),
            step * static_cast<std::ptrdiff_t>(sizeof(double)), false};
}

// Reads until a read fills less than the block, so when the block divides the rows, the last read
// must give 0 for the loop to end.
std::vector<SampleRow> all_rows(RowSource& source, std::size_t block) {
    std::vector<SampleRow> rows;
    std::vector<SampleRow> buffer(block);
    for (;;) {
        const std::size_t read = source.read_rows(buffer);
        rows.insert(rows.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read));
        if (read < block) {
            return rows;
        }
    }
}

// Exact comparison: the values must pass through the source unchanged.
bool same(const SampleRow& a, const SampleRow& b) {
    return a.time == b.time && a.x == b.x && a.d == b.d && a.y == b.y;
}

TEST(ArraySource, TheHeadersExamples) {
    const std::vector<double> x{475, 487}, d{-225, -233}, y{-325, -320}, time{0, 0.001};
    // With no time column, every row's time comes out as 0.
    ArraySource plain(std::nullopt, doubles(x), doubles(d), doubles(y), 2);
    SampleRow row;
    ASSERT_TRUE(plain.read_row(row));
    EXPECT_TRUE(same(row, {0, 475, -225, -325}));
    ASSERT_TRUE(plain.read_row(row));
    EXPECT_TRUE(same(row, {0, 487, -233, -320}));
    EXPECT_FALSE(plain.read_row(row));
    EXPECT_FALSE(plain.unused_input({}).any());

    const std::vector<float> every_other{0.5F, 99.0F};
    // A stride of two floats skips every other value, so the one row reads 0.5 and never 99.
    const StridedColumn single{reinterpret_cast<const char*>(every_other.data()), 2 * sizeof(float),
                               true};
    ArraySource widened(std::nullopt, single, single, single, 1);
    ASSERT_TRUE(widened.read_row(row));
    EXPECT_TRUE(same(row, {0, 0.5, 0.5, 0.5}));

    ArraySource timed(doubles(time), doubles(x), doubles(d), doubles(y), 2);
    // A block of 8 over 2 rows ends after one short read.
    const std::vector<SampleRow> rows = all_rows(timed, 8);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_TRUE(same(rows[0], {0, 475, -225, -325}));
    EXPECT_TRUE(same(rows[1], {0.001, 487, -233, -320}));
}

// Rows read many at a time are the rows read one by one, for contiguous,
// strided, backwards and float32 columns, in blocks that do and do not
// divide the rows.
TEST(ArraySource, BlocksReadTheRowsOneByOneGives) {
    const std::size_t rows = 1000;
    std::vector<double> values(3 * rows);
    std::vector<float> singles(rows);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = std::sin(static_cast<double>(i)) * 1000.0;
    }
    for (std::size_t i = 0; i < rows; ++i) {
        singles[i] = static_cast<float>(values[i]);
    }
    const StridedColumn contiguous = doubles(values);
    const StridedColumn strided = doubles(values, 3);
    // Starts at the last value with a negative stride, so the time column runs through the values
    // in reverse.
    const StridedColumn backwards{reinterpret_cast<const char*>(&values[rows - 1]),
                                  -static_cast<std::ptrdiff_t>(sizeof(double)), false};
    const StridedColumn single{reinterpret_cast<const char*>(singles.data()), sizeof(float), true};
    // Blocks of 1, of 7 (which does not divide 1000), of 128, of exactly the rows and of one more
    // than the rows.
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{7}, std::size_t{128}, rows, rows + 1}) {
        for (const bool timed : {false, true}) {
            const std::optional<StridedColumn> time =
                timed ? std::optional<StridedColumn>(backwards) : std::nullopt;
            // Two sources over the same columns: `one` is read a row at a time as the reference.
            ArraySource one(time, contiguous, strided, single, rows);
            ArraySource many(time, contiguous, strided, single, rows);
            const std::vector<SampleRow> got = all_rows(many, block);
            ASSERT_EQ(got.size(), rows) << "block " << block;
            for (std::size_t i = 0; i < rows; ++i) {
                SampleRow expected;
                ASSERT_TRUE(one.read_row(expected));
                ASSERT_TRUE(same(got[i], expected)) << "block " << block << ", row " << i;
            }
            // An empty span after the end reads no row.
            EXPECT_EQ(many.read_rows(std::span<SampleRow>()), 0U);
        }
    }
}

TEST(ArraySink, WritesTheColumnsAskedAndRefusesRowsBeyondThem) {
    ReducedRow first;
    first.sample = {0, 475, -225, -325};
    first.strains = {575, -425, 1000};
    first.angle = -18.4;
    std::vector<double> e1(3, -1.0), e2(3, -1.0), shear(3, -1.0), angle(3, -1.0);

    ReducedColumns one_column;  // capacity 1: the header's example
    one_column.e1 = e1.data();
    one_column.e2 = e2.data();
    one_column.max_shear = shear.data();
    one_column.capacity = 1;
    ArraySink small(one_column);
    ASSERT_TRUE(small.start());
    EXPECT_TRUE(small.take(first));
    EXPECT_EQ(e1[0], 575);
    EXPECT_EQ(e2[0], -425);
    EXPECT_EQ(shear[0], 1000);
    // A second row past capacity 1 is refused with ENOSPC, and the count stays at 1.
    EXPECT_FALSE(small.take(first));
    EXPECT_EQ(small.error(), ENOSPC);
    EXPECT_EQ(small.rows(), 1U);

    ReducedRow second = first;
    second.strains = {1, 2, 3};
    const std::vector<ReducedRow> block{first, second};
    ReducedColumns columns;
    columns.e1 = e1.data();
    // Only e1 and angle are given here; the test checks just those two.
    columns.angle = angle.data();
    columns.capacity = 3;
    ArraySink sink(columns);
    ASSERT_TRUE(sink.start());
    EXPECT_TRUE(sink.take_rows(block));
    // The two rows filled slots 0 and 1; slot 2 keeps its -1.
    EXPECT_EQ(e1, (std::vector<double>{575, 1, -1}));
    EXPECT_EQ(angle, (std::vector<double>{-18.4, -18.4, -1}));
    EXPECT_FALSE(sink.take_rows(block));  // two more rows do not fit: none is written
    EXPECT_EQ(sink.error(), ENOSPC);
    EXPECT_EQ(e1[2], -1);
    EXPECT_EQ(sink.rows(), 2U);
}

}  // namespace
}  // namespace tervalin::python
