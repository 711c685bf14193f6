// The Python module tervalin: the engine of the command line for arrays in
// memory and for the files the command line reads.
//
//   tervalin.reduce([475.0], [-225.0], [-325.0], angle=True)
//     -> {"e1": [575.0], "e2": [-425.0], "max_shear": [1000.0], "angle": [-18.43494882292201]}
//   tervalin.read_table("t.csv")   ("Time,X,D,Y\n0,1,2,3\n")
//     -> {"time": [0.0], "x": [1.0], "d": [2.0], "y": [3.0]}
//
// Rows go through the command line's one loop: an ArraySource (or the
// command line's readers) feeds run_row_loop, wrapped in the CorrectedSource
// when corrections are asked, and an ArraySink (or a SampleColumnSink) takes
// the rows. The interpreter's lock is released while rows are read and
// reduced; nothing is kept between calls. A long reduce runs the loop on
// parts of its rows in threads of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "array_sink.hpp"
#include "array_source.hpp"
#include "checked_channels.hpp"
#include "column_units.hpp"
#include "corrected_source.hpp"
#include "reduce_settings.hpp"
#include "row_columns.hpp"
#include "row_loop.hpp"
#include "settings_text.hpp"
#include "strain_summary.hpp"
#include "table_reader.hpp"
#include "unused_note.hpp"
#include "utf8_text.hpp"

namespace py = pybind11;

