// Test hook: faults that only a test asks for, to reach failures the file
// system will not produce on demand. A test sets the environment variable
// TERVALIN_TEST_HOOK to a list of settings separated by commas:
//
//   put-fails=N          putting the N-th file output in place fails with
//                        EBUSY, as a rename over a mount point does
//   raise-after-put=N:S  signal S is raised once the N-th file output is in place
//   named-temporaries    no unnamed files: temporary files with names, as on a
//                        file system without O_TMPFILE
//   no-exchange          no exchange of two names in one step, as on a file
//                        system without RENAME_EXCHANGE
//
// File outputs count from 1 in the order OUTPUT, JSON summary, chart, those
// written to standard output left out. Unset, as it is in every real run,
// no setting is on and nothing the program does changes.
#pragma once

#include <cstdlib>
#include <string_view>

namespace tervalin::test_hook {

// A setting of TERVALIN_TEST_HOOK: whether it is there, and its value after
// "=" ("" for a setting without one).
struct Setting {
    bool found = false;
    std::string_view value;
};

// The setting `name`; not found when the variable is unset or lacks it.
[[nodiscard]] inline Setting setting(std::string_view name) noexcept {
    const char* const hook = std::getenv("TERVALIN_TEST_HOOK");
    if (hook == nullptr) {
        return {};
    }
    std::string_view rest(hook);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t equals = item.find('=');
        if (item.substr(0, equals) == name) {
            return {true, equals == std::string_view::npos ? std::string_view()
                                                           : item.substr(equals + 1)};
        }
    }
    return {};
}

[[nodiscard]] inline bool on(std::string_view name) noexcept { return setting(name).found; }

// The whole number at the start of `text`, 0 when there is none; `text` is
// left after it and one separator character.
[[nodiscard]] inline int take_number(std::string_view& text) noexcept {
    int value = 0;
    std::size_t at = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 100000; ++at) {
        value = value * 10 + (text[at] - '0');
    }
    text.remove_prefix(at < text.size() ? at + 1 : at);
    return value;
}

}  // namespace tervalin::test_hook
