"""tervalin.reduce_frame: a pandas DataFrame in, one with the CSV's names out."""
import numpy as np
import pytest

import tervalin
from conftest import assert_same_bits

pandas = pytest.importorskip("pandas")


@pytest.mark.parametrize("settings, names", [
    (dict(), ["time_s", "e1_ue", "e2_ue", "max_shear_ue"]),
    (dict(angle=True, modulus="200GPa", poisson=0.3),
     ["time_s", "e1_ue", "e2_ue", "max_shear_ue", "angle_deg", "s1_MPa", "s2_MPa", "tau_max_MPa",
      "von_mises_MPa"]),
    (dict(modulus="29Msi", poisson=0.29),
     ["time_s", "e1_ue", "e2_ue", "max_shear_ue", "s1_ksi", "s2_ksi", "tau_max_ksi",
      "von_mises_ksi"]),
])
def test_frame_columns_are_named_as_the_csv(settings, names):
    rng = np.random.default_rng(3)
    frame = pandas.DataFrame({"t": np.arange(50) * 0.01, "SG1": rng.normal(0, 300, 50),
                              "SG2": rng.normal(0, 300, 50).astype(np.float32),
                              "SG3": rng.normal(0, 300, 50)},
                             index=pandas.RangeIndex(100, 150))
    reduced = tervalin.reduce_frame(frame, x="SG1", d="SG2", y="SG3", time="t", **settings)
    assert list(reduced.columns) == names
    assert reduced.index.equals(frame.index)
    plain = tervalin.reduce(frame["SG1"].to_numpy(), frame["SG2"].to_numpy(),
                            frame["SG3"].to_numpy(), time=frame["t"].to_numpy(), **settings)
    for name, key in zip(names, ["time", *[k for k in plain if k != "time"]]):
        assert_same_bits(reduced[name].to_numpy(), plain[key], name)


def test_frame_without_time_has_no_time_column():
    frame = pandas.DataFrame({"x": [475.0], "d": [-225.0], "y": [-325.0]})
    reduced = tervalin.reduce_frame(frame, x="x", d="d", y="y", angle=True)
    assert list(reduced.columns) == ["e1_ue", "e2_ue", "max_shear_ue", "angle_deg"]
    assert reduced["e1_ue"].tolist() == [575.0]
