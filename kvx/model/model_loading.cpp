// Reading a KVX file into a ModelFile, with every claim of the header,
// the offset table and the records checked against the bytes present.
#include <kvx/model/model_file.h>

#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace kvx {

std::string LoadError::Describe() const {
    switch (kind) {
        case LoadFailure::None:
            return {};
        case LoadFailure::CannotOpen:
            return "Unable to open KVX file!";
        case LoadFailure::CannotRead:
            return "Unable to read KVX file: " + message;
        case LoadFailure::Damaged:
            return "Invalid KVX file: " + message;
    }
    return message;
}

namespace {

std::string Num(std::uint64_t v) { return std::to_string(v); }

bool Fail(LoadError& error, LoadFailure kind, std::string message) {
    error.kind = kind;
    error.message = std::move(message);
    return false;
}

bool Damaged(LoadError& error, std::uint64_t offset, std::string message) {
    error.offset = offset;
    return Fail(error, LoadFailure::Damaged, std::move(message));
}

// Where a record's bytes and its node indices lie, counted from its first byte.
struct RecordShape {
    std::size_t length = 0;
    std::size_t firstNode = 0;
    std::size_t nodeStride = 1;
    std::size_t nodes = 0;
    bool planeOnly = false;  // prefixed with type 0xFF: its geometry is the stored plane
};

// p points at a record of form Id whose first LengthBytes() bytes are present.
template <RecordFormId Id>
RecordShape ShapeAs(const std::uint8_t* p) {
    constexpr RecordForm form = FormOf(Id);
    std::size_t count = form.fixedCount;
    if constexpr (form.HasCountByte()) count = p[form.CountAt()];
    // Only a prefixed record can have the type 0xFF: as a first byte it ends the entry.
    return {form.Length(count), form.FirstNodeAt(), form.cornerBytes, count,
            p[form.TypeAt()] == PLANE_ONLY_TYPE};
}

// What the check of one entry found out, for the decoding that follows.
struct EntryExtent {
    std::size_t end = 0;  // one past its terminator
    std::size_t subRecords = 0;
};

// Walks the entry of element `element` at `offset` (inside the image) and
// checks that every record and the terminator lie inside the image and that
// the element record names only existing nodes. Allocates nothing, so a file
// that fails here has cost no more than its image.
class EntryChecker {
public:
    EntryChecker(const std::vector<std::uint8_t>& image, std::uint16_t nodeCount, LoadError& error)
        : image_(image), nodeCount_(nodeCount), error_(error) {}

    bool Check(std::size_t element, std::size_t offset, EntryExtent& extent) {
        extent = {};
        if (image_[offset] == ENTRY_TERMINATOR) {
            extent.end = offset + 1;
            return true;
        }
        std::size_t cursor = offset;
        RecordShape shape;
        if (!Measure(element, cursor, false, shape)) return false;
        if (!shape.planeOnly) {
            for (std::size_t k = 0; k < shape.nodes; ++k) {
                const std::size_t at = cursor + shape.firstNode + shape.nodeStride * k;
                if (image_[at] >= nodeCount_) {
                    return Damaged(error_, at,
                                   "element " + Num(element) + " uses node " + Num(image_[at]) +
                                       " (at byte " + Num(at) + "), but the model has only " +
                                       Num(nodeCount_) + (nodeCount_ == 1 ? " node" : " nodes"));
                }
            }
        }
        cursor += shape.length;
        // Every record is at least three bytes long, so the loop ends at the
        // terminator or at the end of the image.
        while (true) {
            if (cursor >= image_.size()) {
                return Damaged(error_, offset,
                               "element " + Num(element) + " (at byte " + Num(offset) +
                                   ") has no terminator byte before the end of the file (" +
                                   Num(image_.size()) + " bytes)");
            }
            if (image_[cursor] == ENTRY_TERMINATOR) break;
            if (!Measure(element, cursor, true, shape)) return false;
            cursor += shape.length;
            ++extent.subRecords;
        }
        extent.end = cursor + 1;
        return true;
    }

private:
    bool Measure(std::size_t element, std::size_t start, bool sub, RecordShape& shape) {
        const RecordForm& form = FormOf(FormIdOfFirstByte(image_[start]));
        if (!Has(element, start, form.LengthBytes(), sub)) return false;
        shape = WithRecordFormOfFirstByte(
            image_[start], [&](auto id) { return ShapeAs<id.value>(&image_[start]); });
        return Has(element, start, shape.length, sub);
    }

