/*
 * Picks the unit text a column carries and turns it, with an option's unit, into a ColumnScale.
 * column_unit prefers the units line's cell, then a name that is itself a strain unit, then the
 * unit at the name's end. scale_column takes the file's unit when there is one and lets the option
 * only confirm it; with no file unit the option decides, and with neither the column stays in
 * microstrain or seconds.
 */
#include "column_units.hpp"

namespace tervalin {
namespace {

constexpr UnitKind kind_of(Quantity quantity) noexcept {
    return quantity == Quantity::strain ? UnitKind::strain : UnitKind::time;
}

std::string_view trim(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// A whole name that is a strain unit with a mark of one: "mm/m", "‰", "µε",
// "%", not the words "strain" or "microstrain", which name a quantity.
bool name_is_strain_unit(std::string_view name) noexcept {
    const Unit unit = classify_unit(name);
    if (unit.kind != UnitKind::strain) {
        return false;
    }
    // A strain unit counts only if it holds a byte other than an ASCII letter or a blank: "mm/m"
    // has '/', and the bytes of "µε" are no ASCII letters, so both pass, while "microstrain" does
    // not.
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && c != ' ') {
            return true;
        }
    }
    return false;
}

}  // namespace

bool is_unit_of(Quantity quantity, std::string_view text) noexcept {
    return classify_unit(text).kind == kind_of(quantity);
}

std::string_view column_unit(std::string_view name, std::string_view units_cell) noexcept {
    units_cell = trim(units_cell);
    // A "-" cell counts as empty, so the name is looked at instead.
    if (!units_cell.empty() && units_cell != "-") {
        return units_cell;
    }
    name = trim(name);
    if (name_is_strain_unit(name)) {
        return name;
    }
    const NamedUnit named = unit_in_name(name);
    if (named.unit.kind == UnitKind::unknown) {
        return {};
    }
    // The unit's own text, at the name's end, brackets aside.
    std::string_view text = name.substr(named.name.size());
    while (!text.empty() && (text.front() == ' ' || text.front() == ',' || text.front() == '/' ||
                             text.front() == '_' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

bool scale_column(Quantity quantity, std::string_view file_unit, std::string_view option_unit,
                  ColumnScale& scale, std::string& problem) {
    const char* const option = quantity == Quantity::strain ? "--strain-unit" : "--time-unit";
    const char* const what = quantity == Quantity::strain ? "a strain" : "a time";
    Unit unit;
    if (!trim(file_unit).empty()) {
        unit = classify_unit(file_unit);
        if (unit.kind == UnitKind::unknown) {
            problem = "is in \"" + std::string(trim(file_unit)) + "\", not a known unit of " +
                      (quantity == Quantity::strain ? "strain" : "time");
            return false;
        }
        if (unit.kind != kind_of(quantity)) {
            problem = "is in " + std::string(unit.symbol) + ", not " + what;
            return false;
        }
        if (!option_unit.empty()) {
            const Unit asked = classify_unit(option_unit);
            // Factors are compared, not spellings, so "µm/m" from the file and "ue" from the
            // option agree.
            if (asked.factor != unit.factor) {
                problem = "is in " + std::string(unit.symbol) + ", but " + option + " says " +
                          std::string(asked.symbol);
                return false;
            }
        }
    } else if (!option_unit.empty()) {
        unit = classify_unit(option_unit);
    } else {
        // Neither side names a unit: shift 0, multiplier 1 and unit "" keep the numbers as
        // written.
        scale = ColumnScale{};
        return true;
    }
    scale.shift = unit.factor.decimal_exponent;
    scale.multiplier = unit.factor.multiplier;
    scale.unit = std::string(unit.symbol);
    return true;
}

}  // namespace tervalin
