/*
 * Parses the argument vector with CLI11 into a CommandLine and checks it, so that a run starts
 * only with settings it can use. describe_command_line registers every option, binding some
 * directly into the CommandLine and the rest into GivenOptions as text. After app.parse, the take_
 * steps turn that text into settings in a fixed order: settings, time tolerance, --version, names,
 * units, corrections, outputs, and last the single-standard-output check; the first refusal ends
 * parsing. Refusals and CLI11 parse errors print one line on standard error and give the usage
 * status, while --help and --version print and give status 0 with no CommandLine.
 */
#include "command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "column_units.hpp"
#include "correction_options.hpp"
#include "run_output.hpp"
#include "settings_text.hpp"
#include "utf8_text.hpp"

namespace tervalin {
namespace {

// The message of a usage error; none when what was given passes.
using Refusal = std::optional<std::string>;

// Replaces CLI11's usage line with the two fixed forms of invocation and shortens how option
// values are named.
class UsageFormatter : public CLI::Formatter {
public:
    // The app is not consulted; both usage forms are fixed text with the program name in each.
    std::string make_usage(const CLI::App* /*app*/, std::string name) const override {
        return "Usage: " + name + " [OPTIONS] X_FILE FILE_45 Y_FILE OUTPUT\n" + "       " + name +
               " [OPTIONS] --table FILE [--columns T,X,D,Y] OUTPUT\n";
    }
    // An option's value as the usage text names it, "--rosette LAYOUT": its
    // values and the options it needs are told in its description.
    std::string make_option_opts(const CLI::Option* option) const override {
        // A flag takes no value, so nothing follows its name.
        if (option->get_type_size() == 0) {
            return {};
        }
        const std::string type = option->get_type_name();
        // Only the text before the first colon of the type name is shown; a name without a colon
        // is shown whole.
        return " " + type.substr(0, type.find(':'));
    }
};

constexpr const char* kDescription =
    "Principal strains of a three-gauge rosette, from three channel files of time and\n"
    "microstrain, one line per row into OUTPUT (- for standard output); the strain\n"
    "summary goes to standard output. With no argument at all, asks for the names.\n"
    "\n"
    "Each data line of a channel file is a time and a strain; the three files' times\n"
    "must agree row by row. Input that cannot be read as asked stops the run with an\n"
    "error and leaves every output as it was. The summary's e1, e2 and max shear are\n"
    "the values of largest magnitude, sign kept; its stress block gives the largest\n"
    "s1, the smallest s2 and the largest tau_max and von Mises.\n";

constexpr const char* kFooter =
    "Output columns, in this order (csv names; classic: the same, unnamed):\n"
    "  time_s         the row's time, seconds\n"
    "  e1_ue, e2_ue   the larger and smaller principal strains, microstrain\n"
    "  max_shear_ue   the maximum shear strain, e1 - e2, microstrain\n"
    "  angle_deg      with --angle: first gauge to e1, degrees, -90 to 90 (nan: none)\n"
    "  s1_MPa, s2_MPa, tau_max_MPa, von_mises_MPa\n"
    "                 with --modulus: the principal, maximum shear and von Mises\n"
    "                 stresses, in MPa (ksi for a modulus in psi, ksi or Msi)\n"
    "  x_ue, d_ue, y_ue\n"
    "                 with --gauges: the corrected gauge strains (a_ue, b_ue, c_ue\n"
    "                 for a delta rosette), microstrain\n"
    "\n"
    "Examples:\n"
    "  tervalin examples/rosette_x.txt examples/rosette_45.txt examples/rosette_y.txt "
    "strains.txt\n"
    "      the example rosette, its summary on standard output\n"
    "  tervalin --format csv --angle --modulus 200GPa --poisson 0.3 x.txt 45.txt y.txt "
    "out.csv\n"
    "      a CSV with the angle and the stresses of steel\n"
    "  tervalin --table test.csv --columns \"Time [s],SG1,SG2,SG3\" --zero 2s strains.txt\n"
    "      an exported table, zeroed on its first two seconds\n"
    "  find runs -name '*_x.txt' -print0 | xargs -0 -n 1 sh -c 'r=${1%_x.txt}; tervalin -q "
    "\"$r\"_x.txt \"$r\"_45.txt \"$r\"_y.txt \"$r\".strains' sh\n"
    "      every rosette of a folder, one after another\n"
    "\n"
    "Exit status: 0 when OUTPUT was written, 1 when a file could not be read or written,\n"
    "2 for a usage error.";

// The options as CLI11 reads them, before they are checked and put into a CommandLine.
struct GivenOptions {
    std::vector<std::string> names;  // the channel files then OUTPUT, or OUTPUT alone
    bool version = false;
    std::string summary_json;
    // Defaults for absent options; take_settings maps any rosette other than "delta" to
    // rectangular and any format other than "csv" to classic.
    std::string rosette = "rectangular";
    std::string modulus;
    // Read only when their options were counted, so these zero defaults are never used as values.
    double poisson = 0.0;
    std::string format = "classic";
    std::string plot;
    std::string table;
    // Parsed even when --columns is absent; take_names then records that the columns were not
    // given.
    std::string columns = "1,2,3,4";
    // "detect" matches none of take_delimiter's names, so the table options keep their own
    // delimiter default.
    std::string delimiter = "detect";
    std::string strain_unit;
    std::string time_unit;
    double time_tolerance = 0.0;
    CorrectionText corrections;
};

// -n: a whole number of at least 1, and one the row count can hold.
CLI::Validator row_count_check() {
    // The whole text must parse as a 64-bit integer of at least 1: "0", "-3" and "12x" get the
    // general message, while a run of digits beyond the largest int64 is reported as too large.
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            std::int64_t value = 0;
            const char* const end = text.data() + text.size();
            // from_chars skips no whitespace and accepts no "+", so " 5" and "+5" leave ptr short
            // of the end and are refused.
            const auto [ptr, ec] = std::from_chars(text.data(), end, value);
            // Out of range with every character consumed and no leading minus means too large; an
            // overlong negative falls to the general message, and empty text never reaches front()
            // because ec is then not out of range.
            if (ec == std::errc::result_out_of_range && ptr == end && text.front() != '-') {
                return "'" + text + "' is too large: at most " +
                       std::to_string(std::numeric_limits<std::int64_t>::max());
            }
            if (ec != std::errc{} || ptr != end || value < 1) {
                return "'" + text + "' is not a whole number of at least 1";
            }
            // An empty string tells CLI11 the value passed.
            return {};
        },
        "");
}

