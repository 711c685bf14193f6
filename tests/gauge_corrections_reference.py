#!/usr/bin/env python3
"""Exact values for tests/gauge_corrections_test.cpp, with fractions.Fraction.

Every input is taken as the exact value of its binary64 (Fraction(float)), the
corrections are applied in exact arithmetic, and the transverse equations are
solved by elimination from the gauge model itself,

    r_i = (e_i + K_i p_i) / (1 - NU0 K_i),

not from the closed forms of reduction/gauge_corrections.hpp. The results are
printed rounded to the nearest binary64, as the test's table rows.

    python3 tests/gauge_corrections_reference.py          # the table
    python3 tests/gauge_corrections_reference.py --check  # the algebra, exactly

--check verifies, for many exact K and NU0, that the header's closed forms and
its coefficient formulas (with their ratios) equal the inverse of the gauge
model, that its determinants are the model's, and that with equal K they reduce
exactly to the single-K form. It prints nothing and exits 0 when all hold.
"""

import itertools
import sys
from fractions import Fraction as F

RECTANGULAR, DELTA = "rectangular", "delta"


def model(layout, k, nu0):
    """The matrix A of r = A e: row i gives gauge i's reading."""
    a = [[F(0)] * 3 for _ in range(3)]
    for i in range(3):
        if layout == RECTANGULAR:
            # x = 0, d = 1, y = 2; across x is y, across y is x, across d is x + y - d.
            across = {0: [0, 0, 1], 1: [1, -1, 1], 2: [1, 0, 0]}[i]
        else:
            across = [F(2, 3) - (1 if j == i else 0) for j in range(3)]
        for j in range(3):
            a[i][j] = ((1 if i == j else 0) + k[i] * across[j]) / (1 - nu0 * k[i])
    return a


def solve(a, r):
    """Gaussian elimination in exact arithmetic."""
    m = [row[:] + [r[i]] for i, row in enumerate(a)]
    for col in range(3):
        pivot = next(i for i in range(col, 3) if m[i][col] != 0)
        m[col], m[pivot] = m[pivot], m[col]
        for i in range(3):
            if i != col and m[i][col] != 0:
                factor = m[i][col] / m[col][col]
                m[i] = [x - factor * y for x, y in zip(m[i], m[col])]
    return [m[i][3] / m[i][i] for i in range(3)]


def inverse(a):
    columns = [solve(a, [F(int(i == j)) for i in range(3)]) for j in range(3)]
    return [[columns[j][i] for j in range(3)] for i in range(3)]


def determinant(a):
    return (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
            - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
            + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))


def corrected(case):
    """The exact corrected strains of one case."""
    values = [F(v) for v in case["row"]]
    values = [-v if inverted else v for v, inverted in zip(values, case.get("invert", [0, 0, 0]))]
    values = [v - F(o) for v, o in zip(values, case.get("offset", [0, 0, 0]))]
    if "factor" in case:
        instrument, gauge = case["factor"]
        values = [v * F(instrument) / F(gauge) for v in values]
    if "k" in case:
        a = model(case["layout"], [F(k) for k in case["k"]], F(case.get("nu0", 0.285)))
        values = solve(a, values)
    return values


# The test's table: each correction alone, then together; the worked examples first.
CASES = [
    dict(name="rectangular K 0.02", layout=RECTANGULAR, k=[0.02] * 3, row=[475, -225, -325]),
    dict(name="delta K 0.03", layout=DELTA, k=[0.03] * 3, row=[1000, 0, -500]),
    dict(name="offsets", layout=RECTANGULAR, offset=[12, -8, 5], row=[487, -233, -320]),
    dict(name="gauge factor", layout=RECTANGULAR, factor=[2.0, 2.10], row=[475, -225, -325]),
    dict(name="inverted x and y", layout=RECTANGULAR, invert=[1, 0, 1], row=[487, -233, -320]),
    dict(name="rectangular K per gauge", layout=RECTANGULAR, k=[0.021, -0.013, 0.034],
         nu0=0.3, row=[812.5, -133.25, 409.75]),
    dict(name="delta K per gauge", layout=DELTA, k=[0.018, 0.027, -0.011],
         row=[-640.5, 1210.25, 95.125]),
    dict(name="rectangular, all four", layout=RECTANGULAR, invert=[0, 1, 0],
         offset=[3.5, -2.25, 11], factor=[2.0, 2.13], k=[0.01, 0.02, 0.03],
         row=[501.3, 227.9, -318.6]),
    dict(name="delta, all four", layout=DELTA, invert=[1, 0, 1], offset=[-4, 6.5, 2],
         factor=[2.05, 2.0], k=[-0.02, 0.015, 0.04], nu0=0.3, row=[-1020.7, -15.2, 488.8]),
    dict(name="rectangular, large K", layout=RECTANGULAR, k=[0.9, -0.95, 0.5], nu0=0.45,
         row=[1500, -2700.5, 330.25]),
    dict(name="delta, large K", layout=DELTA, k=[-0.9, 0.8, -0.5], nu0=0.0,
         row=[-88.5, 4400, 1250]),
]


