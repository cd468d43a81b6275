// The model editor against the test kit's own layout of the same models,
// its refusals, and where the loader says a damaged file went wrong.
#include <gtest/gtest.h>
#include <kvx/model/model_editing.h>
#include <kvx/model/model_facts.h>
#include <kvx/model/model_file.h>

#include "testkit/bench_models.h"
#include "testkit/model_builder.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

using writer::Bytes;

// Loads the test kit's sample models, edits or rebuilds them through the model editor, and
// compares the encoded result with the bytes the kit lays out for the same change. Loaded turns
// bytes into a ModelFile and reports a bad load without ending the test, while PartsOf splits a
// kit model into what BuildModel takes. The refusal test encodes before and after a failed edit to
// show that nothing moved. The last test goes the other way: it damages encoded bytes and checks
// the offset the loader reports.
ModelFile Loaded(const Bytes& bytes) {
    ModelFile model;
    LoadError error;
    EXPECT_TRUE(model.LoadImage(bytes, error)) << error.Describe();
    return model;
}

// The parts of a test kit model of node-list polygons, for BuildModel.
NewModel PartsOf(const writer::Model& m) {
    NewModel parts;
    parts.texture = m.texture;
    parts.nodes = m.nodes;
    for (const writer::Element& e : m.elements) {
        // Encoding and loading a copy that holds just this element yields its ElementRecord,
        // always at index 0. The copy keeps all of the model's nodes, so the element's corner
        // numbers mean the same as in the full model.
        const ModelFile one = Loaded(writer::Encode([&] {
            writer::Model single = m;
            single.elements = {e};
            return single;
        }()));
        parts.elements.push_back({one.elements[0], e.plane});
    }
    return parts;
}

TEST(ModelEditing, ABuiltModelIsTheFileTheTestKitLaysOut) {
    for (const writer::Model& m : {writer::Cube(), writer::House(), writer::Ship()}) {
        ModelFile built;
        LoadError error;
        ASSERT_TRUE(BuildModel(PartsOf(m), built, error)) << error.Describe();
        EXPECT_EQ(built.Encode(), writer::Encode(m)) << m.texture;
    }
}

TEST(ModelEditing, SettingANodeChangesItsSixBytesOnly) {
    ModelFile model = Loaded(writer::Encode(writer::House()));
    const Bytes before = model.Encode();
    // Held as a copy, so that posExtra can still be compared once SetNode has written to the
    // model.
    const NodeRecord old = model.node(5);
    SetNode(model, 5, -300, 200, -100);
    const Bytes after = model.Encode();
    // Node 5 starts five whole records into the node table. The six bytes from there are the three
    // coordinates at two bytes each, and the rest of the record must stay as it was.
    const std::size_t at = model.nodes + NODE_RECORD_SIZE * 5;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i < at || i >= at + 6) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    const NodeRecord now = model.node(5);
    EXPECT_EQ(now.posX, -300);
    EXPECT_EQ(now.posY, 200);
    EXPECT_EQ(now.posZ, -100);
    EXPECT_EQ(now.posExtra, old.posExtra);
}

TEST(ModelEditing, AnAddedNodeIsTheFileWithOneMoreNode) {
    // Sub-element records and a stored sequence too: a rebuild would lose the first.
    writer::Model stored = writer::House();
    stored.root = {3, 9};
    stored.links.assign(stored.elements.size(), LinkPair{1, 2});
    // Each model is taken by value because the same node is added to it below, which makes the
    // kit's encoding of it the expected file. The coordinates -32768 and 32767 are the ends of the
    // signed 16-bit range.
    for (writer::Model m : {stored, bench::ManySubRecords(3)}) {
        ModelFile model = Loaded(writer::Encode(m));
        LoadError error;
        ASSERT_TRUE(AddNode(model, NodeAt(-32768, 7, 32767, 0), error)) << error.Describe();
        m.nodes.push_back(NodeAt(-32768, 7, 32767, 0));
        EXPECT_EQ(model.Encode(), writer::Encode(m)) << m.texture;
        EXPECT_EQ(model.nodeCount(), m.nodes.size());
    }
}

