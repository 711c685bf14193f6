"""tervalin.reduce: the worked examples, the command line's bits for every
setting, inputs of any layout, refusals, threads."""
import array
import threading
import tracemalloc

import numpy as np
import pytest

import tervalin
from conftest import assert_same_bits, read_csv_columns, run_program, write_channel

# The README's worked examples: rows of (x, d, y), settings, the last row's
# values to the 8 digits written there.
WORKED = [
    ("rectangular, angle and stresses", [(475, -225, -325)],
     dict(angle=True, modulus="200GPa", poisson=0.3),
     dict(e1=575, e2=-425, max_shear=1000, angle=-18.434949, s1=98.351648, s2=-55.494505,
          tau_max=76.923077, von_mises=134.94689)),
    ("delta", [(1000, 0, -500)], dict(rosette="delta", angle=True),
     dict(e1=1048.5838, e2=-715.25044, angle=9.5533027)),
    ("zero on three unloaded rows", [(12, -8, 5)] * 3 + [(487, -233, -320)],
     dict(zero=3, angle=True), dict(e1=575, e2=-425, angle=-18.434949)),
    ("transverse sensitivity, rectangular", [(475, -225, -325)],
     dict(transverse_sensitivity=0.02), dict(e1=580.40621, e2=-434.18562)),
    ("transverse sensitivity, delta", [(1000, 0, -500)],
     dict(rosette="delta", transverse_sensitivity=0.03), dict(e1=1061.8481, e2=-740.99049)),
    ("modulus spelled loosely", [(475, -225, -325)], dict(modulus="200 gpa", poisson=0.3),
     dict(s1=98.351648, von_mises=134.94689)),
]


@pytest.mark.parametrize("name, rows, settings, expected", WORKED, ids=[w[0] for w in WORKED])
def test_worked_examples(name, rows, settings, expected):
    x, d, y = (np.array(column, dtype=np.float64) for column in zip(*rows))
    result = tervalin.reduce(x, d, y, **settings)
    for key, value in expected.items():
        assert result[key][-1] == pytest.approx(value, rel=5e-8, abs=1e-12), key


def test_columns_in_order_and_time_last():
    result = tervalin.reduce([1.0], [2.0], [3.0], time=[0.5], angle=True, modulus="70000MPa",
                             poisson=0.33)
    assert list(result) == ["e1", "e2", "max_shear", "angle", "s1", "s2", "tau_max",
                            "von_mises", "time"]
    assert all(isinstance(v, np.ndarray) and v.dtype == np.float64 for v in result.values())
    assert list(tervalin.reduce([1.0], [2.0], [3.0])) == ["e1", "e2", "max_shear"]


# Settings of reduce and the command line's options that ask for the same.
SETTINGS = [
    ({}, []),
    (dict(rosette="delta"), ["--rosette", "delta"]),
    (dict(angle=True), ["--angle"]),
    (dict(modulus="200GPa", poisson=0.3), ["--modulus", "200GPa", "--poisson", "0.3"]),
    (dict(modulus="29e6psi", poisson=0.29, angle=True, rosette="delta"),
     ["--modulus", "29e6psi", "--poisson", "0.29", "--angle", "--rosette", "delta"]),
    (dict(zero=10), ["--zero", "10"]),
    (dict(zero="25ms"), ["--zero", "25ms"]),
    (dict(offsets=(12.5, -8.0, 5.25)), ["--offsets", "12.5,-8,5.25"]),
    (dict(offsets="1,2,3"), ["--offsets", "1,2,3"]),
    (dict(invert="x,d"), ["--invert", "x,d"]),
    (dict(invert="b", rosette="delta"), ["--invert", "b", "--rosette", "delta"]),
    (dict(gauge_factor="2.0:2.10"), ["--gauge-factor", "2.0:2.10"]),
    (dict(gauge_factor=(2.05, 2.1)), ["--gauge-factor", "2.05:2.1"]),
    (dict(transverse_sensitivity=0.02), ["--transverse-sensitivity", "0.02"]),
    (dict(transverse_sensitivity=(0.01, -0.02, 0.03), kt_poisson=0.3),
     ["--transverse-sensitivity", "0.01,-0.02,0.03", "--kt-poisson", "0.3"]),
    (dict(transverse_sensitivity="0.02,0.01,0.03", rosette="delta"),
     ["--transverse-sensitivity", "0.02,0.01,0.03", "--rosette", "delta"]),
    (dict(angle=True, angle_min_shear=300), ["--angle", "--angle-min-shear", "300"]),
    (dict(zero="0.01s", invert="y", gauge_factor="2:2.1", transverse_sensitivity=0.02,
          angle=True, modulus="200GPa", poisson=0.3),
     ["--zero", "0.01s", "--invert", "y", "--gauge-factor", "2:2.1",
      "--transverse-sensitivity", "0.02", "--angle", "--modulus", "200GPa", "--poisson", "0.3"]),
]