def cxx_number(value):
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def print_table():
    for case in CASES:
        print("// %s" % case["name"])
        print("{%s}," % ", ".join(cxx_number(v) for v in corrected(case)))


# ---------------------------------------------------------------------------
# --check: the header's algebra, exactly
# ---------------------------------------------------------------------------


def closed_form(layout, k, nu0):
    """The header's solution of the gauge model, as a coefficient matrix."""
    s = [1 - nu0 * ki for ki in k]
    c = [[F(0)] * 3 for _ in range(3)]
    if layout == RECTANGULAR:
        kx, kd, ky = k
        sx, sd, sy = s
        q = 1 - kx * ky
        c[0][0], c[0][2] = sx / q, -kx * sy / q
        c[2][0], c[2][2] = -ky * sx / q, sy / q
        # d = (s_d r_d - K_d (x + y)) / (1 - K_d)
        c[1] = [-kd * (c[0][j] + c[2][j]) / (1 - kd) for j in range(3)]
        c[1][1] += sd / (1 - kd)
        return c
    d = 3 - sum(k) - (k[0] * k[1] + k[1] * k[2] + k[2] * k[0]) + 3 * k[0] * k[1] * k[2]
    for i in range(3):
        j, m = (i + 1) % 3, (i + 2) % 3
        c[i][i] = s[i] * (3 - k[j] - k[m] - k[j] * k[m]) / d
        c[i][j] = -2 * k[i] * s[j] * (1 - k[m]) / d
        c[i][m] = -2 * k[i] * s[m] * (1 - k[j]) / d
    return c


def evaluated_form(layout, k, nu0):
    """The header's coefficient formulas, with their ratios, in exact arithmetic."""
    f = [(1 - nu0 * ki) / (1 - ki * ki) for ki in k]
    c = [[F(0)] * 3 for _ in range(3)]
    if layout == RECTANGULAR:
        kx, kd, ky = k
        q = 1 - kx * ky
        cxx, cyy = (1 - nu0 * kx) / q, (1 - nu0 * ky) / q
        c[0] = [cxx, F(0), -(kx * cyy)]
        c[1] = [-((kd * cxx) * ((1 - ky) / (1 - kd))), f[1] * (1 + kd),
                -((kd * cyy) * ((1 - kx) / (1 - kd)))]
        c[2] = [-(ky * cxx), F(0), cyy]
        return c, []
    ratios = []
    for i in range(3):
        j, m = (i + 1) % 3, (i + 2) % 3
        q = (((k[j] - k[i]) / (1 - k[j]) + (k[m] - k[i]) / (1 - k[m])) * 2) / 3
        e = (1 + k[i]) + q
        diagonal = (1 + (3 * q) / (3 + k[i])) / (1 + q / (1 + k[i]))
        c[i][i] = (f[i] * (1 + k[i] / 3)) * diagonal
        c[i][j] = -((f[j] * ((2 * k[i]) / 3)) * ((1 + k[j]) / e))
        c[i][m] = -((f[m] * ((2 * k[i]) / 3)) * ((1 + k[m]) / e))
        ratios += [diagonal, (1 + k[j]) / e, (1 + k[m]) / e]
    return c, ratios


def single_form(layout, k, nu0):
    """The textbook form with one K for every gauge."""
    f = (1 - nu0 * k) / (1 - k * k)
    if layout == RECTANGULAR:
        return [[f, F(0), -(k * f)], [-(k * f), f * (1 + k), -(k * f)], [-(k * f), F(0), f]]
    return [[f * (1 + k / 3) if i == j else -(f * ((2 * k) / 3)) for j in range(3)]
            for i in range(3)]


def check():
    failures = []
    ks = [F(n, 40) for n in range(-39, 40, 6)] + [F(1, 50), F(-3, 100), F(99, 100), F(-99, 100)]
    nus = [F(0), F(285, 1000), F(3, 10), F(49, 100)]
    for layout in (RECTANGULAR, DELTA):
        for n, k in enumerate(itertools.product(ks[::3] + ks[-4:], repeat=3)):
            nu0 = nus[n % len(nus)]
            a = model(layout, list(k), nu0)
            inv = inverse(a)
            for name, c in (("closed form", closed_form(layout, list(k), nu0)),
                            ("coefficients", evaluated_form(layout, list(k), nu0)[0])):
                if c != inv:
                    failures.append("%s %s is not the inverse for K %s" % (layout, name, k))
            det = determinant([[a[i][j] * (1 - nu0 * k[i]) for j in range(3)] for i in range(3)])
            wanted = ((1 - k[1]) * (1 - k[0] * k[2]) if layout == RECTANGULAR
                      else (3 - sum(k) - (k[0] * k[1] + k[1] * k[2] + k[2] * k[0])
                            + 3 * k[0] * k[1] * k[2]) / 3)
            if det != wanted:
                failures.append("%s determinant differs for K %s" % (layout, k))
        for k, nu0 in itertools.product(ks, nus):
            c, ratios = evaluated_form(layout, [k] * 3, nu0)
            if c != single_form(layout, k, nu0) or any(r != 1 for r in ratios):
                failures.append("%s equal K %s do not give the single-K form" % (layout, k))
    for text in failures[:20]:
        print(text, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        sys.exit(check())
    print_table()
