// What loading allocates: a file whose counts and offsets claim far more than
// it holds is refused having cost no more than its own bytes, and running out
// of memory while loading is reported, not fatal. Its own executable, since
// the counting allocator replaces the global operator new.
#include <kvx/model/model_file.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <new>

#include "app/common/model_file_loading.h"
#include "testkit/counting_allocator.h"
#include "testkit/scratch_run.h"

namespace kvx {
namespace {

using namespace kvx::testing;

void SetU16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

writer::Model FourNodes() {
    writer::Model m;
    for (int k = 0; k < 4; ++k) m.AddNode(static_cast<std::int16_t>(k), 0, 0);
    return m;
}

// 1000 elements whose offsets all name one entry of 20 sub-element records,
// so that the tables fit and written back to back the offsets stay below
// 65535; `damage` then spoils the file at its end.
Bytes SharedEntry(void (*damage)(Bytes&, const SectionLayout&)) {
    writer::Model m = FourNodes();
    writer::Element e;
    e.record = writer::NodeList({0, 1, 2});
    e.subRecords.assign(20, writer::OneNode(3));
    m.elements.assign(1000, e);
    Bytes bytes = writer::Encode(m);
    const SectionLayout at = LayoutFor(1, 4, 1000);
    const std::size_t entrySize = 6 + 60 + 1;
    bytes.resize(at.elementData + entrySize);
    for (std::size_t i = 0; i < 1000; ++i) {
        SetU16(bytes, at.elementOffsets + 2 * i, static_cast<std::uint16_t>(at.elementData));
    }
    damage(bytes, at);
    return bytes;
}

// One element with 20000 sub-element records: 60 kB that load into megabytes.
Bytes ManySubRecords() {
    writer::Model m = FourNodes();
    writer::Element e;
    e.record = writer::NodeList({0, 1, 2});
    e.subRecords.assign(20000, writer::OneNode(3));
    m.elements.push_back(e);
    return writer::Encode(m);
}

TEST(LoadMemory, AFileClaimingMoreThanItHoldsCostsNoMoreThanItsBytes) {
    const Bytes tiny = writer::Encode(FourNodes());
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"insert count 65535",
         [&] {
             Bytes b = tiny;
             SetU16(b, INSERT_COUNT_OFFSET, 65535);
             return b;
         }()},
        {"node count 65535",
         [&] {
             Bytes b = tiny;
             SetU16(b, NODE_COUNT_OFFSET, 65535);
             return b;
         }()},
        {"element count 65535",
         [&] {
             Bytes b = tiny;
             SetU16(b, ELEMENT_COUNT_OFFSET, 65535);
             return b;
         }()},
        {"the last of 1000 shared entries begins past the end",
         SharedEntry([](Bytes& b, const SectionLayout& at) {
             SetU16(b, at.elementOffsets + ELEMENT_OFFSET_SIZE * 999, 65000);
         })},
        {"the last of 1000 shared entries names a missing node",
         SharedEntry([](Bytes& b, const SectionLayout& at) {
             b.push_back(3);  // a node list of one node, node 9, then the terminator
             b.push_back(1);
             b.push_back(9);
             b.push_back(0);
             b.push_back(ENTRY_TERMINATOR);
             SetU16(b, at.elementOffsets + ELEMENT_OFFSET_SIZE * 999,
                    static_cast<std::uint16_t>(b.size() - 5));
         })},
        {"20000 sub-element records and no terminator",
         [] {
             Bytes b = ManySubRecords();
             b.pop_back();
             return b;
         }()},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        ASSERT_TRUE(writer::WriteFile("HUGE.KVX", c.file));
        ModelFile model;
        LoadError error;
        std::size_t allocated = 0;
        bool loaded = true;
        {
            const CountedAllocations count;
            loaded = LoadModelFile("HUGE.KVX", model, error);
            allocated = count.allocated();
        }
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_EQ(error.kind, LoadFailure::Damaged) << c.what << ": " << error.Describe();
        // The image, and the message with its numbers.
        EXPECT_LE(allocated, c.file.size() + 512) << c.what << ": " << error.Describe();
    }
}

// Four nodes and one element, a triangle.
writer::Model Triangle() {
    writer::Model m = FourNodes();
    m.AddPolygon({0, 1, 2});
    return m;
}