void add_run_options(CLI::App& app, CommandLine& line, GivenOptions& given) {
    app.add_flag("-V,--version", given.version, "Print the version and exit");
    // Bound directly into line.max_rows, which keeps its own default when -n is absent.
    app.add_option("-n,--max-rows", line.max_rows, "Keep at most N rows (default: all)")
        ->type_name("N")
        ->check(row_count_check());
    app.add_flag("-q,--quiet", line.quiet, "No strain summary on standard output");
    app.add_option("--summary-json", given.summary_json,
                   "Write the summary as JSON into FILE (- for standard output)")
        ->type_name("FILE");
    app.add_option("--rosette", given.rosette,
                   "Gauge layout: rectangular (0/45/90, default) or delta (0/60/120; the\n"
                   "channel files are then the 0, 60 and 120 degree gauges)")
        ->type_name("LAYOUT")
        ->transform(CLI::IsMember({"rectangular", "delta"}, CLI::ignore_case));
    app.add_flag("--angle", line.settings.angle,
                 "Add the principal angle column (degrees, first gauge to e1)");
}

void add_material_options(CLI::App& app, GivenOptions& given) {
    CLI::Option* const modulus =
        app.add_option("--modulus", given.modulus,
                       "Elastic modulus with its unit (200GPa, 70000MPa, 29e6psi, 29000ksi,\n"
                       "29Msi): adds s1, s2, tau_max and von Mises in MPa or ksi")
            ->type_name("VALUE");
    CLI::Option* const poisson =
        app.add_option("--poisson", given.poisson, "Poisson's ratio, -1 < NU < 0.5, with --modulus")
            ->type_name("NU");
    // Each needs the other, so CLI11 refuses either one alone before take_material runs.
    modulus->needs(poisson);
    poisson->needs(modulus);
}

