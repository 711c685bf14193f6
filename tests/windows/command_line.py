#!/usr/bin/env python3
"""The command line of tervalin.exe under Wine, on files in temporary folders.

The Windows counterpart of tests/command_line/command_line_test.cpp: the same
arguments, checked with the bytes the Windows C library gives. Standard output
and standard error are in text mode there, so every "\\n" the program writes
reaches the pipe as "\\r\\n"; OUTPUT, the JSON summary and the chart are
written in text mode too, their lines ending with CR LF. Every run has its
standard input from /dev/null and a session of its own, so no console.

Expected values come from the example files, from rows worked by hand and from
the formulas of tests/command_line/csv_read_back.py evaluated here in binary64.

Prints one line per check, "PASS name" or "FAIL name: why", then
"N passed, M failed"; exits non-zero when any check failed.
"""
import argparse
import csv
import importlib
import io
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib
from pathlib import Path

from check_tally import CheckTally, Run, check, crlf, read, same, write

RUN_TIME_LIMIT = 60  # seconds for one run of the program
ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
EXAMPLE_NAMES = ["rosette_x.txt", "rosette_45.txt", "rosette_y.txt"]
NAMES = ["x.txt", "d.txt", "y.txt", "out.txt"]
OLD_OUTPUT = b"an earlier run's file\r\n"
OPTIONS = ("--help", "--version", "--max-rows", "--quiet", "--summary-json", "--rosette",
           "--angle", "--modulus", "--poisson", "--format", "--plot")


def load_formulas():
    """The binary64 formulas the CSV read-back test of the Linux build uses."""
    sys.dont_write_bytecode = True  # no cache files in the source tree
    sys.path.insert(0, str(ROOT / "tests" / "command_line"))
    try:
        return importlib.import_module("csv_read_back")
    finally:
        sys.path.pop(0)


FORMULAS = load_formulas()

# Three rows worked by hand (time, x, d, y):
#   0.5,  100,  50, 0: s = 100, g = 0,   D = 100^2 -> e1 100, e2 0,   shear 100, angle 0
#   1.25,   0,  50, 0: s = 0,   g = 100, D = 100^2 -> e1 50,  e2 -50, shear 100, angle 45
#   2,    300, 150, 0: s = 300, g = 0,   D = 300^2 -> e1 300, e2 0,   shear 300, angle 0
WORKED_CHANNELS = {"x.txt": "0.5 100\n1.25 0\n2 300\n",
                   "d.txt": "0.5 50\n1.25 50\n2 150\n",
                   "y.txt": "0.5 0\n1.25 0\n2 0\n"}
WORKED_ROWS = [(0.5, 100.0, 0.0, 100.0, 0.0),
               (1.25, 50.0, -50.0, 100.0, 45.0),
               (2.0, 300.0, 0.0, 300.0, 0.0)]
WORKED_LINES = ("5.0000000e-001  1.0000000e+002  0.0000000e+000  1.0000000e+002\n"
                "1.2500000e+000  5.0000000e+001  -5.0000000e+001  1.0000000e+002\n"
                "2.0000000e+000  3.0000000e+002  0.0000000e+000  3.0000000e+002\n")
WORKED_SUMMARY = (" Strain Summary \n"
                  "\n X-axis: max=      300  min=        0"
                  "\n 45 deg: max=      150  min=       50"
                  "\n Y-axis: max=        0  min=        0\n"
                  "\n max e1    =      300 "
                  "\n max e2    =      -50 "
                  "\n max shear =      300 \n")


class Checks(CheckTally):
    def __init__(self, wine, program):
        self.wine, self.program = wine, program
        super().__init__()

    def run(self, folder, arguments):
        """Runs the program in `folder` with `arguments`, nothing on standard input."""
        # Files rather than pipes: Wine's own services, started by the first
        # run, inherit its standard streams and would hold a pipe open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            # A session of its own: no controlling terminal, and on a timeout
            # the whole group this runner started can be ended.
            process = subprocess.Popen([self.wine, self.program, *arguments], cwd=folder,
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                       start_new_session=True)
            try:
                status = process.wait(timeout=RUN_TIME_LIMIT)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                status = None
            out.seek(0)
            err.seek(0)
            return Run(out.read(), err.read() + (b"" if status is not None else b"[timed out]"),
                       status)


