"""The README's Dask recipe, run on a LocalCluster of two worker processes over
a few small rosettes; every result equals the command line's."""
import pathlib

import numpy as np
import pytest

from conftest import assert_same_bits, read_csv_columns, run_program, write_channel

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")


# The recipe as the README gives it.
def reduce_rosette(x_file):
    import tervalin

    name = x_file[: -len("_x.txt")]
    rows = tervalin.read_channels(x_file, name + "_45.txt", name + "_y.txt")
    result = tervalin.reduce(rows["x"], rows["d"], rows["y"], time=rows["time"],
                             angle=True, modulus="200GPa", poisson=0.3, zero=10)
    return name, result


def reduce_folder(client, folder):
    import dask.bag

    files = sorted(str(p) for p in pathlib.Path(folder).glob("*_x.txt"))
    bag = dask.bag.from_sequence(files, npartitions=len(files))
    return dict(bag.map(reduce_rosette).compute())


def test_dask_recipe_on_two_worker_processes(program, tmp_path):
    rng = np.random.default_rng(99)
    names = []
    for rosette in range(4):
        name = f"rosette {rosette}"
        time = np.arange(200) * 0.001
        for suffix in ("_x.txt", "_45.txt", "_y.txt"):
            write_channel(tmp_path / (name + suffix), time, rng.normal(0, 500, 200))
        names.append(name)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        results = reduce_folder(client, tmp_path)
        workers = client.run(lambda: __import__("os").getpid())
    assert len(workers) == 2
    assert sorted(results) == sorted(str(tmp_path / n) for n in names)
    for name in names:
        run = run_program(program, tmp_path, [
            "-q", "--format", "csv", "--angle", "--modulus", "200GPa", "--poisson", "0.3",
            "--zero", "10", name + "_x.txt", name + "_45.txt", name + "_y.txt", "out.csv"])
        assert run.returncode == 0, run.stderr
        expected = read_csv_columns(tmp_path / "out.csv")
        result = results[str(tmp_path / name)]
        for column, key in [("time_s", "time"), ("e1_ue", "e1"), ("e2_ue", "e2"),
                            ("max_shear_ue", "max_shear"), ("angle_deg", "angle"),
                            ("s1_MPa", "s1"), ("s2_MPa", "s2"), ("tau_max_MPa", "tau_max"),
                            ("von_mises_MPa", "von_mises")]:
            assert_same_bits(result[key], expected[column], f"{name} {column}")