TEST(LoadMemory, AFileNoModelOfItsHeaderCouldBeIsRefusedFromItsHeader) {
    const off_t gigabyte = off_t{1} << 30;
    const struct {
        const char* what;
        Bytes header;     // the file's first bytes
        off_t size;       // the rest is a hole
        const char* why;  // the start of the message
    } cases[] = {
        {"1 GB of zeros: insert count 0", {}, gigabyte, "the insert count is 0"},
        {"100 kB claiming 65535 nodes",
         [] {
             Bytes b = writer::Encode(FourNodes());
             SetU16(b, NODE_COUNT_OFFSET, 65535);
             return b;
         }(),
         100000, "the node table (65535 records"},
        {"1 GB: tables as long as they can be, their records a hole",
         [] {
             Bytes b = writer::Encode(FourNodes());
             SetU16(b, INSERT_COUNT_OFFSET, 65535);
             SetU16(b, NODE_COUNT_OFFSET, 65535);
             SetU16(b, ELEMENT_COUNT_OFFSET, 1);
             return b;
         }(),
         gigabyte, "the element data would begin at byte"},
        {"6000 elements: no offset can reach the element data",
         [] {
             Bytes b = writer::Encode(Triangle());
             SetU16(b, ELEMENT_COUNT_OFFSET, 6000);
             return b;
         }(),
         gigabyte,
         "the element data would begin at byte 96056, past the 65535 that an element offset can "
         "hold"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        ASSERT_TRUE(writer::WriteFile("BIG.KVX", c.header));
        ASSERT_EQ(::truncate("BIG.KVX", c.size), 0) << c.what;
        ModelFile model;
        LoadError error;
        std::size_t allocated = 0;
        bool loaded = true;
        {
            const CountedAllocations count;
            loaded = LoadModelFile("BIG.KVX", model, error);
            allocated = count.allocated();
        }
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_TRUE(error.message.starts_with(c.why)) << c.what << ": " << error.Describe();
        // The message and its numbers only: not the file.
        EXPECT_LE(allocated, 512U) << c.what << ": " << error.Describe();
    }
}

// Trailing bytes of any length are dropped: the file is read only as far
// as the largest model of its header's counts goes (the memory a load
// takes stays bounded by that), and what is written back is the model
// alone, from a file as from the same bytes in memory.
TEST(LoadMemory, TrailingBytesOfAnyLengthAreDropped) {
    const struct {
        const char* what;
        writer::Model model;
    } cases[] = {
        {"a triangle", Triangle()},
        {"four nodes and no element", FourNodes()},
    };
    for (const auto& c : cases) {
        const Bytes bytes = writer::Encode(c.model);
        const std::uint64_t largest = LargestModelSize(ReadU16(&bytes[INSERT_COUNT_OFFSET]),
                                                       ReadU16(&bytes[NODE_COUNT_OFFSET]),
                                                       ReadU16(&bytes[ELEMENT_COUNT_OFFSET]));
        for (const std::uint64_t size :
             {std::max<std::uint64_t>(bytes.size(), largest - 1), largest, largest + 1,
              LARGEST_MODEL_SIZE + 1, std::uint64_t{2000274}, std::uint64_t{1} << 30}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(size) + " bytes");
            ScratchFolder folder;
            ASSERT_TRUE(writer::WriteFile("M.KVX", bytes));
            ASSERT_EQ(::truncate("M.KVX", static_cast<off_t>(size)), 0);
            ModelFile model;
            LoadError error;
            std::size_t allocated = 0;
            {
                const CountedAllocations count;
                ASSERT_TRUE(LoadModelFile("M.KVX", model, error)) << error.Describe();
                allocated = count.allocated();
            }
            EXPECT_LE(allocated, std::min(size, largest) + 64 * 1024);
            EXPECT_EQ(model.Encode(), bytes);
            if (size <= LARGEST_MODEL_SIZE + 1) {
                Bytes image(static_cast<std::size_t>(size), 0xAB);
                std::copy(bytes.begin(), bytes.end(), image.begin());
                ModelFile inMemory;
                ASSERT_TRUE(inMemory.LoadImage(image, error)) << error.Describe();
                EXPECT_EQ(inMemory.Encode(), bytes);
            }
        }
    }
}

TEST(LoadMemory, RunningOutOfMemoryIsReported) {
    ScratchFolder folder;
    const Bytes file = ManySubRecords();
    ASSERT_TRUE(writer::WriteFile("MANY.KVX", file));
    const std::string size = std::to_string(file.size());
    const struct {
        const char* what;
        std::size_t limit;
        std::string message;
    } cases[] = {
        {"not even for the image", file.size() / 2,
         "Unable to read KVX file: there is not enough memory to hold its " + size + " bytes"},
        {"not for the decoded records", file.size() * 4,
         "Unable to read KVX file: there is not enough memory to hold the model of its " + size +
             " bytes"},
    };
    for (const auto& c : cases) {
        ModelFile model;
        LoadError error;
        bool loaded = true;
        {
            const CountedAllocations count({.liveLimit = c.limit});
            loaded = LoadModelFile("MANY.KVX", model, error);
        }
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_EQ(error.Describe(), c.message) << c.what;
        EXPECT_TRUE(model.elements.empty() && model.subElements.empty()) << c.what;
    }
    ModelFile model;
    LoadError error;
    EXPECT_TRUE(LoadModelFile("MANY.KVX", model, error))
        << "with enough memory: " << error.Describe();
}

}  // namespace
}  // namespace kvx