namespace tervalin::python {
namespace {

// The largest int64, given to run_row_loop as its row limit, so a reduction or a read runs to the
// end of its rows.
constexpr std::int64_t kNoRowLimit = std::numeric_limits<std::int64_t>::max();

// ---------------------------------------------------------------- input arrays

// One input column as the caller's buffer holds it, kept open while it is read.
struct InputColumn {
    // Holds a reference so the buffer stays alive while view points into it. For converted input
    // it is the float64 array made by numpy.asarray.
    py::object owner;  // the buffer's object (or the float64 copy of a list)
    // The buffer request made of owner, whose pointer, shape and strides the column copies;
    // pybind11 releases it when the InputColumn is destroyed.
    std::unique_ptr<py::buffer_info> view;
    StridedColumn column;
    std::size_t rows = 0;
};

// "d" or "f" in native order, the formats read in place.
std::optional<bool> float_format(std::string_view format) {
    // Returns true for float32, false for float64 and nothing for any other format. The prefixes
    // '@' and '=' mean native order, and '<' does only on a little-endian host, where "<d" reads
    // in place as float64. A '>' is never removed, so ">d" gets no format and is copied instead.
    if (!format.empty() &&
        (format.front() == '@' || format.front() == '=' ||
         (format.front() == '<' && std::endian::native == std::endian::little))) {
        format.remove_prefix(1);
    }
    if (format == "d") {
        return false;
    }
    if (format == "f") {
        return true;
    }
    return std::nullopt;
}

InputColumn column_of(const char* name, py::handle object) {
    InputColumn input;
    // The object is borrowed with a reference of its own, so the buffer view below cannot outlive
    // it.
    input.owner = py::reinterpret_borrow<py::object>(object);
    if (PyObject_CheckBuffer(object.ptr()) != 0) {
        input.view =
            std::make_unique<py::buffer_info>(py::reinterpret_borrow<py::buffer>(object).request());
    }
    // Read in place only a 1-D buffer of format d or f whose item size matches, 8 or 4.
    // float_format has a value at the second call because && stops at the first one that gives
    // none.
    const bool in_place = input.view && input.view->ndim == 1 && float_format(input.view->format) &&
                          input.view->itemsize == (*float_format(input.view->format) ? 4 : 8);
    if (!in_place) {
        // Lists, integers and the like: as float64 (a copy, the only one).
        input.view.reset();
        // The old view is dropped before owner is replaced, so no buffer request outlives its
        // object. numpy gives float64 for lists and integer arrays alike; a float64 array of two
        // dimensions comes back as itself and is refused below.
        input.owner = py::module_::import("numpy").attr("asarray")(object, "float64");
        input.view = std::make_unique<py::buffer_info>(
            py::reinterpret_borrow<py::buffer>(input.owner).request());
    }
    const py::buffer_info& view = *input.view;
    // Reached by a 2-D array or by nested lists, after the conversion in either case, so the
    // message counts the dimensions the buffer has.
    if (view.ndim != 1) {
        throw py::value_error(std::string(name) + ": a 1-D array of numbers, got " +
                              std::to_string(view.ndim) + " dimensions");
    }
    input.column.data = static_cast<const char*>(view.ptr);
    // Strides are in bytes and may be negative, as for a reversed view a[::-1]; StridedColumn
    // steps by them as they are.
    input.column.stride = static_cast<std::ptrdiff_t>(view.strides[0]);
    // float_format has a value on both paths: it was checked for a buffer read in place, and the
    // conversion gives float64.
    input.column.single = *float_format(view.format);
    input.rows = static_cast<std::size_t>(view.shape[0]);
    return input;
}

// ---------------------------------------------------------------- settings

[[noreturn]] void refuse(const std::string& why) { throw py::value_error(why); }

// Turns a refusal from the settings readers, which holds the command line's message when set, into
// a ValueError; with none set it does nothing.
void take(const Refusal& refusal) {
    if (refusal) {
        refuse(*refusal);
    }
}

// Settings given as text go to the same parsers as the command line's options, units included
// ("200GPa", "2s"); other settings are numbers or sequences.
bool is_text(py::handle value) { return py::isinstance<py::str>(value); }

std::string text_of(py::handle value) { return value.cast<std::string>(); }

double number_of(const char* name, py::handle value) {
    // Python floats and ints pass, and so does bool, a subclass of int, so True reads as 1.0. Any
    // object with __float__, such as a numpy scalar, also passes. Anything else is refused with
    // its type's name.
    if (!py::isinstance<py::float_>(value) && !py::isinstance<py::int_>(value) &&
        !py::hasattr(value, "__float__")) {
        refuse(std::string(name) + ": a number, got " +
               std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    }
    const double number = PyFloat_AsDouble(value.ptr());
    // PyFloat_AsDouble returns -1.0 with an error set when the conversion fails. So -1.0 on its
    // own is a value, and only with an error pending is it raised again as that Python error.
    if (number == -1.0 && PyErr_Occurred() != nullptr) {
        throw py::error_already_set();
    }
    return number;
}

// Three numbers from a sequence of three (or one, where one stands for all).
std::array<double, 3> three_of(const char* name, py::handle value, bool one_allowed) {
    // A scalar, where one is allowed, stands for all three gauges: transverse_sensitivity=0.02
    // gives {0.02, 0.02, 0.02}. Callers send text to the text parsers before this point.
    if (one_allowed && !py::isinstance<py::sequence>(value)) {
        const double one = number_of(name, value);
        return {one, one, one};
    }
    const py::sequence values = py::reinterpret_borrow<py::sequence>(value);
    // A sequence of any other length is refused, and the message names the count it had, so two
    // values or four are reported as such.
    if (values.size() != 3) {
        refuse(std::string(name) + ": three values, first gauge first" +
               (one_allowed ? ", or one for all" : "") + "; got " + std::to_string(values.size()));
    }
    return {number_of(name, values[0]), number_of(name, values[1]), number_of(name, values[2])};
}

// The keyword settings of reduce and reduce_frame.
struct Settings {
    // These defaults match the keyword defaults declared in the bindings, which fill every field.
    std::string rosette = "rectangular";
    bool angle = false;
    // None means not given, for each py::object setting; request_of reads only those that are set.
    py::object modulus = py::none();
    py::object poisson = py::none();
    py::object zero = py::none();
    py::object offsets = py::none();
    py::object gauge_factor = py::none();
    py::object transverse = py::none();
    double kt_poisson = kCalibrationPoisson;
    // An empty text, the default, names no gauge to invert; None is taken the same way.
    py::object invert = py::str("");
    py::object angle_min_shear = py::none();
};

ReduceRequest request_of(const Settings& given, bool time_given) {
    ReduceRequest request;
    // Each take_ reader returns a refusal that take() raises, so the first bad setting in this
    // order is the one reported.
    take(take_rosette(given.rosette, request));
    request.settings.angle = given.angle;
    // Modulus and poisson are taken as a pair: either alone is refused, and both together give the
    // stresses.
    if (given.modulus.is_none() != given.poisson.is_none()) {
        refuse("modulus and poisson go together: give both for the stresses");
    }
    if (!given.modulus.is_none()) {
        // A bare number for the modulus is refused, because it carries no unit to tell MPa from
        // psi.
        if (!is_text(given.modulus)) {
            refuse("modulus: a text with its unit, e.g. \"200GPa\", \"70000MPa\", \"29e6psi\"");
        }
        take(take_material(text_of(given.modulus), number_of("poisson", given.poisson), request));
    }
    if (!given.invert.is_none()) {
        std::string letters;
        // A text such as "x,d" goes through as given. Any other iterable is joined with commas, so
        // ("x", "d") also gives "x,d". An empty result asks for nothing.
        if (is_text(given.invert)) {
            letters = text_of(given.invert);
        } else {
            for (const py::handle letter : py::reinterpret_borrow<py::iterable>(given.invert)) {
                letters += (letters.empty() ? "" : ",") + py::str(letter).cast<std::string>();
            }
        }
        if (!letters.empty()) {
            take(take_invert(letters, request));
        }
    }
    if (!given.zero.is_none()) {
        if (is_text(given.zero)) {
            take(take_zero(text_of(given.zero), request));
        } else if (py::isinstance<py::int_>(given.zero) && !py::isinstance<py::bool_>(given.zero)) {
            take(take_zero_rows(given.zero.cast<std::int64_t>(), request));
        } else {
            refuse("zero=" + std::string(py::repr(given.zero)) +
                   ": a number of rows (zero=100) or a time with its unit (zero=\"2s\")");
        }
    }
    if (!given.offsets.is_none()) {
        if (is_text(given.offsets)) {
            take(take_offsets(text_of(given.offsets), request));
        } else {
            take_offsets(three_of("offsets", given.offsets, false), request);
        }
    }
    if (!given.gauge_factor.is_none()) {
        if (is_text(given.gauge_factor)) {
            take(take_gauge_factor(text_of(given.gauge_factor), request));
        } else {
            // A gauge factor that is not text must be a pair, instrument first: (2.0, 2.10) means
            // the same as "2.0:2.10".
            const py::sequence pair = py::reinterpret_borrow<py::sequence>(given.gauge_factor);
            if (pair.size() != 2) {
                refuse(
                    "gauge_factor: the instrument's factor and the gauges', as "
                    "(2.0, 2.10) or \"2.0:2.10\"");
            }
            take_gauge_factor(number_of("gauge_factor", pair[0]),
                              number_of("gauge_factor", pair[1]), request);
        }
    }
    if (!given.transverse.is_none()) {
        if (is_text(given.transverse)) {
            take(take_transverse(text_of(given.transverse), request));
        } else {
            // Transverse sensitivity may be one number for all three gauges or three numbers,
            // first gauge first.
            take_transverse(three_of("transverse_sensitivity", given.transverse, true), request);
        }
    }
    std::optional<double> angle_min_shear;
    if (!given.angle_min_shear.is_none()) {
        angle_min_shear = number_of("angle_min_shear", given.angle_min_shear);
    }
    // finish gets the whole request, together with whether a time column was given and the
    // calibration Poisson's ratio; its refusal is raised like the others.
    take(finish(request, time_given, given.kt_poisson, angle_min_shear));
    return request;
}

// ---------------------------------------------------------------- reduce

// The input columns of a reduction.
struct ColumnSet {
    // Unset where reduce was given no time column.
    std::optional<StridedColumn> time;
    StridedColumn x;
    StridedColumn d;
    StridedColumn y;

    // The columns from row `first` on.
    [[nodiscard]] ColumnSet from(std::size_t first) const noexcept {
        const auto moved = [first](StridedColumn column) noexcept {
            // Each pointer moves by first times its stride, backwards for a negative stride: row 3
            // of a float64 column with stride 8 starts 24 bytes on.
            column.data += static_cast<std::ptrdiff_t>(first) * column.stride;
            return column;
        };
        // The time column is moved only where there is one; without it the part has none either.
        ColumnSet part{std::nullopt, moved(x), moved(d), moved(y)};
        if (time) {
            part.time = moved(*time);
        }
        return part;
    }
};

// Rows first to last (exclusive) of the output columns.
ReducedColumns output_rows(const ReducedColumns& out, std::size_t first, std::size_t last) {
    ReducedColumns part = out;
    // The output arrays are contiguous float64 arrays made by reduce_arrays, so a part's rows
    // start first elements in. capacity becomes the part's row count, which the ArraySink will not
    // write past.
    for (double** column : {&part.time, &part.e1, &part.e2, &part.max_shear, &part.angle, &part.s1,
                            &part.s2, &part.tau_max, &part.von_mises}) {
        if (*column != nullptr) {
            *column += first;
        }
    }
    part.capacity = last - first;
    return part;
}

struct PartEnd {
    std::optional<std::string> failure;  // why the rows could not be read
    bool fitted = true;                  // every row found its place in the outputs
    std::exception_ptr thrown;           // what the part threw (no memory, say)
};

// `rows` of the columns, through the corrections when any are asked.
class CorrectedRows {
public:
    // The plain source is built first. With any correction, the CorrectedSource wraps it and is
    // given a factory that builds a second source over the same rows in again_. That second source
    // lets a zero window be read first and the rows then be read from the start.
    CorrectedRows(const ColumnSet& columns, std::size_t rows, const CorrectionRequest& corrections)
        : source_(columns.time, columns.x, columns.d, columns.y, rows) {
        if (corrections.any()) {
            corrected_.emplace(source_, corrections, [this, columns, rows]() -> RowSource* {
                return &again_.emplace(columns.time, columns.x, columns.d, columns.y, rows);
            });
        }
    }
    // Not copyable: the factory captures this and the CorrectedSource refers to source_, so a copy
    // would point into the old object.
    CorrectedRows(const CorrectedRows&) = delete;
    CorrectedRows& operator=(const CorrectedRows&) = delete;

    [[nodiscard]] RowSource& rows() noexcept {
        return corrected_ ? static_cast<RowSource&>(*corrected_) : source_;
    }
    [[nodiscard]] std::array<double, 3> offsets() const noexcept {
        // Without corrections there are no offsets, so zeros are reported.
        return corrected_ ? corrected_->offsets() : std::array<double, 3>{};
    }

private:
    // Declared before again_ and corrected_, so it is built first and destroyed last, outliving
    // the CorrectedSource that reads it.
    ArraySource source_;
    std::optional<ArraySource> again_;  // the rows anew, for a zero window read first
    std::optional<CorrectedSource> corrected_;
};

// The corrections with a zero window's offsets found once, from the
// recording's own first rows, and given: every part subtracts the same.
CorrectionRequest with_zero_found(const ColumnSet& columns, std::size_t rows,
                                  CorrectionRequest corrections) {
    // Without a zero window the corrections are already the same for every part.
    if (!corrections.zero_rows && !corrections.zero_seconds) {
        return corrections;
    }
    // Reading one row through the corrections over the whole recording computes the zero offsets
    // from its first rows. A read failure is raised at once; an empty recording with no failure
    // passes on.
    CorrectedRows whole(columns, rows, corrections);
    SampleRow first;  // reading the first row finds the offsets
    if (!whole.rows().read_row(first) && whole.rows().failure().any()) {
        refuse(whole.rows().failure().detail_text());
    }
    // The window is replaced by the offsets it gave, so each part subtracts them as given offsets.
    // Otherwise, with zero=100, every part would average its own first 100 rows.
    corrections.gauges.offset = whole.offsets();
    corrections.offsets_given = true;
    corrections.zero_rows.reset();
    corrections.zero_seconds.reset();
    return corrections;
}

// Reduces rows first to last through the one row loop into the same rows of
// `out`. Runs without the interpreter's lock.
PartEnd reduce_part(const ColumnSet& columns, std::size_t first, std::size_t last,
                    const CorrectionRequest& corrections, const ReductionSettings& settings,
                    const ReducedColumns& out) {
    PartEnd end;
    // The part's rows are read from row first and written to the same rows of the outputs, so no
    // two parts share an output element.
    CorrectedRows part(columns.from(first), last - first, corrections);
    ArraySink sink(output_rows(out, first, last));
    RowSink* const sinks[] = {&sink};
    StrainFigures figures(settings);
    figures.rows_only = true;  // Python is given no summary
    // Each part has its own source, sink and figures; threads share only the settings, the
    // corrections and the column pointers, none of which is written here.
    const RowLoopEnd loop = run_row_loop(part.rows(), settings, sinks, figures, kNoRowLimit);
    if (loop.source_failed) {
        end.failure = part.rows().failure().detail_text();
    }
    // A failed sink, or fewer rows than the part holds, leaves output rows unwritten;
    // reduce_arrays turns this into an exception.
    end.fitted = loop.failed_sink == nullptr && sink.rows() == last - first;
    return end;
}

// Rows are reduced in parts, one thread each, where there are enough of them
// to repay a thread: each row's results depend on that row alone.
std::size_t part_count(std::size_t rows) {
    // One part per 262,144 rows, at least one part and at most the number of cores or 8. So
    // 100,000 rows give 1 part, 524,288 give 2, and ten million give 8 on a host of 8 or more
    // cores. A hardware_concurrency of 0 counts as 1.
    constexpr std::size_t kRowsPerPart = std::size_t{1} << 18;
    constexpr std::size_t kMostParts = 8;
    const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    return std::clamp<std::size_t>(rows / kRowsPerPart, 1, std::min(cores, kMostParts));
}

// The keys of reduce's result and the CSV column names, in the file's order.
struct Reduced {
    // keys, names and arrays run in step, one entry per output column in the CSV's order: index k
    // of each belongs together.
    std::vector<std::string> keys;
    std::vector<std::string> names;
    std::vector<py::array_t<double>> arrays;
};

Reduced reduce_arrays(py::handle x_given, py::handle d_given, py::handle y_given,
                      py::handle time_given, const Settings& given) {
    const bool with_time = !time_given.is_none();
    // The settings are read before the arrays, so a bad setting is refused before any list is
    // converted.
    const ReduceRequest request = request_of(given, with_time);
    const InputColumn x = column_of("x", x_given);
    const InputColumn d = column_of("d", d_given);
    const InputColumn y = column_of("y", y_given);
    std::optional<InputColumn> time;
    if (with_time) {
        time = column_of("time", time_given);
    }
    const std::size_t rows = x.rows;
    // x sets the length and every other column must match it; the message lists each length, for
    // example x 3, d 2, y 3.
    if (d.rows != rows || y.rows != rows || (time && time->rows != rows)) {
        refuse("x, d, y" + std::string(time ? " and time" : "") + " must be of one length: x " +
               std::to_string(x.rows) + ", d " + std::to_string(d.rows) + ", y " +
               std::to_string(y.rows) + (time ? ", time " + std::to_string(time->rows) : ""));
    }

    // The CSV header names every column the settings call for, the time first.
    const RowColumns columns = columns_for(request.settings);
    const std::string header = csv_header(columns);
    // The header's names in file order, which the loop below consumes in step with kKeys.
    const std::vector<std::string_view> header_names = split_list(header, ',');
    static constexpr std::array<const char*, 9> kKeys{"time", "e1", "e2",      "max_shear", "angle",
                                                      "s1",   "s2", "tau_max", "von_mises"};
    ReducedColumns out;
    const std::array<double**, 9> places{&out.time,      &out.e1,      &out.e2,
                                         &out.max_shear, &out.angle,   &out.s1,
                                         &out.s2,        &out.tau_max, &out.von_mises};
    Reduced reduced;
    std::size_t in_header = 0;
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
        // Time, e1, e2 and max_shear always have a header name; the angle has one only with
        // angle=True, and the four stresses only when they are asked for.
        const bool in_file = k <= 3 || (k == 4 ? columns.angle : columns.stresses);
        if (!in_file) {
            continue;
        }
        // The name is taken before the time is skipped, because the header names the time even
        // when no time column was given; otherwise e1 would get the time's name.
        const std::string_view name = header_names[in_header++];
        if (k == 0 && !with_time) {
            continue;
        }
        // Made unfilled while the interpreter's lock is held; the parts later write every element
        // through the raw pointer stored in out.
        py::array_t<double> array(static_cast<py::ssize_t>(rows));
        *places[k] = array.mutable_data();
        reduced.keys.emplace_back(kKeys[k]);
        reduced.names.emplace_back(name);
        reduced.arrays.push_back(std::move(array));
    }
    out.capacity = rows;

    std::optional<StridedColumn> time_column;
    if (time) {
        time_column = time->column;
    }
    const ColumnSet whole{time_column, x.column, d.column, y.column};
    // The zero window, if any, is found once on the whole recording, before any thread starts.
    const CorrectionRequest corrections = with_zero_found(whole, rows, request.corrections);
    const std::size_t parts = part_count(rows);
    std::vector<PartEnd> ends(parts);
    {
        // No Python object is touched inside this block: the threads write only through the raw
        // pointers set above, and the lock returns once all are joined.
        const py::gil_scoped_release unlocked;
        std::vector<std::thread> helpers;
        helpers.reserve(parts - 1);
        const auto run = [&](std::size_t k) noexcept {
            // Each part takes rows / parts rows, and the last one also takes the remainder. For
            // example, 786,433 rows in 3 parts give 0 to 262,144, 262,144 to 524,288 and 524,288
            // to 786,433.
            const std::size_t first = rows / parts * k;
            const std::size_t last = k + 1 == parts ? rows : rows / parts * (k + 1);
            try {  // nothing may leave a thread: it is thrown again once all are joined
                ends[k] = reduce_part(whole, first, last, corrections, request.settings, out);
            } catch (...) {
                ends[k].thrown = std::current_exception();
            }
        };
        // Helpers take parts 1 onward, and the calling thread then does part 0, so no more than
        // parts threads work at once.
        for (std::size_t k = 1; k < parts; ++k) {
            try {
                helpers.emplace_back(run, k);
            } catch (const std::system_error&) {
                run(k);  // no thread to be had: this one does the part
            }
        }
        run(0);
        for (std::thread& helper : helpers) {
            // Every helper is joined before the lock is taken back and ends is read.
            helper.join();
        }
    }
    // Outcomes are checked in part order with the lock held, so the first part's exception or
    // failure is the one raised. An exception from a helper thread is raised here, on the calling
    // thread.
    for (const PartEnd& part : ends) {
        if (part.thrown) {
            std::rethrow_exception(part.thrown);
        }
        if (part.failure) {
            refuse(*part.failure);
        }
        if (!part.fitted) {
            // pybind11 raises this as a Python RuntimeError.
            throw std::runtime_error("the rows did not fit the arrays made for them");
        }
    }
    return reduced;
}

py::dict reduce(py::handle x, py::handle d, py::handle y, py::handle time, const Settings& given) {
    const Reduced reduced = reduce_arrays(x, d, y, time, given);
    // e1, e2, max_shear, the angle and stresses asked for, then the time.
    py::dict result;
    // The time, when given, is keys[0]. It is skipped here and added last, so the dict runs e1,
    // e2, max_shear, and so on, then time, as reduce's help says.
    const std::size_t first = reduced.keys.front() == "time" ? 1 : 0;
    for (std::size_t k = first; k < reduced.keys.size(); ++k) {
        result[py::str(reduced.keys[k])] = reduced.arrays[k];
    }
    if (first == 1) {
        result["time"] = reduced.arrays[0];
    }
    return result;
}

py::object reduce_frame(py::handle frame, py::handle x, py::handle d, py::handle y, py::handle time,
                        const Settings& given) {
    // pandas is imported first, so without it the call fails before any column is read.
    const py::module_ pandas = py::module_::import("pandas");
    // Each column is taken by its name in the frame as a numpy array and then read like reduce's
    // arrays.
    const auto column = [&frame](py::handle name) { return frame[name].attr("to_numpy")(); };
    const py::object time_column = time.is_none() ? py::none() : column(time);
    const Reduced reduced = reduce_arrays(column(x), column(d), column(y), time_column, given);
    py::dict data;
    for (std::size_t k = 0; k < reduced.keys.size(); ++k) {
        // The result's columns take the CSV names, such as e1_ue, rather than reduce's keys. The
        // frame's index is kept, so each result row lines up with its input row.
        data[py::str(reduced.names[k])] = reduced.arrays[k];
    }
    return pandas.attr("DataFrame")(data, py::arg("index") = frame.attr("index"));
}

// ---------------------------------------------------------------- readers

struct FileCloser {
    // Closes the file whenever an OpenFile is destroyed, on every path out, exceptions included.
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

std::string path_of(py::handle path) {
    // os.fsdecode turns a str, bytes or path-like object into a str, which is cast to the
    // std::string given to fopen.
    const py::object name = py::module_::import("os").attr("fsdecode")(path);
    return name.cast<std::string>();
}

OpenFile open_file(py::handle path, const std::string& name) {
    std::FILE* file = nullptr;
    {
        const py::gil_scoped_release unlocked;
        // The file is opened without the interpreter's lock, so other Python threads run while
        // fopen waits.
        file = std::fopen(name.c_str(), "rb");
    }
    if (file == nullptr) {
        // The OSError carries errno and the path as the caller gave it, through os.fspath, not the
        // decoded name.
        const py::object given = py::module_::import("os").attr("fspath")(path);
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, given.ptr());
        throw py::error_already_set();
    }
    return OpenFile(file);
}

void check_units(const std::string& strain_unit, const std::string& time_unit) {
    // An empty unit means none was given; any other text must be a unit of that quantity.
    if (!strain_unit.empty() && !is_unit_of(Quantity::strain, strain_unit)) {
        refuse("strain_unit=\"" + strain_unit +
               "\": not a unit of strain; use um/m, ue, ppm, mm/m, %, m/m or in/in");
    }
    if (!time_unit.empty() && !is_unit_of(Quantity::time, time_unit)) {
        refuse("time_unit=\"" + time_unit + "\": not a unit of time; use s, ms, us, min or h");
    }
}

py::array_t<double> array_of(ColumnStorage storage, std::size_t rows) {
    // The storage is handed to a capsule that frees it with std::free when the array is collected.
    // The capsule is the array's base, so the array views the block and does not copy it.
    double* const values = storage.release();
    const py::capsule owner(values, [](void* held) { FreeDeleter{}(static_cast<double*>(held)); });
    return py::array_t<double>({static_cast<py::ssize_t>(rows)}, {sizeof(double)}, values, owner);
}

// Runs the loop over a reader's rows into columns, then tells what it left:
// the command line's notes as warnings, its failures as ValueError.
py::dict read_rows(RowSource& source, const std::vector<std::string>& names) {
    SampleColumnSink sink;
    RowSink* const sinks[] = {&sink};
    const ReductionSettings settings;
    StrainFigures figures(settings);
    figures.rows_only = true;
    // The sink keeps each row's time and gauges as read; no reduced value is kept.
    RowLoopEnd end;
    {
        const py::gil_scoped_release unlocked;
        end = run_row_loop(source, settings, sinks, figures, kNoRowLimit);
    }
    // File names are escaped before they go into a message, so control bytes in a name do not
    // reach the terminal.
    const auto shown = [&names](int input) {
        return escape_text(names[static_cast<std::size_t>(input)]);
    };
    if (end.source_failed) {
        const InputFailure& failure = source.failure();
        if (failure.line != 0) {
            refuse("line " + std::to_string(failure.line) + " of " + shown(failure.input) + ": " +
                   failure.detail_text());
        }
        refuse(shown(failure.input) + ": " + failure.detail_text());
    }
    if (end.failed_sink != nullptr) {
        // The only sink here fails for want of memory; pybind11 raises bad_alloc as MemoryError.
        throw std::bad_alloc();
    }
    const py::object warn = py::module_::import("warnings").attr("warn");
    const SkippedRows skipped = source.skipped();
    // Rows left out with skip_bad_rows are reported as one UserWarning giving the count and the
    // first row's line; stacklevel 2 points the warning at the caller's line.
    if (skipped.count > 0) {
        warn(std::to_string(skipped.count) + (skipped.count == 1 ? " row was" : " rows were") +
                 " left out as bad, the first at line " + std::to_string(skipped.line) + " of " +
                 shown(skipped.input),
             py::module_::import("builtins").attr("UserWarning"), 2);
    }
    if (end.unused.any()) {
        char* text = nullptr;
        std::size_t size = 0;
        // The command line's note is printed into memory with open_memstream, whose malloc'd
        // buffer is valid after fclose. If no stream can be had, the note is left out.
        std::FILE* note = open_memstream(&text, &size);
        if (note != nullptr) {
            static_cast<void>(print_unused_note(note, end.unused, figures.rows + 1,
                                                names[static_cast<std::size_t>(end.unused.input)]));
            std::fclose(note);
            std::string message(text, size);
            std::free(text);
            constexpr std::string_view kPrefix = "tervalin: ";
            // The command line's prefix and the trailing newlines are removed, since the warnings
            // module adds its own framing.
            if (message.starts_with(kPrefix)) {
                message.erase(0, kPrefix.size());
            }
            while (!message.empty() && message.back() == '\n') {
                message.pop_back();
            }
            warn(message, py::module_::import("builtins").attr("UserWarning"), 2);
        }
    }
    const std::size_t rows = sink.rows();
    py::dict result;
    static constexpr std::array<const char*, 4> kKeys{"time", "x", "d", "y"};
    for (std::size_t c = 0; c < kKeys.size(); ++c) {
        ColumnStorage storage = sink.release(c);
        // A column with no storage, as when no row was read, becomes an empty array.
        if (storage) {
            result[kKeys[c]] = array_of(std::move(storage), rows);
        } else {
            result[kKeys[c]] = py::array_t<double>(0);
        }
    }
    return result;
}

py::dict read_channels(py::handle x_file, py::handle d_file, py::handle y_file,
                       bool pair_by_position, py::handle time_tolerance, bool skip_bad_rows,
                       const std::string& strain_unit, const std::string& time_unit) {
    check_units(strain_unit, time_unit);
    ChannelChecks checks;
    checks.pair_by_position = pair_by_position;
    checks.skip_bad_rows = skip_bad_rows;
    checks.strain_unit = strain_unit;
    checks.time_unit = time_unit;
    if (!time_tolerance.is_none()) {
        // A tolerance pairs rows by their times, so it cannot be given together with pairing by
        // position.
        if (pair_by_position) {
            refuse("time_tolerance and pair_by_position exclude each other");
        }
        const double tolerance = number_of("time_tolerance", time_tolerance);
        // !(tolerance >= 0) also catches NaN, for which every comparison is false: NaN and -1 are
        // refused, while 0 passes.
        if (!(tolerance >= 0) || !std::isfinite(tolerance)) {
            refuse("time_tolerance=" + shortest(tolerance) + ": seconds, 0 or more");
        }
        checks.time_tolerance = tolerance;
    }
    const std::array<py::handle, kChannelCount> paths{x_file, d_file, y_file};
    std::vector<std::string> names;
    std::array<OpenFile, kChannelCount> files;
    std::array<std::FILE*, kChannelCount> opened{};
    // All three files are opened before reading. If the d file cannot be opened, the x file is
    // closed by its OpenFile as the OSError leaves.
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        names.push_back(path_of(paths[c]));
        files[c] = open_file(paths[c], names[c]);
        opened[c] = files[c].get();
    }
    using Buffers = std::array<std::array<char, CheckedChannelSource::kBufferSize>, kChannelCount>;
    // Three buffers of kBufferSize bytes each, kept on the heap rather than the stack, live until
    // the read is done.
    const auto buffers = std::make_unique<Buffers>();
    std::array<std::span<char>, kChannelCount> spans;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        spans[c] = (*buffers)[c];
    }
    CheckedChannelSource source(opened, spans, {names[0], names[1], names[2]}, checks);
    // names is passed on so that failures and notes can name a file by the input index the source
    // reports.
    return read_rows(source, names);
}

