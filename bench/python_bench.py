#!/usr/bin/python3
"""The Python module's speed and memory beside numpy and pandas.

    PYTHONPATH=build /usr/bin/python3 bench/python_bench.py [--rows 10000000]
        [--table-rows 2000000] [--repeat 3]

1. tervalin.reduce on --rows rows in memory against the same formulas
   written as vectorized numpy, plain (e1, e2, max_shear) and with the angle
   and the stresses: the best wall time of --repeat runs, and the peak of
   memory allocated during one call (tracemalloc) beside the bytes of the
   output arrays, which is all reduce should need.
2. tervalin.read_table against pandas.read_csv (C engine) on one generated
   CSV of --table-rows rows: the best wall time and, each in a process of
   its own, the growth of the peak resident memory (VmHWM, which unlike
   ru_maxrss starts anew at exec) over the process's before the reading.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import tracemalloc

import numpy as np

import tervalin

MIB = 1024 * 1024


def numpy_reduce(x, d, y, angle=False, modulus=None, poisson=None):
    """The rectangular rosette's formulas (README, The formulas) in numpy."""
    s = x + y
    g = 2 * d - x - y
    D = s * s - 4 * (x * y - g * g / 4)
    root = np.sqrt(np.maximum(D, 0))
    e1 = (s + root) / 2
    e2 = (s - root) / 2
    result = {"e1": e1, "e2": e2, "max_shear": e1 - e2}
    if angle:
        result["angle"] = np.degrees(np.arctan2(g, x - y) / 2)
    if modulus is not None:
        k = modulus / (1 - poisson * poisson)
        s1 = k * (e1 + poisson * e2) * 1e-6
        s2 = k * (e2 + poisson * e1) * 1e-6
        result.update(s1=s1, s2=s2,
                      tau_max=modulus / (2 * (1 + poisson)) * (e1 - e2) * 1e-6,
                      von_mises=np.sqrt(s1 * s1 - s1 * s2 + s2 * s2))
    return result


def best_time(function, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
        del result
    return best


def traced_peak(function):
    tracemalloc.start()
    try:
        tracemalloc.reset_peak()
        base = tracemalloc.get_traced_memory()[0]
        result = function()
        peak = tracemalloc.get_traced_memory()[1] - base
        out = sum(a.nbytes for a in result.values())
    finally:
        tracemalloc.stop()
    return peak, out


def bench_reduce(rows, repeat):
    rng = np.random.default_rng(1)
    x, d, y = (rng.normal(0, 500, rows) for _ in range(3))
    print(f"reduce, {rows:,} rows in memory (float64 inputs, {3 * rows * 8 / MIB:.0f} MiB)")
    print(f"{'run':<34}{'tervalin':>10}{'numpy':>10}{'ratio':>8}"
          f"{'peak tervalin':>16}{'peak numpy':>13}{'outputs':>10}")
    cases = [("e1, e2, max_shear", {}, {}),
             ("with angle and stresses", dict(angle=True, modulus="200GPa", poisson=0.3),
              dict(angle=True, modulus=200000.0, poisson=0.3))]
    for name, ours, theirs in cases:
        t_ours = best_time(lambda: tervalin.reduce(x, d, y, **ours), repeat)
        t_numpy = best_time(lambda: numpy_reduce(x, d, y, **theirs), repeat)
        peak_ours, out = traced_peak(lambda: tervalin.reduce(x, d, y, **ours))
        peak_numpy, _ = traced_peak(lambda: numpy_reduce(x, d, y, **theirs))
        print(f"{name:<34}{t_ours:>9.3f}s{t_numpy:>9.3f}s{t_numpy / t_ours:>7.1f}x"
              f"{peak_ours / MIB:>12.1f} MiB{peak_numpy / MIB:>9.1f} MiB{out / MIB:>6.1f} MiB")
        print(f"{'':<34}tervalin's peak beyond its outputs: {(peak_ours - out) / MIB:.2f} MiB")


def read_once(reader, path):
    """In a fresh process: (seconds, growth of ru_maxrss in bytes) of one reading."""
    code = f"""
import time, sys
import numpy
{'import tervalin' if reader == 'tervalin' else 'import pandas'}
def peak():
    with open("/proc/self/status") as status:
        return next(int(l.split()[1]) for l in status if l.startswith("VmHWM:"))
before = peak()
start = time.perf_counter()
{'r = tervalin.read_table(sys.argv[1])' if reader == 'tervalin' else
 'r = pandas.read_csv(sys.argv[1], engine="c")'}
seconds = time.perf_counter() - start
after = peak()
print(seconds, (after - before) * 1024)
"""
    out = subprocess.run([sys.executable, "-c", code, path], check=True, capture_output=True,
                         text=True, env=os.environ).stdout.split()
    return float(out[0]), int(out[1])


def bench_read(rows, repeat):
    try:
        import pandas  # noqa: F401
    except ImportError:
        print("read_table: pandas is not installed, nothing to compare with")
        return
    rng = np.random.default_rng(2)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "export.csv")
        with open(path, "w") as out:
            out.write("time_s,x_ue,d_ue,y_ue\n")
            block = 100_000
            for first in range(0, rows, block):
                n = min(block, rows - first)
                values = np.column_stack([(np.arange(first, first + n)) * 0.001,
                                          *(np.round(rng.normal(0, 500, n), 3) for _ in range(3))])
                np.savetxt(out, values, fmt=["%.3f", "%.3f", "%.3f", "%.3f"], delimiter=",")
        size = os.path.getsize(path)
        print(f"\nreading, {rows:,} rows, a {size / MIB:.1f} MiB CSV "
              f"(4 columns, 3 decimals); best of {repeat}, each reading in a process of its own")
        print(f"{'reader':<34}{'time':>9}{'MiB/s':>9}{'peak RSS growth':>17}{'arrays':>9}")
        arrays = 4 * rows * 8
        figures = {}
        for reader in ("tervalin", "pandas"):
            runs = [read_once(reader, path) for _ in range(repeat)]
            seconds = min(r[0] for r in runs)
            memory = min(r[1] for r in runs)
            figures[reader] = (seconds, memory)
            name = "tervalin.read_table" if reader == "tervalin" else "pandas.read_csv (C engine)"
            print(f"{name:<34}{seconds:>8.3f}s{size / MIB / seconds:>9.1f}"
                  f"{memory / MIB:>13.1f} MiB{arrays / MIB:>5.0f} MiB")
        speed = figures["pandas"][0] / figures["tervalin"][0]
        memory = figures["pandas"][1] / max(figures["tervalin"][1], 1)
        print(f"read_table: {speed:.2f}x pandas' speed per byte, {memory:.1f}x less memory")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rows", type=int, default=10_000_000)
    parser.add_argument("--table-rows", type=int, default=2_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    arguments = parser.parse_args()
    bench_reduce(arguments.rows, arguments.repeat)
    bench_read(arguments.table_rows, arguments.repeat)


if __name__ == "__main__":
    main()
