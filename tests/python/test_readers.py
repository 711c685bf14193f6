"""tervalin.read_channels and tervalin.read_table: the command line's readers,
their checks, options and messages."""
import errno
import gzip

import numpy as np
import pytest

import tervalin
from conftest import assert_same_bits, read_csv_columns, run_program


def write(path, text, mode="w"):
    with open(path, mode) as out:
        out.write(text)


def test_channels_read_as_numbers(tmp_path):
    write(tmp_path / "x.txt", "time strain\n0.000 12.5\n0.001 -3e2\n")
    write(tmp_path / "d.txt", "0.000, 5.5\n0.001, 7\n")
    with gzip.open(tmp_path / "y.txt.gz", "wt") as out:
        out.write("0.000;-1.0\n0.001;0.25\n")
    rows = tervalin.read_channels(tmp_path / "x.txt", str(tmp_path / "d.txt"),
                                  tmp_path / "y.txt.gz")
    assert list(rows) == ["time", "x", "d", "y"]
    assert rows["time"].tolist() == [0.0, 0.001]
    assert rows["x"].tolist() == [12.5, -300.0]
    assert rows["d"].tolist() == [5.5, 7.0]
    assert rows["y"].tolist() == [-1.0, 0.25]
    assert rows["x"].dtype == np.float64 and rows["x"].flags["OWNDATA"] is False


def test_units_convert_as_on_the_command_line(tmp_path):
    write(tmp_path / "x.txt", "Time [ms]\tStrain [mm/m]\n0\t0.0125\n500\t1\n")
    for name in ("d.txt", "y.txt"):
        write(tmp_path / name, "0\t0.0125\n0.5\t1\n")
    rows = tervalin.read_channels(tmp_path / "x.txt", tmp_path / "d.txt", tmp_path / "y.txt",
                                  strain_unit="mm/m")
    assert rows["x"].tolist() == [12.5, 1000.0]
    assert rows["y"].tolist() == [12.5, 1000.0]


def test_read_then_reduce_equals_the_command_line(program, tmp_path):
    rng = np.random.default_rng(5)
    lines = ["Time [s];X [µm/m];D [µm/m];Y [µm/m];Force [N]"]
    for row in range(500):
        values = rng.normal(0, 400, 4)
        cells = [f"{row * 0.002:.3f}"] + [f"{v:.4f}" for v in values]
        lines.append(";".join(cells).replace(".", ","))
    write(tmp_path / "export.csv", "\n".join(lines) + "\n", "w")
    run = run_program(program, tmp_path, ["-q", "--format", "csv", "--angle", "--table",
                                          "export.csv", "out.csv"])
    assert run.returncode == 0, run.stderr
    expected = read_csv_columns(tmp_path / "out.csv")
    rows = tervalin.read_table(tmp_path / "export.csv")
    result = tervalin.reduce(rows["x"], rows["d"], rows["y"], time=rows["time"], angle=True)
    for name, key in [("time_s", "time"), ("e1_ue", "e1"), ("e2_ue", "e2"),
                      ("max_shear_ue", "max_shear"), ("angle_deg", "angle")]:
        assert_same_bits(result[key], expected[name], name)


@pytest.mark.parametrize("text, arguments, expected", [
    ("Zeit;X;D;Y\n0,000;12,5;5,5;-1,0\n", {}, [[0.0], [12.5], [5.5], [-1.0]]),
    ("Run 3;;;\n\nTime;X;D;Y\ns;mm/m;mm/m;mm/m\n0;0.001;0.002;0.003\n",
     dict(columns="Time,X,D,Y"), [[0.0], [1.0], [2.0], [3.0]]),
    ("a,Time,SG1,SG2,SG3\nq,0,1,2,3\nq,1,4,5,6\n", dict(columns=("Time", 3, "SG2", "SG3")),
     [[0.0, 1.0], [1.0, 4.0], [2.0, 5.0], [3.0, 6.0]]),
    ("0 1 2 3\n1 4 5 6\n", dict(delimiter="Space", decimal_point=True),
     [[0.0, 1.0], [1.0, 4.0], [2.0, 5.0], [3.0, 6.0]]),
    ("Time\tX\tD\tY\n23:59:59.5\t1\t2\t3\n00:00:00.25\t1\t2\t3\n", {},
     [[0.0, 0.75], [1.0, 1.0], [2.0, 2.0], [3.0, 3.0]]),
])
def test_table_options(tmp_path, text, arguments, expected):
    write(tmp_path / "t.csv", text)
    rows = tervalin.read_table(tmp_path / "t.csv", **arguments)
    assert [rows[k].tolist() for k in ("time", "x", "d", "y")] == expected


