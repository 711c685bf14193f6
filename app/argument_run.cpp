/*
 * Runs one reduction from a parsed command line. It opens either the table or the three channel
 * files, checks and creates the outputs, and streams every row through run_row_loop into OUTPUT
 * and, when asked, a chart. It then writes the JSON summary and the chart and commits each
 * replacement file. ArgumentRun holds all the state of one run, and run() calls the steps in a
 * fixed order: inputs before outputs, so that an output naming an input is refused before it is
 * created; rows before the unused-data note, which the report and the JSON read; commits only
 * after every write succeeded. Each failure prints one line on standard error and ends the run
 * with a nonzero status.
 */
#include "argument_run.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "channel_reader.hpp"
#include "chart_sink.hpp"
#include "line_writer.hpp"
#include "platform.hpp"
#include "row_loop.hpp"
#include "streaming_sink.hpp"
#include "strain_summary.hpp"
#include "summary_json.hpp"
#include "table_reader.hpp"

namespace tervalin {
namespace {

constexpr int kSuccessStatus = 0;
constexpr int kFailureStatus = 1;
// The one spelling taken as standard output in this file; it is compared exactly, so only a single
// dash counts.
constexpr const char* kStandardStream = "-";

// One line on standard error: what could not be done to which file ("-" is
// standard output), and the system's reason (an input/output error when the
// system gave none).
void fail(const char* action, const std::string& name, int error) noexcept {
    // Standard output is flushed first, so the error line appears after any text already printed
    // there rather than before it.
    std::fflush(stdout);
    std::fprintf(stderr, "tervalin: cannot %s %s: %s\n", action,
                 name == kStandardStream ? "standard output" : name.c_str(),
                 std::strerror(error != 0 ? error : EIO));
}

// An output of the run: standard output, or a file written whole or not at all.
class RunOutput {
public:
    explicit RunOutput(std::string name) : name_(std::move(name)) {}
    // Not copyable: each object holds one replacement file, which the destructor passes to
    // platform::discard_replacement, and a copy would pass the same file twice.
    RunOutput(const RunOutput&) = delete;
    RunOutput& operator=(const RunOutput&) = delete;
    ~RunOutput() { platform::discard_replacement(file_); }

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] bool is_standard_output() const noexcept { return name_ == kStandardStream; }
    [[nodiscard]] std::FILE* stream() const noexcept {
        // For standard output file_ is never opened, so stdout is handed out in its place.
        return is_standard_output() ? stdout : file_.file;
    }

    [[nodiscard]] bool open() noexcept {
        // Standard output needs no creation; any other name gets a replacement file, and a failure
        // reports the errno left by that attempt.
        if (is_standard_output() || platform::open_replacement(name_, file_)) {
            return true;
        }
        fail("create", name_, errno);
        return false;
    }

    // True when the output is one of the open input files, which replacing would lose.
    [[nodiscard]] bool is_one_of(const std::vector<std::FILE*>& inputs) const {
        if (is_standard_output()) {
            return false;
        }
        // Checked against every input in the list: with a table that is the table alone, with
        // channel files all three of them.
        for (std::FILE* input : inputs) {
            if (platform::is_same_file(input, name_.c_str())) {
                return true;
            }
        }
        return false;
    }

    // True when both outputs would end up in the same file (another spelling
    // of its path or a link to it included).
    [[nodiscard]] bool is_same_destination(const RunOutput& other) const noexcept {
        if (is_standard_output() || other.is_standard_output()) {
            return false;
        }
        // Identical spellings match without touching the file system.
        if (name_ == other.name_) {
            return true;
        }
        try {
            // Made absolute, then resolved as far as the path exists; either call failing gives an
            // empty path.
            const auto resolved = [](const std::string& name) {
                std::error_code error;
                std::filesystem::path path = std::filesystem::absolute(name, error);
                return error ? path : std::filesystem::weakly_canonical(path, error);
            };
            const std::filesystem::path mine = resolved(name_);
            // An empty path means resolution failed and never counts as a match, not even when
            // both names failed.
            return !mine.empty() && mine == resolved(other.name_);
        } catch (...) {  // a name the path type cannot hold: only the exact spelling counted
            return false;
        }
    }