    bool Has(std::size_t element, std::size_t start, std::size_t length, bool sub) {
        if (start + length <= image_.size()) return true;
        std::string message = "element " + Num(element) + ": its ";
        message += sub ? "sub-element record" : "record";
        message += " at byte " + Num(start) + " needs " + Num(length);
        message += " bytes and runs past the end of the file (" + Num(image_.size()) + " bytes)";
        return Damaged(error_, start, std::move(message));
    }

    const std::vector<std::uint8_t>& image_;
    std::uint16_t nodeCount_;
    LoadError& error_;
};

template <RecordFormId Id>
std::size_t DecodeAs(const std::uint8_t* p, ElementRecord& record) {
    constexpr RecordForm form = FormOf(Id);
    if constexpr (form.prefixBytes != 0) {
        record.prefix[0] = p[0];
        record.prefix[1] = p[1];
    }
    record.type = p[form.TypeAt()];
    if constexpr (form.HasCountByte()) {
        record.count = p[form.CountAt()];
    } else {
        record.count = form.fixedCount;
    }
    const std::size_t n = record.count;
    const std::uint8_t* corner = p + form.FirstNodeAt();
    constexpr std::size_t stride = form.cornerBytes;
    if constexpr (stride == 1) {
        record.nodeIndices.assign(corner, corner + n);
    } else {
        record.nodeIndices.resize(n);
        for (std::size_t j = 0; j < n; ++j) record.nodeIndices[j] = corner[stride * j];
    }
    if constexpr (stride >= 2) {
        record.secondBytes.resize(n);
        for (std::size_t j = 0; j < n; ++j) record.secondBytes[j] = corner[stride * j + 1];
    }
    if constexpr (stride >= 3) {
        record.thirdBytes.resize(n);
        for (std::size_t j = 0; j < n; ++j) record.thirdBytes[j] = corner[stride * j + 2];
    }
    // attrA, then attrB, whichever side of the corners they lie on.
    for (std::size_t k = 0; k < form.leadingAttributes; ++k) {
        record.attribute(k) = p[form.LeadingAttributesAt() + k];
    }
    for (std::size_t k = 0; k < form.trailingAttributes; ++k) {
        record.attribute(form.leadingAttributes + k) = p[form.TrailingAttributesAt(n) + k];
    }
    return form.Length(n);
}

// Decodes the record at p, which EntryChecker has found whole; returns its length.
std::size_t DecodeRecord(const std::uint8_t* p, ElementRecord& record) {
    return WithRecordFormOfFirstByte(p[0],
                                     [&](auto form) { return DecodeAs<form.value>(p, record); });
}

}  // namespace