def write_worked_rosette(folder):
    for name, text in WORKED_CHANNELS.items():
        write(folder, name, text)


def copy_examples(folder, under=""):
    for name in EXAMPLE_NAMES:
        write(folder, Path(under) / name, (EXAMPLES / name).read_bytes())


def temporary_files(folder):
    """Files whose name shows them to be the program's temporary files."""
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob(".tervalin*"))


def no_temporary_file(folder):
    left = temporary_files(folder)
    return check(not left, "temporary files left: %s" % left)


def expected_file():
    return (EXAMPLES / "expected_principal_strains.txt").read_bytes().replace(b"\n", b"\r\n")


def expected_summary():
    """The example's summary block from its " Strain Summary " line on."""
    text = (EXAMPLES / "expected_summary.txt").read_text(encoding="ascii")
    return crlf(text[text.index(" Strain Summary "):])


def example_rows():
    """(time, x, d, y) of every row of the example rosette, read here."""
    columns = []
    for name in EXAMPLE_NAMES:
        pairs = [line.split() for line in (EXAMPLES / name).read_text().splitlines() if line]
        columns.append([(float(t), float(v)) for t, v in pairs])
    return [(x[0], x[1], d[1], y[1]) for x, d, y in zip(*columns)]


# ---------------------------------------------------------------- the cases

def help_and_version(checks):
    with tempfile.TemporaryDirectory() as folder:
        run = checks.run(folder, ["--help"])
        checks.expect("--help: usage on standard output, status 0", [
            same("exit status", run.status, 0),
            same("standard error", run.err, b""),
            check(b"Usage: tervalin [OPTIONS] X_FILE FILE_45 Y_FILE OUTPUT\r\n" in run.out,
                  "no usage line in %r" % run.out[:300]),
            check(b"\n" not in run.out.replace(b"\r\n", b""), "a line ends without CR"),
            *(check(o.encode("ascii") in run.out, "%s not listed" % o) for o in OPTIONS),
        ])
        for spelling in ("-V", "--version"):
            run = checks.run(folder, [spelling])
            checks.expect(spelling + ": name and version", [
                same("exit status", run.status, 0),
                same("standard output", run.out, b"tervalin 1.0\r\n"),
                same("standard error", run.err, b""),
            ])


def usage_errors(checks):
    cases = [
        ("one name", ["x.txt"]),
        ("five names", ["x.txt", "d.txt", "y.txt", "a", "b"]),
        ("unknown option", ["--frobnicate", *NAMES]),
        ("row limit zero", ["-n", "0", *NAMES]),
        ("row limit not a number", ["-n", "1e3", *NAMES]),
        ("unknown format", ["--format", "xlsx", *NAMES]),
        ("JSON and rows both to standard output",
         ["--summary-json", "-", "x.txt", "d.txt", "y.txt", "-"]),
    ]
    for what, arguments in cases:
        with tempfile.TemporaryDirectory() as folder:
            write_worked_rosette(folder)
            write(folder, "out.txt", OLD_OUTPUT)
            run = checks.run(folder, arguments)
            checks.expect("usage error: " + what, [
                same("exit status", run.status, 2),
                same("standard output", run.out, b""),
                check(run.err.startswith(b"tervalin: "), "standard error %r" % run.err),
                check(run.err.endswith(b"\r\n") and run.err.count(b"\n") == 1,
                      "not one CR LF line: %r" % run.err),
                check(b"--help" in run.err, "no hint to --help: %r" % run.err),
                same("out.txt", read(folder, "out.txt"), OLD_OUTPUT),
                no_temporary_file(folder),
            ])


