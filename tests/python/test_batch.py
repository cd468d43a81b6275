"""save_many: every file written and made durable together, failures told."""

import errno

import pytest

import kvx
from conftest import SAMPLES


def sequenced(path):
    model = kvx.load(path)
    result = model.sequence()
    if result.found:
        model.store(result)
    return model


def test_many_files_are_written_as_each_alone(tmp_path):
    models = [sequenced(p) for p in sorted(SAMPLES.glob("*.KVX"))] * 60
    batch = {tmp_path / ("M%03d.KVX" % i): m for i, m in enumerate(models)}
    kvx.save_many(batch)
    for path, model in batch.items():
        assert path.read_bytes() == model.to_bytes()
    # Again over the files now there, as pairs.
    kvx.save_many(list(batch.items()))
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(p.name for p in batch)


def test_a_failure_leaves_the_others_written(tmp_path):
    model = sequenced(SAMPLES / "HOUSE.KVX")
    (tmp_path / "folder.KVX").mkdir()
    batch = [
        (tmp_path / "A.KVX", model),
        (tmp_path / "missing" / "B.KVX", model),
        (tmp_path / "folder.KVX", model),
        (tmp_path / "C.KVX", model),
        (tmp_path / "A.KVX", model),
    ]
    with pytest.raises(FileNotFoundError) as raised:
        kvx.save_many(batch)
    failures = raised.value.failures
    assert [path for path, _ in failures] == [
        str(tmp_path / "missing" / "B.KVX"),
        str(tmp_path / "folder.KVX"),
        str(tmp_path / "A.KVX"),
    ]
    assert failures[0][1].errno == errno.ENOENT
    assert isinstance(failures[1][1], IsADirectoryError)
    assert "also the output" in str(failures[2][1])
    assert (tmp_path / "A.KVX").read_bytes() == model.to_bytes()
    assert (tmp_path / "C.KVX").read_bytes() == model.to_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["A.KVX", "C.KVX", "folder.KVX"]


def test_an_empty_batch_writes_nothing(tmp_path):
    kvx.save_many({})
    assert list(tmp_path.iterdir()) == []