CSV_KEYS = {"time_s": "time", "e1_ue": "e1", "e2_ue": "e2", "max_shear_ue": "max_shear",
            "angle_deg": "angle"}


@pytest.fixture(scope="module")
def recording(tmp_path_factory):
    """300 rows of random strains of every size, in channel files."""
    rng = np.random.default_rng(20240315)
    rows = 300
    time = np.arange(rows) * 0.001
    gauges = [rng.normal(0, 1, rows) * 10.0 ** rng.integers(-2, 4, rows) for _ in range(3)]
    folder = tmp_path_factory.mktemp("recording")
    for name, values in zip(("x.txt", "d.txt", "y.txt"), gauges):
        write_channel(folder / name, time, values)
    return folder, time, gauges


@pytest.mark.parametrize("settings, options", SETTINGS, ids=[" ".join(o) or "plain" for _, o in SETTINGS])
def test_same_bits_as_the_command_line(program, recording, settings, options):
    folder, time, (x, d, y) = recording
    run = run_program(program, folder,
                      ["-q", "--format", "csv", *options, "x.txt", "d.txt", "y.txt", "out.csv"])
    assert run.returncode == 0, run.stderr
    expected = read_csv_columns(folder / "out.csv")
    result = tervalin.reduce(x, d, y, time=time, **settings)
    assert len(result) == len(expected)
    for name, column in expected.items():
        key = CSV_KEYS.get(name, name.rsplit("_", 1)[0])
        assert_same_bits(result[key], column, name)


# Long enough to be cut into parts, one thread each (2**18 rows a part).
LONG_SETTINGS = [
    (dict(angle=True, modulus="200GPa", poisson=0.3),
     ["--angle", "--modulus", "200GPa", "--poisson", "0.3"]),
    (dict(zero=1000, invert="d", gauge_factor="2.0:2.10",
          transverse_sensitivity=(0.02, 0.03, 0.01), angle=True),
     ["--zero", "1000", "--invert", "d", "--gauge-factor", "2.0:2.10",
      "--transverse-sensitivity", "0.02,0.03,0.01", "--angle"]),
    (dict(rosette="delta", zero="0.5s", angle=True, angle_min_shear=200),
     ["--rosette", "delta", "--zero", "0.5s", "--angle", "--angle-min-shear", "200"]),
]


@pytest.fixture(scope="module")
def long_recording(tmp_path_factory):
    """600,001 rows: three parts and a few rows over on three cores, two on two."""
    rng = np.random.default_rng(20261213)
    rows = 600_001
    time = np.arange(rows) * 0.001
    gauges = [rng.normal(0, 500, rows) + offset for offset in (12.0, -8.0, 5.0)]
    folder = tmp_path_factory.mktemp("long_recording")
    for name, values in zip(("x.txt", "d.txt", "y.txt"), gauges):
        np.savetxt(folder / name, np.column_stack([time, values]), fmt="%.17g", delimiter="\t")
    return folder, time, gauges


@pytest.mark.parametrize("settings, options", LONG_SETTINGS,
                         ids=[" ".join(o) for _, o in LONG_SETTINGS])
def test_rows_in_parts_give_the_command_lines_bits(program, long_recording, settings, options):
    pandas = pytest.importorskip("pandas")
    folder, time, (x, d, y) = long_recording
    run = run_program(program, folder,
                      ["-q", "--format", "csv", *options, "x.txt", "d.txt", "y.txt", "out.csv"])
    assert run.returncode == 0, run.stderr
    # round_trip: Python's own correctly rounded reading of each value.
    expected = pandas.read_csv(folder / "out.csv", float_precision="round_trip")
    result = tervalin.reduce(x, d, y, time=time, **settings)
    assert len(result) == len(expected.columns)
    for name in expected.columns:
        key = CSV_KEYS.get(name, name.rsplit("_", 1)[0])
        assert_same_bits(result[key], expected[name].to_numpy(np.float64), name)


def test_float32_and_strided_inputs_read_in_place():
    rng = np.random.default_rng(7)
    block = rng.normal(0, 500, (1000, 3)).astype(np.float32)  # rows of x, d, y: strided columns
    wide = block.astype(np.float64)  # float32 widens to float64 exactly
    expected = tervalin.reduce(wide[:, 0].copy(), wide[:, 1].copy(), wide[:, 2].copy(), angle=True)
    for x, d, y in [(block[:, 0], block[:, 1], block[:, 2]),
                    (wide[:, 0], wide[:, 1], wide[:, 2]),
                    (wide[::-1, 0][::-1], wide[:, 1], wide[:, 2]),
                    (array.array("d", wide[:, 0]), memoryview(wide[:, 1].copy()),
                     wide[:, 2].tolist())]:
        result = tervalin.reduce(x, d, y, angle=True)
        for key in expected:
            assert_same_bits(result[key], expected[key], key)


