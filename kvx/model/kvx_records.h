// Fixed-size records of a KVX model file and where its sections lie.
// All integers are little-endian and the layout is packed.
#pragma once

#include <kvx/cxx20.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvx {

inline constexpr std::uint8_t NO_LINK = 255;
// Links name elements by one byte and NO_LINK means none, so a sequence
// can hold at most 255 elements.
inline constexpr std::size_t MAX_SEQUENCED_ELEMENTS = 255;
inline constexpr std::size_t HEADER_SIZE = 22;
inline constexpr std::size_t TEXTURE_NAME_OFFSET = 2;
inline constexpr std::size_t TEXTURE_NAME_SIZE = 14;
inline constexpr std::size_t INSERT_COUNT_OFFSET = 16;
inline constexpr std::size_t NODE_COUNT_OFFSET = 18;
inline constexpr std::size_t ELEMENT_COUNT_OFFSET = 20;
inline constexpr std::size_t INSERT_RECORD_SIZE = 8;
inline constexpr std::size_t PLANE_RECORD_SIZE = 12;
inline constexpr std::size_t ROOT_RECORD_SIZE = 2;
inline constexpr std::size_t LINK_PAIR_SIZE = 2;
inline constexpr std::size_t NODE_RECORD_SIZE = 8;
inline constexpr std::size_t ELEMENT_OFFSET_SIZE = 2;
inline constexpr std::uint8_t ENTRY_TERMINATOR = 0xFF;
inline constexpr std::uint8_t PLANE_ONLY_TYPE = 0xFF;

struct ElementPlaneRecord {
    std::int16_t normalY = 0;
    std::int16_t normalZ = 0;
    std::int16_t normalX = 0;
    std::int32_t planeDistance = 0;
    std::uint16_t planeExtra = 0;
};

struct RootRecord {
    std::uint8_t rootElement = 0;
    std::uint8_t unused = 0;
};

struct LinkPair {
    std::uint8_t frontLink = NO_LINK;
    std::uint8_t backLink = NO_LINK;
};

struct NodeRecord {
    std::int16_t posY = 0;
    std::int16_t posZ = 0;
    std::int16_t posX = 0;
    std::uint16_t posExtra = 0;
};

// Byte positions of the sections for the given header counts, in 64-bit
// arithmetic so that hostile counts cannot wrap.
struct SectionLayout {
    std::uint64_t inserts = 0;
    std::uint64_t planes = 0;
    std::uint64_t root = 0;
    std::uint64_t links = 0;
    std::uint64_t nodes = 0;
    std::uint64_t elementOffsets = 0;
    std::uint64_t elementData = 0;
};

// Where the sections lie for the header's counts; insertCount must be at
// least 1, as the insert table holds insertCount - 1 records.
constexpr SectionLayout LayoutFor(std::uint16_t insertCount, std::uint16_t nodeCount,
                                  std::uint16_t elementCount) {
    assert(insertCount >= 1);
    SectionLayout s;
    s.inserts = HEADER_SIZE;
    s.planes = s.inserts + INSERT_RECORD_SIZE * (std::uint64_t{insertCount} - 1);
    s.root = s.planes + PLANE_RECORD_SIZE * std::uint64_t{elementCount};
    s.links = s.root + ROOT_RECORD_SIZE;
    s.nodes = s.links + LINK_PAIR_SIZE * std::uint64_t{elementCount};
    s.elementOffsets = s.nodes + NODE_RECORD_SIZE * std::uint64_t{nodeCount};
    s.elementData = s.elementOffsets + ELEMENT_OFFSET_SIZE * std::uint64_t{elementCount};
    return s;
}

// The sentence that refuses to sequence a model of elementCount elements,
// more than MAX_SEQUENCED_ELEMENTS.
inline std::string TooManyElementsSentence(std::size_t elementCount) {
    assert(elementCount > MAX_SEQUENCED_ELEMENTS);
    return "Too many elements to sequence: " + std::to_string(elementCount) + " (the limit is " +
           std::to_string(MAX_SEQUENCED_ELEMENTS) +
           ", since links name elements by one byte and 255 means none)";
}

// Little-endian integers from p, which has as many bytes readable.
inline std::uint16_t ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t ReadI16(const std::uint8_t* p) { return static_cast<std::int16_t>(ReadU16(p)); }
inline std::int32_t ReadI32(const std::uint8_t* p) {
    const std::uint32_t v = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                            (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    return static_cast<std::int32_t>(v);
}

}  // namespace kvx