def test_a_long_table_grows_in_chunks(tmp_path):
    rows = 200_000
    values = np.arange(rows, dtype=np.float64)
    np.savetxt(tmp_path / "t.csv", np.column_stack([values / 1000, values, -values, values * 2]),
               fmt="%.17g", delimiter=",")
    read = tervalin.read_table(tmp_path / "t.csv")
    assert_same_bits(read["x"], values)
    assert_same_bits(read["y"], values * 2)
    assert read["time"].shape == (rows,)


@pytest.mark.parametrize("reader, files, arguments, message", [
    ("table", {"t.csv": "0 1 2 3\n1 4 abc 6\n"}, {},
     'line 2 of t.csv: column 3 holds "abc", not a number; --skip-bad-rows leaves such rows out'),
    ("table", {"t.csv": "0,1,2,3\n0.6,1,2,3\n0.5,1,2,3\n"}, {},
     "line 3 of t.csv: the time 0.5 goes back from 0.6 on line 2"),
    ("table", {"t.csv": ""}, {}, "t.csv: no data row: the file is empty"),
    ("table", {"t.csv": "Time,X,D,Y\n0,1,2,3\n"}, dict(columns="Time,X,Z,Y"),
     'column "Z" is not in the header of t.csv'),
    ("table", {"t.csv": "0,1,2,3\n"}, dict(columns="0,1,2,3"),
     "columns: column 0 is not a column: columns count from 1"),
    ("table", {"t.csv": "0,1,2,3\n"}, dict(decimal_comma=True, delimiter="comma"),
     "decimal_comma: a comma cannot then separate the columns"),
    ("table", {"t.csv": "0,1,2,3\n"}, dict(strain_unit="V"),
     'strain_unit="V": not a unit of strain'),
    ("channels", {"x.txt": "0 1\n0.001 2\n", "d.txt": "0 1\n1 2\n", "y.txt": "0 1\n0.001 2\n"}, {},
     "d.txt: row 2: the times"),
    ("channels", {"x.txt": "0.000 12.5 23.5\n", "d.txt": "0 1\n", "y.txt": "0 1\n"}, {},
     'line 1 of x.txt: 3 fields where a time and a strain were expected ("0.000 12.5 23.5")'),
    ("channels", {"x.txt": "0 1\n0.1 ---\n", "d.txt": "0 1\n0.1 1\n", "y.txt": "0 1\n0.1 1\n"},
     {}, 'line 2 of x.txt: column 2 holds "---", not a number'),
    ("channels", {"x.txt": "t\n", "d.txt": "0 1\n", "y.txt": "0 1\n"}, {},
     "x.txt: no data row"),
])
def test_bad_data_raises_value_error_with_the_command_lines_message(
        tmp_path, monkeypatch, reader, files, arguments, message):
    monkeypatch.chdir(tmp_path)
    for name, text in files.items():
        write(name, text)
    with pytest.raises(ValueError) as refused:
        if reader == "table":
            tervalin.read_table("t.csv", **arguments)
        else:
            tervalin.read_channels("x.txt", "d.txt", "y.txt", **arguments)
    assert str(refused.value).startswith(message)


def test_bad_rows_left_out_and_unused_data_are_warned(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write("t.csv", "0,1,2,3\n1,NaN,2,3\n2,1,2\n3,1,2,3\n")
    with pytest.warns(UserWarning, match="2 rows were left out as bad, the first at line 2 of t.csv"):
        rows = tervalin.read_table("t.csv", skip_bad_rows=True)
    assert rows["time"].tolist() == [0.0, 3.0]
    write("x.txt", "0 1\n1 2\n2 3\n")
    write("d.txt", "0 1\n1 2\n")
    write("y.txt", "0 1\n1 2\n2 3\n")
    with pytest.warns(UserWarning, match="data from row 3 of x.txt was not used: d.txt ended"):
        rows = tervalin.read_channels("x.txt", "d.txt", "y.txt")
    assert rows["x"].tolist() == [1.0, 2.0]


def test_a_file_that_cannot_be_opened_raises_os_error(tmp_path):
    with pytest.raises(OSError) as refused:
        tervalin.read_table(tmp_path / "missing.csv")
    assert refused.value.errno == errno.ENOENT
    assert refused.value.filename == str(tmp_path / "missing.csv")
    write(tmp_path / "x.txt", "0 1\n")
    with pytest.raises(FileNotFoundError) as refused:
        tervalin.read_channels(tmp_path / "x.txt", tmp_path / "gone.txt", tmp_path / "x.txt")
    assert refused.value.filename == str(tmp_path / "gone.txt")