TEST(ModelEditing, RemovingRenumbersTheLinksAndAddingAppends) {
    writer::Model m = writer::House();
    // A stored sequence whose links name elements before, at and after the one removed.
    m.root = {3, 9};
    m.links.assign(m.elements.size(), LinkPair{});
    m.links[0] = {1, 2};
    m.links[1] = {NO_LINK, 5};
    m.links[4] = {3, 2};
    ModelFile model = Loaded(writer::Encode(m));
    const std::size_t count = model.elements.size();
    // Copied before the removal, which moves this element from index 3 to index 2.
    const ElementRecord third = model.elements[3];
    LoadError error;
    // Removing element 2 leaves links below 2 alone, turns links to 2 into NO_LINK and lowers
    // higher ones by one. So the root goes from 3 to 2, {1, 2} becomes {1, NO_LINK}, and the 5
    // held by element 1 becomes 4. The pairs shift along with their elements: {3, 2} of element 4
    // ends up at index 3 as {2, NO_LINK}.
    ASSERT_TRUE(RemoveElement(model, 2, error)) << error.Describe();
    ASSERT_EQ(model.elements.size(), count - 1);
    EXPECT_EQ(model.rootElement(), 2);
    EXPECT_EQ(model.image[model.root + 1], 9);  // the root record's second byte stays
    EXPECT_EQ(model.link(0).frontLink, 1);
    EXPECT_EQ(model.link(0).backLink, NO_LINK);
    EXPECT_EQ(model.link(1).backLink, 4);
    EXPECT_EQ(model.link(3).frontLink, 2);  // was element 4
    EXPECT_EQ(model.link(3).backLink, NO_LINK);
    EXPECT_EQ(ElementNodes(model.elements[2]), ElementNodes(third));

    ASSERT_TRUE(AddElement(model, NodeListElement({0, 1, 2}, 9), error)) << error.Describe();
    ASSERT_EQ(model.elements.size(), count);
    EXPECT_EQ(ElementNodes(model.elements.back()), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(model.elements.back().attrA, 9);
    // The count is back to its old value, so count - 1 is the appended element. Nothing is linked
    // behind or in front of it until a sequence is stored.
    EXPECT_EQ(model.link(count - 1).frontLink, NO_LINK);
    ASSERT_TRUE(AddElement(model, PlaneOnlyElement({1, 2, 3, -4, 5}), error));
    EXPECT_STREQ(RecordFormName(model.elements.back()), "plane only");
    EXPECT_EQ(model.planes.back().planeDistance, -4);
}

TEST(ModelEditing, WhatNoFileCanHoldIsRefusedAndChangesNothing) {
    // Starts from a plain three-corner element and alters its record alone, so a refusal can be
    // put down to the one changed field.
    const auto with = [](auto change) {
        NewElement e = NodeListElement({0, 1, 2});
        change(e.record);
        return e;
    };
    // The words are a fragment looked for in the message, not the whole of it. They show that the
    // intended check refused the element and not some other one. The last case has 256 corners,
    // one more than a record may have.
    const struct {
        const char* what;
        NewElement element;
        const char* words;
    } cases[] = {
        {"a node out of range", NodeListElement({0, 1, 200}), "uses node 200"},
        {"an unprefixed type no file has", with([](ElementRecord& r) { r.type = 9; }),
         "type is 0 to 6 or 255, not 9"},
        {"a prefix a file reads as a type", with([](ElementRecord& r) { r.prefix[0] = 3; }),
         "first byte is 7 to 254, not 3"},
        {"a two-node record of three", with([](ElementRecord& r) { r.type = 1; }),
         "has 2 corners, not 3"},
        {"too many corners", NodeListElement(std::vector<std::uint8_t>(256, 0)),
         "more than the 255"},
    };
    for (const auto& c : cases) {
        ModelFile model = Loaded(writer::Encode(writer::Cube()));
        const Bytes before = model.Encode();
        LoadError error;
        EXPECT_FALSE(AddElement(model, c.element, error)) << c.what;
        EXPECT_EQ(error.kind, LoadFailure::Damaged) << c.what;
        EXPECT_NE(error.message.find(c.words), std::string::npos)
            << c.what << ": " << error.message;
        EXPECT_EQ(model.Encode(), before) << c.what;
    }
    NewModel parts;
    // Fifteen characters, one over the limit. The parts hold no nodes or elements either, so the
    // message is checked to make sure that the texture name is what was refused.
    parts.texture = "FIFTEEN BYTES!!";
    ModelFile model;
    LoadError error;
    EXPECT_FALSE(BuildModel(parts, model, error));
    EXPECT_NE(error.message.find("more than the 14"), std::string::npos) << error.message;
}

TEST(LoadErrors, TheOffsetIsWhereTheFaultLies) {
    const Bytes house = writer::Encode(writer::House());
    const SectionLayout at = writer::LayoutOf(writer::House());
    Bytes badNode = house;
    // The first entry of the offset table gives the first element's position, counted from the
    // start of the file. Its first corner lies two bytes further on.
    const std::size_t firstCorner = ReadU16(&house[at.elementOffsets]) + 2;
    badNode[firstCorner] = 200;
    Bytes badOffset = house;
    // Zeroes both bytes of the second table entry. The expected offset is that of the entry
    // itself, not of the place it points to.
    badOffset[at.elementOffsets + 2] = 0;
    badOffset[at.elementOffsets + 3] = 0;
    Bytes noInserts = house;
    noInserts[INSERT_COUNT_OFFSET] = 0;
    // A file cut to 9 bytes is reported at 9, where its data ends. A node table that is cut three
    // bytes in is reported at the table's start instead, not at the end of the file.
    const struct {
        const char* what;
        Bytes bytes;
        std::uint64_t offset;
    } cases[] = {
        {"a short file", Bytes(house.begin(), house.begin() + 9), 9},
        {"no insert count", noInserts, INSERT_COUNT_OFFSET},
        {"a node out of range", badNode, firstCorner},
        {"an entry before the element data", badOffset, at.elementOffsets + 2},
        {"a table past the end", Bytes(house.begin(), house.begin() + at.nodes + 3), at.nodes},
    };
    for (const auto& c : cases) {
        ModelFile model;
        LoadError error;
        EXPECT_FALSE(model.LoadImage(c.bytes, error)) << c.what;
        EXPECT_EQ(error.kind, LoadFailure::Damaged) << c.what;
        EXPECT_EQ(error.offset, c.offset) << c.what << ": " << error.message;
    }
}

}  // namespace
}  // namespace kvx