namespace {

// What the checks found out about an image, for its decoding.
struct CheckedImage {
    SectionLayout at;
    std::uint16_t elementCount = 0;
    std::size_t subRecords = 0;
};

// The header is whole, the insert count is at least 1, every fixed table
// lies inside the image, an element offset can reach the element data, and
// the image is no longer than the largest model of the header's counts.
// header holds the file's first HEADER_SIZE bytes when it has that many;
// nothing past them is read, so a file can be refused before it is read.
bool CheckTables(const std::uint8_t* header, std::uint64_t size, CheckedImage& checked,
                 LoadError& error) {
    if (size < HEADER_SIZE) {
        return Damaged(error, size,
                       "the file is " + Num(size) + " bytes, shorter than the " + Num(HEADER_SIZE) +
                           "-byte header");
    }
    const std::uint16_t insertCount = ReadU16(header + INSERT_COUNT_OFFSET);
    const std::uint16_t nodeCount = ReadU16(header + NODE_COUNT_OFFSET);
    const std::uint16_t elementCount = ReadU16(header + ELEMENT_COUNT_OFFSET);
    if (insertCount == 0) {
        return Damaged(error, INSERT_COUNT_OFFSET,
                       "the insert count is 0; it must be at least 1 (one more than the number "
                       "of insert records)");
    }
    const SectionLayout at = LayoutFor(insertCount, nodeCount, elementCount);
    struct Table {
        const char* name;
        std::uint64_t begin, end;
        std::uint64_t records;
    };
    const Table tables[] = {
        {"insert table", at.inserts, at.planes, std::uint64_t{insertCount} - 1},
        {"plane table", at.planes, at.root, elementCount},
        {"root record", at.root, at.links, 1},
        {"link table", at.links, at.nodes, elementCount},
        {"node table", at.nodes, at.elementOffsets, nodeCount},
        {"element offset table", at.elementOffsets, at.elementData, elementCount},
    };
    for (const Table& t : tables) {
        if (t.end > size) {
            std::string message = std::string("the ") + t.name + " (" + Num(t.records);
            message += t.records == 1 ? " record" : " records";
            message += ", bytes " + Num(t.begin) + " to " + Num(t.end - 1);
            message += ") runs past the end of the file (" + Num(size) + " bytes)";
            return Damaged(error, t.begin, std::move(message));
        }
    }
    // Every entry begins at or after the element data, at an offset of 16 bits.
    if (elementCount != 0 && at.elementData > std::numeric_limits<std::uint16_t>::max()) {
        return Damaged(error, INSERT_COUNT_OFFSET,
                       "the element data would begin at byte " + Num(at.elementData) +
                           ", past the 65535 that an element offset can hold");
    }
    checked.at = at;
    checked.elementCount = elementCount;
    return true;
}

// Every element's offset points into the element data, every entry lies
// whole inside the image and names only existing nodes, and the entries
// written back to back would still have offsets that fit in 16 bits.
// Allocates nothing: however much the counts and offsets claim, a rejected
// file costs only its image.
bool CheckEntries(const std::vector<std::uint8_t>& bytes, CheckedImage& checked, LoadError& error) {
    const std::uint64_t size = bytes.size();
    const SectionLayout& at = checked.at;
    EntryChecker checker(bytes, ReadU16(&bytes[NODE_COUNT_OFFSET]), error);
    // Where each entry will lie when written back to back: an offset past
    // 65535 cannot be stored. The running total also bounds how much a file
    // whose offsets all point at one long entry makes us decode.
    std::uint64_t writtenAt = at.elementData;
    std::size_t subRecords = 0;
    for (std::size_t i = 0; i < checked.elementCount; ++i) {
        const std::uint64_t entryAt = at.elementOffsets + ELEMENT_OFFSET_SIZE * i;
        const std::uint64_t offset = ReadU16(&bytes[entryAt]);
        if (offset < at.elementData) {
            return Damaged(error, entryAt,
                           "element " + Num(i) + " begins at byte " + Num(offset) +
                               ", before the element data (which begins at byte " +
                               Num(at.elementData) + ")");
        }
        if (offset >= size) {
            return Damaged(error, entryAt,
                           "element " + Num(i) + " begins at byte " + Num(offset) +
                               ", past the end of the file (" + Num(size) + " bytes)");
        }
        if (writtenAt > std::numeric_limits<std::uint16_t>::max()) {
            return Damaged(error, entryAt,
                           "element " + Num(i) + " would begin at byte " + Num(writtenAt) +
                               " when the entries are written back to back, past the "
                               "65535 that an element offset can hold");
        }
        EntryExtent extent;
        if (!checker.Check(i, offset, extent)) return false;
        writtenAt += extent.end - offset;
        subRecords += extent.subRecords;
    }
    checked.subRecords = subRecords;
    return true;
}

// Fills an empty model from an image that has passed both checks; nothing
// can fail but memory (std::bad_alloc).
void DecodeImage(std::vector<std::uint8_t> bytes, const CheckedImage& checked, ModelFile& model) {
    const SectionLayout& at = checked.at;
    model.image = std::move(bytes);
    model.inserts = at.inserts;
    model.root = at.root;
    model.links = at.links;
    model.nodes = at.nodes;
    model.elementOffsets = at.elementOffsets;
    const std::vector<std::uint8_t>& image = model.image;
    model.planes.resize(checked.elementCount);
    for (std::size_t i = 0; i < checked.elementCount; ++i) {
        const std::uint8_t* p = &image[at.planes + PLANE_RECORD_SIZE * i];
        ElementPlaneRecord& plane = model.planes[i];
        plane.normalY = ReadI16(p);
        plane.normalZ = ReadI16(p + 2);
        plane.normalX = ReadI16(p + 4);
        plane.planeDistance = ReadI32(p + 6);
        plane.planeExtra = ReadU16(p + 10);
    }
    model.elements.resize(checked.elementCount);
    model.subElements.reserve(checked.subRecords);
    for (std::size_t i = 0; i < checked.elementCount; ++i) {
        ElementRecord& element = model.elements[i];
        std::size_t cursor = model.elementOffset(i);
        if (image[cursor] == PLANE_ONLY_TYPE) {
            element.type = PLANE_ONLY_TYPE;
            continue;
        }
        cursor += DecodeRecord(&image[cursor], element);
        element.nextByte = image[cursor];
        while (image[cursor] != ENTRY_TERMINATOR) {
            ElementRecord sub;
            cursor += DecodeRecord(&image[cursor], sub);
            element.subIndices.push_back(static_cast<std::uint32_t>(model.subElements.size()));
            model.subElements.push_back(std::move(sub));
        }
    }
}

}  // namespace

