/*
 * Makes broken KVX files out of one small well-formed model and pairs each with the sentence
 * expected from the loader. DamageBase supplies the model, writer::Encode turns it into bytes, and
 * a damage function cuts or patches a fresh copy of them. The result is wrapped in a creator,
 * which writes the file only when a caller passes it a name. The shared-entry case builds a larger
 * model of its own, and the directory and the named pipe have no bytes at all. Positions in the
 * damages and sentences are literal numbers, so the base model and the table must change together.
 */
#include "testkit/damaged_models.h"

#include <kvx/model/kvx_records.h>

#include <filesystem>

#include "testkit/platform.h"

namespace kvx {

// One insert, four nodes, two elements. Its sections, in bytes: header 0-21,
// inserts 22-29, planes 30-53, root 54-55, links 56-59, nodes 60-91, offsets
// 92-95; element 0 at 96 (node list 96-102, one-node sub-element record
// 103-105, terminator 106), element 1 at 107 (two-node 107-110, terminator
// 111); 112 bytes.
writer::Model DamageBase() {
    writer::Model m;
    // One insert record is written as a count of 2, and its 8 bytes give the cut at 26 a table to
    // land in.
    m.inserts = {{1, 2, 3, 4, 5, 6, 7, 8}};
    m.AddNode(0, 0, 0);
    m.AddNode(64, 0, 0);
    m.AddNode(64, 64, 0);
    m.AddNode(0, 64, 0);
    writer::Element quad;
    // Seven bytes: type, count, four nodes, attribute. The sub-element record behind it ends at
    // byte 105, so cutting at 105 breaks that record while this one stays whole.
    quad.record = writer::NodeList({0, 1, 2, 3});
    quad.subRecords = {writer::OneNode(2)};
    m.elements.push_back(quad);
    writer::Element line;
    // The second node lands at byte 109 (type at 107, first node at 108). The node index damage
    // raises that byte from 3 to 4, one past the last node.
    line.record = writer::TwoNode(0, 3);
    m.elements.push_back(line);
    return m;
}

namespace {

using writer::Bytes;

// Overwrites two bytes in place, low byte first, so the length and all other positions stay as
// they were: 7012 (0x1B64) becomes 64 1B. There is no bounds check, so at + 1 must lie inside b.
void SetU16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

using Creator = std::function<bool(const std::string& name)>;

Creator FileOf(const Bytes& bytes) {
    // The bytes are captured by value because the creator outlives the vector it was made from,
    // such as the local one in BaseWith.
    return [bytes](const std::string& name) { return writer::WriteFile(name, bytes); };
}

// The base file with one change.
Creator BaseWith(const std::function<void(Bytes&)>& damage) {
    // Encoding afresh keeps one damage from carrying over into the next. The damage is applied
    // here, while the table is being built, not when the file is created.
    Bytes bytes = writer::Encode(DamageBase());
    damage(bytes);
    return FileOf(bytes);
}

// The length is the number of bytes kept: CutAt(55) keeps byte 54 of the root record and loses
// byte 55. It must stay below 112, since resize would pad a longer file with zeros.
Creator CutAt(std::size_t length) {
    return BaseWith([length](Bytes& b) { b.resize(length); });
}

// Three elements whose offsets all name one 33007-byte entry: the file is
// 33121 bytes, but written back to back element 2 would begin at byte 66118.
Bytes SharedLongEntry() {
    writer::Model m;
    for (int k = 0; k < 4; ++k) m.AddNode(static_cast<std::int16_t>(k), 0, 0);
    writer::Element longEntry;
    longEntry.record = writer::NodeList({0, 1, 2});
    // 6 bytes of node list, 11000 records of 3 bytes and the terminator make 33007. After one such
    // entry element 1 would begin at 104 + 33007 = 33111, which still fits 16 bits; a second copy
    // is needed to reach 66118.
    longEntry.subRecords.assign(11000, writer::OneNode(3));
    m.elements.push_back(longEntry);
    m.elements.push_back({false, {}, writer::TwoNode(0, 1), {}});
    m.elements.push_back({false, {}, writer::TwoNode(0, 1), {}});
    Bytes bytes = writer::Encode(m);
    // The insert count is 1 because the model has no insert records. With four nodes and three
    // elements the offset table begins at 98 and the element data at 104, the value written below.
    // Element 0 already points there, so the loop starts at 1.
    const SectionLayout at = LayoutFor(1, 4, 3);
    for (std::size_t i = 1; i < 3; ++i) SetU16(bytes, at.elementOffsets + 2 * i, 104);
    return bytes;
}

}  // namespace

std::vector<DamagedModel> DamagedModels() {
    // The inflated counts leave the file at 112 bytes: an insert count of 65535 means 65534
    // records of 8 bytes, so the table would end at byte 22 + 524272 - 1 = 524293. A cut can break
    // more than one thing, and the sentence then fixes which is reported: cutting at 100 also puts
    // element 1's offset, 107, outside the file, yet element 0's record is the one expected.
    std::vector<DamagedModel> damages = {
        {"shorter than the header", CutAt(15),
         "Invalid KVX file: the file is 15 bytes, shorter than the 22-byte header"},
        {"insertCount 0", BaseWith([](Bytes& b) { SetU16(b, INSERT_COUNT_OFFSET, 0); }),
         "Invalid KVX file: the insert count is 0; it must be at least 1 (one more than the "
         "number of insert records)"},
        {"cut in the insert table", CutAt(26),
         "Invalid KVX file: the insert table (1 record, bytes 22 to 29) runs past the end of the "
         "file (26 bytes)"},
        {"cut in the plane table", CutAt(40),
         "Invalid KVX file: the plane table (2 records, bytes 30 to 53) runs past the end of the "
         "file (40 bytes)"},
        {"cut in the root record", CutAt(55),
         "Invalid KVX file: the root record (1 record, bytes 54 to 55) runs past the end of the "
         "file (55 bytes)"},
        {"cut in the link table", CutAt(58),
         "Invalid KVX file: the link table (2 records, bytes 56 to 59) runs past the end of the "
         "file (58 bytes)"},
        {"cut in the node table", CutAt(70),
         "Invalid KVX file: the node table (4 records, bytes 60 to 91) runs past the end of the "
         "file (70 bytes)"},
        {"cut in the offset table", CutAt(93),
         "Invalid KVX file: the element offset table (2 records, bytes 92 to 95) runs past the "
         "end of the file (93 bytes)"},
        {"huge insert count", BaseWith([](Bytes& b) { SetU16(b, INSERT_COUNT_OFFSET, 65535); }),
         "Invalid KVX file: the insert table (65534 records, bytes 22 to 524293) runs past the end "
         "of the file (112 bytes)"},
        {"huge node count", BaseWith([](Bytes& b) { SetU16(b, NODE_COUNT_OFFSET, 65535); }),
         "Invalid KVX file: the node table (65535 records, bytes 60 to 524339) runs past the end "
         "of the file (112 bytes)"},
        {"huge element count", BaseWith([](Bytes& b) { SetU16(b, ELEMENT_COUNT_OFFSET, 60000); }),
         "Invalid KVX file: the plane table (60000 records, bytes 30 to 720029) runs past the end "
         "of the file (112 bytes)"},
        {"offset before the element data", BaseWith([](Bytes& b) { SetU16(b, 92, 40); }),
         "Invalid KVX file: element 0 begins at byte 40, before the element data (which begins "
         "at byte 96)"},
        {"offset past the end", BaseWith([](Bytes& b) { SetU16(b, 94, 7012); }),
         "Invalid KVX file: element 1 begins at byte 7012, past the end of the file (112 bytes)"},
        {"record past the end", CutAt(100),
         "Invalid KVX file: element 0: its record at byte 96 needs 7 bytes and runs past the end "
         "of the file (100 bytes)"},
        {"sub-element record past the end", CutAt(105),
         "Invalid KVX file: element 0: its sub-element record at byte 103 needs 3 bytes and runs "
         "past the end of the file (105 bytes)"},
        {"missing terminator", CutAt(111),
         "Invalid KVX file: element 1 (at byte 107) has no terminator byte before the end of the "
         "file (111 bytes)"},
        {"node index out of range", BaseWith([](Bytes& b) { b[109] = 4; }),
         "Invalid KVX file: element 1 uses node 4 (at byte 109), but the model has only 4 nodes"},
        {"entries not back to back, offsets past 65535", FileOf(SharedLongEntry()),
         "Invalid KVX file: element 2 would begin at byte 66118 when the entries are written back "
         "to back, past the 65535 that an element offset can hold"},
        {"a directory",
         [](const std::string& name) { return std::filesystem::create_directory(name); },
         "Unable to read KVX file: it is a directory"},
    };
    // Added at the end, so the other damages keep the same indices on every system.
    if (!testing::OnWindows()) {  // no named pipes among the files there
        damages.push_back({"a named pipe, which would block a plain open",
                           [](const std::string& name) { return testing::MakeNamedPipe(name); },
                           "Unable to read KVX file: it is not a regular file"});
    }
    return damages;
}

}  // namespace kvx