void add_file_options(CLI::App& app, GivenOptions& given) {
    app.add_option("--format", given.format,
                   "OUTPUT format: classic (%14.7e fields, default) or csv (a header line,\n"
                   "comma-separated shortest values)")
        ->type_name("FORMAT")
        ->transform(CLI::IsMember({"classic", "csv"}, CLI::ignore_case));
    app.add_option("--plot", given.plot,
                   "Draw e1, e2 and max shear (and the stresses and angle asked for)\n"
                   "against time as an SVG chart into FILE")
        ->type_name("FILE");
}

void add_table_options(CLI::App& app, CommandLine& line, GivenOptions& given) {
    CLI::Option* const table =
        app.add_option("--table", given.table,
                       "Read one exported table (a header, then a time column and a column\n"
                       "per gauge) instead of three channel files")
            ->type_name("FILE");
    CLI::Option* const columns =
        app.add_option("--columns", given.columns,
                       "The table's time and gauge columns, numbers from 1 or header names\n"
                       "(default 1,2,3,4)")
            ->type_name("T,X,D,Y");
    CLI::Option* const delimiter =
        app.add_option("--delimiter", given.delimiter,
                       "The table's separator: comma, semicolon, tab or space (default:\n"
                       "found from the first data line)")
            ->type_name("SEP")
            ->transform(CLI::IsMember({"comma", "semicolon", "tab", "space"}, CLI::ignore_case));
    CLI::Option* const decimal_comma =
        app.add_flag("--decimal-comma", line.table_options.decimal_comma,
                     "The table writes 1,5 for 1.5 (comma is then no separator); by\n"
                     "default a table separated by semicolons, tabs or blanks whose first\n"
                     "data line has numbers with a comma and none with a point is read so");
    CLI::Option* const decimal_point =
        app.add_flag("--decimal-point", line.table_options.decimal_point,
                     "The table's numbers have a decimal point only: 1,5 is no number");
    // The two decimal flags exclude each other, so the table's decimal mark is forced at most one
    // way.
    decimal_comma->excludes(decimal_point);
    // These four only concern a table, so CLI11 refuses each without --table.
    for (CLI::Option* table_only : {columns, delimiter, decimal_comma, decimal_point}) {
        table_only->needs(table);
    }
}

void add_unit_options(CLI::App& app, GivenOptions& given) {
    app.add_option("--strain-unit", given.strain_unit,
                   "The gauges' unit where the file names none: um/m (default), ue, ppm,\n"
                   "mm/m, %, m/m, in/in; where the file names one, it must agree")
        ->type_name("UNIT");
    app.add_option("--time-unit", given.time_unit,
                   "The time's unit where the file names none: s (default), ms, us, min, h")
        ->type_name("UNIT");
}

void add_check_options(CLI::App& app, CommandLine& line, GivenOptions& given) {
    CLI::Option* const tolerance =
        app.add_option("--time-tolerance", given.time_tolerance,
                       "How far the three channel files' times of a row may differ, in\n"
                       "seconds (default: half the X file's first sample interval)")
            ->type_name("SECONDS")
            ->check(CLI::NonNegativeNumber);
    CLI::Option* const by_position =
        app.add_flag("--pair-by-position", line.checks.pair_by_position,
                     "Pair the channel files' rows by position, whatever their times");
    // A tolerance on times has no use when rows are paired by position, so the two cannot be
    // combined.
    tolerance->excludes(by_position);
    app.add_flag("--skip-bad-rows", line.checks.skip_bad_rows,
                 "Leave out rows with a cell that is not a number (empty, text, ---,\n"
                 "NaN) instead of stopping; standard error says how many");
}

// Every option and name of the command line, in the order the usage text shows them.
void describe_command_line(CLI::App& app, CommandLine& line, GivenOptions& given) {
    // The formatter is installed before the options are added; column_width 26 sets the width of
    // the option column in the help text.
    app.formatter(std::make_shared<UsageFormatter>());
    app.get_formatter()->column_width(26);
    add_run_options(app, line, given);
    add_material_options(app, given);
    add_file_options(app, given);
    add_table_options(app, line, given);
    add_unit_options(app, given);
    add_check_options(app, line, given);
    add_correction_options(app, line, given.corrections);
    // All positional names are collected into one vector whatever their count; take_names checks
    // the count for each form of invocation.
    app.add_option("X_FILE FILE_45 Y_FILE OUTPUT", given.names,
                   "The X-axis (0), 45 and Y-axis (90 degree) channel files, then OUTPUT")
        ->type_name("");
    app.footer(kFooter);
}

