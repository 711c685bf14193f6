"""What the Windows test scripts share: a run's outcome, the tally of passed
and failed checks, the text that says how two values differ, and the files
and line ends of their runs.

>>> tally = CheckTally()
>>> tally.expect("example", [None, same("status", 0, 0)])
PASS example
>>> tally.expect("failure", [same("status", 1, 0)])
FAIL failure: status differs:
  expected 0
  actual   1
>>> tally.skip("Esc", "the console gave no key event")
SKIP Esc: the console gave no key event
>>> (tally.passed, tally.failed, tally.skipped)
(1, 1, 1)
"""


from pathlib import Path


class Run:
    """A finished run: standard output and error as bytes, and its status
    (None when it was stopped for taking too long)."""

    def __init__(self, out, err, status):
        self.out, self.err, self.status = out, err, status


class CheckTally:
    """Counts checks and prints a PASS, FAIL or SKIP line for each."""

    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.skipped = 0

    def expect(self, name, problems):
        """One check: it passes when every entry of `problems` is None or empty."""
        problems = [p for p in problems if p]
        if problems:
            self.failed += 1
            print("FAIL %s: %s" % (name, "; ".join(problems)), flush=True)
        else:
            self.passed += 1
            print("PASS %s" % name, flush=True)

    def skip(self, name, why):
        """A check that could not be made here, and why."""
        self.skipped += 1
        print("SKIP %s: %s" % (name, why), flush=True)


def same(what, actual, expected):
    """None when the two are equal, else the text that shows both."""
    if actual == expected:
        return None
    return "%s differs:\n  expected %r\n  actual   %r" % (what, expected, actual)


def check(condition, why):
    """None when `condition` holds, else `why`."""
    return None if condition else why


def crlf(text):
    """Text as the Windows C library writes it in text mode.

    >>> crlf("a\\nb\\n")
    b'a\\r\\nb\\r\\n'
    """
    return text.replace("\n", "\r\n").encode("ascii")


def write(folder, name, data, mode="w"):
    """Writes (mode "w") or appends (mode "a") `data`, text as ASCII or bytes,
    to `name` in `folder`, making the folders on the way."""
    path = Path(folder) / name
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, mode + "b") as f:
        f.write(data.encode("ascii") if isinstance(data, str) else data)


def read(folder, name):
    """The bytes of `name` in `folder`; None when there is no such file."""
    path = Path(folder) / name
    return path.read_bytes() if path.exists() else None