    [[nodiscard]] bool commit() noexcept {
        // Standard output is never replaced, so it commits trivially; a file that cannot be
        // committed reports errno from that step.
        if (is_standard_output() || platform::commit_replacement(file_)) {
            return true;
        }
        fail("write", name_, errno);
        return false;
    }

private:
    std::string name_;
    platform::ReplacementFile file_;
};

// Everything one run holds; sized at the start, nothing grows with the rows.
struct ArgumentRun {
    // Only the optional outputs named on the command line are made, and the chart sink is created
    // together with plot_output, so chart is non-null exactly when plot_output is set.
    explicit ArgumentRun(const CommandLine& command_line)
        : line(command_line), output(line.output), figures(line.settings) {
        if (line.summary_json) {
            json_output.emplace(*line.summary_json);
        }
        if (line.plot) {
            plot_output.emplace(*line.plot);
            chart = std::make_unique<ChartSink>(chart_title(line), columns_for(line.settings));
        }
    }

    static std::string chart_title(const CommandLine& line) {
        if (line.table) {
            return *line.table;
        }
        // With channel files the title lists all three names, e.g. "x.txt, 45.txt, y.txt".
        return line.channel_files[0] + ", " + line.channel_files[1] + ", " + line.channel_files[2];
    }

    // A reference: the CommandLine given to run must outlive this object.
    const CommandLine& line;
    std::vector<std::FILE*> inputs;  // every input file open, to close at the end
    std::array<GaugeChannel, kChannelCount> channels{};
    // Allocated only when channel files are opened; the channel streams read through these
    // buffers, so they must live as long as the channels.
    std::unique_ptr<std::array<std::array<char, kChannelBufferSize>, kChannelCount>> buffers;
    TableReader table;
    std::unique_ptr<std::array<char, kTableBufferSize>> table_buffer;
    std::unique_ptr<LineWriter> writer = std::make_unique<LineWriter>();
    RunOutput output;
    std::optional<RunOutput> json_output;
    std::optional<RunOutput> plot_output;
    std::unique_ptr<ChartSink> chart;
    StrainFigures figures;
    // Set by reduce_rows after a successful write; read by report_unused_data and by the JSON
    // summary.
    std::optional<UnusedNote> unused;

    // Closes every input recorded, also after an early failure, because open_input records a file
    // as soon as it opens.
    ~ArgumentRun() {
        for (std::FILE* input : inputs) {
            std::fclose(input);
        }
    }
};

// A file that opens is recorded in run.inputs before it is returned, so it is closed at the end
// and checked against the outputs.
std::FILE* open_input(ArgumentRun& run, const std::string& name) {
    std::FILE* file = platform::open_channel_file(name.c_str());
    if (file == nullptr) {
        fail("open", name, errno);
    } else {
        run.inputs.push_back(file);
    }
    return file;
}

bool open_channel_files(ArgumentRun& run) {
    run.buffers =
        std::make_unique<std::array<std::array<char, kChannelBufferSize>, kChannelCount>>();
    // The position in channel_files becomes the channel kind by cast, so the order of the names
    // decides which gauge each file is.
    for (std::size_t c = 0; c < run.channels.size(); ++c) {
        std::FILE* file = open_input(run, run.line.channel_files[c]);
        // Stops at the first file that fails to open; those already opened stay in inputs and are
        // closed at the end.
        if (file == nullptr) {
            return false;
        }
        run.channels[c].kind = static_cast<ChannelKind>(c);
        run.channels[c].stream.attach(file, (*run.buffers)[c]);
    }
    return true;
}

// Opens the table and reads its header; the status to end with when that failed.
std::optional<int> open_table(ArgumentRun& run) {
    std::FILE* file = open_input(run, *run.line.table);
    if (file == nullptr) {
        return kFailureStatus;
    }
    // The buffer is allocated only after the file opened, so a missing table allocates none.
    run.table_buffer = std::make_unique<std::array<char, kTableBufferSize>>();
    const TableOpenResult opened = run.table.open(file, *run.table_buffer, run.line.table_options);
    // A header that cannot be used is a usage error rather than a file error, so it ends with the
    // usage status instead of kFailureStatus.
    if (opened.status != TableOpenStatus::ok) {
        usage_error(describe_open_error(opened, *run.line.table));
        return kUsageStatus;
    }
    return std::nullopt;
}

// Creates the outputs, refusing any that is one of the channel files.
bool open_outputs(ArgumentRun& run) {
    // OUTPUT comes first, then the JSON, then the chart; this order decides which name an error
    // line mentions.
    std::vector<RunOutput*> outputs{&run.output};
    for (std::optional<RunOutput>* extra : {&run.json_output, &run.plot_output}) {
        if (*extra) {
            outputs.push_back(&**extra);
        }
    }
    // All checks run before any output is created.
    for (RunOutput* output : outputs) {
        if (output->is_one_of(run.inputs)) {
            std::fflush(stdout);
            std::fprintf(stderr, "tervalin: %s is one of the %s\n", output->name().c_str(),
                         run.line.table ? "input files" : "channel files");
            return false;
        }
    }
    // Two outputs into one file: the last one renamed there would be all that is left.
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            // For a matching pair the later output, b, is the one named in the message.
            if (outputs[a]->is_same_destination(*outputs[b])) {
                std::fflush(stdout);
                std::fprintf(stderr, "tervalin: %s is named for two outputs\n",
                             outputs[b]->name().c_str());
                return false;
            }
        }
    }
    // Created only after every check passed; a failure stops at that output and leaves the later
    // ones unopened.
    for (RunOutput* output : outputs) {
        if (!output->open()) {
            return false;
        }
    }
    return true;
}