TableOptions table_options(py::handle columns, const std::string& delimiter, bool decimal_comma,
                           bool decimal_point, bool skip_bad_rows, const std::string& strain_unit,
                           const std::string& time_unit) {
    check_units(strain_unit, time_unit);
    TableOptions options;
    if (!columns.is_none()) {
        std::vector<std::string> parts;
        if (is_text(columns)) {
            // Columns given as text are split as the command line splits them. A sequence gives
            // one part per element through str(), so (1, 2, 3, 4) gives "1", "2", "3", "4".
            parts = split_column_list(text_of(columns));
        } else {
            for (const py::handle part : py::reinterpret_borrow<py::iterable>(columns)) {
                parts.push_back(py::str(part).cast<std::string>());
            }
        }
        if (std::optional<std::string> refusal = take_column_list(parts, options)) {
            refuse("columns: " + *refusal);
        }
        options.columns_given = true;
    }
    std::string folded = delimiter;
    // The delimiter name is case-folded, so "Tab" and "TAB" both mean tab.
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static const std::array<std::pair<const char*, TableDelimiter>, 5> kDelimiters{
        {{"detect", TableDelimiter::detect},
         {"comma", TableDelimiter::comma},
         {"semicolon", TableDelimiter::semicolon},
         {"tab", TableDelimiter::tab},
         {"space", TableDelimiter::space}}};
    bool known = false;
    for (const auto& [text, value] : kDelimiters) {
        if (folded == text) {
            options.delimiter = value;
            known = true;
        }
    }
    if (!known) {
        refuse("delimiter=\"" + delimiter + "\": comma, semicolon, tab or space");
    }
    if (decimal_comma && decimal_point) {
        refuse("decimal_comma and decimal_point exclude each other");
    }
    // Forced decimal commas cannot share the comma with the column separator; every other
    // delimiter, detection included, passes this check.
    if (decimal_comma && options.delimiter == TableDelimiter::comma) {
        refuse("decimal_comma: a comma cannot then separate the columns");
    }
    options.decimal_comma = decimal_comma;
    options.decimal_point = decimal_point;
    options.skip_bad_rows = skip_bad_rows;
    options.strain_unit = strain_unit;
    options.time_unit = time_unit;
    return options;
}

