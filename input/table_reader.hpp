// Table files: one export holding a time column and a column per gauge.
//
// A table is lines of fields. Its header is every line before the first data
// line, the first line whose chosen columns (time, then the X axis, 45 degree
// and Y axis gauges) all hold numbers of the channel file grammar. Every line
// after it that is not blank is a row, and must be one: a chosen cell that is
// not a number (text, an empty cell, "---", NaN or inf, which the grammar
// never reads) or a line that ends before a chosen column is a failure that
// names the line, unless skip_bad_rows leaves such rows out, counting them.
// A row's time must not be below the one before it (equal is allowed):
//
//   "Time [s],X,D,Y\n0,1,2,3\n0.5,4,5,6\n"
//       columns 1,2,3,4  -> rows (0, 1, 2, 3), (0.5, 4, 5, 6); comma
//   "t;x;d;y\ns;um/m;um/m;um/m\n0,5;1;2;3\n"
//       decimal comma, columns t,x,d,y -> row (0.5, 1, 2, 3); semicolon
//   "0 1 2 3\n1 4 abc 6\n"
//       columns 1,2,3,4  -> row (0, 1, 2, 3), then failure at line 2: column 3
//       holds "abc", not a number; --skip-bad-rows leaves such rows out
//   "0,1,2,3\n1,NaN,2,3\n2,1,2\n3,1,2,3\n"
//       skip_bad_rows    -> rows (0, 1, 2, 3), (3, 1, 2, 3); 2 rows left out,
//       the first at line 2
//   "0;1;2;3\n0,5;1;2;3\n"
//       columns 1,2,3,4  -> row (0, 1, 2, 3), then failure at line 2: column 1
//       holds "0,5", not a number; a decimal comma? see --decimal-comma
//   "0,1,2,3\n0.6,1,2,3\n0.5,1,2,3\n"
//       columns 1,2,3,4  -> rows at 0 and 0.6, then failure at line 3: the
//       time 0.5 goes back from 0.6 on line 2
//   "Time,X,D,Y\n0,1,2,3\n"
//       columns Time,X,Z,Y -> open error: column "Z" is not in the header
//   "0,1,2\n"
//       columns 1,2,3,4  -> open error: column 4 is past the last column (3)
//
// A line before the first data line that looks like a row is one all the
// same: after the names line (when there is one under the data line's
// separator), a line with every chosen column that starts like a number
// ("2024-03-15", "1.5e"), or whose gauges hold numbers, or whose chosen cells
// would with a decimal comma; below a names line, one that holds a number in
// any chosen column. Such a line is a bad row, as it would be after the first
// data line:
//
//   "t,x,d,y\n0,NaN,1,2\n1,2,3,4\n"
//       columns 1,2,3,4  -> failure at line 2: column 2 holds "NaN", not a number
//       skip_bad_rows    -> row (1, 2, 3, 4); 1 row left out, at line 2
//
// A table that yields no data row is a failure that says why (open finds it,
// and the first read_row reports it), naming the first line that looks like
// a row, under the separator that reads it best:
//
//   "" or a byte order mark  -> no data row: the file is empty
//   "\n  \n"                 -> no data row: the file holds blank lines only
//   "Time,X,D,Y\ns,um,um,um\n" -> no data row: only header lines (the last:
//                                 "s,um,um,um")
//   "Zeit;X;D;Y\n0,000;12,5;5,5;-1,0\n"
//       columns 1,2,3,4  -> no data row: line 2 holds 4 fields under ';' and
//       "0,000" is not a number; a decimal comma? see --decimal-comma
//   "0;1;2;3\n", delimiter comma
//       -> no data row: line 1 holds 1 field under ',', too few for column 2
//
// Columns left at their defaults (columns_given false) are taken only where
// column 1 can be the time. Open refuses them when the first data line's
// column 1 holds text (a date, a clock time, a word: then there is no data
// line, and the first line that is a row but for column 1 stands for it), or
// when the names line, of as many fields as the data line, calls column 1 a
// count (Sample, Samples, Index, No, No., Nr, Nr., #, Number, Count, Point,
// Scan) or names another column, and not column 1, as the time (Time, t,
// Zeit, Temps, Tiempo, Tempo, Tid, Czas; any case, a time unit allowed:
// "Time [s]", "t (ms)", "Zeit/s", "Time, s"):
//
//   "Sample,Time,SG1,SG2,SG3\n1,0.000,12.5,5.5,-1.0\n"
//       -> open error: the first column of t.csv cannot be the time: "Sample"
//       counts the rows; its columns are: 1 "Sample" (1), 2 "Time" (0.000),
//       3 "SG1" (12.5), 4 "SG2" (5.5), 5 "SG3" (-1.0); name them, for
//       example --columns "Time,SG1,SG2,SG3"
//   "Date\tTime\tX\tD\tY\n2024-03-15\t0.000\t1\t2\t3\n"
//       -> open error: ... cannot be the time: it holds "2024-03-15", not a
//       number; ...; name them, for example --columns "Time,X,D,Y"
//   "Time,X,D,Y\n...", "X,D,Y,T [°C]\n...", "# run 3, time 10:42\n0 1 2 3\n"
//       -> read as they are: column 1 is the time, or nothing says it is not
//
// Lines end at LF or CRLF; blank lines (blanks only) are skipped everywhere;
// a UTF-8 byte order mark at the start is skipped. Fields are separated by
// one character (comma, semicolon, tab) or by runs of blanks (space, tab);
// blanks around a field are not part of it. A field that starts with a
// double quote runs to the next lone double quote, with "" standing for one
// (RFC 4180); a quoted field ends at its line's end all the same.
//
// The separator is forced by the options, or found from the first data line:
// tab, semicolon, comma, blanks, the first under which that line is a data
// line. With a decimal comma, "1,5" is 1.5 (and "1.5" still is) and comma is
// never found as the separator; forced, it reads numbers with a point only.
// Asked for neither way (decimal_comma, decimal_point), a line under
// semicolons, tabs or blanks whose chosen cells are numbers with a comma and
// none with a point is a data line with a decimal comma, and the rows are
// read so; one of whole numbers only reads with a point. A comma-separated
// file has a decimal point. Blanks inside the quotes of a number are no
// part of it.
//
// A column is a 1-based number (only digits) or a name: the exact text of a
// field of the names line, the last header line above the data with at least
// as many fields as there are different columns asked for (four, unless some
// repeat) that does not look like a row, so that a title or metadata line
// ("Rate<TAB>1000<TAB>Hz", one padded with empty fields) above the names is
// not taken for them. A line right under the names whose cells are units
// ("s;µm/m;µm/m;µm/m;N", empty cells and "-" allowed) is their units line. A
// line "***End_of_Header***" ends a header block: nothing above it is names
// or rows. A header line made only of numbers (two fields or more) is taken
// as data: when the chosen columns cannot be found in it, the opening fails
// with what the header offers. Names that are not valid UTF-8 are read as
// Windows-1252 ("R3 0\xB0" is "R3 0°").
//
// A gauge column's unit is its cell of the units line, or the unit its name
// ends with ("SG1 [mm/m]", "R3 0° (µm/m)"); the time's likewise ("Time [ms]",
// "Zeit/s"). Strains become microstrain and times seconds, the decimal point
// moved before rounding (0.0125 mm/m is 12.5 exactly); strain_unit and
// time_unit give the unit where the file does not, and must agree where it
// does. A gauge in a unit of no strain (mV/V, N) or a time in one of no time
// is an open error (bad_unit) naming the column and the unit.
//
// A time column of ISO 8601 date-times or clock times ("2024-03-15
// 10:42:07.125", "2024-03-15T10:42:07Z", "10:42:07.125") is read as seconds
// from the first row's stamp, to the microsecond; a clock time more than 12
// hours below the one before is on the next day. Every stamp must be of the
// first one's kind. start_stamp() gives the first as written:
//
//   "Zeit;X;D;Y\n0,000;12,5;5,5;-1,0\n"
//       columns 1,2,3,4  -> row (0, 12.5, 5.5, -1): a decimal comma found
//   "Run 3;;;\n\nTime;X;D;Y\ns;mm/m;mm/m;mm/m\n0;0.001;0.002;0.003\n"
//       columns Time,X,D,Y -> row (0, 1, 2, 3); units mm/m
//   "Time\tX\tD\tY\n23:59:59.5\t1\t2\t3\n00:00:00.25\t1\t2\t3\n"
//       columns 1,2,3,4  -> rows at 0 and 0.75; start_stamp() "23:59:59.5"
//   "t,x [V],d,y\n0,1,2,3\n"
//       columns 1,2,3,4  -> open error: column "x [V]" of t.csv is in V, not a strain
//
// Reading goes through one caller's buffer (kTableBufferSize bytes in the
// program, kTableBufferMinimum at least), and memory stays the same whatever
// the size of the file and the length of its lines. A line that fits in the
// buffer (its line feed aside) is read whole; a longer one is read in pieces,
// each field cut off as it passes, a double quote's separators left alone
// across pieces as within one. Of a data line, only the chosen cells are
// kept, one at a time; the fields before the last chosen one are counted and
// dropped, whatever their length, and the rest of the line is skipped to its
// line feed. The rows are those a buffer of any size would give; only a
// chosen cell of buffer-size bytes or more, the blanks around it not counted
// (inside quotes every byte counts), is a failure (with 64 KiB), which
// skip_bad_rows does not leave out; so is a read error:
//
//   a data line of 10,000 columns, some 100 KiB
//       columns 1,5000,9999,10000 -> a row of those four
//   "0,1,2,3,\"<10 MB of notes>\"\n"   columns 1,2,3,4 -> row (0, 1, 2, 3)
//   "0,\"<10 MB of notes>\",1,2,3\n"   columns 1,3,4,5 -> row (0, 1, 2, 3)
//   "0,1,2,3\n1,2,3,<70,000 digits>\n"
//       columns 1,2,3,4 -> row (0, 1, 2, 3), then failure at line 2: column 4
//       holds a cell too long for the 65536 bytes read at a time
//
// Header lines are read in pieces too, whatever their length: a comment of
// 10 MB, a names line of 10,000 columns or one holding a 10 MB quoted cell
// are read like short ones. Each field of a header line is looked at through
// its first kHeaderCellSize (256) bytes, counted as for a chosen cell: a
// field longer than that is no number and no column's name, and is kept as a
// name cut there, "..." after it. A column asked for by name is found among
// all the fields of the names line, the 9,999th of 10,000 as the first; the
// names kept for the result and the messages are the first ones of the line
// that fit in kNamesSize (1 MiB), each taking its bytes and 32 more (some
// 20,000 names of 20 bytes), for each separator tried.
//
// Only opening allocates, for the names and the cells of the header lines;
// reading rows converts no column besides the chosen ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_input.hpp"
#include "number_scanner.hpp"
#include "row_source.hpp"
#include "strain_units.hpp"
#include "time_stamp.hpp"

