// The forms an element or sub-element record takes inside an entry: where
// its type, its count, its corners (node index, then the second and third
// bytes) and its attribute bytes lie. The loader and the writer both work
// from these descriptions, so they cannot disagree about a form.
#pragma once

#include <kvx/cxx20.h>

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kvx {

struct RecordForm {
    const char* name;                 // for people, e.g. "node pairs"
    std::uint8_t prefixBytes;         // bytes before the type byte
    std::uint8_t fixedCount;          // corners of a form without a count byte; 0: it has one
    std::uint8_t leadingAttributes;   // attribute bytes between the type and the corners
    std::uint8_t cornerBytes;         // per corner: the node index, then secondBytes, thirdBytes
    std::uint8_t trailingAttributes;  // attribute bytes after the corners

    constexpr std::size_t TypeAt() const { return prefixBytes; }
    constexpr bool HasCountByte() const { return fixedCount == 0; }
    // Only for a form with a count byte: it follows the type.
    constexpr std::size_t CountAt() const {
        assert(HasCountByte());
        return std::size_t{prefixBytes} + 1;
    }
    // Bytes from the first one up to and including the one that tells the length.
    constexpr std::size_t LengthBytes() const {
        return std::size_t{prefixBytes} + (HasCountByte() ? 2 : 1);
    }
    // The attribute bytes are attrA then attrB: the leading ones right
    // before the corners, the trailing ones right after them.
    constexpr std::size_t LeadingAttributesAt() const { return LengthBytes(); }
    constexpr std::size_t FirstNodeAt() const { return LengthBytes() + leadingAttributes; }
    constexpr std::size_t TrailingAttributesAt(std::size_t count) const {
        return FirstNodeAt() + std::size_t{cornerBytes} * count;
    }
    constexpr std::size_t Length(std::size_t count) const {
        return TrailingAttributesAt(count) + trailingAttributes;
    }
};

enum class RecordFormId : std::uint8_t {
    TwoNode,
    OneNode,
    NodeList,
    NodePairs,
    NodeTriples,
    Prefixed
};

inline constexpr std::array<RecordForm, 6> RECORD_FORMS{{
    {"two-node", 0, 2, 0, 1, 1},
    {"one-node", 0, 1, 1, 1, 0},
    {"node list", 0, 0, 0, 1, 1},
    {"node pairs", 0, 0, 0, 2, 1},
    {"node triples", 0, 0, 0, 3, 2},
    // Two bytes, then a type and the node triples; the type 0xFF makes its
    // geometry the stored plane.
    {"prefixed node triples", 2, 0, 0, 3, 2},
}};

// The description of a form; every RecordFormId has one.
constexpr const RecordForm& FormOf(RecordFormId id) {
    return RECORD_FORMS[static_cast<std::size_t>(id)];
}

// A record has at most the two attribute bytes attrA and attrB.
static_assert([] {
    for (const RecordForm& form : RECORD_FORMS) {
        if (form.leadingAttributes + form.trailingAttributes > 2) return false;
    }
    return true;
}());

// Calls visit with std::integral_constant<RecordFormId, id>, so that code
// written once for every form sees FormOf(id) as a constant and compiles
// to a straight copy for each form.
template <class Visit>
constexpr decltype(auto) WithRecordForm(RecordFormId id, Visit&& visit) {
    using enum RecordFormId;
    switch (id) {
        case TwoNode:
            return visit(std::integral_constant<RecordFormId, TwoNode>{});
        case OneNode:
            return visit(std::integral_constant<RecordFormId, OneNode>{});
        case NodeList:
            return visit(std::integral_constant<RecordFormId, NodeList>{});
        case NodePairs:
            return visit(std::integral_constant<RecordFormId, NodePairs>{});
        case NodeTriples:
            return visit(std::integral_constant<RecordFormId, NodeTriples>{});
        case Prefixed:
            break;
    }
    return visit(std::integral_constant<RecordFormId, Prefixed>{});
}

// WithRecordForm for the form of the record that begins with the byte
// first, which is not the entry terminator: one switch on the byte, for
// the loader's walk over every record.
template <class Visit>
constexpr decltype(auto) WithRecordFormOfFirstByte(std::uint8_t first, Visit&& visit) {
    using enum RecordFormId;
    switch (first) {
        case 1:
            return visit(std::integral_constant<RecordFormId, TwoNode>{});
        case 2:
            return visit(std::integral_constant<RecordFormId, OneNode>{});
        case 3:
            return visit(std::integral_constant<RecordFormId, NodeList>{});
        case 4:
            return visit(std::integral_constant<RecordFormId, NodePairs>{});
        case 0:
        case 5:
        case 6:
            return visit(std::integral_constant<RecordFormId, NodeTriples>{});
        default:  // 7 to 254: two prefix bytes come first
            break;
    }
    return visit(std::integral_constant<RecordFormId, Prefixed>{});
}

// The form of the record that begins with the byte first (0xFF, which
// ends an entry instead, counts as prefixed).
constexpr RecordFormId FormIdOfFirstByte(std::uint8_t first) {
    return WithRecordFormOfFirstByte(first, [](auto form) { return form.value; });
}

// The form of a record written without prefix bytes: the form of its type
// as a first byte, and node triples for the types a file cannot hold
// there, so that every record can be written.
constexpr RecordFormId UnprefixedFormId(std::uint8_t type) {
    const RecordFormId id = FormIdOfFirstByte(type);
    return id == RecordFormId::Prefixed ? RecordFormId::NodeTriples : id;
}

static_assert(FormIdOfFirstByte(7) == RecordFormId::Prefixed &&
              UnprefixedFormId(7) == RecordFormId::NodeTriples);

}  // namespace kvx