py::dict read_table(py::handle path, py::handle columns, const std::string& delimiter,
                    bool decimal_comma, bool decimal_point, bool skip_bad_rows,
                    const std::string& strain_unit, const std::string& time_unit) {
    // The options are checked before the file is opened, so a bad option is a ValueError even for
    // a path that does not exist.
    const TableOptions options = table_options(columns, delimiter, decimal_comma, decimal_point,
                                               skip_bad_rows, strain_unit, time_unit);
    const std::string name = path_of(path);
    const OpenFile file = open_file(path, name);
    const auto buffer = std::make_unique<std::array<char, kTableBufferSize>>();
    TableReader table;
    TableOpenResult opened;
    {
        const py::gil_scoped_release unlocked;
        // open reads the table's start without the lock; a status other than ok is described with
        // the file's name.
        opened = table.open(file.get(), *buffer, options);
    }
    if (opened.status != TableOpenStatus::ok) {
        refuse(describe_open_error(opened, name));
    }
    // A single name, because the table is the only input.
    return read_rows(table, {name});
}

// ---------------------------------------------------------------- texts

constexpr const char* kModuleDoc = R"(Principal strains of three-gauge strain-gauge rosettes.

The engine of the tervalin command line, for arrays in memory and for the
files the command line reads: the same formulas, the same binary64 bits.

  reduce(x, d, y, ...)          principal strains, angle and stresses of arrays
  reduce_frame(df, x=, d=, y=)  the same for a pandas DataFrame's columns
  read_channels(x, d, y, ...)   three channel files as arrays, checked
  read_table(path, ...)         one exported table as arrays