namespace tervalin {

// Bytes of the buffer the program reads a table through: its longest chosen cell.
inline constexpr std::size_t kTableBufferSize = 64 * 1024;
// The smallest buffer a table can be read through.
inline constexpr std::size_t kTableBufferMinimum = 3;
// Bytes of a header line's field that are looked at.
inline constexpr std::size_t kHeaderCellSize = 256;
// Bytes the names kept from a names line may take, a name its bytes and 32 more.
inline constexpr std::size_t kNamesSize = 1024 * 1024;
// Time, X axis, 45 degree, Y axis.
inline constexpr std::size_t kTableColumnCount = 4;
// The columns whose first cells a refusal of the default columns lists.
inline constexpr std::size_t kListedColumns = 32;

enum class TableDelimiter { detect, comma, semicolon, tab, space };

struct TableOptions {
    // Time then the three gauges, each a 1-based number or a header name.
    std::array<std::string, kTableColumnCount> columns{"1", "2", "3", "4"};
    // False when `columns` are the defaults, not asked for: column 1 is then
    // taken as the time only where it can be one.
    bool columns_given = false;
    TableDelimiter delimiter = TableDelimiter::detect;
    // A decimal mark asked for: "1,5" is 1.5 (and "1.5" still is), or only
    // "1.5" is; with neither, the first data line tells.
    bool decimal_comma = false;
    bool decimal_point = false;
    bool skip_bad_rows = false;  // leave out, and count, rows with a bad chosen cell
    // The unit of the gauges and of the time where the file gives none
    // ("" for microstrain and seconds); where it gives one, the same.
    std::string strain_unit;
    std::string time_unit;
};

enum class TableOpenStatus {
    ok,                     // rows can be read, or failure() tells why there are none
    unknown_name,           // a column name is not in the names line, or there is none
    shared_name,            // a column name is the name of two or more columns
    past_last_column,       // a column number, or a name's place, beyond the data line
    zero_column,            // a column number of 0: columns count from 1
    first_column_not_time,  // default columns, and column 1 cannot be the time
    bad_unit,               // a column's unit is not one of its quantity, or not the one asked for
};

// Why column 1 cannot be the time.
enum class TimeColumnFault {
    none,
    text,         // its first cell is no number: a date, a clock time, a word
    counts_rows,  // the names line calls it a count: "Sample", "Index", "No."
    time_named,   // the names line names another column as the time
};

struct TableOpenResult {
    TableOpenStatus status = TableOpenStatus::ok;
    // With an error: the column asked for, as given.
    std::string column;
    // The names line's fields (none when the header has no names line), as
    // far as they fit in kNamesSize, and how many more it has.
    std::vector<std::string> names;
    std::size_t names_left_out = 0;
    // With shared_name: the first two columns of that name (0-based).
    std::array<std::size_t, 2> shared_fields{};
    // With past_last_column and first_column_not_time: the fields of the data line.
    std::size_t data_fields = 0;
    // With first_column_not_time: why; the column the names line names as
    // the time (1-based, 0 for none); the cells of the data line (or of the
    // line that is one but for column 1), as far as kListedColumns; and
    // columns to suggest, as --columns takes them ("" when none can be guessed).
    TimeColumnFault time_fault = TimeColumnFault::none;
    std::size_t time_named = 0;
    std::vector<std::string> first_values;
    std::string suggested_columns;
    // With ok and a data line: the separator found or forced, the 0-based
    // field index of each chosen column, and the data line's number.
    TableDelimiter delimiter = TableDelimiter::detect;
    std::array<std::size_t, kTableColumnCount> field_index{};
    std::size_t first_data_line = 0;  // 0: no data line
    // With ok and a data line: each chosen column's unit as the file or the
    // options give it ("" for none), and whether the time is a time stamp.
    // With bad_unit: what is wrong, naming the column.
    std::array<std::string, kTableColumnCount> units;
    bool time_stamps = false;
    bool decimal_comma = false;  // the rows are read with decimal commas, asked for or found
    std::string unit_problem;
};

// Why the reading of rows ended, or why the last row left out was bad.
enum class TableStopReason {
    end_of_data,     // the file ended after its last data line
    not_a_number,    // a chosen column holds text that is not a number
    empty_cell,      // a chosen column is empty
    too_few_fields,  // the line ends before a chosen column
    cell_too_long,   // a chosen cell does not fit in the buffer
    read_error,      // the system reported an error reading the file
    time_goes_back,  // the row's time is below the one before it
    no_data,         // the file has no data line
    not_a_stamp,     // the time column of time stamps holds something else
    mixed_stamps,    // a time stamp of another kind than the first row's
};

inline constexpr std::size_t kExcerptSize = 48;

struct TableStop {
    TableStopReason reason = TableStopReason::end_of_data;
    std::size_t line = 0;         // 1-based; 0 with end_of_data
    std::size_t column = 0;       // 1-based field number; 0 when no column is at fault
    std::size_t fields = 0;       // with too_few_fields: the fields the line has
    std::size_t buffer_size = 0;  // with cell_too_long: the buffer's size
    // With not_a_number: the start of the field, NUL-terminated; bytes that
    // are not printable UTF-8 are escaped ("\xE0"), and a cut ends in "...".
    std::array<char, kExcerptSize> found{};
    // With not_a_number: the field is a number with a decimal comma.
    bool decimal_comma = false;
    // With time_goes_back: the row's time, and the time and line of the row before.
    double time = 0.0;
    double previous_time = 0.0;
    std::size_t previous_line = 0;
};

class TableReader final : public RowSource {
public:
    // Reads the header of `file` (open in binary mode) through `buffer`,
    // which must outlive the reader, and stops before the first data line.
    // With ok, failure() may already tell that no row can be read (no data
    // line, a bad row before it, a read error). Allocates (the names); after
    // it, nothing does.
    TableOpenResult open(std::FILE* file, std::span<char> buffer, const TableOptions& options);

