"""Shared helpers of the Python module's tests.

The module is found through PYTHONPATH (the build folder); the command line
program whose output the module must equal is named by TERVALIN_PROGRAM.
"""
import os
import subprocess

import numpy as np
import pytest


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("TERVALIN_PROGRAM")
    if not path:
        pytest.fail("TERVALIN_PROGRAM must name the built tervalin program")
    return path


def write_channel(path, times, strains):
    """A channel file of time and strain pairs, each the shortest text of its value."""
    with open(path, "w") as out:
        for t, value in zip(times, strains):
            out.write(f"{float(t)!r}\t{float(value)!r}\n")


def run_program(program, folder, arguments):
    """Runs the command line in `folder` with no terminal; its completed process."""
    return subprocess.run([program, *arguments], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, start_new_session=True, check=False)


def read_csv_columns(path):
    """The columns of the command line's CSV by header name, as float64 arrays."""
    with open(path) as lines:
        names = lines.readline().strip().split(",")
        rows = [[float(field) for field in line.strip().split(",")] for line in lines]
    values = np.array(rows, dtype=np.float64).reshape(len(rows), len(names))
    return {name: values[:, index].copy() for index, name in enumerate(names)}


def assert_same_bits(actual, expected, what=""):
    """The same binary64 values, NaN where NaN, bit for bit elsewhere."""
    actual = np.asarray(actual, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    assert actual.shape == expected.shape, what
    nan = np.isnan(expected)
    assert np.array_equal(np.isnan(actual), nan), what
    assert np.array_equal(actual[~nan].view(np.uint64), expected[~nan].view(np.uint64)), what
