/*
 * Turns a Model held in memory into the bytes of a KVX file. The record functions give the bytes
 * of single records, which callers store in an Element; Encode writes the fixed tables and the
 * offset table, then the entries that EntryOf assembles. EncodeArranged starts from Encode's
 * result but lays the entries out anew and rewrites their offsets. Counts and offsets are narrowed
 * to their field widths, so a model has to fit the format before it is encoded.
 */
#include "testkit/model_builder.h"

#include <kvx/model/model_editing.h>

#include <fstream>

namespace kvx::writer {

namespace {

// Low byte first, whatever the host's byte order. Signed values arrive cast to unsigned, so -2
// goes out as FE FF.
void U16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The part NodeTriples and Prefixed share after the type byte, 3 * n + 3 bytes for n triples. The
// count is a single byte, so n must be at most 255.
void TriplesBody(Bytes& out, const std::vector<std::array<std::uint8_t, 3>>& triples,
                 std::uint8_t attrA, std::uint8_t attrB) {
    out.push_back(static_cast<std::uint8_t>(triples.size()));
    for (const auto& t : triples) out.insert(out.end(), t.begin(), t.end());
    out.push_back(attrA);
    out.push_back(attrB);
}

}  // namespace

Bytes TwoNode(std::uint8_t a, std::uint8_t b, std::uint8_t attrA) { return {1, a, b, attrA}; }

// The attribute comes before the node here, whereas TwoNode puts it last: OneNode(2) is 2, 0, 2.
Bytes OneNode(std::uint8_t node, std::uint8_t attrA) { return {2, attrA, node}; }

// Takes n + 3 bytes: nodes 0 to 3 give 3, 4, 0, 1, 2, 3, 0.
Bytes NodeList(const std::vector<std::uint8_t>& nodes, std::uint8_t attrA) {
    Bytes out;
    out.push_back(3);
    out.push_back(static_cast<std::uint8_t>(nodes.size()));
    for (const std::uint8_t n : nodes) out.push_back(n);
    out.push_back(attrA);
    return out;
}

// The count is of pairs, not nodes: two pairs give a count of 2 followed by four node bytes.
Bytes NodePairs(const std::vector<std::array<std::uint8_t, 2>>& pairs, std::uint8_t attrA) {
    Bytes out;
    out.push_back(4);
    out.push_back(static_cast<std::uint8_t>(pairs.size()));
    for (const auto& p : pairs) {
        out.push_back(p[0]);
        out.push_back(p[1]);
    }
    out.push_back(attrA);
    return out;
}

Bytes NodeTriples(std::uint8_t type, const std::vector<std::array<std::uint8_t, 3>>& triples,
                  std::uint8_t attrA, std::uint8_t attrB) {
    Bytes out{type};
    TriplesBody(out, triples, attrA, attrB);
    return out;
}

// The prefix bytes come first, so the type is the third byte and not the first as in the other
// forms.
Bytes Prefixed(std::uint8_t prefix0, std::uint8_t prefix1, std::uint8_t type,
               const std::vector<std::array<std::uint8_t, 3>>& triples, std::uint8_t attrA,
               std::uint8_t attrB) {
    Bytes out{prefix0, prefix1, type};
    TriplesBody(out, triples, attrA, attrB);
    return out;
}

std::uint8_t Model::AddNode(std::int16_t x, std::int16_t y, std::int16_t z) {
    nodes.push_back(NodeAt(x, y, z));
    // The index is one byte, so 255, the 256th node, is the highest it can name.
    return static_cast<std::uint8_t>(nodes.size() - 1);
}

void Model::AddPolygon(const std::vector<std::uint8_t>& corners, std::uint8_t attrA) {
    Element e;
    e.record = NodeList(corners, attrA);
    elements.push_back(e);
}

void Model::AddStoredPlane(std::int16_t nx, std::int16_t ny, std::int16_t nz, std::int32_t d) {
    Element e;
    e.planeOnly = true;
    // The fields are filled by position, and the normal goes in as Y, Z, X. No record is set, so
    // the element's entry is only the terminator.
    e.plane = {ny, nz, nx, d, 0};
    elements.push_back(e);
}

Bytes Encode(const Model& model) {
    Bytes out;
    U16(out, model.headerWord);
    for (std::size_t k = 0; k < TEXTURE_NAME_SIZE; ++k) {
        // A short name is padded with zeros and a longer one cut, so the header keeps its fixed
        // size.
        out.push_back(k < model.texture.size() ? static_cast<std::uint8_t>(model.texture[k]) : 0);
    }
    // The format counts one more than the insert records there are; LayoutOf must add the same 1
    // or its positions would not match these bytes.
    U16(out, static_cast<std::uint16_t>(model.inserts.size() + 1));
    U16(out, static_cast<std::uint16_t>(model.nodes.size()));
    U16(out, static_cast<std::uint16_t>(model.elements.size()));
    for (const auto& insert : model.inserts) out.insert(out.end(), insert.begin(), insert.end());
    for (const Element& e : model.elements) {
        U16(out, static_cast<std::uint16_t>(e.plane.normalY));
        U16(out, static_cast<std::uint16_t>(e.plane.normalZ));
        U16(out, static_cast<std::uint16_t>(e.plane.normalX));
        // The distance becomes unsigned before it is split, so the shift gives the upper half of
        // its two's complement bits: -2 goes out as FE FF FF FF.
        const auto d = static_cast<std::uint32_t>(e.plane.planeDistance);
        U16(out, static_cast<std::uint16_t>(d));
        U16(out, static_cast<std::uint16_t>(d >> 16));
        U16(out, e.plane.planeExtra);
    }
    out.push_back(model.root.rootElement);
    out.push_back(model.root.unused);
    for (std::size_t i = 0; i < model.elements.size(); ++i) {
        const LinkPair link = i < model.links.size() ? model.links[i] : LinkPair{};
        out.push_back(link.frontLink);
        out.push_back(link.backLink);
    }
    for (const NodeRecord& n : model.nodes) {
        U16(out, static_cast<std::uint16_t>(n.posY));
        U16(out, static_cast<std::uint16_t>(n.posZ));
        U16(out, static_cast<std::uint16_t>(n.posX));
        U16(out, n.posExtra);
    }
    std::vector<Bytes> entries;
    for (const Element& e : model.elements) entries.push_back(EntryOf(e));
    // Offsets count from the start of the file, so the first entry begins after the table about to
    // be written. For DamageBase that is 92 + 2 * 2 = 96, and its 11-byte entry puts the next at
    // 107.
    std::size_t at = out.size() + ELEMENT_OFFSET_SIZE * entries.size();
    for (const Bytes& entry : entries) {
        U16(out, static_cast<std::uint16_t>(at));
        at += entry.size();
    }
    for (const Bytes& entry : entries) out.insert(out.end(), entry.begin(), entry.end());
    out.insert(out.end(), model.trailing.begin(), model.trailing.end());
    return out;
}

Bytes EntryOf(const Element& element) {
    Bytes entry;
    // A plane-only element skips its record and sub-records even if they are set; its plane is in
    // the plane table, which Encode fills for all elements.
    if (!element.planeOnly) {
        entry = element.record;
        for (const Bytes& sub : element.subRecords)
            entry.insert(entry.end(), sub.begin(), sub.end());
    }
    entry.push_back(ENTRY_TERMINATOR);
    return entry;
}

SectionLayout LayoutOf(const Model& model) {
    return LayoutFor(static_cast<std::uint16_t>(model.inserts.size() + 1),
                     static_cast<std::uint16_t>(model.nodes.size()),
                     static_cast<std::uint16_t>(model.elements.size()));
}

Bytes EncodeArranged(const Model& model, const std::vector<std::size_t>& order, std::size_t gap,
                     const std::vector<std::pair<std::size_t, std::size_t>>& shared) {
    const SectionLayout at = LayoutOf(model);
    Bytes out = Encode(model);
    // Cuts off the entries, and any trailing bytes with them, but keeps the offset table to be
    // overwritten below. For DamageBase with order {1, 0} and gap 2, element 1 lands at 96, takes
    // 5 bytes and 2 of filler, and element 0 lands at 103.
    out.resize(at.elementData);
    std::vector<std::size_t> offsets(model.elements.size());
    for (const std::size_t i : order) {
        offsets[i] = out.size();
        const Bytes entry = EntryOf(model.elements[i]);
        out.insert(out.end(), entry.begin(), entry.end());
        out.resize(out.size() + gap, 0x5A);
    }
    // Pairs are applied in list order, so an owner must have been placed by order or by an earlier
    // pair. An element in neither list keeps offset 0.
    for (const auto& [element, owner] : shared) offsets[element] = offsets[owner];
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        out[at.elementOffsets + 2 * i] = static_cast<std::uint8_t>(offsets[i] & 0xFF);
        out[at.elementOffsets + 2 * i + 1] = static_cast<std::uint8_t>(offsets[i] >> 8);
    }
    return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state in which write does nothing, so this one
    // test covers the open as well.
    return static_cast<bool>(out);
}

}  // namespace kvx::writer