    // Reads the next row into `row`; false when the reading has ended, with
    // `row` untouched: at the end of the data, or with failure() telling why.
    [[nodiscard]] bool read_row(SampleRow& row) noexcept override;

    // Once the loop has ended at the row limit, the line it left, when text
    // is left: "the limit of 1000 rows was reached"; else nothing (a reading
    // that failed tells that through failure()).
    [[nodiscard]] UnusedInput unused_input(const LoopStop& stop) noexcept override;

    // Why the reading failed, input 0, its line and what was found there:
    //   line 3, "column 3 holds "abc", not a number; --skip-bad-rows leaves
    //   such rows out", "column 3 holds an empty cell, not a number; ...",
    //   "the line has 2 columns, too few for column 4; ...", "column 5 holds a
    //   cell too long for the 65536 bytes read at a time", "the time 0.5 goes
    //   back from 0.6 on line 2"; line 0, "no data row: the file is empty"
    [[nodiscard]] const InputFailure& failure() const noexcept override { return failure_; }
    // The rows skip_bad_rows left out: how many, input 0, the first one's line.
    [[nodiscard]] SkippedRows skipped() const noexcept override { return skipped_; }

    // The first row's time stamp as written, when the time is one; else "".
    [[nodiscard]] std::string_view start_stamp() const noexcept { return start_stamp_.data(); }

