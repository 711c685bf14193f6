#!/usr/bin/env python3
"""The final key read of tervalin.exe under Wine, driven from a terminal.

Each run starts the program under Wine in a detached tmux session of a tmux
server of our own (its own socket in a temporary folder, no configuration
file), so Wine gives the program a console on the session's terminal. The
test types the four names at the dialogue's questions, then one key at the
closing prompt with `tmux send-keys`, and reads back the exit status, which
the shell in the session writes to a file when the program ends.

The expected codes are those of the Windows console's single-key read: 0
first for F1-F10, 224 first for F11, F12 and the cursor keys, 8 for
Backspace, the character's code for a character key.

When the status is not the one expected, or the program is still waiting
after the key, the same key is sent to console_input_probe.exe, which shows
what Wine's console delivered for it. A key Wine delivered nothing for, as
key event or as break, cannot reach any Windows program: it is reported as
"SKIP name: why"; every other case is a failure, with what Wine delivered.
No key passes without its status having been read back.

Prints "PASS name", "FAIL name: why" or "SKIP name: why" per key, then
"N passed, M failed, K skipped"; exits non-zero when any check failed.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import console_texts
from check_tally import CheckTally, same

BOOT_TIME_LIMIT = 300    # seconds until the first question; a new prefix boots first
PROMPT_TIME_LIMIT = 60   # seconds for each later question or the closing prompt
KEY_TIME_LIMIT = 20      # seconds from the key to the program's end
POLL_INTERVAL = 0.2

# The dialogue's texts as the screen shows them, without their blank lines.
FIRST_QUESTION = console_texts.CHANNEL_QUESTIONS.strip().splitlines()[0]
NAME_QUESTION = console_texts.OUTPUT_QUESTION.strip()
CLOSING_PROMPT = console_texts.CLOSING.strip().splitlines()[-1].strip()
CHANNELS = ("rosette_x.txt", "rosette_45.txt", "rosette_y.txt")
OUTPUT = "strains.txt"


class Key:
    """A key as tmux names it and the status expected."""

    def __init__(self, name, tmux_key, status):
        self.name, self.tmux_key, self.status = name, tmux_key, status


# tmux types them as a terminal does: F12 as ESC [ 2 4 ~, Backspace as the
# erase byte 127, Alt+x as ESC x, Ctrl-C as the byte 3.
KEYS = (
    Key("q", "q", 113),
    Key("Enter", "Enter", 13),
    Key("Up", "Up", 224),
    Key("F1", "F1", 0),
    Key("F12", "F12", 224),
    Key("Backspace", "BSpace", 8),
    Key("F11", "F11", 224),
    Key("Delete", "DC", 224),
    Key("Alt+x", "M-x", 0),
    Key("Ctrl-C", "C-c", 3),
    Key("Esc", "Escape", 27),
)


class Tmux:
    """A tmux server of our own, on a socket in `folder`."""

    def __init__(self, folder):
        self.socket = str(Path(folder) / "tmux.socket")

    def __call__(self, *arguments, check=True):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *arguments],
                              check=check, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)

    def screen(self):
        result = self("capture-pane", "-p", "-J", "-S", "-", "-t", "run", check=False)
        return result.stdout if result.returncode == 0 else ""

    def kill(self):
        self("kill-server", check=False)


def wait_for(condition, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(POLL_INTERVAL)
    return condition()


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


class Outcome:
    def __init__(self, status=None, problem=None, stuck_at_key=False):
        self.status, self.problem, self.stuck_at_key = status, problem, stuck_at_key


def delivered_by_wine(wine, probe, key):
    """What Wine's console delivers for `key` (the probe's line), or None."""
    with tempfile.TemporaryDirectory(prefix="tervalin-probe-") as folder:
        report = Path(folder) / "report.txt"
        tmux = Tmux(folder)
        try:
            tmux("new-session", "-d", "-s", "run", "-x", "120", "-y", "50", "-c", folder,
                 "%s %s %s" % (shell_quote(wine), shell_quote(probe),
                               shell_quote(str(report))))

            def lines():
                return report.read_text().splitlines() if report.exists() else []

            if not wait_for(lambda: "ready" in lines(), BOOT_TIME_LIMIT):
                return "the probe never started"
            tmux("send-keys", "-t", "run", key.tmux_key)
            if not wait_for(lambda: len(lines()) > 1, KEY_TIME_LIMIT):
                return None
            return lines()[1]
        finally:
            tmux.kill()


def run_with_key(wine, program, examples, key):
    """Runs the whole dialogue in a tmux session and ends it with `key`."""
    with tempfile.TemporaryDirectory(prefix="tervalin-keys-") as folder:
        for name in CHANNELS:
            shutil.copy(examples / name, folder)
        status_file = Path(folder) / "status"
        tmux = Tmux(folder)
        command = "%s %s; echo $? > %s" % (shell_quote(wine), shell_quote(program),
                                           shell_quote(str(status_file)))
        try:
            tmux("new-session", "-d", "-s", "run", "-x", "120", "-y", "50", "-c", folder,
                 command)

            def asks(text):
                return lambda: text in tmux.screen()

            if not wait_for(asks(FIRST_QUESTION), BOOT_TIME_LIMIT):
                return Outcome(problem="no first question: %r" % tmux.screen()[-400:])
            tmux("send-keys", "-t", "run", "-l", " ".join(CHANNELS))
            tmux("send-keys", "-t", "run", "Enter")
            if not wait_for(asks(NAME_QUESTION), PROMPT_TIME_LIMIT):
                return Outcome(problem="no output question: %r" % tmux.screen()[-400:])
            tmux("send-keys", "-t", "run", "-l", OUTPUT)
            tmux("send-keys", "-t", "run", "Enter")
            if not wait_for(asks(CLOSING_PROMPT), PROMPT_TIME_LIMIT):
                return Outcome(problem="no closing prompt: %r" % tmux.screen()[-400:])
            if not (Path(folder) / OUTPUT).stat().st_size > 0:
                return Outcome(problem="the principal strain file is empty")
            tmux("send-keys", "-t", "run", key.tmux_key)
            if not wait_for(status_file.exists, KEY_TIME_LIMIT):
                return Outcome(problem="still waiting %d s after the key" % KEY_TIME_LIMIT,
                               stuck_at_key=True)
            # The shell writes the line in one go, but it may not be complete yet.
            wait_for(lambda: status_file.read_text().endswith("\n"), PROMPT_TIME_LIMIT)
            return Outcome(status=int(status_file.read_text()))
        finally:
            tmux.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--program", required=True, type=Path)
    parser.add_argument("--probe", required=True, type=Path,
                        help="console_input_probe.exe")
    args = parser.parse_args()
    # A time limit's SIGTERM still ends the tmux server of the run under way.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended by SIGTERM"))
    if shutil.which("tmux") is None:
        print("FAIL tmux is not installed")
        print("0 passed, 1 failed, 0 skipped")
        return 1
    examples = Path(__file__).resolve().parents[2] / "examples"
    program = str(args.program.resolve())
    tally = CheckTally()
    probe = str(args.probe.resolve())
    for key in KEYS:
        outcome = run_with_key(args.wine, program, examples, key)
        name = "key %s gives status %d" % (key.name, key.status)
        if not outcome.stuck_at_key:
            problem = outcome.problem or same("status", outcome.status, key.status)
            if problem and outcome.status is not None:
                # What Wine delivered shows whose fault a wrong status is.
                problem += "; Wine delivered %s" % delivered_by_wine(args.wine, probe, key)
            tally.expect(name, [problem])
            continue
        # The run never ended: a failure, unless Wine itself cannot deliver the key.
        delivered = delivered_by_wine(args.wine, probe, key)
        if delivered is None:
            tally.skip(name, "Wine cannot deliver this key: its console gave no key event "
                             "and no break for it within %d s (the program: %s)"
                       % (KEY_TIME_LIMIT, outcome.problem))
        else:
            tally.expect(name, ["%s; Wine delivered %s" % (outcome.problem, delivered)])
    print("%d passed, %d failed, %d skipped" % (tally.passed, tally.failed, tally.skipped))
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
