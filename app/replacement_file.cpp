// Putting the outputs of a run in place together, or abandoning them, from
// the platform's steps.
//
// All or none. Each output is put in place by renaming its new file over its
// target, and one rename cannot cover three files. So the earlier target is
// not dropped when the new file takes its name: it is kept under a name of
// its own (on Linux the rename is an exchange of the two names in one step;
// elsewhere a second link to it, or it is moved aside) until every output of
// the run is in place, and only then removed. Should a later output fail, the
// earlier ones are taken back: each kept file is renamed back over its name.
// The signals that would end the process are held back for these few steps,
// and one that came is let through only once everything is as it was before
// the run (or, after the last check, as the run left it). That way a reader
// of a target never sees it missing, a failure or an interruption never
// leaves a new OUTPUT beside an old chart, and no step needs a signal
// handler to undo it. The alternative, keeping every old file until the last
// new one is in place without holding signals, would still leave a mixture
// when a signal came between two renames.
//
// What cannot be guarded against is SIGKILL or a power cut between two of
// these steps: a kept earlier file or a named new one may then remain as a
// .tervalin-* file beside its target, with its contents whole.
#include <cerrno>
#include <csignal>
#include <string_view>

#include "platform.hpp"
#include "test_hook.hpp"

namespace tervalin::platform {
namespace {

// The test hook's faults in the commit: see test_hook.hpp.
struct CommitFaults {
    std::size_t failing_put = 0;  // counting from 1; 0 for none
    std::size_t raise_after = 0;
    int signal_number = 0;
};

CommitFaults commit_faults() noexcept {
    CommitFaults faults;
    std::string_view failing = test_hook::setting("put-fails").value;
    faults.failing_put = static_cast<std::size_t>(test_hook::take_number(failing));
    std::string_view raising = test_hook::setting("raise-after-put").value;
    faults.raise_after = static_cast<std::size_t>(test_hook::take_number(raising));
    faults.signal_number = test_hook::take_number(raising);
    return faults;
}

// Puts every output in place, stopping at the first failure or signal; the
// outputs before `result.failed` are then in place.
CommitResult put_all_in_place(ReplacementFile* const* outputs, std::size_t count) noexcept {
    const CommitFaults faults = commit_faults();
    for (std::size_t i = 0; i < count; ++i) {
        if (ending_signal_held()) {
            return {i, EINTR};
        }
        if (i + 1 == faults.failing_put) {
            return {i, EBUSY};
        }
        if (!put_in_place(*outputs[i])) {
            return {i, errno};
        }
        if (i + 1 == faults.raise_after && faults.signal_number > 0) {
            std::raise(faults.signal_number);
        }
    }
    if (ending_signal_held()) {
        return {count, EINTR};
    }
    return {count, 0};
}

}  // namespace

CommitResult commit_replacements(ReplacementFile* const* outputs, std::size_t count) noexcept {
    hold_ending_signals();
    CommitResult result = put_all_in_place(outputs, count);
    if (result.error == 0) {
        for (std::size_t i = 0; i < count; ++i) {
            drop_backup(*outputs[i]);
        }
    } else {
        for (std::size_t i = count; i-- > 0;) {
            if (!take_back(*outputs[i])) {
                outputs[i]->restore_error = errno;
            }
            discard_replacement(*outputs[i]);
        }
        if (result.failed == count && count > 0) {
            result.failed = count - 1;  // interrupted after the last: told as the last
        }
    }
    release_ending_signals();  // a signal held ends the process here
    return result;
}

}  // namespace tervalin::platform
