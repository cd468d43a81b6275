// Builds KVX files from node and element lists: the fixtures of the tests
// and the bundled samples. It lays the bytes out on its own, independently
// of the loader and writer it is used to test.
#pragma once

#include <kvx/model/kvx_records.h>
#include <kvx/model/model_editing.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvx::writer {

using Bytes = std::vector<std::uint8_t>;

// One record's own bytes, in each of the record forms.
Bytes TwoNode(std::uint8_t a, std::uint8_t b, std::uint8_t attrA = 0);
Bytes OneNode(std::uint8_t node, std::uint8_t attrA = 0);
Bytes NodeList(const std::vector<std::uint8_t>& nodes, std::uint8_t attrA = 0);
Bytes NodePairs(const std::vector<std::array<std::uint8_t, 2>>& pairs, std::uint8_t attrA = 0);
Bytes NodeTriples(std::uint8_t type, const std::vector<std::array<std::uint8_t, 3>>& triples,
                  std::uint8_t attrA = 0, std::uint8_t attrB = 0);
Bytes Prefixed(std::uint8_t prefix0, std::uint8_t prefix1, std::uint8_t type,
               const std::vector<std::array<std::uint8_t, 3>>& triples, std::uint8_t attrA = 0,
               std::uint8_t attrB = 0);

struct Element {
    bool planeOnly = false;
    ElementPlaneRecord plane;  // stored for every element; used only when planeOnly
    Bytes record;              // the element record's bytes (unused when planeOnly)
    std::vector<Bytes> subRecords;
};

struct Model {
    std::uint16_t headerWord = 0;
    std::string texture;  // at most 14 bytes
    std::vector<std::array<std::uint8_t, 8>> inserts;
    std::vector<NodeRecord> nodes;
    std::vector<Element> elements;
    RootRecord root = NEW_MODEL_ROOT;
    std::vector<LinkPair> links;  // defaults to NO_LINK pairs when shorter than elements
    Bytes trailing;               // bytes after the last entry

    // Appends a node at (x, y, z) and returns its index.
    std::uint8_t AddNode(std::int16_t x, std::int16_t y, std::int16_t z);
    // Appends a polygon over the given nodes as a node-list record.
    void AddPolygon(const std::vector<std::uint8_t>& corners, std::uint8_t attrA = 0);
    // Appends a plane-only element with the stored plane n . p + d = 0.
    void AddStoredPlane(std::int16_t nx, std::int16_t ny, std::int16_t nz, std::int32_t d);
};

// The file bytes: sections in order, entries back to back after the offset table.
Bytes Encode(const Model& model);

// One element's entry: its record, its sub-element records, the terminator
// (the terminator alone for a plane-only element).
Bytes EntryOf(const Element& element);
// Where the sections of the model's file lie.
SectionLayout LayoutOf(const Model& model);
// The file with the entries of `order` placed one after another, `gap` filler
// bytes after each; elements left out of `order` take the offset of the
// element paired with them in `shared` (element, element whose entry it shares).
Bytes EncodeArranged(const Model& model, const std::vector<std::size_t>& order, std::size_t gap,
                     const std::vector<std::pair<std::size_t, std::size_t>>& shared = {});

// Writes bytes to path; false when it cannot.
bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace kvx::writer
