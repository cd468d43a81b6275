// Decoding and encoding of element entries, and whole files coming back
// byte for byte from Save.
#include <gtest/gtest.h>
#include <kvx/io/atomic_file.h>
#include <kvx/model/model_file.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "testkit/model_builder.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

using writer::Bytes;

// A model of one element whose entry is the given bytes, with four nodes.
Bytes OneEntryFile(const Bytes& entry, int nodes = 16) {
    // The entry must end in its terminator, because the last byte is dropped below whatever it is;
    // an empty entry would break pop_back. The default of 16 nodes makes indices 0 to 15 valid.
    writer::Model m;
    for (int k = 0; k < nodes; ++k) m.AddNode(static_cast<std::int16_t>(k), 0, 0);
    writer::Element e;
    e.record = entry;
    e.record.pop_back();  // the writer adds the terminator itself
    m.elements.push_back(e);
    return writer::Encode(m);
}

// EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
// failed load the test still gets a model and goes on, so its later checks may fail too.
ModelFile LoadBytes(const Bytes& bytes) {
    ModelFile model;
    LoadError error;
    EXPECT_TRUE(model.LoadImage(bytes, error)) << error.Describe();
    return model;
}

TEST(ElementEntries, DecodeEveryRecordForm) {
    // The fields of ElementRecord as the loader should fill them. A record without a prefix has
    // both prefix bytes 0, and one- and two-node records have the counts 1 and 2 although their
    // bytes carry no count.
    struct Case {
        const char* what;
        Bytes entry;
        std::uint8_t prefix0, prefix1, type, count;
        Bytes nodes, seconds, thirds;
        std::uint8_t attrA, attrB, nextByte;
    };
    // Records with several bytes per node are split by position: in the triples row, 01 02 03 04
    // 05 06 gives nodes 1 and 4, seconds 2 and 5, thirds 3 and 6, then the attributes 7 and 8. The
    // one-node form has its attribute before the node, the two-node form after both. In the last
    // row the prefix 07 01 makes type 3 carry triples and two attributes, where the plain type 3
    // list has one byte per node and one attribute.
    const Case cases[] = {
        {"two-node", {0x01, 0x05, 0x07, 0x2A, 0xFF}, 0, 0, 1, 2, {5, 7}, {}, {}, 0x2A, 0, 0xFF},
        {"one-node", {0x02, 0x33, 0x05, 0xFF}, 0, 0, 2, 1, {5}, {}, {}, 0x33, 0, 0xFF},
        {"empty node list", {0x03, 0x00, 0x09, 0xFF}, 0, 0, 3, 0, {}, {}, {}, 9, 0, 0xFF},
        {"node pairs",
         {0x04, 0x01, 0x09, 0x0A, 0x0B, 0xFF},
         0,
         0,
         4,
         1,
         {9},
         {0x0A},
         {},
         0x0B,
         0,
         0xFF},
        {"node triples",
         {0x05, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF},
         0,
         0,
         5,
         2,
         {1, 4},
         {2, 5},
         {3, 6},
         7,
         8,
         0xFF},
        {"prefixed",
         {0x96, 0x11, 0x00, 0x01, 0x04, 0x20, 0x30, 0x7A, 0x7B, 0xFF},
         0x96,
         0x11,
         0,
         1,
         {4},
         {0x20},
         {0x30},
         0x7A,
         0x7B,
         0xFF},
        {"prefix outside 131..199 with type 3",
         {0x07, 0x01, 0x03, 0x01, 0x02, 0x20, 0x30, 0x7A, 0x7B, 0xFF},
         0x07,
         0x01,
         3,
         1,
         {2},
         {0x20},
         {0x30},
         0x7A,
         0x7B,
         0xFF},
    };
    for (const Case& c : cases) {
        const ModelFile model = LoadBytes(OneEntryFile(c.entry));
        ASSERT_EQ(model.elements.size(), 1U) << c.what;
        const ElementRecord& r = model.elements[0];
        EXPECT_EQ(r.prefix[0], c.prefix0) << c.what;
        EXPECT_EQ(r.prefix[1], c.prefix1) << c.what;
        EXPECT_EQ(r.type, c.type) << c.what;
        EXPECT_EQ(r.count, c.count) << c.what;
        EXPECT_EQ(r.nodeIndices, c.nodes) << c.what;
        EXPECT_EQ(r.secondBytes, c.seconds) << c.what;
        EXPECT_EQ(r.thirdBytes, c.thirds) << c.what;
        EXPECT_EQ(r.attrA, c.attrA) << c.what;
        // Plain records of types 1 to 4 carry one attribute, so attrB is compared for the other
        // types only. The prefixed row of type 3 has a second one, 0x7B, which the comparison of
        // written bytes below still covers.
        if (c.type != 1 && c.type != 2 && c.type != 3 && c.type != 4) {
            EXPECT_EQ(r.attrB, c.attrB) << c.what;
        }
        EXPECT_EQ(r.nextByte, c.nextByte) << c.what;
        EXPECT_TRUE(r.subIndices.empty()) << c.what;
        // And the entry is written back exactly as it was read.
        Bytes written;
        model.WriteRecord(r, written);
        written.push_back(0xFF);
        EXPECT_EQ(written, c.entry) << c.what;
    }
}