def example_runs(checks):
    """The dialogue's reference run through arguments: the same file, with CR LF."""
    cases = [
        # what, arguments, channel files' folder, standard output, OUTPUT afterwards
        ("the example rosette", [*EXAMPLE_NAMES, "strains.txt"], "",
         expected_summary(), expected_file()),
        ("quiet, channels named with backslashes",
         ["-q", *("data\\" + n for n in EXAMPLE_NAMES), "strains.txt"], "data",
         b"", expected_file()),
        ("quiet, long spelling after the names", [*EXAMPLE_NAMES, "strains.txt", "--quiet"],
         "", b"", expected_file()),
        ("OUTPUT - writes the rows to standard output, no summary", [*EXAMPLE_NAMES, "-"], "",
         expected_file(), None),
    ]
    for what, arguments, under, out, output in cases:
        with tempfile.TemporaryDirectory() as folder:
            copy_examples(folder, under)
            run = checks.run(folder, arguments)
            checks.expect(what, [
                same("exit status", run.status, 0),
                same("standard output", run.out, out),
                same("standard error", run.err, b""),
                same("strains.txt", read(folder, "strains.txt"), output),
                no_temporary_file(folder),
            ])


def worked_runs(checks):
    """The hand-worked rosette: rows, row limit and unused data."""
    short = WORKED_LINES[:WORKED_LINES.index("2.0")]
    cases = [
        ("worked rosette", NAMES, crlf(WORKED_SUMMARY), b"", crlf(WORKED_LINES)),
        ("row limit of 2", ["-n", "2", "-q", *NAMES], b"",
         crlf("tervalin: data from row 3 of x.txt was not used: the limit of 2 rows was "
              "reached\n"), crlf(short)),
        ("output into a folder named with a slash", ["-q", "x.txt", "d.txt", "y.txt",
                                                      "sub/out.txt"], b"", b"", None),
    ]
    for what, arguments, out, err, output in cases:
        with tempfile.TemporaryDirectory() as folder:
            write_worked_rosette(folder)
            write(folder, "out.txt", OLD_OUTPUT)
            os.mkdir(Path(folder) / "sub")
            run = checks.run(folder, arguments)
            checks.expect(what, [
                same("exit status", run.status, 0),
                same("standard output", run.out, out),
                same("standard error", run.err, err),
                same("out.txt", read(folder, "out.txt"), output or OLD_OUTPUT),
                same("sub/out.txt", read(folder, "sub/out.txt"),
                     crlf(WORKED_LINES) if output is None else None),
                no_temporary_file(folder),
            ])


def summary_json_file(checks):
    with tempfile.TemporaryDirectory() as folder:
        write_worked_rosette(folder)
        write(folder, "d.txt", WORKED_CHANNELS["d.txt"] + "2.5 99\n")
        run = checks.run(folder, ["--summary-json", "summary.json", "-q", *NAMES])
        text = read(folder, "summary.json") or b""
        problems = [
            same("exit status", run.status, 0),
            same("standard output", run.out, b""),
            same("standard error", run.err,
                 crlf("tervalin: data from row 4 of d.txt was not used: x.txt ended after 3 "
                      "rows; d.txt holds 1 more\n")),
            check(text.endswith(b"}\r\n"), "the JSON file does not end with a CR LF line"),
            same("out.txt", read(folder, "out.txt"), crlf(WORKED_LINES)),
        ]
        try:
            summary = json.loads(text.decode("utf-8"))
        except ValueError as error:
            problems.append("JSON does not parse: %s" % error)
        else:
            expected = {
                "rows": 3, "output": "out.txt", "rosette": "rectangular",
                "channels": {"x": {"file": "x.txt", "max": 300.0, "min": 0.0},
                             "d": {"file": "d.txt", "max": 150.0, "min": 50.0},
                             "y": {"file": "y.txt", "max": 0.0, "min": 0.0}},
                # The shear of 100 at 0.5 is passed by 300 at 2.
                "peaks": {"e1": {"value": 300.0, "time": 2.0},
                          "e2": {"value": -50.0, "time": 1.25},
                          "shear": {"value": 300.0, "time": 2.0}},
                # The file that ended is named, and what the longest still holds.
                "unused": {"row": 4, "file": "d.txt",
                           "reason": "x.txt ended after 3 rows; d.txt holds 1 more"},
            }
            problems += [same(key, summary.get(key), value) for key, value in expected.items()]
        checks.expect("--summary-json FILE of the worked rosette, parsed back", problems)