bool ModelFile::LoadImage(std::vector<std::uint8_t> bytes, LoadError& error) {
    *this = ModelFile{};
    error = {};
    // What follows the largest model of its counts is no part of it.
    bytes.resize(static_cast<std::size_t>(ModelBytes(bytes, bytes.size())));
    CheckedImage checked;
    if (!CheckTables(bytes.data(), bytes.size(), checked, error) ||
        !CheckEntries(bytes, checked, error)) {
        return false;
    }
    const std::uint64_t imageSize = bytes.size();
    try {
        DecodeImage(std::move(bytes), checked, *this);
    } catch (const std::bad_alloc&) {
        *this = ModelFile{};
        return Fail(
            error, LoadFailure::CannotRead,
            "there is not enough memory to hold the model of its " + Num(imageSize) + " bytes");
    }
    return true;
}

bool ModelFile::CheckFileHead(std::span<const std::uint8_t> head, std::uint64_t size,
                              LoadError& error) {
    error = {};
    std::uint8_t header[HEADER_SIZE] = {};
    // memcpy may not be handed the null pointer of an empty file, even for no bytes.
    if (!head.empty()) {
        std::memcpy(header, head.data(), head.size() < HEADER_SIZE ? head.size() : HEADER_SIZE);
    }
    CheckedImage checked;
    return CheckTables(header, size, checked, error);
}

std::uint64_t ModelFile::ModelBytes(std::span<const std::uint8_t> head, std::uint64_t size) {
    if (head.size() < HEADER_SIZE) return size;
    const std::uint16_t insertCount = ReadU16(head.data() + INSERT_COUNT_OFFSET);
    if (insertCount == 0) return size;
    const std::uint64_t largest =
        LargestModelSize(insertCount, ReadU16(head.data() + NODE_COUNT_OFFSET),
                         ReadU16(head.data() + ELEMENT_COUNT_OFFSET));
    return size < largest ? size : largest;
}

std::string_view ModelFile::textureName() const {
    assert(image.size() >= HEADER_SIZE);
    const char* p = reinterpret_cast<const char*>(&image[TEXTURE_NAME_OFFSET]);
    std::size_t n = 0;
    while (n < TEXTURE_NAME_SIZE && p[n] != '\0') ++n;
    return {p, n};
}

LinkPair ModelFile::link(std::size_t element) const {
    assert(element < elementCount());
    const std::size_t at = links + LINK_PAIR_SIZE * element;
    return {image[at], image[at + 1]};
}

void ModelFile::setLink(std::size_t element, LinkPair pair) {
    assert(element < elementCount());
    const std::size_t at = links + LINK_PAIR_SIZE * element;
    image[at] = pair.frontLink;
    image[at + 1] = pair.backLink;
}

NodeRecord ModelFile::node(std::size_t index) const {
    assert(index < nodeCount());
    const std::uint8_t* p = &image[nodes + NODE_RECORD_SIZE * index];
    return {ReadI16(p), ReadI16(p + 2), ReadI16(p + 4), ReadU16(p + 6)};
}

}  // namespace kvx