    // Why the reading ended, or why the last row left out was bad: valid once
    // read_row has returned false.
    [[nodiscard]] const TableStop& stop() const noexcept { return stop_; }

    // True when a line that is not blank (or an unreadable part) is ahead;
    // for a reading stopped by a row limit. Moves past blank lines; a line
    // longer than the buffer is read then, its row kept for the next read.
    [[nodiscard]] bool has_text_left() noexcept;
    // The 1-based number of the line the reading goes on at: the line
    // has_text_left looked at, or the one after the last line read; once the
    // reading has stopped at a line, that line.
    [[nodiscard]] std::size_t next_line_number() const noexcept {
        if ((ended_ || held_ == Held::bad_line) && stop_.line != 0) {
            return stop_.line;
        }
        return pending_ || held_ == Held::row ? line_number_ : line_number_ + 1;
    }

private:
    enum class LineStatus { line, end, too_long, read_error };
    // Text of a line read in pieces, [first, last), and whether the line ends
    // after it; or why no more of it could be had: a read error, the bytes
    // kept filling the buffer, those bytes and text after them that is no
    // line end not fitting in it.
    struct Piece {
        enum class Status { text, read_error, full, too_long };
        Status status = Status::text;
        const char* first = nullptr;
        const char* last = nullptr;
        bool line_end = false;
    };
    enum class LongLine { row, blank, stop };
    using RowValues = std::array<double, kTableColumnCount>;