Strains are microstrain, times seconds, angles degrees; stresses are MPa
for a modulus in GPa or MPa, ksi for one in psi, ksi or Msi.
)";

// The text help(tervalin.reduce) shows. Its formulas, defaults and example values are what callers
// go by, so it must change together with the reduction and with the keywords bound below.
constexpr const char* kReduceDoc =
    R"(reduce(x, d, y, *, time=None, rosette="rectangular", angle=False, modulus=None, poisson=None, zero=None, offsets=None, gauge_factor=None, transverse_sensitivity=None, kt_poisson=0.285, invert="", angle_min_shear=None) -> dict

Reduces every row of three gauge strains (microstrain), as the command line
does with the same settings, bit for bit.

x, d, y: 1-D arrays of one length, float64 or float32, contiguous or
strided (numpy arrays or any buffer; read in place, not copied; other
sequences are converted to float64 first). For a delta rosette they are the
0, 60 and 120 degree gauges. time: seconds, optional.

Returns a dict of float64 numpy arrays: "e1", "e2", "max_shear"
(microstrain), then "angle" (degrees) with angle=True, then "s1", "s2",
"tau_max", "von_mises" with modulus and poisson, then "time" when given.

Formulas, each a fixed order of binary64 operations:
  rectangular (x, d, y): s = x + y, g = 2d - x - y, D = s^2 - 4(xy - g^2/4)
    = (x - y)^2 + g^2, e1 = (s + sqrt(D))/2, e2 = (s - sqrt(D))/2,
    max_shear = e1 - e2 (a D below zero by rounding counts as zero).
  delta (a, b, c): ex = a, ey = (2b + 2c - a)/3, g = 2(b - c)/sqrt(3);
    e1, e2 = (ex + ey)/2 +- sqrt((ex - ey)^2 + g^2)/2.
  angle, degrees, from the first gauge's axis to the direction of e1,
    positive towards the second gauge, in (-90, 90]: rectangular
    atan2(2d - x - y, x - y)/2, delta atan2(sqrt(3)(b - c), 2a - b - c)/2;
    0 where e1 = e2.
  stresses, plane stress, isotropic, E the modulus in the stress unit:
    s1 = E/(1 - nu^2)(e1 + nu e2)1e-6, s2 = E/(1 - nu^2)(e2 + nu e1)1e-6,
    tau_max = E/(2(1 + nu))(e1 - e2)1e-6, von_mises = sqrt(s1^2 - s1 s2 + s2^2).

