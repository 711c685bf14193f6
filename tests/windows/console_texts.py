"""The program's console texts for the Windows runs, typed out independently
of the program: the same texts as tests/console_texts.hpp, with "\\n" where
the program writes one (the runs turn them into CR LF themselves). The
examples are checked by `python3 -m doctest console_texts.py`:

>>> opened("x.txt")
' File: x.txt opened. \\n'
>>> failed("x.txt")
' Failed to open file: x.txt \\n'
>>> failed_cut("x.txt")
' Failed to open file: x.txt... \\n'
>>> failed_long("a" * 261) == " Failed to open file: " + "a" * 259 + "... \\n"
True
>>> output_is_channel("d.txt")
' Output file is one of the channel files: d.txt \\n'
>>> not_used(3, "y.txt", NOT_A_PAIR)
'tervalin: data from row 3 of y.txt was not used: it is not a time and strain pair\\n'
>>> NO_ROW_SUMMARY == ("\\n\\n Strain Summary \\n"
...                    "\\n X-axis: max=  -1e+090  min=   1e+090"
...                    "\\n 45 deg: max=  -1e+090  min=   1e+090"
...                    "\\n Y-axis: max=  -1e+090  min=   1e+090\\n"
...                    "\\n max e1    =        0 "
...                    "\\n max e2    =        0 "
...                    "\\n max shear =        0 \\n")
True
"""

INTRO = ("\n tervalin.exe, ver 1.0, July 9, 2005"
         "\n\n by Haskovar "
         "\n Email:  tervalin@example.org \n"
         "\n\n Each input file must have two columns: time(sec) & microstrain. \n"
         "\n The files must be synchronized. \n")
CHANNEL_QUESTIONS = ("\n\n Enter the X-axis filename:\n"
                     "\n\n Enter the 45 degree filename:\n"
                     "\n\n Enter the Y-axis filename:\n"
                     "\n\n")
OUTPUT_QUESTION = "\n\n Enter the principal strain output filename:\n"
CLOSING = "\n\n Program complete. \n Press any key to exit."

NO_CONSOLE_STATUS = 255  # the key wait's -1 with no console, as Wine hands it to Linux
FAILURE_STATUS = 1       # a run that stopped at a name or a write

LONGEST_NAME = 259  # characters the program's file-name buffer holds


def opened(name):
    return " File: %s opened. \n" % name


ALL_OPENED = opened("x.txt") + opened("d.txt") + opened("y.txt")


def failed(name):
    return " Failed to open file: %s \n" % name


def failed_cut(shown):
    """A name shown cut, `shown` being the part kept: followed by an ellipsis."""
    return " Failed to open file: %s... \n" % shown


def failed_long(name):
    """An over-long name is shown cut to its first 259 characters."""
    return failed_cut(name[:LONGEST_NAME])


def output_is_channel(name):
    return " Output file is one of the channel files: %s \n" % name


def not_used(row, name, why):
    """A line on standard error naming data that no kept row used."""
    return "tervalin: data from row %d of %s was not used: %s\n" % (row, name, why)


NOT_A_PAIR = "it is not a time and strain pair"


def summary(x_max, x_min, d_max, d_min, y_max, y_min, e1, e2, shear):
    """The summary, from its numbers already formatted "%8.4g"."""
    return ("\n\n Strain Summary \n"
            "\n X-axis: max= %s  min= %s"
            "\n 45 deg: max= %s  min= %s"
            "\n Y-axis: max= %s  min= %s\n"
            "\n max e1    = %s "
            "\n max e2    = %s "
            "\n max shear = %s \n") % (x_max, x_min, d_max, d_min, y_max, y_min, e1, e2, shear)


# No row read: the extremes keep their seeds of -+1e90, the peaks are zero.
NO_ROW_SUMMARY = summary(" -1e+090", "  1e+090", " -1e+090", "  1e+090", " -1e+090", "  1e+090",
                         "       0", "       0", "       0")