    void attach(std::FILE* file, std::span<char> buffer, const TableOptions& options);
    void skip_byte_order_mark() noexcept;
    // Reads rows from the data line just found on, its fields cut at
    // `separator`; that line's row, `first`, is the first one.
    void start_data(char separator, const std::array<std::size_t, kTableColumnCount>& index,
                    const RowValues& first);
    [[nodiscard]] LineStatus next_line() noexcept;
    [[nodiscard]] bool fill() noexcept;
    // Reads into the buffer after end_, as far as it holds.
    void read_more() noexcept;
    // After next_line has found a line too long for the buffer, which the
    // buffer holds the start of: the line in pieces, the first kept_ bytes of
    // the buffer kept in place.
    [[nodiscard]] Piece next_piece() noexcept;
    // Reads the line too long for the buffer as a data line.
    [[nodiscard]] LongLine read_long_line(RowValues& values) noexcept;
    // The chosen cell kept at the buffer's start, field `index` of its line,
    // into `values`; false, with the stop set, when it is no number.
    [[nodiscard]] bool take_cell(std::size_t index, RowValues& values) noexcept;
    // The current line, read whole, into `values`; false, with the stop set,
    // when it is no row.
    template <bool kScaled>
    [[nodiscard]] bool parse_line(RowValues& values) noexcept;
    // parse_line for the columns as they are: with units or stamps to apply
    // (kScaled), or none.
    [[nodiscard]] bool parse_row(RowValues& values) noexcept;
    // Hands out the row of `values`, read from line `line`; false, with the
    // failure set, when its time goes back.
    [[nodiscard]] bool take_row(const RowValues& values, std::size_t line, SampleRow& row) noexcept;
    // read_row past its common case: after next_line gave `status`
    // (LineStatus::line: a line that is no row, as stop_ tells) when
    // `line_read`, else with a line held or the reading ended.
    [[nodiscard]] bool read_row_on(bool line_read, LineStatus status, SampleRow& row) noexcept;
    // After a line that is no row, as stop_ tells: true when it is left out
    // (skip_bad_rows), else false with the reading ended and the failure set.
    [[nodiscard]] bool leave_out_bad_row() noexcept;
    // Ends the reading at a line that could not be had: the file's end, a
    // read error (a failure).
    void end_reading(LineStatus status) noexcept;
    void stop_at(TableStopReason reason, std::size_t column, std::string_view found) noexcept;
    // Ends the reading with the failure stop_ tells.
    void fail_at_stop() noexcept;
    void fail_time_goes_back(double time, std::size_t line) noexcept;
    // The time stamp [first, last) of field `index` in seconds from the first
    // row's, into `seconds`; false, with the stop set, when it is none (an
    // empty cell when it holds nothing but blanks).
    [[nodiscard]] bool stamp_value(const char* first, const char* last, std::size_t index,
                                   double& seconds) noexcept;
    // Sets the fields' units and the first row from the data line the search
    // found; false, with `result` telling why, when a unit is wrong.
    // `index`, each chosen column's field, and what the header search found:
    // the chosen cells' text, the names and units lines (null for none),
    // whether the time is stamped.
    bool set_up_columns(const std::array<std::size_t, kTableColumnCount>& index,
                        const std::array<std::string, kTableColumnCount>& chosen_text,
                        const std::vector<std::string>* names,
                        const std::vector<std::string>* units, bool time_stamps,
                        const TableOptions& options, TableOpenResult& result, RowValues& first);

