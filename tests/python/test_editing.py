"""Editing keeps every byte it does not change, and builds valid models."""

import struct

import pytest

import kvx
from conftest import SAMPLES, kvxseq_output, sample_paths

HEADER = 22


def node_offset(data: bytes, index: int) -> int:
    inserts, nodes, elements = struct.unpack_from("<HHH", data, 16)
    return HEADER + 8 * (inserts - 1) + 12 * elements + 2 + 2 * elements + 8 * index


def test_moving_a_node_changes_its_six_bytes_only():
    for path in sorted(SAMPLES.glob("*.KVX")):
        model = kvx.load(path)
        before = model.to_bytes()
        node = model.nodes[1]
        model.set_node(1, node.x + 3, node.y - 5, node.z + 7)
        after = model.to_bytes()
        at = node_offset(before, 1)
        expected = bytearray(before)
        struct.pack_into("<hhh", expected, at, node.y - 5, node.z + 7, node.x + 3)
        assert after == bytes(expected), path.name
        assert model.nodes[1] == kvx.Node(node.x + 3, node.y - 5, node.z + 7, node.extra)


def test_an_edited_model_sequences_as_kvxseq_does_its_file(tmp_path):
    model = kvx.load(SAMPLES / "HOUSE.KVX")
    model.set_node(0, -70, -40, 0)
    model.set_node(4, -70, -40, 50)
    edited = tmp_path / "EDITED.KVX"
    edited.write_bytes(model.to_bytes())
    result = model.sequence()
    assert result.found
    model.store(result)
    assert model.check().valid
    assert model.to_bytes() == kvxseq_output(edited, tmp_path)


def test_adding_and_removing_elements():
    model = kvx.load(SAMPLES / "HOUSE.KVX")
    result = model.sequence()
    model.store(result)
    count = model.element_count
    first = model.elements[0]
    added = model.add_element(kvx.NewElement.like(first, nodes=[0, 2, 6]))
    assert added == count and model.element_count == count + 1
    new = model.elements[added]
    assert new.nodes == (0, 2, 6) and new.form == first.form and new.attr_a == first.attr_a
    assert model.links[added] == (kvx.NO_LINK, kvx.NO_LINK)
    # Removing renumbers the links that named later elements.
    root, links = model.stored_sequence
    model.remove_element(0)
    assert model.element_count == count
    renumber = lambda v: kvx.NO_LINK if v in (0, kvx.NO_LINK) else v - 1
    assert model.links[: count - 1] == [(renumber(f), renumber(b)) for f, b in links[1:count]]
    assert model.root_element == renumber(root)
    assert model.elements[0].nodes == kvx.load(SAMPLES / "HOUSE.KVX").elements[1].nodes
    model.store(model.sequence())
    assert model.check().valid


CUBE_NODES = [(x, y, z) for x in (-50, 50) for y in (-50, 50) for z in (-50, 50)]
CUBE_FACES = [
    (0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3),
]


def test_a_model_that_never_was_a_file(tmp_path):
    model = kvx.Model.build(CUBE_NODES, CUBE_FACES, texture=b"BOX")
    assert model.texture == b"BOX" and model.node_count == 8 and model.element_count == 6
    assert model.header_word == 0 and model.inserts == [] and model.root_element == 0
    assert all(e.form == "node list" and e.coplanar for e in model.elements)
    result = model.sequence()
    assert result.found and result.depth >= 1
    model.store(result)
    assert model.check().valid
    model.save(tmp_path / "BOX.KVX")
    again = kvx.load(tmp_path / "BOX.KVX")
    assert again.to_bytes() == model.to_bytes() and again.check().valid
    # Built again from what it holds, it is the same file.
    rebuilt = kvx.Model.build(again.nodes, again.elements, texture=again.texture)
    rebuilt.store(rebuilt.sequence())
    assert rebuilt.to_bytes() == model.to_bytes()


@pytest.mark.parametrize(
    "nodes, elements, words",
    [
        ([(0, 0, 70000)], [], "16 bits"),
        (CUBE_NODES, [(0, 1, 9)], "uses node 9"),
        (CUBE_NODES, [kvx.NewElement(nodes=(0, 1, 2), type=9)], "type is 0 to 6 or 255"),
        (CUBE_NODES, [kvx.NewElement(nodes=(0, 1, 2), type=1)], "has 2 corners, not 3"),
        (CUBE_NODES, [list(range(8)) * 32], "more than the 255"),
    ],
    ids=["coordinate", "node index", "type", "fixed count", "corners"],
)
def test_what_cannot_be_written_is_refused(nodes, elements, words):
    with pytest.raises(ValueError, match=words):
        kvx.Model.build(nodes, elements)


def test_every_sample_rebuilt_from_its_parts_is_its_file():
    for path in sorted(SAMPLES.glob("*.KVX")):
        model = kvx.load(path)
        rebuilt = kvx.Model.build(
            model.nodes,
            model.elements,
            texture=model.texture,
            header_word=model.header_word,
            inserts=model.inserts,
        )
        # Everything but the stored sequence, which a new model has not yet.
        assert [e.nodes for e in rebuilt.elements] == [e.nodes for e in model.elements]
        assert rebuilt.info()["elements"] == model.info()["elements"], path.name


def test_sub_records_are_kept_by_edits_and_not_dropped_by_a_copy(hard_model):
    model = kvx.load(hard_model.parent / "SUBRECS.KVX")
    before = model.to_bytes()
    node = model.nodes[0]
    model.set_node(0, node.x, node.y, node.z + 1)
    after = model.to_bytes()
    at = node_offset(before, 0)
    assert len(after) == len(before)
    assert after[:at] == before[:at] and after[at + 6 :] == before[at + 6 :]
    with_sub_records = [e for e in model.elements if e.sub_records]
    assert with_sub_records
    with pytest.raises(ValueError, match="sub-element records"):
        kvx.NewElement.like(with_sub_records[0])


def test_adding_a_node_grows_the_table_and_keeps_every_other_byte(corpus):
    for path in sample_paths() + corpus:
        model = kvx.load(path)
        before = model.to_bytes()
        inserts, nodes, elements = struct.unpack_from("<HHH", before, 16)
        added = model.add_node(-32768, 7, 32767)
        assert added == nodes and model.node_count == nodes + 1, path.name
        end = node_offset(before, nodes)
        offsets = struct.unpack_from("<%dH" % elements, before, end)
        # The node goes after the last; the element offsets after the table move by its 8 bytes.
        expected = bytearray(before[:end] + struct.pack("<hhhH", 7, 32767, -32768, 0))
        expected += struct.pack("<%dH" % elements, *[o + 8 for o in offsets])
        expected += before[end + 2 * elements :]
        struct.pack_into("<H", expected, 18, nodes + 1)
        assert model.to_bytes() == bytes(expected), path.name
        assert model.nodes[added] == kvx.Node(-32768, 7, 32767, 0)


def test_an_added_node_carries_an_element_and_sequences_as_kvxseq_does(tmp_path):
    model = kvx.load(SAMPLES / "HOUSE.KVX")
    first = model.elements[0]
    corner = model.add_node(-80, -20, 10)
    model.add_element(kvx.NewElement.like(first, nodes=list(first.nodes[:2]) + [corner]))
    edited = tmp_path / "EDITED.KVX"
    edited.write_bytes(model.to_bytes())
    result = model.sequence()
    assert result.found
    model.store(result)
    assert model.to_bytes() == kvxseq_output(edited, tmp_path)
