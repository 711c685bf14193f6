#include "command_line_run.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channel_reader.hpp"
#include "chart_sink.hpp"
#include "corrected_source.hpp"
#include "line_writer.hpp"
#include "platform.hpp"
#include "row_loop.hpp"
#include "run_output.hpp"
#include "streaming_sink.hpp"
#include "strain_summary.hpp"
#include "summary_json.hpp"
#include "table_reader.hpp"
#include "unused_note.hpp"

namespace tervalin {
namespace {

constexpr int kSuccessStatus = 0;
constexpr int kFailureStatus = 1;
// The end of a run whose standard output lost its reader (a closed pipe): no
// message, and no status either once the run is over: see exit_status.
constexpr int kReaderGone = -1;

// The status after a failed write into `name`: one line on standard error,
// or none when standard output's reader has gone.
int write_failure(const std::string& name, int error) noexcept {
    if (name == kStandardStream && error == EPIPE) {
        return kReaderGone;
    }
    fail("write", name, error);
    return kFailureStatus;
}

// The exit status of a run that is over, its temporary files removed: a run
// whose reader has gone ends here by SIGPIPE, as cat does; where there is no
// such signal, its failed write is told like any other.
int exit_status(int status) noexcept {
    if (status != kReaderGone) {
        return status;
    }
    platform::end_by_broken_pipe();
    fail("write", kStandardStream, EPIPE);
    return kFailureStatus;
}

// Everything one run holds; sized at the start, nothing grows with the rows.
struct CommandLineRun {
    explicit CommandLineRun(const CommandLine& command_line)
        : line(command_line), output(line.output), figures(line.settings) {
        figures.with_ranges = true;
        if (line.summary_json) {
            json_output.emplace(*line.summary_json);
        }
        if (line.plot) {
            plot_output.emplace(*line.plot);
        }
    }
    CommandLineRun(const CommandLineRun&) = delete;
    CommandLineRun& operator=(const CommandLineRun&) = delete;
    ~CommandLineRun() {
        for (std::FILE* input : inputs) {
            std::fclose(input);
        }
    }

    // The inputs as named on the command line: the table, or the channel
    // files first gauge first.
    [[nodiscard]] std::vector<std::string> input_names() const {
        if (line.table) {
            return {*line.table};
        }
        return {line.channel_files.begin(), line.channel_files.end()};
    }

    // Every output of the run: OUTPUT, then the JSON summary and the chart when asked for.
    [[nodiscard]] std::vector<RunOutput*> outputs() {
        std::vector<RunOutput*> all{&output};
        for (std::optional<RunOutput>* extra : {&json_output, &plot_output}) {
            if (*extra) {
                all.push_back(&**extra);
            }
        }
        return all;
    }

    // Lets go of the row loop's buffers once the rows are read: what follows
    // needs only the figures, and should not add its own memory on top.
    void release_row_buffers() noexcept {
        if (source != nullptr) {
            skipped = source->skipped();
        }
        if (corrected) {
            offsets = corrected->offsets();
            zero_rows = corrected->zero_window_rows();
        }
        source = nullptr;
        corrected.reset();
        channel_source.reset();
        buffers.reset();
        table_buffer.reset();
        writer.reset();
    }