// --modulus with --poisson: the material of the stress columns.
Refusal take_material(const CLI::App& app, const GivenOptions& given, CommandLine& line) {
    // Without --modulus there is no material and so no stress columns; --poisson alone was already
    // refused by needs.
    if (app.count("--modulus") == 0) {
        return std::nullopt;
    }
    const std::optional<Modulus> modulus = parse_modulus(modulus_spelling(given.modulus));
    // Both the spelling and the value are judged by parse_modulus; any failure gets one message
    // naming the accepted units.
    if (!modulus) {
        return "--modulus: '" + given.modulus +
               "' is not a finite positive number with a unit of GPa, MPa, psi, ksi or Msi";
    }
    // std::to_string shows six decimals, e.g. a ratio of 0.5 appears as 0.500000 in the message.
    if (!poisson_ratio_valid(given.poisson)) {
        return "--poisson: " + std::to_string(given.poisson) + " is outside -1 < NU < 0.5";
    }
    line.settings.material = Material{*modulus, given.poisson};
    return std::nullopt;
}

// The material, the gauge layout and the file format: what the rows are made of.
Refusal take_settings(const CLI::App& app, const GivenOptions& given, CommandLine& line) {
    // Layout and format are set before the material, so a refused material leaves them filled in a
    // CommandLine that is not returned.
    line.settings.layout =
        given.rosette == "delta" ? RosetteLayout::delta : RosetteLayout::rectangular;
    line.format = given.format == "csv" ? FileFormat::csv : FileFormat::classic;
    return take_material(app, given, line);
}

// --columns: time then the three gauges, numbers counting from 1 or header names.
Refusal take_columns(const std::string& columns, TableOptions& options) {
    // A refusal from the column list is passed on with the option name in front.
    if (std::optional<std::string> refusal =
            take_column_list(split_column_list(columns), options)) {
        return "--columns: " + *refusal;
    }
    return std::nullopt;
}

// --delimiter, and --decimal-comma that no comma may then contradict.
Refusal take_delimiter(const std::string& delimiter, TableOptions& options) {
    // The spellings match the CLI11 IsMember set of --delimiter; "detect" is deliberately not
    // among them.
    static const std::pair<const char*, TableDelimiter> kDelimiters[] = {
        {"comma", TableDelimiter::comma},
        {"semicolon", TableDelimiter::semicolon},
        {"tab", TableDelimiter::tab},
        {"space", TableDelimiter::space}};
    // A name not in the list, such as the default "detect", leaves options.delimiter unchanged.
    for (const auto& [text, value] : kDelimiters) {
        if (delimiter == text) {
            options.delimiter = value;
        }
    }
    // Only an explicitly given comma conflicts with --decimal-comma; a delimiter still left to
    // detection is not checked here.
    if (options.decimal_comma && options.delimiter == TableDelimiter::comma) {
        return std::string("--decimal-comma: a comma cannot then separate the columns");
    }
    return std::nullopt;
}

// --strain-unit and --time-unit: units of their quantity, for tables and
// channel files alike.
Refusal take_units(const GivenOptions& given, CommandLine& line) {
    // An empty unit means none was given; the same text then goes to both the table options and
    // the channel checks, so both readers assume the same units.
    if (!given.strain_unit.empty() && !is_unit_of(Quantity::strain, given.strain_unit)) {
        return "--strain-unit: \"" + given.strain_unit +
               "\" is not a unit of strain; use um/m, ue, ppm, mm/m, %, m/m or in/in";
    }
    if (!given.time_unit.empty() && !is_unit_of(Quantity::time, given.time_unit)) {
        return "--time-unit: \"" + given.time_unit +
               "\" is not a unit of time; use s, ms, us, min or h";
    }
    line.table_options.strain_unit = given.strain_unit;
    line.table_options.time_unit = given.time_unit;
    line.checks.strain_unit = given.strain_unit;
    line.checks.time_unit = given.time_unit;
    return std::nullopt;
}

