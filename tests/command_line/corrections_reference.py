#!/usr/bin/env python3
"""Every correction at once, against an independent computation.

Runs the program on random rectangular and delta rosettes with the gauges
inverted, zeroed, scaled by a gauge factor and corrected for per-gauge
transverse sensitivity, over a time window, and compares its CSV (the
corrected gauges and the principal strains, read back with float()) with the
same corrections computed here exactly, with fractions.Fraction: the offsets
as exact means, the transverse correction by solving the gauge model
r_i = (e_i + K_i p_i) / (1 - NU0 K_i) as a linear system, and the principal
strains from the exact gauge strains in 60-digit decimals. The program's
binary64 values must agree to a few units in the last place of the row's
largest strain.

usage: corrections_reference.py PROGRAM
"""
import csv
import decimal
import os
import random
import subprocess
import sys
import tempfile
from fractions import Fraction as F

decimal.getcontext().prec = 60
D = decimal.Decimal


def solve3(m, v):
    """Solves m x = v exactly by Gaussian elimination with fractions."""
    a = [row[:] + [v[i]] for i, row in enumerate(m)]
    for col in range(3):
        pivot = next(r for r in range(col, 3) if a[r][col] != 0)
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(3):
            if r != col and a[r][col] != 0:
                factor = a[r][col] / a[col][col]
                a[r] = [x - factor * y for x, y in zip(a[r], a[col])]
    return [a[i][3] / a[i][i] for i in range(3)]


def transverse(layout, readings, ks, nu0):
    """The strains e whose gauges read `readings`: r_i (1 - NU0 K_i) = e_i + K_i p_i."""
    m = []
    for i in range(3):
        row = [F(0)] * 3
        row[i] += 1
        if layout == "rectangular":
            perpendicular = {0: [0, 0, 1], 2: [1, 0, 0], 1: [1, -1, 1]}[i]  # y; x; x + y - d
            for j in range(3):
                row[j] += ks[i] * perpendicular[j]
        else:
            for j in range(3):  # (2/3)(a + b + c) - e_i
                row[j] += ks[i] * (F(2, 3) - (1 if j == i else 0))
        m.append(row)
    return solve3(m, [readings[i] * (1 - nu0 * ks[i]) for i in range(3)])


def principal(layout, g):
    x, d, y = (D(v.numerator) / D(v.denominator) for v in g)
    if layout == "rectangular":
        centre = (x + y) / 2
        radius = (((x - y) / 2) ** 2 + (d - centre) ** 2).sqrt()
    else:
        centre = (x + d + y) / 3
        radius = D(2).sqrt() / 3 * ((x - d) ** 2 + (d - y) ** 2 + (y - x) ** 2).sqrt()
    return centre + radius, centre - radius


def check(program, layout, rng):
    rows = []
    t = F(0)
    for n in range(400):
        t += F(rng.choice([1, 1, 2]), 1000)
        unloaded = n < 20
        rows.append((t, [F(round(rng.uniform(-50, 50) if unloaded else rng.uniform(-3000, 3000), 3))
                         .limit_denominator(1000) for _ in range(3)]))
    invert = [False, True, False]
    zero_rows = 20
    instrument, gauge = F("2.0"), F("2.10")
    ks = [F("0.02"), F("0.035"), F("-0.01")]
    nu0 = F("0.3")
    t_from, t_to = rows[50][0], rows[300][0]

    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "t.csv")
        with open(table, "w") as f:
            f.write("t,g0,g1,g2\n")
            for t, g in rows:
                f.write("%s,%s\n" % (float(t), ",".join(str(float(v)) for v in g)))
        out = os.path.join(folder, "out.csv")
        subprocess.run([program, "-q", "--rosette", layout, "--table", table, "--format", "csv",
                        "--gauges", "--invert", "d", "--zero", str(zero_rows),
                        "--gauge-factor", "2.0:2.10", "--transverse-sensitivity",
                        "0.02,0.035,-0.01", "--kt-poisson", "0.3",
                        "--from", str(float(t_from)), "--to", str(float(t_to)), out],
                       check=True, stdin=subprocess.DEVNULL)
        with open(out, newline="") as f:
            got = list(csv.reader(f))

    # The exact values of the numbers the table holds.
    exact = [(F(float(t)), [F(float(v)) for v in g]) for t, g in rows]
    signs = [-1 if i else 1 for i in invert]
    offsets = [sum(signs[i] * g[i] for _, g in exact[:zero_rows]) / zero_rows for i in range(3)]
    expected = []
    for t, g in exact:
        if not (F(float(t_from)) <= t < F(float(t_to))):
            continue
        v = [(signs[i] * g[i] - offsets[i]) * instrument / gauge for i in range(3)]
        e = transverse(layout, v, ks, nu0)
        expected.append((t, e, principal(layout, e)))

    assert len(got) - 1 == len(expected), (layout, len(got) - 1, len(expected))
    worst = 0.0
    for line, (t, e, (e1, e2)) in zip(got[1:], expected):
        values = [float(x) for x in line]
        scale = max(abs(float(v)) for v in e) + 1.0
        assert values[0] == float(t), (line, float(t))
        for got_value, want in zip(values[4:7] + values[1:3], [float(v) for v in e] + [float(e1), float(e2)]):
            error = abs(got_value - want) / scale
            worst = max(worst, error)
            assert error < 1e-14, (layout, line, want, error)
    print("%s: %d rows, worst error %.2g of the row's largest strain" % (layout, len(expected), worst))


def main():
    program = sys.argv[1]
    rng = random.Random(2112)
    for layout in ("rectangular", "delta"):
        check(program, layout, rng)


if __name__ == "__main__":
    main()