    const CommandLine& line;
    std::vector<std::FILE*> inputs;  // every input file open, to close at the end
    using ChannelBuffers =
        std::array<std::array<char, CheckedChannelSource::kBufferSize>, kChannelCount>;
    std::unique_ptr<ChannelBuffers> buffers;
    std::unique_ptr<CheckedChannelSource> channel_source;
    // The channel files and the table as opened, to read them again from the start.
    std::array<std::FILE*, kChannelCount> channel_files{};
    std::array<std::string, kChannelCount> channel_names;
    std::FILE* table_file = nullptr;
    TableReader table;
    std::unique_ptr<CorrectedSource> corrected;
    std::unique_ptr<std::array<char, kTableBufferSize>> table_buffer;
    RowSource* source = nullptr;
    std::unique_ptr<LineWriter> writer = std::make_unique<LineWriter>();
    RunOutput output;
    std::optional<RunOutput> json_output;
    std::optional<RunOutput> plot_output;
    StrainFigures figures;
    UnusedInput unused;
    SkippedRows skipped;
    std::array<double, 3> offsets{};  // subtracted from the gauges
    std::int64_t zero_rows = 0;       // the rows of the --zero window
};

// How messages call an input: "standard input" for -, else its name escaped.
std::string input_shown(const std::string& name) {
    return name == kStandardInput ? std::string("standard input") : shown_name(name);
}

std::FILE* open_input(CommandLineRun& run, const std::string& name) {
    std::FILE* file = name == kStandardInput ? platform::open_standard_input()
                                             : platform::open_input_file(name.c_str());
    if (file == nullptr) {
        fail("open", name, errno);
    } else {
        run.inputs.push_back(file);
    }
    return file;
}

bool open_channel_files(CommandLineRun& run) {
    run.buffers = std::make_unique<CommandLineRun::ChannelBuffers>();
    std::array<std::FILE*, kChannelCount> files{};
    std::array<std::span<char>, kChannelCount> buffers;
    std::array<std::string, kChannelCount> names;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        files[c] = open_input(run, run.line.channel_files[c]);
        if (files[c] == nullptr) {
            return false;
        }
        buffers[c] = (*run.buffers)[c];
        names[c] = run.line.channel_files[c] == kStandardInput ? "standard input"
                                                               : run.line.channel_files[c];
    }
    run.channel_files = files;
    run.channel_names = names;
    run.channel_source =
        std::make_unique<CheckedChannelSource>(files, buffers, names, run.line.checks);
    run.source = run.channel_source.get();
    return true;
}

// True when every input file can be read again from its start.
bool inputs_rewind(const CommandLineRun& run) {
    for (std::FILE* file : run.inputs) {
        if (std::fseek(file, 0, SEEK_CUR) != 0) {
            return false;
        }
    }
    return true;
}

// The inputs read anew from their start, or null when they cannot be.
RowSource* rewind_inputs(CommandLineRun& run) noexcept {
    try {
        for (std::FILE* file : run.inputs) {
            if (std::fseek(file, 0, SEEK_SET) != 0) {
                return nullptr;
            }
        }
        if (run.line.table) {
            const TableOpenResult opened =
                run.table.open(run.table_file, *run.table_buffer, run.line.table_options);
            return opened.status == TableOpenStatus::ok ? &run.table : nullptr;
        }
        std::array<std::span<char>, kChannelCount> buffers;
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            buffers[c] = (*run.buffers)[c];
        }
        run.channel_source = std::make_unique<CheckedChannelSource>(
            run.channel_files, buffers, run.channel_names, run.line.checks);
        return run.channel_source.get();
    } catch (...) {
        return nullptr;
    }
}

// Puts the corrections asked for between the inputs and the row loop.
void correct_rows(CommandLineRun& run) {
    if (!run.line.corrections.any()) {
        return;
    }
    CorrectedSource::Rewind rewind;
    if (inputs_rewind(run)) {
        rewind = [&run] { return rewind_inputs(run); };
    }
    run.corrected = std::make_unique<CorrectedSource>(*run.source, run.line.corrections, rewind);
    run.source = run.corrected.get();
}

// Opens the table and reads its header; the status to end with when that failed.
std::optional<int> open_table(CommandLineRun& run) {
    std::FILE* file = open_input(run, *run.line.table);
    if (file == nullptr) {
        return kFailureStatus;
    }
    run.table_file = file;
    run.table_buffer = std::make_unique<std::array<char, kTableBufferSize>>();
    const TableOpenResult opened = run.table.open(file, *run.table_buffer, run.line.table_options);
    if (opened.status != TableOpenStatus::ok) {
        usage_error(describe_open_error(opened, *run.line.table));
        return kUsageStatus;
    }
    run.source = &run.table;
    return std::nullopt;
}

// Opens the row source; the status to end with when that failed.
std::optional<int> open_source(CommandLineRun& run) {
    if (run.line.table) {
        if (std::optional<int> failed = open_table(run)) {
            return failed;
        }
    } else if (!open_channel_files(run)) {
        return kFailureStatus;
    }
    correct_rows(run);
    return std::nullopt;
}