// What a channel source left unused when the loop ended.
std::optional<UnusedNote> unused_channel_data(ArgumentRun& run, bool row_limit_reached) {
    const UnusedData unused = find_unused_data(run.channels, row_limit_reached);
    if (unused.reason == UnusedReason::none) {
        return std::nullopt;
    }
    return UnusedNote{run.figures.rows + 1,
                      run.line.channel_files[static_cast<std::size_t>(unused.channel)],
                      unused_reason_text(unused.reason, run.line.max_rows).c_str(), 0};
}

// What a table source left unused when the loop ended.
std::optional<UnusedNote> unused_table_data(ArgumentRun& run, bool row_limit_reached) {
    if (row_limit_reached) {
        // With the row limit reached, only text still left in the table counts as unused.
        if (!run.table.has_text_left()) {
            return std::nullopt;
        }
        return UnusedNote{run.figures.rows + 1, *run.line.table,
                          unused_reason_text(UnusedReason::row_limit, run.line.max_rows).c_str(),
                          static_cast<std::int64_t>(run.table.next_line_number())};
    }
    const TableStop& stop = run.table.stop();
    // Reaching the end of the data leaves nothing unused; any other stop is reported with the line
    // where it happened.
    if (stop.reason == TableStopReason::end_of_data) {
        return std::nullopt;
    }
    return UnusedNote{run.figures.rows + 1, *run.line.table, describe_stop_reason(stop),
                      static_cast<std::int64_t>(stop.line)};
}

// Reads, reduces and writes every row; false when a write failed.
bool reduce_rows(ArgumentRun& run) {
    ChannelRowSource channel_source(run.channels);
    // The table itself is the row source when one was given; otherwise the three channels are read
    // in step.
    RowSource& source = run.line.table ? static_cast<RowSource&>(run.table) : channel_source;
    run.writer->attach(run.output.stream());
    StreamingFileSink file_sink(*run.writer, run.line.format, columns_for(run.line.settings));
    // The file sink is always first; the chart is added only when --plot made one.
    std::vector<RowSink*> sinks{&file_sink};
    if (run.chart) {
        sinks.push_back(run.chart.get());
    }
    // A failed start skips the loop, and the default RowLoopEnd only fills the variable, since
    // !started is tested first below.
    const bool started = file_sink.start();
    const RowLoopEnd end =
        started ? run_row_loop(source, run.line.settings, sinks, run.figures, run.line.max_rows)
                : RowLoopEnd{};
    // Short-circuited: finish runs only after a started loop with no failed sink, and any failure
    // reports the writer's error.
    if (!started || end.failed_sink != nullptr || !file_sink.finish()) {
        fail("write", run.output.name(), run.writer->error());
        return false;
    }
    // Recorded only after a successful write, for the report on standard error, the JSON and the
    // summary.
    run.unused = run.line.table ? unused_table_data(run, end.row_limit_reached)
                                : unused_channel_data(run, end.row_limit_reached);
    return true;
}

// Data that became part of no row must not vanish silently.
void report_unused_data(const ArgumentRun& run) {
    if (run.unused) {
        std::fflush(stdout);
        const bool by_line = run.unused->line != 0;
        std::fprintf(stderr, "tervalin: data from %s %lld of %s was not used: %s\n",
                     by_line ? "line" : "row",
                     static_cast<long long>(by_line ? run.unused->line : run.unused->row),
                     run.unused->file.c_str(), run.unused->reason.c_str());
    }
}

