#include "command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tervalin {
namespace {

class UsageFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* /*app*/, std::string name) const override {
        return "Usage: " + name + " [OPTIONS] X_FILE FILE_45 Y_FILE OUTPUT\n" + "       " + name +
               " [OPTIONS] --table FILE [--columns T,X,D,Y] OUTPUT\n";
    }
};

}  // namespace

void usage_error(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "tervalin: %s (see 'tervalin --help')\n", message.c_str());
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine line;
    std::vector<std::string> names;
    bool version = false;
    std::string summary_json;

    CLI::App app(
        "Principal strains of a three-gauge rosette, from three channel files of time and\n"
        "microstrain, one line per row into OUTPUT (- for standard output); the strain\n"
        "summary goes to standard output. With no argument at all, asks for the names.",
        "tervalin");
    app.formatter(std::make_shared<UsageFormatter>());
    app.get_formatter()->column_width(26);
    app.add_flag("-V,--version", version, "Print the version and exit");
    app.add_option("-n,--max-rows", line.max_rows, "Keep at most N rows (default: all)")
        ->type_name("N")
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                std::int64_t value = 0;
                const char* const end = text.data() + text.size();
                const auto [ptr, ec] = std::from_chars(text.data(), end, value);
                if (ec != std::errc{} || ptr != end || value < 1) {
                    return "'" + text + "' is not a whole number of at least 1";
                }
                return {};
            },
            ""));
    app.add_flag("-q,--quiet", line.quiet, "No strain summary on standard output");
    CLI::Option* const json_option =
        app.add_option("--summary-json", summary_json,
                       "Write the summary as JSON into FILE (- for standard output)")
            ->type_name("FILE");
    std::string rosette = "rectangular";
    app.add_option("--rosette", rosette,
                   "Gauge layout: rectangular (0/45/90, default) or delta (0/60/120; the\n"
                   "channel files are then the 0, 60 and 120 degree gauges)")
        ->type_name("LAYOUT")
        ->check(CLI::IsMember({"rectangular", "delta"}));
    app.add_flag("--angle", line.settings.angle,
                 "Add the principal angle column (degrees, first gauge to e1)");
    std::string modulus_text;
    CLI::Option* const modulus_option =
        app.add_option("--modulus", modulus_text,
                       "Elastic modulus with its unit (200GPa, 70000MPa, 29e6psi, 29000ksi,\n"
                       "29Msi): adds s1, s2, tau_max and von Mises in MPa or ksi")
            ->type_name("VALUE");
    double poisson = 0.0;
    CLI::Option* const poisson_option =
        app.add_option("--poisson", poisson, "Poisson's ratio, -1 < NU < 0.5, with --modulus")
            ->type_name("NU");
    modulus_option->needs(poisson_option);
    poisson_option->needs(modulus_option);
    std::string format = "classic";
    app.add_option("--format", format,
                   "OUTPUT format: classic (%14.7e fields, default) or csv (a header line,\n"
                   "comma-separated shortest values)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"classic", "csv"}));
    std::string plot;
    CLI::Option* const plot_option =
        app.add_option("--plot", plot,
                       "Draw e1, e2 and max shear (and the stresses and angle asked for)\n"
                       "against time as an SVG chart into FILE")
            ->type_name("FILE");
    std::string table;
    CLI::Option* const table_option =
        app.add_option("--table", table,
                       "Read one exported table (a header, then a time column and a column\n"
                       "per gauge) instead of three channel files")
            ->type_name("FILE");
    std::string columns = "1,2,3,4";
    CLI::Option* const columns_option =
        app.add_option("--columns", columns,
                       "The table's time and gauge columns, numbers from 1 or header names\n"
                       "(default 1,2,3,4)")
            ->type_name("T,X,D,Y");
    std::string delimiter = "detect";
    CLI::Option* const delimiter_option =
        app.add_option("--delimiter", delimiter,
                       "The table's separator: comma, semicolon, tab or space (default:\n"
                       "found from the first data line)")
            ->type_name("SEP")
            ->check(CLI::IsMember({"comma", "semicolon", "tab", "space"}));
    CLI::Option* const decimal_comma_option =
        app.add_flag("--decimal-comma", line.table_options.decimal_comma,
                     "The table writes 1,5 for 1.5 (comma is then no separator)");
    for (CLI::Option* table_only : {columns_option, delimiter_option, decimal_comma_option}) {
        table_only->needs(table_option);
    }
    app.add_option("X_FILE FILE_45 Y_FILE OUTPUT", names,
                   "The X-axis (0), 45 and Y-axis (90 degree) channel files, then OUTPUT")
        ->type_name("");
    app.footer(
        "Exit status: 0 when OUTPUT was written, 1 when a file could not be read or written,\n"
        "2 for a usage error.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& error) {
        usage_error(error.what());
        return {std::nullopt, kUsageStatus};
    }
    if (modulus_option->count() > 0) {
        const std::optional<Modulus> modulus = parse_modulus(modulus_text);
        if (!modulus) {
            usage_error("--modulus: '" + modulus_text +
                        "' is not a finite positive number with a unit of GPa, MPa, psi, ksi "
                        "or Msi");
            return {std::nullopt, kUsageStatus};
        }
        if (!poisson_ratio_valid(poisson)) {
            usage_error("--poisson: " + std::to_string(poisson) + " is outside -1 < NU < 0.5");
            return {std::nullopt, kUsageStatus};
        }
        line.settings.material = Material{*modulus, poisson};
    }
    line.settings.layout = rosette == "delta" ? RosetteLayout::delta : RosetteLayout::rectangular;
    line.format = format == "csv" ? FileFormat::csv : FileFormat::classic;
    if (version) {
        std::fputs("tervalin " TERVALIN_VERSION "\n", stdout);
        return {std::nullopt, 0};
    }
    if (table_option->count() > 0) {
        if (names.size() != 1) {
            usage_error("with --table, expected one name, OUTPUT, got " +
                        std::to_string(names.size()));
            return {std::nullopt, kUsageStatus};
        }
        line.table = table;
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t comma = columns.find(',');; comma = columns.find(',', start)) {
            parts.push_back(columns.substr(start, comma - start));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        if (parts.size() != line.table_options.columns.size()) {
            usage_error("--columns: expected 4 columns, time then the three gauges, got " +
                        std::to_string(parts.size()));
            return {std::nullopt, kUsageStatus};
        }
        std::copy(parts.begin(), parts.end(), line.table_options.columns.begin());
        static const std::pair<const char*, TableDelimiter> kDelimiters[] = {
            {"comma", TableDelimiter::comma},
            {"semicolon", TableDelimiter::semicolon},
            {"tab", TableDelimiter::tab},
            {"space", TableDelimiter::space}};
        for (const auto& [text, value] : kDelimiters) {
            if (delimiter == text) {
                line.table_options.delimiter = value;
            }
        }
        if (line.table_options.decimal_comma &&
            line.table_options.delimiter == TableDelimiter::comma) {
            usage_error("--decimal-comma: a comma cannot then separate the columns");
            return {std::nullopt, kUsageStatus};
        }
    } else if (names.size() != kChannelCount + 1) {
        usage_error("expected 4 names, X_FILE FILE_45 Y_FILE OUTPUT, got " +
                    std::to_string(names.size()));
        return {std::nullopt, kUsageStatus};
    } else {
        for (std::size_t c = 0; c < line.channel_files.size(); ++c) {
            line.channel_files[c] = names[c];
        }
    }
    line.output = names.back();
    if (plot_option->count() > 0) {
        line.plot = plot;
    }
    if (json_option->count() > 0) {
        line.summary_json = summary_json;
    }
    // Standard output holds one document: at most one output may go there.
    const std::array<std::pair<const char*, std::optional<std::string>>, 3> outputs{
        {{"OUTPUT", line.output}, {"--summary-json", line.summary_json}, {"--plot", line.plot}}};
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            if (outputs[a].second == "-" && outputs[b].second == "-") {
                usage_error(std::string(outputs[a].first) + " and " + outputs[b].first +
                            " cannot both be standard output");
                return {std::nullopt, kUsageStatus};
            }
        }
    }
    return {line, 0};
}

}  // namespace tervalin