// Creates the outputs, refusing any that is one of the input files.
bool open_outputs(CommandLineRun& run) {
    const std::vector<RunOutput*> outputs = run.outputs();
    for (RunOutput* output : outputs) {
        if (output->is_one_of(run.inputs)) {
            std::fflush(stdout);
            std::fprintf(stderr, "tervalin: %s is one of the %s\n",
                         shown_name(output->name()).c_str(),
                         run.line.table ? "input files" : "channel files");
            return false;
        }
    }
    // Two outputs into one file: the last one renamed there would be all that is left.
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            if (outputs[a]->is_same_destination(*outputs[b])) {
                std::fflush(stdout);
                std::fprintf(stderr, "tervalin: %s is named for two outputs\n",
                             shown_name(outputs[b]->name()).c_str());
                return false;
            }
        }
    }
    for (RunOutput* output : outputs) {
        if (!output->open()) {
            return false;
        }
    }
    return true;
}

// Input that could not be read as asked: one line naming the file, the line
// when there is one, and what was found.
void report_input_failure(const CommandLineRun& run, const InputFailure& failure) {
    std::fflush(stdout);
    const std::vector<std::string> names = run.input_names();
    const std::string name = input_shown(names[static_cast<std::size_t>(failure.input)]);
    if (failure.line != 0) {
        std::fprintf(stderr, "tervalin: line %lld of %s: %s\n",
                     static_cast<long long>(failure.line), name.c_str(), failure.detail_text());
    } else {
        std::fprintf(stderr, "tervalin: %s: %s\n", name.c_str(), failure.detail_text());
    }
}

std::string chart_title(const CommandLine& line) {
    if (line.table) {
        return *line.table;
    }
    return line.channel_files[0] + ", " + line.channel_files[1] + ", " + line.channel_files[2];
}

// Reads, reduces and writes every row, the chart included; the status to end
// with when a write failed.
std::optional<int> reduce_rows(CommandLineRun& run) {
    RowColumns columns = columns_for(run.line.settings);
    columns.gauges = run.line.gauges;
    run.writer->attach(run.output.stream());
    StreamingFileSink file_sink(*run.writer, run.line.format, columns);
    std::vector<RowSink*> sinks{&file_sink};
    std::unique_ptr<ChartSink> chart;
    if (run.plot_output) {
        chart = std::make_unique<ChartSink>(chart_title(run.line), columns_for(run.line.settings),
                                            run.plot_output->stream());
        sinks.push_back(chart.get());
    }
    const RowLoopEnd end =
        run_row_loop(*run.source, run.line.settings, sinks, run.figures, run.line.max_rows);
    if (end.source_failed) {
        report_input_failure(run, run.source->failure());
        return kFailureStatus;
    }
    if (end.failed_sink != nullptr) {
        const bool chart_failed = end.failed_sink == chart.get();
        return write_failure(chart_failed ? run.plot_output->name() : run.output.name(),
                             end.failed_sink->error());
    }
    run.unused = end.unused;
    return std::nullopt;
}

// --verbose: the offsets subtracted and where they came from.
void report_offsets(const CommandLineRun& run) {
    const CorrectionRequest& request = run.line.corrections;
    if (!run.line.verbose ||
        !(request.zero_rows || request.zero_seconds || request.offsets_given)) {
        return;
    }
    std::fflush(stdout);
    const bool delta = run.line.settings.layout == RosetteLayout::delta;
    std::array<char, 32> x{};
    std::array<char, 32> d{};
    std::array<char, 32> y{};
    for (auto [text, value] : {std::pair{&x, run.offsets[0]}, std::pair{&d, run.offsets[1]},
                               std::pair{&y, run.offsets[2]}}) {
        *std::to_chars(text->data(), text->data() + text->size() - 1, value).ptr = '\0';
    }
    std::fprintf(stderr, "tervalin: offsets subtracted (microstrain%s): %s %s, %s %s, %s %s\n",
                 request.offsets_given ? ", as given"
                 : request.zero_rows   ? ", the means of the first rows"
                                       : ", the means of the first seconds' rows",
                 delta ? "a" : "x", x.data(), delta ? "b" : "d", d.data(), delta ? "c" : "y",
                 y.data());
    if (!request.offsets_given) {
        std::fprintf(stderr, "tervalin: the zero window held %lld rows\n",
                     static_cast<long long>(run.zero_rows));
    }
}

