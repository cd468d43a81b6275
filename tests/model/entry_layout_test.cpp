// Files whose entries do not lie back to back: the written file lays them
// out back to back with offsets that find them, or, when an offset would not
// fit in 16 bits, the model is refused before anything is written.
#include <kvx/model/model_file.h>

#include <utility>

#include "app/common/model_file_loading.h"
#include "testkit/scratch_run.h"

namespace kvx {
namespace {

using namespace kvx::testing;

std::size_t OffsetIn(const Bytes& file, const SectionLayout& at, std::size_t element) {
    const std::size_t p = at.elementOffsets + ELEMENT_OFFSET_SIZE * element;
    return file[p] | (file[p + 1] << 8);
}

// Four elements of different forms and entry lengths around a unit square.
writer::Model Mixed() {
    writer::Model m;
    m.AddNode(0, 0, 0);
    m.AddNode(64, 0, 0);
    m.AddNode(64, 64, 0);
    m.AddNode(0, 64, 0);
    m.AddNode(0, 0, 64);
    m.AddPolygon({0, 1, 2, 3});
    m.elements.back().subRecords = {writer::OneNode(4, 7), writer::TwoNode(1, 2, 8)};
    m.AddStoredPlane(0, 0, 1, -100);
    m.elements.push_back({false, {}, writer::NodePairs({{0, 1}, {1, 2}, {4, 3}}, 9), {}});
    m.elements.push_back(
        {false, {}, writer::Prefixed(150, 3, 0, {{0, 1, 1}, {3, 2, 2}, {4, 3, 3}}, 4, 5), {}});
    return m;
}

// Whatever the loaded file's layout, the written one holds every element's
// own entry at the offset its table gives, back to back.
void ExpectWrittenBackToBack(const Bytes& written, const writer::Model& m, const char* what) {
    const SectionLayout at = writer::LayoutOf(m);
    std::size_t expected = at.elementData;
    for (std::size_t i = 0; i < m.elements.size(); ++i) {
        const Bytes entry = writer::EntryOf(m.elements[i]);
        ASSERT_EQ(OffsetIn(written, at, i), expected) << what << ", element " << i;
        ASSERT_LE(expected + entry.size(), written.size()) << what;
        EXPECT_EQ(Bytes(written.begin() + static_cast<long>(expected),
                        written.begin() + static_cast<long>(expected + entry.size())),
                  entry)
            << what << ", element " << i;
        expected += entry.size();
    }
    EXPECT_EQ(written.size(), expected) << what;
}

TEST(EntryLayout, EntriesOutOfPlaceAreWrittenBackToBackAndFoundThroughTheirOffsets) {
    const writer::Model m = Mixed();
    writer::Model twins = m;
    twins.elements[2] = twins.elements[0];
    const struct {
        const char* what;
        Bytes file;
        const writer::Model& model;
    } cases[] = {
        {"in reverse order", writer::EncodeArranged(m, {3, 2, 1, 0}, 0), m},
        {"with gaps between them", writer::EncodeArranged(m, {0, 1, 2, 3}, 5), m},
        {"shuffled, with gaps", writer::EncodeArranged(m, {2, 0, 3, 1}, 1), m},
        {"two elements sharing one entry", writer::EncodeArranged(twins, {0, 1, 3}, 0, {{2, 0}}),
         twins},
    };
    for (const auto& c : cases) {
        ModelFile model;
        LoadError error;
        ASSERT_TRUE(model.LoadImage(c.file, error)) << c.what << ": " << error.Describe();
        const Bytes written = model.Encode();
        ExpectWrittenBackToBack(written, c.model, c.what);
        ModelFile again;
        ASSERT_TRUE(again.LoadImage(written, error)) << c.what << ": " << error.Describe();
        EXPECT_EQ(again.Encode(), written) << c.what;
    }
}

// The same through the whole program: the output file it writes is valid.
TEST(EntryLayout, TheProgramWritesAValidFileForEntriesOutOfPlace) {
    ScratchFolder folder;
    const writer::Model m = Mixed();
    ASSERT_TRUE(writer::WriteFile("MIXED.KVX", writer::EncodeArranged(m, {3, 1, 0, 2}, 2)));
    ASSERT_TRUE(RunDialogue("MIXED.KVX").ends_with("Writing file...\n"));
    const Bytes written = ReadBytes("OUTPUT.KVX");
    ExpectWrittenBackToBack(written, m, "written by the program");
    ModelFile model;
    LoadError error;
    EXPECT_TRUE(model.LoadImage(written, error)) << error.Describe();
}

// Elements 1 to 3 all name one long entry, so written back to back element 3
// begins at elementData (120) + the first entry + 2 * the long one. After a
// 1-byte first entry that is exactly 65535, the last offset there is; after
// a 4-byte one the long entry is made one byte shorter and it is 65536.
writer::Model SharedLongEntry(bool planeOnlyFirst) {
    writer::Model m;
    for (int k = 0; k < 4; ++k) m.AddNode(static_cast<std::int16_t>(16 * k), 0, 0);
    std::size_t element3At = 65535;
    std::size_t first = 1;
    if (planeOnlyFirst) {
        m.AddStoredPlane(1, 0, 0, 0);
    } else {
        m.elements.push_back({false, {}, writer::OneNode(0), {}});
        element3At = 65536;
        first = 4;
    }
    const std::size_t longEntry = (element3At - LayoutFor(1, 4, 4).elementData - first) / 2;
    // A node list of n nodes and k one-node records: 3 + n + 3k + 1 bytes.
    std::size_t n = 3;
    while ((longEntry - 4 - n) % 3 != 0) ++n;
    writer::Element shared;
    shared.record = writer::NodeList(std::vector<std::uint8_t>(n, 1));
    shared.subRecords.assign((longEntry - 4 - n) / 3, writer::OneNode(2));
    for (int k = 0; k < 3; ++k) m.elements.push_back(shared);
    return m;
}

TEST(EntryLayout, AnOffsetOfExactly65535IsWritten) {
    ScratchFolder folder;
    const writer::Model m = SharedLongEntry(true);
    ASSERT_TRUE(
        writer::WriteFile("SHARED.KVX", writer::EncodeArranged(m, {0, 1}, 0, {{2, 1}, {3, 1}})));
    ASSERT_TRUE(RunDialogue("SHARED.KVX").ends_with("Writing file...\n"));
    const Bytes written = ReadBytes("OUTPUT.KVX");
    EXPECT_EQ(OffsetIn(written, writer::LayoutOf(m), 3), 65535U);
    ExpectWrittenBackToBack(written, m, "offset 65535");
}

TEST(EntryLayout, AModelWhoseOffsetWouldPass65535IsRefusedBeforeAnythingIsWritten) {
    ScratchFolder folder;
    const writer::Model m = SharedLongEntry(false);
    ASSERT_TRUE(
        writer::WriteFile("SHARED.KVX", writer::EncodeArranged(m, {0, 1}, 0, {{2, 1}, {3, 1}})));
    ModelFile model;
    LoadError error;
    EXPECT_FALSE(LoadModelFile("SHARED.KVX", model, error));
    EXPECT_EQ(error.kind, LoadFailure::Damaged);
    EXPECT_EQ(error.message,
              "element 3 would begin at byte 65536 when the entries are written back to back, "
              "past the 65535 that an element offset can hold");
    // kvxseq ends its run with the loader's sentence.
    EXPECT_EQ(AfterLoading(RunDialogue("SHARED.KVX")), error.Describe() + "\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"SHARED.KVX"});
}

}  // namespace
}  // namespace kvx