std::string json_text(const ArgumentRun& run) {
    RunDescription description;
    description.output = run.line.output;
    description.files = run.line.channel_files;
    if (run.line.table) {
        // With a table every entry of files becomes the table's name.
        description.files.fill(*run.line.table);
    }
    description.rosette = rosette_layout_name(run.line.settings.layout);
    if (run.line.settings.material) {
        // A stress unit is named only when a material gives stress columns.
        description.stress_unit = stress_unit_name(run.line.settings.material->modulus.unit);
    }
    return summary_json(run.figures, description, run.unused) + "\n";
}

bool write_chart(ArgumentRun& run) {
    if (!run.plot_output) {
        return true;
    }
    // errno is cleared so that a failure which sets none reports EIO through fail instead of a
    // stale reason.
    errno = 0;
    if (!run.chart->write_svg(run.plot_output->stream())) {
        fail("write", run.plot_output->name(), errno);
        return false;
    }
    return true;
}

bool write_json_file(ArgumentRun& run) {
    // JSON bound for standard output is printed by print_summaries after the commits instead.
    if (!run.json_output || run.json_output->is_standard_output()) {
        return true;
    }
    const std::string text = json_text(run);
    std::FILE* const stream = run.json_output->stream();
    errno = 0;
    // A short write and a failed flush both count, and the flush brings buffered errors out before
    // the file is committed.
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
        std::fflush(stream) != 0) {
        fail("write", run.json_output->name(), errno);
        return false;
    }
    return true;
}

// Whatever goes to standard output after the rows: the text summary or the JSON.
void print_summaries(const ArgumentRun& run) {
    // JSON on standard output replaces the text summary; otherwise the text summary is printed
    // only without --quiet and when neither OUTPUT nor the chart occupies standard output.
    if (run.json_output && run.json_output->is_standard_output()) {
        const std::string text = json_text(run);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (!run.line.quiet && !run.output.is_standard_output() &&
               !(run.plot_output && run.plot_output->is_standard_output())) {
        // Return values are ignored here; a failed write to stdout sets its error flag, which
        // close_standard_output reports.
        static_cast<void>(print_strain_summary(run.figures.extremes, run.figures.peaks, stdout,
                                               SummaryStart::at_heading, run.line.settings.layout));
        if (run.line.settings.material) {
            static_cast<void>(print_stress_summary(
                run.figures.stress_peaks, run.line.settings.material->modulus.unit, stdout));
        }
    }
}

// A failed write to standard output is a failure like any other.
bool close_standard_output() noexcept {
    errno = 0;
    // The error flag is read before fclose, after which the stream may no longer be used; a
    // failure in any earlier write shows up here.
    const bool had_error = std::ferror(stdout) != 0;
    if (std::fclose(stdout) != 0 || had_error) {
        fail("write", kStandardStream, errno);
        return false;
    }
    return true;
}

int run(const CommandLine& line) {
    platform::report_write_failures_as_errors();
    ArgumentRun run(line);
    if (line.table) {
        // open_table returns a status only when it failed, and that status ends the run.
        if (const std::optional<int> failed = open_table(run)) {
            return *failed;
        }
    } else if (!open_channel_files(run)) {
        return kFailureStatus;
    }
    // Inputs are opened before the outputs are checked, so is_one_of has every input to compare
    // with.
    if (!open_outputs(run) || !reduce_rows(run)) {
        return kFailureStatus;
    }
    report_unused_data(run);
    // Every write happens before any commit; OUTPUT is committed first, then the JSON, then the
    // chart, each only when the previous step succeeded.
    if (!write_json_file(run) || !write_chart(run) || !run.output.commit() ||
        (run.json_output && !run.json_output->commit()) ||
        (run.plot_output && !run.plot_output->commit())) {
        return kFailureStatus;
    }
    // The summaries go to standard output only after every output was committed.
    print_summaries(run);
    return close_standard_output() ? kSuccessStatus : kFailureStatus;
}

}  // namespace

int run_arguments(const CommandLine& line) noexcept {
    try {
        // Exceptions end the run with a message and kFailureStatus instead of escaping this
        // noexcept function.
        return run(line);
    } catch (const std::bad_alloc&) {
        // A fixed text written with fputs, so reporting needs no allocation.
        std::fputs("tervalin: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tervalin: %s\n", error.what());
    }
    return kFailureStatus;
}

}  // namespace tervalin