def summary_json_of_the_example(checks):
    """On standard output: channel extremes as read here, peaks by the formulas."""
    rows = example_rows()
    e1 = e2 = shear = 0.0
    e1_time = e2_time = shear_time = None
    for t, x, d, y in rows:
        p1, p2, ps, _ = FORMULAS.rectangular(x, d, y)
        if p1 > e1:
            e1, e1_time = p1, t
        if p2 < e2:
            e2, e2_time = p2, t
        if ps > shear:
            shear, shear_time = ps, t
    expected_channels = {
        key: {"file": name, "max": max(r[c] for r in rows), "min": min(r[c] for r in rows)}
        for key, name, c in (("x", EXAMPLE_NAMES[0], 1), ("d", EXAMPLE_NAMES[1], 2),
                             ("y", EXAMPLE_NAMES[2], 3))}
    with tempfile.TemporaryDirectory() as folder:
        copy_examples(folder)
        run = checks.run(folder, ["--summary-json", "-", *EXAMPLE_NAMES, "strains.txt"])
        problems = [
            same("exit status", run.status, 0),
            same("standard error", run.err, b""),
            same("strains.txt", read(folder, "strains.txt"), expected_file()),
            # The console rounds the same peaks: 650.1, -209.5 and 858.6.
            check(round(e1, 1) == 650.1 and round(e2, 1) == -209.5 and
                  round(shear, 1) == 858.6, "the formulas disagree with expected_summary.txt"),
        ]
        try:
            summary = json.loads(run.out.decode("utf-8"))  # the JSON alone, no text summary
        except ValueError as error:
            problems.append("standard output is not JSON alone: %s" % error)
        else:
            problems += [
                same("rows", summary.get("rows"), len(rows)),
                same("output", summary.get("output"), "strains.txt"),
                same("channels", summary.get("channels"), expected_channels),
                same("peaks", summary.get("peaks"),
                     {"e1": {"value": e1, "time": e1_time}, "e2": {"value": e2, "time": e2_time},
                      "shear": {"value": shear, "time": shear_time}}),
                same("unused", summary.get("unused", "absent"), None),
            ]
        checks.expect("--summary-json - of the example rosette, parsed back", problems)


def csv_read_back(checks):
    """--format csv read back with the csv module, every value bit for bit."""
    header = ["time_s", "e1_ue", "e2_ue", "max_shear_ue", "angle_deg"]
    with tempfile.TemporaryDirectory() as folder:
        write_worked_rosette(folder)
        copy_examples(folder)
        worked = checks.run(folder, ["--format", "csv", "--angle", "-q", *NAMES])
        example = checks.run(folder, ["--format=csv", "--angle", "-q", *EXAMPLE_NAMES, "e.csv"])
        for what, run, name, rows in (
                ("worked rosette", worked, "out.txt", WORKED_ROWS),
                ("example rosette", example, "e.csv",
                 [(t, *FORMULAS.rectangular(x, d, y)) for t, x, d, y in example_rows()])):
            data = read(folder, name) or b""
            table = list(csv.reader(io.StringIO(data.decode("ascii"), newline="")))
            got = [[float(v) for v in line] for line in table[1:]]
            checks.expect("--format csv read back: " + what, [
                same("exit status", run.status, 0),
                same("standard output", run.out, b""),
                same("standard error", run.err, b""),
                check(data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n"),
                      "lines do not end with CR LF"),
                same("header", table[0] if table else None, header),
                same("values (as hex)", [[v.hex() for v in r] for r in got],
                     [[float(v).hex() for v in r] for r in rows]),
            ])