Settings (as the command line's options):
  rosette: "rectangular" (0/45/90 degrees) or "delta" (0/60/120).
  angle: add the principal angle.
  modulus, poisson: add the stresses; modulus with its unit: "200GPa",
    "70000MPa", "29e6psi", "29000ksi", "29Msi" ("200 GPa", "200gpa" too);
    -1 < poisson < 0.5. MPa for GPa or MPa, ksi for psi, ksi or Msi.
Corrections, applied to each row's gauges in this order before the reduction:
  invert: gauges that change sign, "d" or "x,d" (a, b, c for delta).
  zero: subtract each gauge's mean of the first N rows (zero=100) or of the
    rows within a time of the first (zero="2s", "500ms"; needs time);
    offsets: subtract given offsets (three values or "12,-8,5"), not with zero.
  gauge_factor: strains times INSTRUMENT/GAUGE: "2.0:2.10" or (2.0, 2.10).
  transverse_sensitivity: Kt as a fraction (0.02 for 2 %), one value or
    three; kt_poisson: the Poisson's ratio of the calibration beam (0.285).
    Rectangular, f = (1 - nu0 Kt)/(1 - Kt^2): x = f(x^ - Kt y^),
    d = f(d^(1 + Kt) - Kt(x^ + y^)), y = f(y^ - Kt x^).
  angle_min_shear: with angle, NaN where max_shear is below this (microstrain).

Raises ValueError for a setting that cannot be taken or arrays of different
lengths, with the command line's message. The interpreter's lock is released
while the rows are reduced; from 524,288 rows on they are cut into parts,
one thread each (up to the cores, at most 8), with the same bits.

Example: reduce([475.0], [-225.0], [-325.0], angle=True, modulus="200GPa",
poisson=0.3) gives e1 575, e2 -425, angle -18.434949, s1 98.351648,
s2 -55.494505, tau_max 76.923077, von_mises 134.94689 (MPa).
)";