def test_no_copy_of_the_inputs():
    rows = 1_000_000
    columns = [np.linspace(-500, 500, rows * 2)[::2] for _ in range(3)]  # strided, float64
    tracemalloc.start()
    try:
        tracemalloc.reset_peak()
        before = tracemalloc.get_traced_memory()[0]
        result = tervalin.reduce(*columns, angle=True)
        peak = tracemalloc.get_traced_memory()[1] - before
    finally:
        tracemalloc.stop()
    outputs = sum(v.nbytes for v in result.values())
    assert outputs == 4 * rows * 8
    assert peak <= outputs + 4 * 1024 * 1024


@pytest.mark.parametrize("arguments, message", [
    (dict(x=[1.0, 2.0]), "x, d, y must be of one length: x 2, d 1, y 1"),
    (dict(time=[0.0, 1.0]), "x, d, y and time must be of one length: x 1, d 1, y 1, time 2"),
    (dict(x=np.zeros((1, 1))), "x: a 1-D array of numbers, got 2 dimensions"),
    (dict(modulus="200"), "modulus and poisson go together"),
    (dict(modulus="200", poisson=0.3),
     'modulus="200": not a finite positive number with a unit of GPa, MPa, psi, ksi or Msi'),
    (dict(modulus="200GPa", poisson=0.5), "poisson=0.5: outside -1 < NU < 0.5"),
    (dict(rosette="star"), 'rosette="star": rectangular (0/45/90) or delta (0/60/120)'),
    (dict(zero="abc"), 'zero="abc": a number of rows (zero=100) or a time with its unit'),
    (dict(zero=0), "zero=0: at least one row"),
    (dict(zero="2s"), "zero=2 s: a zero window in time needs the times (time=...)"),
    (dict(zero=5), "--zero 5: the recording holds 1 row"),
    (dict(zero=1, offsets=(1, 2, 3)), "zero and offsets exclude each other"),
    (dict(offsets="1,2"), 'offsets="1,2": three values separated by commas, first gauge first'),
    (dict(invert="q"), 'invert="q": name the gauges by x, d, y'),
    (dict(gauge_factor="2:0"), "gauge factor 2:0: both factors must be finite numbers above zero"),
    (dict(gauge_factor="2"), 'gauge_factor="2": the instrument\'s factor and the gauges\''),
    (dict(transverse_sensitivity=1.5),
     "transverse sensitivity 1.5 is not between -1 and 1 (a fraction: 0.02 for 2 %)"),
    (dict(transverse_sensitivity=(0, 1, 0)),
     "transverse sensitivities x 0, d 1, y 0 make the rosette's equations singular"),
    (dict(angle_min_shear=10), "angle_min_shear needs angle=True"),
])
def test_refusals(arguments, message):
    columns = dict(x=[1.0], d=[2.0], y=[3.0])
    columns.update({k: arguments.pop(k) for k in ("x", "d", "y") if k in arguments})
    with pytest.raises(ValueError) as refused:
        tervalin.reduce(columns["x"], columns["d"], columns["y"], **arguments)
    assert str(refused.value).startswith(message)


def test_two_threads_at_once():
    rng = np.random.default_rng(11)
    inputs = [[rng.normal(0, 800, 400_000) for _ in range(3)] for _ in range(2)]
    settings = dict(angle=True, modulus="200GPa", poisson=0.3, transverse_sensitivity=0.02)
    expected = [tervalin.reduce(*columns, **settings) for columns in inputs]
    results = [None, None]
    start = threading.Barrier(2)

    def work(index):
        start.wait()
        results[index] = [tervalin.reduce(*inputs[index], **settings) for _ in range(3)]

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for index in range(2):
        for result in results[index]:
            for key in expected[index]:
                assert_same_bits(result[key], expected[index][key], key)


def test_help_states_formulas_units_and_conventions():
    text = tervalin.reduce.__doc__
    for phrase in ["e1 = (s + sqrt(D))/2", "g = 2d - x - y", "microstrain", "degrees",
                   "(-90, 90]", "von_mises = sqrt(s1^2 - s1 s2 + s2^2)", "MPa", "ksi",
                   "delta (a, b, c)", "f = (1 - nu0 Kt)/(1 - Kt^2)"]:
        assert phrase in text, phrase
    assert "reduce(x, d, y, *, time=None" in text