def failures(checks):
    """Status 1, one line naming the file with the system's reason, nothing changed."""
    cases = [
        # what, arguments, standard error (a line, or the start of one)
        ("missing channel", ["x.txt", "missing.txt", "y.txt", "out.txt"],
         "tervalin: cannot open missing.txt: No such file or directory\n"),
        ("channel is a folder", ["x.txt", "d.txt", "folder", "out.txt"],
         "tervalin: cannot open folder: "),
        ("output in a missing folder", ["x.txt", "d.txt", "y.txt", "nowhere\\out.txt"],
         "tervalin: cannot create nowhere\\out.txt: No such file or directory\n"),
        ("output in a missing folder, slash", ["x.txt", "d.txt", "y.txt", "nowhere/out.txt"],
         "tervalin: cannot create nowhere/out.txt: No such file or directory\n"),
        ("output is a folder", ["x.txt", "d.txt", "y.txt", "folder"],
         "tervalin: cannot create folder: Is a directory\n"),
        # The rows' temporary file exists already when these fail.
        ("JSON into a missing folder", ["--summary-json", "no\\s.json", *NAMES],
         "tervalin: cannot create no\\s.json: No such file or directory\n"),
        ("chart into a folder", ["--plot", "folder.svg", *NAMES],
         "tervalin: cannot create folder.svg: Is a directory\n"),
    ]
    for what, arguments, err in cases:
        with tempfile.TemporaryDirectory() as folder:
            write_worked_rosette(folder)
            write(folder, "out.txt", OLD_OUTPUT)
            os.mkdir(Path(folder) / "folder")
            os.mkdir(Path(folder) / "folder.svg")
            run = checks.run(folder, arguments)
            checks.expect("failure: " + what, [
                same("exit status", run.status, 1),
                same("standard output", run.out, b""),
                # The whole line, or its start when the reason is the system's own wording.
                same("standard error", run.err, crlf(err)) if err.endswith("\n") else
                check(run.err.startswith(crlf(err)) and run.err.count(b"\n") == 1 and
                      run.err.endswith(b"\r\n"),
                      "standard error %r, expected %r..." % (run.err, err)),
                same("out.txt", read(folder, "out.txt"), OLD_OUTPUT),
                same("x.txt", read(folder, "x.txt"), WORKED_CHANNELS["x.txt"].encode("ascii")),
                no_temporary_file(folder),
            ])


def output_that_is_a_channel_file(checks):
    """Refused however the name reaches it, Windows spellings included."""
    for output in ("d.txt", ".\\d.txt", "D.TXT", "folder\\..\\d.txt", "d.txt.", "link.txt",
                   "hard.txt"):
        with tempfile.TemporaryDirectory() as folder:
            write_worked_rosette(folder)
            os.mkdir(Path(folder) / "folder.svg")
            os.symlink("d.txt", Path(folder) / "link.txt")
            os.link(Path(folder) / "d.txt", Path(folder) / "hard.txt")
            for arguments in (["x.txt", "d.txt", "y.txt", output],
                              ["--summary-json", output, *NAMES]):
                run = checks.run(folder, arguments)
                checks.expect("%s is a channel file: %s" % (
                    "OUTPUT" if arguments[0] == "x.txt" else "the JSON file", output), [
                    same("exit status", run.status, 1),
                    same("standard output", run.out, b""),
                    same("standard error", run.err,
                         crlf("tervalin: %s is one of the channel files\n" % output)),
                    same("d.txt", read(folder, "d.txt"), WORKED_CHANNELS["d.txt"].encode("ascii")),
                    check(not (Path(folder) / "out.txt").exists(), "out.txt was created"),
                    no_temporary_file(folder),
                ])


def link_is_written_through(checks):
    """A link as OUTPUT stays a link; the file it names gets the rows."""
    with tempfile.TemporaryDirectory() as folder:
        write_worked_rosette(folder)
        write(folder, "results/target.txt", OLD_OUTPUT)
        os.symlink("results/target.txt", Path(folder) / "link.txt")
        run = checks.run(folder, ["-q", "x.txt", "d.txt", "y.txt", "link.txt"])
        checks.expect("OUTPUT that is a link is written through to its target", [
            same("exit status", run.status, 0),
            same("standard error", run.err, b""),
            check((Path(folder) / "link.txt").is_symlink(), "link.txt is no longer a link"),
            same("results/target.txt", read(folder, "results/target.txt"), crlf(WORKED_LINES)),
            no_temporary_file(folder),
        ])