// An empty name names no file: refused before any file is opened, rather
// than found out after every row was read.
Refusal check_named(const char* what, const std::string& name) {
    // Only an empty name is refused; whether the file exists is left to the run.
    if (name.empty()) {
        return std::string(what) + ": an empty name names no file";
    }
    return std::nullopt;
}

// The inputs and OUTPUT: the table and OUTPUT, or three channel files and OUTPUT.
Refusal take_names(const CLI::App& app, const GivenOptions& given, CommandLine& line) {
    const std::vector<std::string>& names = given.names;
    if (app.count("--table") == 0) {
        // The channel files plus OUTPUT, exactly; any other count is refused with the count that
        // was given.
        if (names.size() != kChannelCount + 1) {
            return "expected 4 names, X_FILE FILE_45 Y_FILE OUTPUT, got " +
                   std::to_string(names.size());
        }
        static constexpr std::array<const char*, kChannelCount + 1> kWhat{"X_FILE", "FILE_45",
                                                                          "Y_FILE", "OUTPUT"};
        // Names are checked in order, so the first empty one is the one reported.
        for (std::size_t n = 0; n < names.size(); ++n) {
            if (Refusal refusal = check_named(kWhat[n], names[n])) {
                return refusal;
            }
        }
        // Only the channel files are counted, because OUTPUT may also be "-" for standard output.
        if (std::count(names.begin(), names.begin() + kChannelCount, kStandardInput) > 1) {
            return std::string("at most one channel file can be standard input (-)");
        }
        std::copy_n(names.begin(), kChannelCount, line.channel_files.begin());
        line.output = names.back();
        return std::nullopt;
    }
    // With --table the only positional name is OUTPUT.
    if (names.size() != 1) {
        return "with --table, expected one name, OUTPUT, got " + std::to_string(names.size());
    }
    if (Refusal refusal = check_named("--table", given.table)) {
        return refusal;
    }
    if (Refusal refusal = check_named("OUTPUT", names[0])) {
        return refusal;
    }
    line.table = given.table;
    line.output = names.back();
    if (Refusal refusal = take_columns(given.columns, line.table_options)) {
        return refusal;
    }
    // The defaults 1,2,3,4 are refused where the table shows they cannot be right.
    line.table_options.columns_given = app.count("--columns") > 0;
    // Copied here so the table reader skips bad rows exactly when the channel checks would.
    line.table_options.skip_bad_rows = line.checks.skip_bad_rows;
    return take_delimiter(given.delimiter, line.table_options);
}

// A chart name without its extension, to suggest the SVG and PNG names from:
// "run.png" -> "run", "out" -> "out"; "chart" when nothing of a name is left.
std::string chart_stem(const std::string& name) {
    // Trace: "dir/run.png" gives start 4 and dot 7, so the stem is "dir/run"; "dir/" gives start 4
    // and no dot, the stem is all dots past start (none), so the result is "dir/chart".
    const std::size_t start = name.find_last_of("/\\") + 1;  // npos + 1 is 0
    // A dot at or before start lies in a folder name or begins the file name, and then the name is
    // kept whole.
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot != std::string::npos && dot > start ? name.substr(0, dot) : name;
    // Nothing but dots, or nothing at all, after the last separator: "out/." becomes "out/chart".
    if (stem.find_first_not_of('.', start) == std::string::npos) {
        return stem.substr(0, start) + "chart";
    }
    return stem;
}

// --plot: the chart is SVG whatever it is named, so a name must say so.
Refusal check_plot_name(const std::string& name) {
    constexpr std::string_view kExtension = ".svg";
    // A case-insensitive test of the last four characters: "Run.SVG" passes, "run.svgz" and "svg"
    // do not.
    const bool svg =
        name.size() >= kExtension.size() &&
        std::equal(kExtension.begin(), kExtension.end(),
                   name.end() - static_cast<std::ptrdiff_t>(kExtension.size()),
                   [](char wanted, char given) {
                       return wanted == std::tolower(static_cast<unsigned char>(given));
                   });
    // A name of standard output needs no extension, since no file is named.
    if (svg || is_standard_output_name(name)) {
        return std::nullopt;
    }
    const std::string stem = chart_stem(name);
    // E.g. "run.png" gives the stem "run", so run.svg is suggested along with the rsvg-convert
    // command that makes run.png from it.
    return "--plot: the chart is written as SVG; name it " + stem + ".svg (rsvg-convert -o " +
           stem + ".png " + stem + ".svg makes a PNG)";
}

