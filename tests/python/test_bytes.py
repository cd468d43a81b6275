"""The package writes kvxseq's bytes and reports kvx info's facts."""

import json
import math
import subprocess

import pytest

import kvx
from conftest import KVX, kvxseq_output, sample_paths


def sequenced_bytes(model: kvx.Model):
    result = model.sequence()
    if not result.found:
        return None
    model.store(result)
    return model.to_bytes()


@pytest.mark.parametrize("path", sample_paths(), ids=lambda p: p.name)
def test_every_sample_gives_kvxseqs_output(path, tmp_path):
    expected = kvxseq_output(path, tmp_path)
    model = kvx.load(path)
    assert sequenced_bytes(model) == expected
    if expected is not None:
        model.save(tmp_path / "SAVED.KVX")
        assert (tmp_path / "SAVED.KVX").read_bytes() == expected
        # The same through bytes in memory.
        assert sequenced_bytes(kvx.load(path.read_bytes())) == expected


def test_the_corpus_gives_kvxseqs_output(corpus, tmp_path):
    compared = 0
    for path in corpus:
        expected = kvxseq_output(path, tmp_path)
        if expected == b"timeout":
            continue
        assert sequenced_bytes(kvx.load(path)) == expected, path.name
        compared += 1
    assert compared >= len(corpus) // 2, "kvxseq finished too few of the corpus"


def test_an_unchanged_model_keeps_its_bytes():
    for path in sample_paths():
        assert kvx.load(path).to_bytes() == kvx.load(path.read_bytes()).to_bytes()


def same_facts(ours, theirs, where="facts"):
    """JSON equality, with kvx's null for a float that is not a number."""
    if isinstance(theirs, dict):
        assert isinstance(ours, dict) and sorted(ours) == sorted(theirs), where
        for key in theirs:
            same_facts(ours[key], theirs[key], where + "." + key)
    elif isinstance(theirs, list):
        assert isinstance(ours, list) and len(ours) == len(theirs), where
        for i, (a, b) in enumerate(zip(ours, theirs)):
            same_facts(a, b, "%s[%d]" % (where, i))
    elif theirs is None and isinstance(ours, float):
        assert math.isnan(ours), where
    else:
        assert ours == theirs and type(ours) in (type(theirs), float, int), where


def test_info_facts_are_kvx_infos(corpus):
    paths = sample_paths() + corpus
    report = subprocess.run(
        [str(KVX), "info", "--json"] + [str(p) for p in paths], stdout=subprocess.PIPE, check=False
    )
    documents = json.loads(report.stdout)["models"]
    assert len(documents) == len(paths)
    for path, theirs in zip(paths, documents):
        same_facts(kvx.load(path).info(), theirs, path.name)


def test_elements_tell_forms_nodes_planes_and_warnings():
    warped = kvx.load(sample_paths()[0].parent / "WARP.KVX")
    off = [e for e in warped.elements if not e.coplanar]
    assert off and off[0].off_plane_vertex == 3
    assert off[0].warnings == ("not coplanar: vertex 3 is 1.9999999 from the plane",)
    assert warped.warnings == ["element %d: %s" % (off[0].index, off[0].warnings[0])]
    house = kvx.load(sample_paths()[0].parent / "HOUSE.KVX")
    first = house.elements[0]
    assert first.form == "node list" and first.nodes == (0, 2, 6, 4)
    assert first.corners[0] == (house.nodes[0].x, house.nodes[0].y, house.nodes[0].z)
    assert first.plane.normal == (-1.0, -0.0, 0.0) and first.plane.distance == -60.0
    assert first.attributes == bytes([first.attr_a])
    assert house.texture == b"HOUSE" and house.inserts == []