def devices_are_written_directly(checks):
    with tempfile.TemporaryDirectory() as folder:
        write_worked_rosette(folder)
        run = checks.run(folder, ["-q", "x.txt", "d.txt", "y.txt", "NUL"])
        checks.expect("OUTPUT NUL, the null device", [
            same("exit status", run.status, 0),
            same("standard output", run.out, b""),
            same("standard error", run.err, b""),
            same("files in the folder", sorted(os.listdir(folder)), sorted(WORKED_CHANNELS)),
        ])


# A PNG as rsvg-convert writes it: 8 bits a sample, RGB or RGBA, not interlaced.
def decode_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    at, compressed, width, height, channels = 8, b"", 0, 0, 0
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                return None
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
        at += 12 + length
    raw = zlib.decompress(compressed)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        previous = line
    return width, height, channels, rows


def colours_drawn(png, colours, tolerance=24):
    """Which of `colours` (RGB) some fully opaque pixel shows, within `tolerance`."""
    width, height, channels, rows = png
    found = set()
    for line in rows:
        for x in range(width):
            p = line[x * channels:(x + 1) * channels]
            if channels == 4 and p[3] != 255:
                continue
            for colour in colours:
                if all(abs(p[k] - colour[k]) <= tolerance for k in range(3)):
                    found.add(colour)
    return found


def plot(checks):
    """--plot FILE: an SVG that parses as XML and that a renderer draws."""
    # Okabe-Ito blue, vermillion and bluish green: e1, e2 and max shear.
    lines = {(0x00, 0x72, 0xB2), (0xD5, 0x5E, 0x00), (0x00, 0x9E, 0x73)}
    with tempfile.TemporaryDirectory() as folder:
        copy_examples(folder)
        write(folder, "chart.svg", OLD_OUTPUT)
        run = checks.run(folder, ["--plot", "chart.svg", *EXAMPLE_NAMES, "strains.txt"])
        svg = read(folder, "chart.svg") or b""
        problems = [
            same("exit status", run.status, 0),
            same("standard output", run.out, expected_summary()),
            same("standard error", run.err, b""),
            same("strains.txt", read(folder, "strains.txt"), expected_file()),
            check(svg.count(b"\n") == svg.count(b"\r\n"), "lines do not end with CR LF"),
            no_temporary_file(folder),
        ]
        try:
            root = ElementTree.fromstring(svg)
        except ElementTree.ParseError as error:
            problems.append("the chart is not XML: %s" % error)
        else:
            problems.append(same("root element", root.tag, "{http://www.w3.org/2000/svg}svg"))
            title = root.find("{http://www.w3.org/2000/svg}title")
            problems.append(same("title", None if title is None else title.text,
                                 ", ".join(EXAMPLE_NAMES)))
        renderer = shutil.which("rsvg-convert")
        if renderer is None:
            print("SKIP rendering the chart: rsvg-convert (librsvg2-bin) is not installed")
        else:
            png_path = Path(folder) / "chart.png"
            rendered = subprocess.run(
                [renderer, "-o", str(png_path), str(Path(folder) / "chart.svg")],
                capture_output=True)
            png = decode_png(png_path.read_bytes()) if rendered.returncode == 0 else None
            if png is None:
                problems.append("rsvg-convert did not draw the chart: %r" % rendered.stderr)
            else:
                problems += [
                    same("picture size", png[:2], (1200, 700)),
                    same("line colours drawn", colours_drawn(png, lines), lines),
                ]
        checks.expect("--plot FILE writes an SVG chart of the example", problems)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--program", required=True, type=Path)
    args = parser.parse_args()
    checks = Checks(args.wine, str(args.program.resolve()))
    for case in (help_and_version, usage_errors, example_runs, worked_runs, summary_json_file,
                 summary_json_of_the_example, csv_read_back, failures,
                 output_that_is_a_channel_file, link_is_written_through,
                 devices_are_written_directly, plot):
        case(checks)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