TEST(ElementEntries, SubElementRecordsFollowTheModelWideList) {
    writer::Model m;
    for (int k = 0; k < 12; ++k) m.AddNode(static_cast<std::int16_t>(k), 0, 0);
    writer::Element first;
    first.record = writer::NodeList({0, 1, 2}, 1);
    first.subRecords = {writer::OneNode(3, 4)};
    writer::Element second;
    second.record = writer::NodeList({0, 1}, 0x2A);
    second.subRecords = {writer::OneNode(5, 0x33), writer::NodePairs({{9, 0x0A}}, 0x0B)};
    m.elements = {first, second};
    const ModelFile model = LoadBytes(writer::Encode(m));
    ASSERT_EQ(model.subElements.size(), 3U);
    const ElementRecord& e = model.elements[1];
    EXPECT_EQ(e.type, 3);
    // nextByte is the byte right after the element's own record: here the type of its first
    // sub-element record, and the terminator when there is none.
    EXPECT_EQ(e.nextByte, 2);
    EXPECT_EQ(e.subIndices, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(model.subElements[1].type, 2);
    EXPECT_EQ(model.subElements[1].attrA, 0x33);
    EXPECT_EQ(model.subElements[1].nodeIndices, Bytes{5});
    EXPECT_EQ(model.subElements[2].nodeIndices, Bytes{9});
    EXPECT_EQ(model.subElements[2].secondBytes, Bytes{0x0A});
    EXPECT_EQ(model.subElements[2].attrA, 0x0B);

    Bytes written;
    model.WriteRecord(e, written);
    // subIndices keeps file order, so walking it rebuilds the entry: 5 bytes of node list, 3 of
    // one-node record, 5 of node pairs and the terminator, 14 in all.
    for (const std::uint32_t p : e.subIndices) model.WriteRecord(model.subElements[p], written);
    written.push_back(0xFF);
    EXPECT_EQ(written, (Bytes{0x03, 0x02, 0x00, 0x01, 0x2A, 0x02, 0x33, 0x05, 0x04, 0x01, 0x09,
                              0x0A, 0x0B, 0xFF}));
}

TEST(ElementEntries, PlaneOnlyEntryIgnoresWhatFollows) {
    writer::Model m;
    // Neither element has a record, so each entry is the terminator alone. The loader must stop
    // there: reading on from element 0 would take element 1's entry as its own.
    m.AddStoredPlane(0, 3, 4, -7);
    m.AddStoredPlane(1, 0, 0, 5);
    const Bytes bytes = writer::Encode(m);
    const ModelFile model = LoadBytes(bytes);
    ASSERT_EQ(model.elements.size(), 2U);
    EXPECT_TRUE(model.elements[0].IsPlaneOnly());
    EXPECT_TRUE(model.elements[0].subIndices.empty());
    EXPECT_EQ(model.planes[0].normalY, 3);
    EXPECT_EQ(model.planes[0].normalZ, 4);
    EXPECT_EQ(model.planes[0].planeDistance, -7);
    EXPECT_EQ(model.Encode(), bytes);
}

TEST(SectionLayout, SectionsLieWhereTheCountsPutThem) {
    // Insert count 3 means two records of 8 bytes, 22 + 16 = 38; two planes of 12 reach 62, the
    // root takes 2, two links of 2 reach 68, four nodes of 8 reach 100 and two offsets of 2 reach
    // 104.
    const SectionLayout at = LayoutFor(3, 4, 2);
    EXPECT_EQ(at.inserts, 22U);
    EXPECT_EQ(at.planes, 38U);
    EXPECT_EQ(at.root, 62U);
    EXPECT_EQ(at.links, 64U);
    EXPECT_EQ(at.nodes, 68U);
    EXPECT_EQ(at.elementOffsets, 100U);
    EXPECT_EQ(at.elementData, 104U);
    // An insert count of 1 means no records, so the planes follow the 22-byte header at once.
    EXPECT_EQ(LayoutFor(1, 0, 0).planes, 22U);
}

// A model with every record form, inserts, stored planes, sub-element
// records, odd header bytes and stale links.
writer::Model EveryForm() {
    writer::Model m = writer::Ship();
    m.headerWord = 0xBEEF;
    m.texture = "WOOD_PLANKS_14";  // fills the whole field: no zero byte
    m.inserts = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    m.root = {7, 0xC3};
    m.AddStoredPlane(100, -200, 300, -123456);
    // Some of these records have a count of 0, and the last one holds 0xFF in its second prefix
    // byte and its type. A loader that searched for 0xFF instead of stepping from record to record
    // would end the entry there.
    writer::Element forms;
    forms.record = writer::NodeTriples(6, {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}}, 0x11, 0x22);
    forms.subRecords = {writer::TwoNode(1, 2, 3),
                        writer::OneNode(4, 5),
                        writer::NodeList({}, 6),
                        writer::NodePairs({{1, 2}, {3, 4}}, 7),
                        writer::NodeTriples(0, {{5, 6, 7}}, 8, 9),
                        writer::NodeTriples(5, {}, 10, 11),
                        writer::Prefixed(150, 0x11, 0, {{4, 0x20, 0x30}}, 0x7A, 0x7B),
                        writer::Prefixed(7, 0x01, 3, {{200, 201, 202}}, 1, 2),
                        writer::Prefixed(254, 0xFF, 0xFF, {}, 3, 4)};
    m.elements.push_back(forms);
    writer::Element prefixedElement;
    prefixedElement.record = writer::Prefixed(131, 0, 4, {{0, 9, 9}, {1, 9, 9}, {2, 9, 9}}, 1, 1);
    m.elements.push_back(prefixedElement);
    // Done after the last element is added, so that there is one link for each. The values 3 and
    // 4, like the root's 7, differ from those set in OnlyRootAndLinksChange, whose count of
    // changed bytes relies on it.
    m.links.assign(m.elements.size(), {3, 4});
    return m;
}