constexpr const char* kReduceFrameDoc =
    R"(reduce_frame(df, *, x, d, y, time=None, **settings) -> pandas.DataFrame

Reduces the columns x, d, y (and time) of a pandas DataFrame as reduce()
does, with the same settings, and returns a DataFrame on df's index whose
columns are named as the command line's CSV: time_s (with time), e1_ue,
e2_ue, max_shear_ue, angle_deg, s1_MPa, s2_MPa, tau_max_MPa, von_mises_MPa
(_ksi for a modulus in psi, ksi or Msi). Needs pandas.
)";

constexpr const char* kReadChannelsDoc =
    R"(read_channels(x_file, d_file, y_file, *, pair_by_position=False, time_tolerance=None, skip_bad_rows=False, strain_unit="", time_unit="") -> dict

Reads three channel files (time and strain per line, a header of any
length, gzip or UTF-16 too) as the command line does, with all its checks:
the three times of a row agree within time_tolerance seconds (default half
the X file's first sample interval) unless pair_by_position; a cell that is
not a number is an error, or with skip_bad_rows a row left out; strain_unit
and time_unit give the units where the files name none.

Returns {"time", "x", "d", "y"}: float64 numpy arrays, seconds and
microstrain; the time is the Y file's. Rows left out and data left unused
are told as warnings. Raises ValueError for data that cannot be read as
asked ("line 3 of x.txt: column 2 holds \"abc\", not a number; ..."),
OSError for a file that cannot be opened.
)";

