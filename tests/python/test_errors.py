"""Failures come out as the exceptions Python programs expect."""

import errno
import os
import subprocess
import sys

import pytest

import kvx
from conftest import SAMPLES


def test_a_missing_file_a_folder_and_an_unreadable_name(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        kvx.load(tmp_path / "NONE.KVX")
    assert missing.value.errno == errno.ENOENT
    assert missing.value.filename == str(tmp_path / "NONE.KVX")
    with pytest.raises(IsADirectoryError) as folder:
        kvx.load(tmp_path)
    assert folder.value.errno == errno.EISDIR
    with pytest.raises(NotADirectoryError):
        kvx.load(SAMPLES / "HOUSE.KVX" / "X.KVX")


@pytest.mark.parametrize(
    "damage, offset, words",
    [
        (lambda b: b[:10], 10, "shorter than the 22-byte header"),
        (lambda b: b[:16] + b"\0\0" + b[18:], 16, "the insert count is 0"),
        (lambda b: b[:-1], 574, "element 13 (at byte 574) has no terminator byte"),
    ],
    ids=["short", "no inserts", "cut"],
)
def test_damaged_bytes_raise_load_error_with_the_offset(damage, offset, words, tmp_path):
    data = damage((SAMPLES / "HOUSE.KVX").read_bytes())
    with pytest.raises(kvx.LoadError) as bytes_error:
        kvx.load(data)
    assert isinstance(bytes_error.value, ValueError)
    assert words in bytes_error.value.sentence
    assert bytes_error.value.sentence.startswith("Invalid KVX file: ")
    assert bytes_error.value.offset == offset
    (tmp_path / "BAD.KVX").write_bytes(data)
    with pytest.raises(kvx.LoadError) as file_error:
        kvx.load(tmp_path / "BAD.KVX")
    assert file_error.value.path == str(tmp_path / "BAD.KVX")
    assert file_error.value.offset == bytes_error.value.offset


def test_saving_where_it_cannot(tmp_path):
    model = kvx.load(SAMPLES / "CUBE.KVX")
    with pytest.raises(IsADirectoryError):
        model.save(tmp_path)
    with pytest.raises(FileNotFoundError) as missing:
        model.save(tmp_path / "no" / "CUBE.KVX")
    assert missing.value.errno == errno.ENOENT
    target = tmp_path / "READONLY.KVX"
    target.write_bytes(b"old")
    target.chmod(0o444)
    # Refused by its mode bits, as kvx refuses it, for root too.
    with pytest.raises(PermissionError) as refused:
        model.save(target)
    assert refused.value.errno == errno.EACCES and "read-only" in str(refused.value)
    assert target.read_bytes() == b"old"
    model.save(target, force=True)
    assert target.read_bytes() == model.to_bytes()
    # Nothing is left beside the files written.
    assert sorted(p.name for p in tmp_path.iterdir()) == ["READONLY.KVX"]


OUT_OF_MEMORY = r"""
import resource, sys
sys.path.insert(0, sys.argv[1])
import kvx
data = b"\0" * (8 << 20)  # made first: the library copies it
with open("/proc/self/statm") as statm:
    mapped = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (mapped + (4 << 20), resource.RLIM_INFINITY))
try:
    kvx.load(data)
except MemoryError as error:
    print("MemoryError:", error)
"""


def test_the_library_running_out_of_memory_raises_memory_error():
    if not os.path.exists("/proc/self/statm"):
        pytest.skip("needs /proc to set a memory limit just above what is used")
    package = os.path.dirname(os.path.dirname(kvx.__file__))
    child = subprocess.run(
        [sys.executable, "-c", OUT_OF_MEMORY, package], stdout=subprocess.PIPE, text=True
    )
    assert child.stdout == "MemoryError: out of memory\n"


def test_values_out_of_range_are_refused():
    model = kvx.load(SAMPLES / "CUBE.KVX")
    with pytest.raises(IndexError):
        model.set_node(model.node_count, 0, 0, 0)
    with pytest.raises(ValueError, match="16 bits"):
        model.set_node(0, 0, 40000, 0)
    with pytest.raises(ValueError, match="uses node"):
        model.add_element([0, 1, 200])
    with pytest.raises(ValueError, match="time limit"):
        model.sequence(time_limit=-1)
    with pytest.raises(ValueError, match="no sequence to store"):
        kvx.load(SAMPLES / "CROSS.KVX").store(kvx.load(SAMPLES / "CROSS.KVX").sequence())


# Values a node's 16 bits cannot hold, and the text the library names them by.
# ctypes would wrap the wide ones into range (2**32 to 0) if the library took
# them as C integers.
UNHOLDABLE = [
    (2**32, "4294967296"),
    (-(2**32) - 5, "-4294967301"),
    (2**64 + 3, "18446744073709551616"),
    (32768, "32768"),
    (-32769, "-32769"),
    (10**400, "inf"),
    (0.5, "0.5"),
    (float("nan"), "nan"),
]


@pytest.mark.parametrize("value, text", UNHOLDABLE)
def test_a_coordinate_the_format_cannot_hold_is_refused_with_its_node(value, text):
    model = kvx.load(SAMPLES / "CUBE.KVX")
    before = model.to_bytes()
    with pytest.raises(ValueError, match=r"node 3: y = %s is not a whole number" % text):
        model.set_node(3, 0, value, 0)
    with pytest.raises(ValueError, match=r"node %d: z = %s " % (model.node_count, text)):
        model.add_node(0, 0, value)
    assert model.to_bytes() == before
    nodes = [(0, 0, 0), (10, 0, 0), (value, 10, 0)]
    with pytest.raises(ValueError, match=r"node 2: x = %s " % text):
        kvx.Model.build(nodes, [[0, 1, 2]])


def test_the_ends_of_the_range_are_kept():
    model = kvx.load(SAMPLES / "CUBE.KVX")
    model.set_node(3, -32768, 32767, 5.0)
    assert (model.nodes[3].x, model.nodes[3].y, model.nodes[3].z) == (-32768, 32767, 5)
    built = kvx.Model.build([(-32768, 0, 0), (32767, 0, 0), (0, 32767, 0)], [[0, 1, 2]])
    assert [(n.x, n.y, n.z) for n in built.nodes] == [(-32768, 0, 0), (32767, 0, 0), (0, 32767, 0)]


SQUARE = [(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0)]

# A second element or a node that cannot be written, and how the refusal names it.
BUILD_REFUSALS = [
    ([0, 1, 9], SQUARE, r"^element 1 uses node 9, but the model has 4 nodes"),
    (kvx.NewElement(nodes=(0, 1, 300)), SQUARE, r"^element 1: node index 300 is not a byte"),
    (kvx.NewElement(nodes=(0, 1, 2), type=9), SQUARE, r"^element 1: an unprefixed record's type"),
    (kvx.NewElement(nodes=[0] * 256), SQUARE, r"^element 1 has 256 corners"),
    (
        kvx.NewElement(type=255, stored_plane=kvx.StoredPlane(normal_x=40000)),
        SQUARE,
        r"^element 1: a stored plane's normal",
    ),
    ([0, 1, 2], SQUARE[:2] + [(10, 40000, 0)] + SQUARE[3:], r"^node 2: y = 40000 "),
]


@pytest.mark.parametrize("second, nodes, message", BUILD_REFUSALS)
def test_a_refused_build_names_the_node_or_element_at_fault(second, nodes, message):
    with pytest.raises(ValueError, match=message):
        kvx.Model.build(nodes, [[0, 1, 2, 3], second])
    # An element added to a model is named by the index it would have.
    if not message.startswith("^node"):
        model = kvx.Model.build(SQUARE, [[0, 1, 2, 3]])
        with pytest.raises(ValueError, match=message):
            model.add_element(second)
        assert model.element_count == 1
