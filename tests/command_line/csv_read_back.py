#!/usr/bin/env python3
"""CSV output read back as a spreadsheet script would: Python's csv module.

Runs the program on random rectangular and delta rosettes with every column,
reads the file back with csv.reader and float(), and compares each value bit
for bit with the same formulas evaluated here in the same order of binary64
operations (Python floats are binary64 and never fuse operations).

usage: csv_read_back.py PROGRAM
"""
import csv
import math
import os
import random
import subprocess
import sys
import tempfile

# The reference solver of the principal strain file, shared with the dialogue's tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
from expected_run import solve as rectangular_strains  # noqa: E402

SQRT3 = math.sqrt(3.0)


def half_angle(n, t):
    if n == 0.0 and t == 0.0:
        return 0.0
    angle = (math.atan2(n, t) / math.pi) * 90.0
    return 90.0 if angle <= -90.0 or angle > 90.0 else angle


def rectangular(x, d, y):
    return (*rectangular_strains(x, d, y), half_angle((2.0 * d - x) - y, x - y))


def delta(a, b, c):
    ex = a
    ey = ((2.0 * b + 2.0 * c) - a) / 3.0
    g = (2.0 * (b - c)) / SQRT3
    m = (ex + ey) / 2.0
    h = ex - ey
    r = math.sqrt(h * h + g * g) / 2.0
    e1, e2 = m + r, m - r
    return e1, e2, e1 - e2, half_angle(SQRT3 * (b - c), (2.0 * a - b) - c)


def stresses(e1, e2, modulus, nu):
    k = modulus / (1.0 - nu * nu)
    s1 = (k * (e1 + nu * e2)) * 1e-6
    s2 = (k * (e2 + nu * e1)) * 1e-6
    tau = ((modulus / (2.0 * (1.0 + nu))) * (e1 - e2)) * 1e-6
    return s1, s2, tau, math.sqrt((s1 * s1 - s1 * s2) + s2 * s2)


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or a.hex() == b.hex()


def check(program, layout, modulus_text, modulus, unit, rows):
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        names = [os.path.join(folder, n) for n in ("g0.txt", "g1.txt", "g2.txt")]
        for index, name in enumerate(names):
            with open(name, "w") as f:
                for t, strains in rows:
                    f.write(repr(t) + " " + repr(strains[index]) + "\n")
        out = os.path.join(folder, "out.csv")
        subprocess.run([program, "--rosette", layout, "--angle", "--modulus", modulus_text,
                        "--poisson", "0.3", "--format", "csv", "-q", *names, out],
                       check=True, stdin=subprocess.DEVNULL)
        with open(out, newline="") as f:
            table = list(csv.reader(f))
    header = ["time_s", "e1_ue", "e2_ue", "max_shear_ue", "angle_deg",
              "s1_" + unit, "s2_" + unit, "tau_max_" + unit, "von_mises_" + unit]
    if table[0] != header:
        print("FAIL header", table[0])
        return 1
    if len(table) != len(rows) + 1:
        print("FAIL row count", len(table) - 1, "expected", len(rows))
        return 1
    solve = delta if layout == "delta" else rectangular
    for (t, g), line in zip(rows, table[1:]):
        e1, e2, shear, angle = solve(*g)
        expected = [t, e1, e2, shear, angle, *stresses(e1, e2, modulus, 0.3)]
        got = [float(v) for v in line]
        for column, (want, have) in enumerate(zip(expected, got)):
            if not same(want, have):
                failures += 1
                if failures < 10:
                    print("FAIL", layout, header[column], "row", t, want.hex(), have.hex())
    return failures


def main():
    program = sys.argv[1]
    rng = random.Random(20261212)
    rows = []
    for i in range(3000):
        scale = 10.0 ** rng.randint(-9, 4)
        rows.append((i * 0.001, tuple(rng.uniform(-1, 1) * scale for _ in range(3))))
    rows.append((3.0, (7.0, 7.0, 7.0)))          # e1 = e2: angle 0
    rows.append((3.001, (0.1, 0.1, 0.1)))
    rows.append((3.002, (1e300, 0.0, -1e300)))   # overflow: inf and nan columns
    failures = check(program, "rectangular", "200GPa", 200000.0, "MPa", rows)
    failures += check(program, "delta", "29e6psi", 29e6 / 1000.0, "ksi", rows)
    print("csv read back:", "ok" if failures == 0 else f"{failures} values differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