    ByteInput input_;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t pos_ = 0;         // start of the unread text
    std::size_t end_ = 0;         // end of the text in the buffer
    std::size_t searched_ = 0;    // text from pos_ to here holds no line feed
    std::size_t kept_ = 0;        // a chosen cell of a long line, at the buffer's start
    char* line_first_ = nullptr;  // the current line, its line end dropped
    char* line_last_ = nullptr;
    std::size_t line_number_ = 0;
    bool pending_ = false;  // the current line is to be read again
    // A line already read that read_row has still to hand out: a row
    // (ahead_), or one that is no row (stop_).
    enum class Held : unsigned char { none, row, bad_line };
    Held held_ = Held::none;
    bool cr_pending_ = false;  // a carriage return was held back at the end of a piece
    bool at_eof_ = true;
    bool failed_ = false;
    bool ended_ = true;
    bool skip_bad_rows_ = false;
    RowValues ahead_{};
    std::size_t ahead_line_ = 0;
    double last_time_ = 0.0;  // the last row's time and line; -infinity before the first
    std::size_t last_time_line_ = 0;

    char separator_ = ',';  // '\0' for runs of blanks
    DecimalMark mark_ = DecimalMark::point;
    // For each field up to the last chosen one: the places its decimal point
    // moves and what it is multiplied by (60 for minutes), for its unit.
    std::vector<int> shifts_;
    std::vector<int> multipliers_;
    // Field `index`'s value times its multiplier, rounded once.
    void scale_time(std::size_t index, double& value) const noexcept {
        if (multipliers_[index] != 1) [[unlikely]] {
            value = apply_unit_factor(value, UnitFactor{0, multipliers_[index]});
        }
    }
    // The field of time stamps, when the time is stamped; kNoField else.
    static constexpr std::size_t kNoField = static_cast<std::size_t>(-1);
    std::size_t stamp_field_ = kNoField;
    bool scaled_ = false;  // a field has a shift, a multiplier or stamps
    TimeStampClock clock_;
    ClockReading reading_;  // the time stamp of the row parsed last
    std::array<char, 64> start_stamp_{};
    // A time stamp as written, kept for a message that may never be needed:
    // escaped only when one is.
    struct StampCell {
        std::array<char, 64> bytes{};
        std::size_t size = 0;

