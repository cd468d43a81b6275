// The loaded model: the file image, views of its fixed tables, and the decoded
// element entries. LoadImage checks the whole layout once, so everything after it
// may index the tables without further checks.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/model/kvx_records.h>
#include <kvx/model/load_error.h>
#include <kvx/model/record_form.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// One decoded element record or sub-element record.
struct ElementRecord {
    std::uint8_t prefix[2] = {0, 0};  // nonzero first byte: read in the prefixed form
    std::uint8_t type = 0;
    std::uint8_t count = 0;
    std::vector<std::uint8_t> nodeIndices;
    std::vector<std::uint8_t> thirdBytes;
    std::vector<std::uint8_t> secondBytes;
    std::uint8_t attrA = 0;
    std::uint8_t attrB = 0;
    std::uint8_t nextByte = ENTRY_TERMINATOR;
    // Positions in ModelFile::subElements; wider than a byte so that models
    // with more than 256 sub-element records still round-trip.
    std::vector<std::uint32_t> subIndices;

    // The first byte of a prefixed record is 7 to 254, never 0.
    bool IsPrefixed() const { return prefix[0] != 0; }
    // Its geometry is the stored plane: the lone byte 0xFF as an entry, and
    // also a prefixed record whose type byte is 0xFF.
    bool IsPlaneOnly() const { return type == PLANE_ONLY_TYPE; }
    // The form it is written in: the one it was read in.
    RecordFormId formId() const {
        return IsPrefixed() ? RecordFormId::Prefixed : UnprefixedFormId(type);
    }
    const RecordForm& form() const { return FormOf(formId()); }
    // attrA (0) and attrB (1) by position, as the record forms count them.
    std::uint8_t& attribute(std::size_t k) { return k == 0 ? attrA : attrB; }
    std::uint8_t attribute(std::size_t k) const { return k == 0 ? attrA : attrB; }
};

struct ModelFile {
    std::vector<std::uint8_t> image;
    // Views into image, as byte offsets (the image never moves once loaded).
    std::size_t inserts = 0;
    std::vector<ElementPlaneRecord> planes;
    std::size_t root = 0;
    std::size_t links = 0;
    std::size_t nodes = 0;
    std::size_t elementOffsets = 0;
    std::vector<ElementRecord> elements;
    std::vector<ElementRecord> subElements;

    // Decodes a file image: every table and record checked against its
    // bytes. True: the model holds the image, so the accessors below may be
    // used without further checks. False: error says why (Damaged, or
    // CannotRead when memory runs out) and the model is left empty. Never
    // reads outside the bytes given. Reading a file is io/'s
    // (kvx/io/whole_file.h); the front ends join the two.
    bool LoadImage(std::vector<std::uint8_t> bytes, LoadError& error);
    // What can be told of a file from its first HEADER_SIZE bytes (fewer
    // when it is shorter) and its size, before the rest is read: false,
    // with error Damaged, for a file whose header cannot describe a model
    // of its size or that is longer than the largest model. LoadImage
    // makes the same check.
    static bool CheckFileHead(std::span<const std::uint8_t> head, std::uint64_t size,
                              LoadError& error);
    // How many of a file's first bytes can be its model, from the same
    // head: its size, or when more follows than the largest model of the
    // header's counts takes, that many. The rest is trailing bytes, which
    // the format drops: LoadImage leaves them out, a reader need not read them.
    static std::uint64_t ModelBytes(std::span<const std::uint8_t> head, std::uint64_t size);

    // The file as it is to be written: every table from the current
    // contents, the entries back to back with their offsets recomputed.
    // Expects a loaded model (records changed only consistently with
    // their forms); a model never loaded gives no bytes.
    std::vector<std::uint8_t> Encode() const;
    // Appends one record's own bytes, without terminator, in its form
    // (ElementRecord::form()); its byte lists must hold the corners the
    // form writes.
    void WriteRecord(const ElementRecord& record, std::vector<std::uint8_t>& out) const;

    // The accessors below expect a loaded model and, where they take an
    // element or node, one that it has.
    std::uint16_t insertCount() const { return ReadU16(&header()[INSERT_COUNT_OFFSET]); }
    std::uint16_t nodeCount() const { return ReadU16(&header()[NODE_COUNT_OFFSET]); }
    std::uint16_t elementCount() const { return ReadU16(&header()[ELEMENT_COUNT_OFFSET]); }
    // The texture name up to its first zero byte, at most the 14 bytes of its field.
    std::string_view textureName() const;
    std::uint8_t rootElement() const { return header()[root]; }
    void setRootElement(std::uint8_t value) {
        assert(image.size() >= HEADER_SIZE);
        image[root] = value;
    }
    LinkPair link(std::size_t element) const;
    void setLink(std::size_t element, LinkPair pair);
    NodeRecord node(std::size_t index) const;
    std::uint16_t elementOffset(std::size_t element) const {
        assert(element < elementCount());
        return ReadU16(&image[elementOffsets + ELEMENT_OFFSET_SIZE * element]);
    }

private:
    const std::uint8_t* header() const {
        assert(image.size() >= HEADER_SIZE);
        return image.data();
    }
};

// A position in the model's list of sub-element records is one byte in
// the file format, so a model of that format has at most 256 of them.
inline constexpr std::size_t FORMAT_SUB_ELEMENT_RECORDS = 256;

// The bytes of the largest model the header's counts can describe: its
// tables, and when it has elements, an entry that begins at the last byte
// an element offset can name and holds the element record and every
// sub-element record, each of the longest form. A longer file is no model,
// so the loader refuses it before reading it. Expects insertCount >= 1.
constexpr std::uint64_t LargestModelSize(std::uint16_t insertCount, std::uint16_t nodeCount,
                                         std::uint16_t elementCount) {
    const std::uint64_t tables = LayoutFor(insertCount, nodeCount, elementCount).elementData;
    if (elementCount == 0) return tables;
    std::uint64_t longestRecord = 0;
    for (const RecordForm& form : RECORD_FORMS) {
        if (form.Length(255) > longestRecord) longestRecord = form.Length(255);
    }
    const std::uint64_t longestEntry = longestRecord * (1 + FORMAT_SUB_ELEMENT_RECORDS) + 1;
    const std::uint64_t lastEntryEnd = std::uint64_t{0xFFFF} + longestEntry;
    return tables > lastEntryEnd ? tables : lastEntryEnd;
}

// The largest any model can be: the longest insert and node tables and no
// elements (1 MiB).
inline constexpr std::uint64_t LARGEST_MODEL_SIZE = LargestModelSize(0xFFFF, 0xFFFF, 0);
static_assert(LARGEST_MODEL_SIZE == std::uint64_t{1} << 20);
static_assert(LargestModelSize(1, 0xFFFF, 1) < LARGEST_MODEL_SIZE);

// Bytes of one record's own encoding, in its form.
std::size_t EncodedRecordSize(const ElementRecord& record);
// Bytes of an element's whole entry: record, sub-element records,
// terminator. element is one of the model's, its subIndices in range.
std::size_t EncodedEntrySize(const ModelFile& model, const ElementRecord& element);

}  // namespace kvx
