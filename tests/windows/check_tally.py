"""What the Windows test scripts share: a run's outcome, the tally of passed
and failed checks, and the text that says how two values differ.

>>> tally = CheckTally()
>>> tally.expect("example", [None, same("status", 0, 0)])
PASS example
>>> tally.expect("failure", [same("status", 1, 0)])
FAIL failure: status differs:
  expected 0
  actual   1
>>> (tally.passed, tally.failed)
(1, 1)
"""


class Run:
    """A finished run: standard output and error as bytes, and its status
    (None when it was stopped for taking too long)."""

    def __init__(self, out, err, status):
        self.out, self.err, self.status = out, err, status


class CheckTally:
    """Counts checks and prints a PASS or FAIL line for each."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def expect(self, name, problems):
        """One check: it passes when every entry of `problems` is None or empty."""
        problems = [p for p in problems if p]
        if problems:
            self.failed += 1
            print("FAIL %s: %s" % (name, "; ".join(problems)), flush=True)
        else:
            self.passed += 1
            print("PASS %s" % name, flush=True)


def same(what, actual, expected):
    """None when the two are equal, else the text that shows both."""
    if actual == expected:
        return None
    return "%s differs:\n  expected %r\n  actual   %r" % (what, expected, actual)