        void keep(std::string_view cell) noexcept;
        [[nodiscard]] std::string_view text() const noexcept { return {bytes.data(), size}; }
    };
    // The time stamps of the row parsed last and of the row before.
    StampCell stamp_cell_;
    StampCell previous_stamp_;
    // For each field up to the last chosen one, which of the row's four
    // values it gives (bit i: time, x, d, y).
    std::vector<unsigned char> roles_;
    TableStop stop_;
    InputFailure failure_;
    SkippedRows skipped_;
};

// The columns of a run as a person lists them, time then the three gauges,
// each a number from 1 or a name: "Time,X,D,Y" is cut at every comma into
// {"Time", "X", "D", "Y"}, each part kept as typed.
[[nodiscard]] std::vector<std::string> split_column_list(std::string_view text);

// Takes four listed columns into options.columns; why they cannot be taken,
// without the option's name, else none:
//   {"1", "2", "3"}       -> "expected 4 columns, time then the three gauges, got 3"
//   {"0", "X", "D", "Y"}  -> "column 0 is not a column: columns count from 1"
[[nodiscard]] std::optional<std::string> take_column_list(std::span<const std::string> parts,
                                                          TableOptions& options);

// "column "Z" is not in the header of t.csv; its columns are: "Time", "X", "D", "Y""
// and the like, "the first column of t.csv cannot be the time: ..." (see
// above): the usage error of a failed opening.
[[nodiscard]] std::string describe_open_error(const TableOpenResult& result,
                                              std::string_view file_name);

}  // namespace tervalin