// --plot and --summary-json.
Refusal take_outputs(const CLI::App& app, const GivenOptions& given, CommandLine& line) {
    // The count is tested, not the text, so --plot with an empty name is refused by check_named
    // rather than ignored.
    if (app.count("--plot") > 0) {
        if (Refusal refusal = check_named("--plot", given.plot)) {
            return refusal;
        }
        if (Refusal refusal = check_plot_name(given.plot)) {
            return refusal;
        }
        line.plot = given.plot;
    }
    // As with --plot, an option given with an empty name is refused instead of being taken as
    // absent.
    if (app.count("--summary-json") > 0) {
        if (Refusal refusal = check_named("--summary-json", given.summary_json)) {
            return refusal;
        }
        line.summary_json = given.summary_json;
    }
    return std::nullopt;
}

// Standard output holds one document: at most one output may go there, by
// "-" or by any name of it.
Refusal check_one_standard_output(const CommandLine& line) {
    // Pairs are tried in order, so OUTPUT with --summary-json is reported before OUTPUT with
    // --plot, and only the first clash is told.
    const std::array<std::pair<const char*, bool>, 3> outputs{
        {{"OUTPUT", is_standard_output_name(line.output)},
         {"--summary-json", line.summary_json && is_standard_output_name(*line.summary_json)},
         {"--plot", line.plot && is_standard_output_name(*line.plot)}}};
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            if (outputs[a].second && outputs[b].second) {
                return std::string(outputs[a].first) + " and " + outputs[b].first +
                       " cannot both be standard output";
            }
        }
    }
    return std::nullopt;
}

// Prints the message and returns no CommandLine with the usage status.
ParsedCommandLine refuse(const std::string& message) {
    usage_error(message);
    return {std::nullopt, kUsageStatus};
}

}  // namespace

void usage_error(const std::string& message) {
    std::fflush(stdout);
    // Values quoted come from the command line or a file: escaped, as names are.
    std::fprintf(stderr, "tervalin: %s (see 'tervalin --help')\n", escape_text(message).c_str());
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine line;
    GivenOptions given;
    CLI::App app(kDescription, "tervalin");
    describe_command_line(app, line, given);
    try {
        // CLI11 reports --help and every parse error by throwing, handled by the catches below.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Written whole at the end, so that a failure to write it is found
        // with its reason when standard output is closed.
        const std::string help = app.help();
        // Static so that the buffer outlives this function while stdout still uses it; sized one
        // byte above the help text, so the whole text stays buffered until stdout is closed.
        static std::vector<char> buffer;  // stdout's until it is closed
        buffer.resize(help.size() + 1);
        static_cast<void>(std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size()));
        std::fputs(help.c_str(), stdout);
        // Status 0 with no CommandLine: the caller runs no reduction.
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& error) {
        // CLI11's own message, e.g. for an unknown option or a failed check, becomes a usage
        // error.
        return refuse(error.what());
    }
    if (Refusal refusal = take_settings(app, given, line)) {
        return refuse(*refusal);
    }
    // Set only when given, so an absent option leaves the CommandLine's own default for the
    // tolerance.
    if (app.count("--time-tolerance") > 0) {
        line.checks.time_tolerance = given.time_tolerance;
    }
    // Answered only after the settings passed and before any names are required, so --version
    // needs no file names.
    if (given.version) {
        std::fputs("tervalin " TERVALIN_VERSION "\n", stdout);
        return {std::nullopt, 0};
    }
    if (Refusal refusal = take_names(app, given, line)) {
        return refuse(*refusal);
    }
    if (Refusal refusal = take_units(given, line)) {
        return refuse(*refusal);
    }
    if (Refusal refusal = take_corrections(app, given.corrections, line)) {
        return refuse(*refusal);
    }
    if (Refusal refusal = take_outputs(app, given, line)) {
        return refuse(*refusal);
    }
    // Checked last, once OUTPUT, --plot and --summary-json are all known.
    if (Refusal refusal = check_one_standard_output(line)) {
        return refuse(*refusal);
    }
    // Every check passed: the filled CommandLine with status 0.
    return {line, 0};
}

}  // namespace tervalin