// Data that became part of no row must not vanish silently, nor rows left
// out as bad.
void report_unused_data(const CommandLineRun& run) {
    if (run.skipped.count > 0) {
        std::fflush(stdout);
        const std::vector<std::string> names = run.input_names();
        std::fprintf(stderr, "tervalin: %lld %s left out as bad, the first at line %lld of %s\n",
                     static_cast<long long>(run.skipped.count),
                     run.skipped.count == 1 ? "row was" : "rows were",
                     static_cast<long long>(run.skipped.line),
                     input_shown(names[static_cast<std::size_t>(run.skipped.input)]).c_str());
    }
    if (run.unused.any()) {
        std::fflush(stdout);
        const std::vector<std::string> names = run.input_names();
        static_cast<void>(print_unused_note(stderr, run.unused, run.figures.rows + 1,
                                            names[static_cast<std::size_t>(run.unused.input)]));
    }
}

std::string json_text(const CommandLineRun& run) {
    RunDescription description;
    description.output = run.line.output;
    description.files = run.line.channel_files;
    if (run.line.table) {
        description.files.fill(*run.line.table);
    }
    description.rosette = rosette_layout_name(run.line.settings.layout);
    if (run.line.table && !run.table.start_stamp().empty()) {
        description.start = std::string(run.table.start_stamp());
    }
    description.offsets = run.offsets;
    description.corrections = run.line.corrections;
    description.angle_min_shear = run.line.settings.angle_min_shear;
    if (run.line.settings.material) {
        description.stress_unit = stress_unit_name(run.line.settings.material->modulus.unit);
    }
    return summary_json(run.figures, description, run.unused, run.skipped) + "\n";
}

bool write_json_file(CommandLineRun& run) {
    if (!run.json_output || run.json_output->is_standard_output()) {
        return true;
    }
    const std::string text = json_text(run);
    std::FILE* const stream = run.json_output->stream();
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
        std::fflush(stream) != 0) {
        fail("write", run.json_output->name(), errno);
        return false;
    }
    return true;
}

// Puts every output in place, all of them or none; false when that failed.
bool commit_outputs(CommandLineRun& run) { return RunOutput::commit_all(run.outputs()); }

// Writes out what standard output holds; the status to end with when that failed.
std::optional<int> flush_standard_output() noexcept {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return write_failure(kStandardStream, errno);
    }
    return std::nullopt;
}

// Whatever goes to standard output after the rows, the text summary or the
// JSON, written out before any output is put in place; the status to end
// with when that failed.
std::optional<int> print_summaries(const CommandLineRun& run) {
    if (run.json_output && run.json_output->is_standard_output()) {
        const std::string text = json_text(run);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (!run.line.quiet && !run.output.is_standard_output() &&
               !(run.plot_output && run.plot_output->is_standard_output())) {
        static_cast<void>(print_strain_summary(run.figures.extremes, run.figures.peaks, stdout,
                                               SummaryStart::at_heading, run.line.settings.layout));
        if (run.line.settings.material) {
            static_cast<void>(print_stress_summary(
                run.figures.stress_peaks(), run.line.settings.material->modulus.unit, stdout));
        }
    }
    return flush_standard_output();
}

// A failed write to standard output is a failure like any other.
int standard_output_closed() noexcept {
    errno = 0;
    const bool had_error = std::ferror(stdout) != 0;
    if (std::fclose(stdout) != 0 || had_error) {
        return write_failure(kStandardStream, errno);
    }
    return kSuccessStatus;
}

// The run; every temporary file is removed by the time it returns.
int run(const CommandLine& line) {
    platform::report_write_failures_as_errors();
    CommandLineRun run(line);
    if (const std::optional<int> failed = open_source(run)) {
        return *failed;
    }
    if (!open_outputs(run)) {
        return kFailureStatus;
    }
    const std::optional<int> rows_failed = reduce_rows(run);
    run.release_row_buffers();
    if (rows_failed) {
        return *rows_failed;
    }
    report_offsets(run);
    report_unused_data(run);
    if (!write_json_file(run)) {
        return kFailureStatus;
    }
    if (const std::optional<int> failed = print_summaries(run)) {
        return *failed;
    }
    if (!commit_outputs(run)) {
        return kFailureStatus;
    }
    return standard_output_closed();
}

}  // namespace

int run_command_line(const CommandLine& line) noexcept {
    int status = kFailureStatus;
    try {
        status = run(line);
    } catch (const std::bad_alloc&) {
        std::fputs("tervalin: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tervalin: %s\n", error.what());
    }
    return exit_status(status);
}

int close_standard_output() noexcept { return exit_status(standard_output_closed()); }

}  // namespace tervalin