constexpr const char* kReadTableDoc =
    R"(read_table(path, columns=None, *, delimiter="detect", decimal_comma=False, decimal_point=False, skip_bad_rows=False, strain_unit="", time_unit="") -> dict

Reads one exported table as the command line's --table does: columns, the
time then the three gauges, as numbers from 1 or header names ("Time,X,D,Y"
or a sequence of four; default 1, 2, 3, 4, refused where column 1 cannot be
the time); delimiter "comma", "semicolon", "tab", "space" or "detect";
decimal commas found or forced; units from the header converted to
microstrain and seconds; ISO or clock time stamps as seconds from the first.

Returns {"time", "x", "d", "y"}: float64 numpy arrays, seconds and
microstrain. Raises ValueError for a table that cannot be read as asked
("line 3 of t.csv: column 2 holds \"abc\", not a number; ..."), OSError for
a file that cannot be opened.
)";

}  // namespace
}  // namespace tervalin::python

PYBIND11_MODULE(tervalin, module) {
    using namespace tervalin::python;
    module.doc() = kModuleDoc;
    // TERVALIN_VERSION comes from the build; without it the module does not compile.
    module.attr("__version__") = TERVALIN_VERSION;
    // Each keyword arrives as its own parameter and is packed into Settings in declaration order,
    // so a new setting needs its place here, in Settings and in the keyword list, all in step. The
    // keyword transverse_sensitivity arrives as transverse.
    module.def(
        "reduce",
        [](py::handle x, py::handle d, py::handle y, py::handle time, std::string rosette,
           bool angle, py::object modulus, py::object poisson, py::object zero, py::object offsets,
           py::object gauge_factor, py::object transverse, double kt_poisson, py::object invert,
           py::object angle_min_shear) {
            return reduce(x, d, y, time,
                          Settings{std::move(rosette), angle, std::move(modulus),
                                   std::move(poisson), std::move(zero), std::move(offsets),
                                   std::move(gauge_factor), std::move(transverse), kt_poisson,
                                   std::move(invert), std::move(angle_min_shear)});
        },
        kReduceDoc, py::arg("x"), py::arg("d"), py::arg("y"), py::kw_only(),
        py::arg("time") = py::none(), py::arg("rosette") = "rectangular", py::arg("angle") = false,
        py::arg("modulus") = py::none(), py::arg("poisson") = py::none(),
        py::arg("zero") = py::none(), py::arg("offsets") = py::none(),
        py::arg("gauge_factor") = py::none(), py::arg("transverse_sensitivity") = py::none(),
        py::arg("kt_poisson") = tervalin::kCalibrationPoisson, py::arg("invert") = "",
        py::arg("angle_min_shear") = py::none());
    // Bound like reduce, with the frame positional and the column names x, d and y keyword-only.
    module.def(
        "reduce_frame",
        [](py::handle frame, py::handle x, py::handle d, py::handle y, py::handle time,
           std::string rosette, bool angle, py::object modulus, py::object poisson, py::object zero,
           py::object offsets, py::object gauge_factor, py::object transverse, double kt_poisson,
           py::object invert, py::object angle_min_shear) {
            return reduce_frame(frame, x, d, y, time,
                                Settings{std::move(rosette), angle, std::move(modulus),
                                         std::move(poisson), std::move(zero), std::move(offsets),
                                         std::move(gauge_factor), std::move(transverse), kt_poisson,
                                         std::move(invert), std::move(angle_min_shear)});
        },
        kReduceFrameDoc, py::arg("df"), py::kw_only(), py::arg("x"), py::arg("d"), py::arg("y"),
        py::arg("time") = py::none(), py::arg("rosette") = "rectangular", py::arg("angle") = false,
        py::arg("modulus") = py::none(), py::arg("poisson") = py::none(),
        py::arg("zero") = py::none(), py::arg("offsets") = py::none(),
        py::arg("gauge_factor") = py::none(), py::arg("transverse_sensitivity") = py::none(),
        py::arg("kt_poisson") = tervalin::kCalibrationPoisson, py::arg("invert") = "",
        py::arg("angle_min_shear") = py::none());
    // The three files are positional and everything after them is keyword-only.
    module.def("read_channels", &read_channels, kReadChannelsDoc, py::arg("x_file"),
               py::arg("d_file"), py::arg("y_file"), py::kw_only(),
               py::arg("pair_by_position") = false, py::arg("time_tolerance") = py::none(),
               py::arg("skip_bad_rows") = false, py::arg("strain_unit") = "",
               py::arg("time_unit") = "");
    // path and columns may be given by position; all other arguments are keyword-only.
    module.def("read_table", &read_table, kReadTableDoc, py::arg("path"),
               py::arg("columns") = py::none(), py::kw_only(), py::arg("delimiter") = "detect",
               py::arg("decimal_comma") = false, py::arg("decimal_point") = false,
               py::arg("skip_bad_rows") = false, py::arg("strain_unit") = "",
               py::arg("time_unit") = "");
}