TEST(SaveRoundTrip, EveryLoadedFileComesBackByteForByte) {
    writer::Model manySubs = writer::Cube();
    // Fifty more records for each of six elements: 300 in all, so places in the model-wide list no
    // longer fit in one byte. The attribute wraps, k = 256 giving 0 again.
    for (int k = 0; k < 300; ++k) {
        manySubs.elements[static_cast<std::size_t>(k % 6)].subRecords.push_back(
            writer::OneNode(static_cast<std::uint8_t>(k % 8), static_cast<std::uint8_t>(k)));
    }
    writer::Model trailing = writer::Cube();
    trailing.trailing = {1, 2, 3};
    const struct {
        const char* what;
        writer::Model model;
    } cases[] = {
        {"every record form", EveryForm()},
        {"more than 256 sub-element records", manySubs},
        {"no elements", writer::Model{}},
        {"house", writer::House()},
    };
    for (const auto& c : cases) {
        const Bytes bytes = writer::Encode(c.model);
        const ModelFile model = LoadBytes(bytes);
        EXPECT_EQ(model.Encode(), bytes) << c.what;
    }
    // Bytes after the last entry are not written back.
    const Bytes withTail = writer::Encode(trailing);
    EXPECT_EQ(LoadBytes(withTail).Encode(), Bytes(withTail.begin(), withTail.end() - 3));
}

TEST(SaveRoundTrip, OnlyRootAndLinksChange) {
    const Bytes bytes = writer::Encode(EveryForm());
    ModelFile model = LoadBytes(bytes);
    model.setRootElement(2);
    for (std::size_t i = 0; i < model.elements.size(); ++i) model.setLink(i, {NO_LINK, 1});
    const Bytes written = model.Encode();
    ASSERT_EQ(written.size(), bytes.size());
    std::size_t changed = 0;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // links and root are byte positions in the file, and a link takes 2 bytes.
        const bool inLinks = k >= model.links && k < model.links + 2 * model.elements.size();
        if (k == model.root || inLinks) {
            changed += written[k] != bytes[k];
        } else {
            EXPECT_EQ(written[k], bytes[k]) << "byte " << k;
        }
    }
    EXPECT_EQ(changed, 1 + 2 * model.elements.size());  // root 7 -> 2, links (3, 4) -> (255, 1)
    EXPECT_EQ(written[model.root + 1], 0xC3);           // the byte beside the root stays
}

TEST(SaveRoundTrip, SaveReplacesAnEarlierFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kvx_save_test";
    // Clears what an interrupted run left, which would spoil the count of directory entries at the
    // end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "OUTPUT.KVX").string();
    { std::ofstream(path) << "an older, longer file that must be replaced whole"; }
    const Bytes bytes = writer::Encode(writer::Cube());
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, LoadBytes(bytes).Encode(), error)) << error;
    {
        // Closed before the folder goes: Windows removes no open file.
        std::ifstream in(path, std::ios::binary);
        // The parentheses around the first iterator keep this from being parsed as a function
        // declaration.
        const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(back, bytes);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvx
