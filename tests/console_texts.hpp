// The program's console texts, typed out independently of the program, for
// tests that compare whole transcripts. The Windows runs take the same texts
// from tests/windows/console_texts.py; console_texts_test holds the two
// copies to each other.
//
//   opened("x.txt")             -> " File: x.txt opened. \n"
//   failed("x.txt")             -> " Failed to open file: x.txt \n"
//   failed_cut("x.txt")         -> " Failed to open file: x.txt... \n"
//   failed_long(259 'a' + "bc") -> " Failed to open file: " + 259 'a' + "... \n"
//   failed_write("/dev/full")   -> " Failed to write file: /dev/full \n"
//   output_is_channel("d.txt")  -> " Output file is one of the channel files: d.txt \n"
//   not_used(3, "y.txt", kNotAPair)
//       -> "tervalin: data from row 3 of y.txt was not used: it is not a time and strain pair\n"
//   kNoRowSummary == summary({" -1e+090", "  1e+090", " -1e+090", "  1e+090", " -1e+090",
//                             "  1e+090", "       0", "       0", "       0"})
//       -> "\n\n Strain Summary \n"
//          "\n X-axis: max=  -1e+090  min=   1e+090"
//          "\n 45 deg: max=  -1e+090  min=   1e+090"
//          "\n Y-axis: max=  -1e+090  min=   1e+090\n"
//          "\n max e1    =        0 "
//          "\n max e2    =        0 "
//          "\n max shear =        0 \n"
#pragma once

#include <cstddef>
#include <string>

namespace tervalin::testing {

inline const std::string kIntro =
    "\n tervalin.exe, ver 1.0, July 9, 2005"
    "\n\n by Haskovar "
    "\n Email:  tervalin@example.org \n"
    "\n\n Each input file must have two columns: time(sec) & microstrain. \n"
    "\n The files must be synchronized. \n";
inline const std::string kChannelQuestions =
    "\n\n Enter the X-axis filename:\n"
    "\n\n Enter the 45 degree filename:\n"
    "\n\n Enter the Y-axis filename:\n"
    "\n\n";
inline const std::string kOutputQuestion = "\n\n Enter the principal strain output filename:\n";
inline const std::string kClosing = "\n\n Program complete. \n Press any key to exit.";

// Exit status of a completed run with no controlling terminal: the key wait
// gives -1 at once.
inline constexpr int kNoConsoleStatus = 255;
// Exit status of a run that stopped at a name or a write.
inline constexpr int kFailureStatus = 1;

// The program's file-name buffer holds 259 characters.
inline constexpr std::size_t kLongestName = 259;

inline std::string opened(const std::string& name) { return " File: " + name + " opened. \n"; }
inline const std::string kAllOpened = opened("x.txt") + opened("d.txt") + opened("y.txt");

inline std::string failed(const std::string& name) {
    return " Failed to open file: " + name + " \n";
}
// A name shown cut, `shown` being the part kept: followed by an ellipsis.
inline std::string failed_cut(const std::string& shown) {
    return " Failed to open file: " + shown + "... \n";
}
// An over-long name is shown cut to its first 259 characters.
inline std::string failed_long(const std::string& name) {
    return failed_cut(name.substr(0, kLongestName));
}
inline std::string failed_write(const std::string& name) {
    return " Failed to write file: " + name + " \n";
}
inline std::string output_is_channel(const std::string& name) {
    return " Output file is one of the channel files: " + name + " \n";
}

// A line on standard error naming data that no kept row used.
inline std::string not_used(long row, const std::string& name, const std::string& why) {
    return "tervalin: data from row " + std::to_string(row) + " of " + name +
           " was not used: " + why + "\n";
}
inline const std::string kNotAPair = "it is not a time and strain pair";
inline const std::string kRowLimit = "the limit of 1000000 rows was reached";

// The summary, from its numbers already formatted "%8.4g".
struct SummaryNumbers {
    const char* x_max;
    const char* x_min;
    const char* d_max;
    const char* d_min;
    const char* y_max;
    const char* y_min;
    const char* e1;
    const char* e2;
    const char* shear;
};

inline std::string summary(const SummaryNumbers& n) {
    return std::string("\n\n Strain Summary \n") +                      //
           "\n X-axis: max= " + n.x_max + "  min= " + n.x_min +         //
           "\n 45 deg: max= " + n.d_max + "  min= " + n.d_min +         //
           "\n Y-axis: max= " + n.y_max + "  min= " + n.y_min + "\n" +  //
           "\n max e1    = " + n.e1 + " \n max e2    = " + n.e2 + " \n max shear = " + n.shear +
           " \n";
}

// No row read: the extremes keep their seeds of -+1e90, the peaks are zero.
inline const std::string kNoRowSummary =
    summary({" -1e+090", "  1e+090", " -1e+090", "  1e+090", " -1e+090", "  1e+090", "       0",
             "       0", "       0"});

}  // namespace tervalin::testing
