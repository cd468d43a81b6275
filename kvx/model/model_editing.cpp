/*
 * Builds and edits models held in memory. A change to the length of a table is made on a draft, a
 * copy of the model taken apart, which is then laid out, encoded and loaded again, so that the
 * result has passed the same loader as any model file. The caller's model is replaced as the last
 * step, so a refused change leaves it as it was. Moving a node changes no length and is written
 * straight into the image. Indices of existing nodes and elements are not checked here: the caller
 * keeps them in range.
 */
#include <kvx/model/model_editing.h>

#include <cstring>
#include <new>
#include <utility>

namespace kvx {

namespace {

// Overwrites two bytes that must already be there, low byte first: 300 (0x012C) is stored as 2C
// 01.
void PutU16At(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t v) {
    image[at] = static_cast<std::uint8_t>(v & 0xFF);
    image[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Writes y, z, x and then the fourth word, the order of the node table. The casts keep the bits of
// negative values: -1 becomes FF FF.
void AppendNode(std::vector<std::uint8_t>& out, const NodeRecord& node) {
    AppendU16(out, static_cast<std::uint16_t>(node.posY));
    AppendU16(out, static_cast<std::uint16_t>(node.posZ));
    AppendU16(out, static_cast<std::uint16_t>(node.posX));
    AppendU16(out, node.posExtra);
}

// Leaves offset alone, which is 0 here because the public functions clear error first: a refused
// part has no byte in a file to point at.
bool Refuse(LoadError& error, std::string message) {
    error.kind = LoadFailure::Damaged;
    error.message = std::move(message);
    return false;
}

// The parts of a model's file before the element offsets, and its
// records: ModelFile::Encode lays out the rest, so that a built or edited
// model is written by the same code as a loaded one.
struct Draft {
    // The three counts in here may be out of date while the draft is edited, since Assemble writes
    // them anew from the tables.
    std::uint8_t header[HEADER_SIZE] = {};
    std::vector<std::uint8_t> inserts;  // (insert count - 1) records
    // planes, links and elements run side by side, one entry per element at the same index.
    // Whoever adds or removes an element must change all three, or the sections no longer fit the
    // one element count in the header.
    std::vector<ElementPlaneRecord> planes;
    std::uint8_t root[ROOT_RECORD_SIZE] = {};
    std::vector<LinkPair> links;
    std::vector<std::uint8_t> nodes;  // the node table's bytes
    std::vector<ElementRecord> elements;
    std::vector<ElementRecord> subElements;
};

// The file of the draft, through the loader into model; model is left as
// it was when the loader refuses it.
bool Assemble(Draft&& draft, ModelFile& model, LoadError& error) {
    // The stored count is one more than the records: no inserts give 1, and 16 bytes, two records,
    // give 3.
    const std::size_t insertCount = draft.inserts.size() / INSERT_RECORD_SIZE + 1;
    const std::size_t nodeCount = draft.nodes.size() / NODE_RECORD_SIZE;
    // Must come before the casts below, which would turn 65536 into 0. For inserts the limit is
    // thus 65534 records.
    if (insertCount > 0xFFFF || nodeCount > 0xFFFF || draft.elements.size() > 0xFFFF) {
        return Refuse(error, "a table holds more than the 65535 records its count can say");
    }
    ModelFile file;
    std::vector<std::uint8_t>& image = file.image;
    image.assign(draft.header, draft.header + HEADER_SIZE);
    PutU16At(image, INSERT_COUNT_OFFSET, static_cast<std::uint16_t>(insertCount));
    PutU16At(image, NODE_COUNT_OFFSET, static_cast<std::uint16_t>(nodeCount));
    PutU16At(image, ELEMENT_COUNT_OFFSET, static_cast<std::uint16_t>(draft.elements.size()));
    // Each position is noted just as the image reaches that section, so the steps from here to
    // elementOffsets must keep the order of the file.
    file.inserts = image.size();
    image.insert(image.end(), draft.inserts.begin(), draft.inserts.end());
    // Encode writes the plane records from planes, not from the image.
    image.resize(image.size() + PLANE_RECORD_SIZE * draft.planes.size());
    file.root = image.size();
    image.insert(image.end(), draft.root, draft.root + ROOT_RECORD_SIZE);
    file.links = image.size();
    for (const LinkPair& link : draft.links) {
        image.push_back(link.frontLink);
        image.push_back(link.backLink);
    }
    file.nodes = image.size();
    image.insert(image.end(), draft.nodes.begin(), draft.nodes.end());
    file.elementOffsets = image.size();
    file.planes = std::move(draft.planes);
    file.elements = std::move(draft.elements);
    file.subElements = std::move(draft.subElements);
    ModelFile loaded;
    // Loads into a separate object, so that the positions and records of the result all come from
    // the encoded bytes and a load that fails halfway touches nothing of the caller's.
    if (!loaded.LoadImage(file.Encode(), error)) return false;
    model = std::move(loaded);
    return true;
}

// The draft of a loaded model: every byte of it as it is.
Draft DraftOf(const ModelFile& model) {
    Draft draft;
    std::memcpy(draft.header, model.image.data(), HEADER_SIZE);
    const auto at = [&](std::size_t offset) {
        return model.image.begin() + static_cast<std::ptrdiff_t>(offset);
    };
    // insertCount() is the stored count, so one is taken off to get the records. A loaded model's
    // count is at least 1, as LayoutFor requires.
    draft.inserts.assign(at(model.inserts),
                         at(model.inserts + INSERT_RECORD_SIZE * (model.insertCount() - 1u)));
    draft.planes = model.planes;
    std::memcpy(draft.root, &model.image[model.root], ROOT_RECORD_SIZE);
    for (std::size_t e = 0; e < model.elements.size(); ++e) draft.links.push_back(model.link(e));
    draft.nodes.assign(at(model.nodes), at(model.nodes + NODE_RECORD_SIZE * model.nodeCount()));
    draft.elements = model.elements;
    draft.subElements = model.subElements;
    return draft;
}

// The element's record as a file would hold it, checked against the
// model's nodes; false with error when it cannot be written.
bool RecordOf(const NewElement& element, std::size_t nodeCount, std::size_t number,
              ElementRecord& record, LoadError& error) {
    // Works on a copy, so the caller's element is not changed. A new element has no sub-elements,
    // so any the copy brought along are dropped and its entry is closed by the terminator.
    record = element.record;
    record.subIndices.clear();
    record.nextByte = ENTRY_TERMINATOR;
    const std::string which = "element " + std::to_string(number);
    if (record.IsPrefixed()) {
        // The values left out already have a meaning as the type of an unprefixed record: 0 to 6
        // name its form and 255 a plane-only element.
        if (record.prefix[0] < 7 || record.prefix[0] == ENTRY_TERMINATOR) {
            return Refuse(error, which + ": a prefix's first byte is 7 to 254, not " +
                                     std::to_string(record.prefix[0]));
        }
    } else if (record.type == PLANE_ONLY_TYPE) {
        // A plane-only element has no corners, so whatever was given for them is cleared instead
        // of refused, and the checks on corners below are skipped.
        record.prefix[1] = 0;
        record.count = 0;
        record.nodeIndices.clear();
        record.secondBytes.clear();
        record.thirdBytes.clear();
        record.attrA = record.attrB = 0;
        return true;
    } else if (record.type > 6) {
        return Refuse(error, which + ": an unprefixed record's type is 0 to 6 or 255, not " +
                                 std::to_string(record.type));
    }
    const RecordForm& form = record.form();
    const std::size_t n = record.nodeIndices.size();
    // Such a record does not store how many corners it has, so a different number could not be
    // told from the file.
    if (!form.HasCountByte() && n != form.fixedCount) {
        return Refuse(error, which + ": a " + form.name + " record has " +
                                 std::to_string(form.fixedCount) + " corners, not " +
                                 std::to_string(n));
    }
    // The count is one byte: without this check the cast below would store 256 corners as 0.
    if (n > 255) {
        return Refuse(error, which + " has " + std::to_string(n) +
                                 " corners, more than the 255 a record can hold");
    }
    // With 3 nodes the indices 0 to 2 pass and 3 is refused. Indices are single bytes, so nodes
    // from number 256 on cannot be corners.
    for (const std::uint8_t node : record.nodeIndices) {
        if (node >= nodeCount) {
            return Refuse(error, which + " uses node " + std::to_string(node) +
                                     ", but the model has " + std::to_string(nodeCount) + " nodes");
        }
    }
    record.count = static_cast<std::uint8_t>(n);
    // Fits both arrays to the form: bytes it has no place for are dropped, and missing ones become
    // zero. Four corners given two second bytes get two zeros more.
    record.secondBytes.resize(form.cornerBytes >= 2 ? n : 0, 0);
    record.thirdBytes.resize(form.cornerBytes >= 3 ? n : 0, 0);
    return true;
}

// The kind CannotRead lets a caller tell a lack of memory from a part that was refused, which is
// Damaged.
bool OutOfMemory(LoadError& error) {
    error.kind = LoadFailure::CannotRead;
    error.message = "there is not enough memory to change the model";
    return false;
}

// Appends an element to a draft, with an empty link pair: false, error
// naming it, when the library cannot write it.
bool AppendElement(Draft& draft, const NewElement& element, std::size_t nodeCount,
                   LoadError& error) {
    ElementRecord record;
    // Checked before the draft is touched. The number used in messages is the current length,
    // which is the index the element is about to get.
    if (!RecordOf(element, nodeCount, draft.elements.size(), record, error)) return false;
    draft.elements.push_back(std::move(record));
    draft.planes.push_back(element.plane);
    draft.links.push_back(LinkPair{});
    return true;
}

}  // namespace

// Changes six bytes in place and leaves the fourth word as it is. The stored planes of elements
// that use the node are not computed again, so they still describe the old position.
void SetNode(ModelFile& model, std::size_t index, std::int16_t x, std::int16_t y, std::int16_t z) {
    const NodeRecord node = NodeAt(x, y, z, model.node(index).posExtra);
    const std::size_t at = model.nodes + NODE_RECORD_SIZE * index;
    PutU16At(model.image, at, static_cast<std::uint16_t>(node.posY));
    PutU16At(model.image, at + 2, static_cast<std::uint16_t>(node.posZ));
    PutU16At(model.image, at + 4, static_cast<std::uint16_t>(node.posX));
}

NewElement NodeListElement(const std::vector<std::uint8_t>& corners, std::uint8_t attrA) {
    NewElement element;
    element.record.type = 3;
    element.record.nodeIndices = corners;
    element.record.attrA = attrA;
    return element;
}

NewElement PlaneOnlyElement(const ElementPlaneRecord& plane) {
    NewElement element;
    element.record.type = PLANE_ONLY_TYPE;
    element.plane = plane;
    return element;
}

bool BuildModel(const NewModel& parts, ModelFile& model, LoadError& error) {
    error = {};
    try {
        // Must come before the copy below, as a longer name would run on into the counts behind
        // the field. A shorter one is followed by zeros, since the draft's header starts out
        // zeroed.
        if (parts.texture.size() > TEXTURE_NAME_SIZE) {
            return Refuse(error, "the texture name has " + std::to_string(parts.texture.size()) +
                                     " bytes, more than the " + std::to_string(TEXTURE_NAME_SIZE) +
                                     " of its field");
        }
        Draft draft;
        draft.header[0] = static_cast<std::uint8_t>(parts.headerWord & 0xFF);
        draft.header[1] = static_cast<std::uint8_t>(parts.headerWord >> 8);
        std::memcpy(draft.header + TEXTURE_NAME_OFFSET, parts.texture.data(), parts.texture.size());
        for (const auto& insert : parts.inserts) {
            draft.inserts.insert(draft.inserts.end(), insert.begin(), insert.end());
        }
        draft.root[0] = parts.root.rootElement;
        draft.root[1] = parts.root.unused;
        for (const NodeRecord& node : parts.nodes) AppendNode(draft.nodes, node);
        for (const NewElement& element : parts.elements) {
            if (!AppendElement(draft, element, parts.nodes.size(), error)) return false;
        }
        return Assemble(std::move(draft), model, error);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(error);
    }
}

// The new node goes last, so its index is the old node count and the corners of existing elements
// still name the same nodes.
bool AddNode(ModelFile& model, const NodeRecord& node, LoadError& error) {
    error = {};
    try {
        Draft draft = DraftOf(model);
        AppendNode(draft.nodes, node);
        return Assemble(std::move(draft), model, error);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(error);
    }
}

bool AddElement(ModelFile& model, const NewElement& element, LoadError& error) {
    error = {};
    try {
        Draft draft = DraftOf(model);
        if (!AppendElement(draft, element, model.nodeCount(), error)) return false;
        return Assemble(std::move(draft), model, error);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(error);
    }
}

// The index must be below the element count, since erasing at the end of a vector is undefined.
// The removed element's own links go with it: what it led to is not joined to the element that
// named it.
bool RemoveElement(ModelFile& model, std::size_t element, LoadError& error) {
    error = {};
    try {
        Draft draft = DraftOf(model);
        const auto renumber = [element](std::uint8_t& link) {
            // 255 has to be let through first: it is greater than any element a link can name and
            // would otherwise become 254, a real index. When element 2 is removed, a link of 1
            // stays, 2 becomes 255 and 5 becomes 4.
            if (link == NO_LINK || link < element) return;
            link = link == element ? NO_LINK : static_cast<std::uint8_t>(link - 1);
        };
        const auto gone = static_cast<std::ptrdiff_t>(element);
        draft.elements.erase(draft.elements.begin() + gone);
        draft.planes.erase(draft.planes.begin() + gone);
        draft.links.erase(draft.links.begin() + gone);
        for (LinkPair& link : draft.links) {
            renumber(link.frontLink);
            renumber(link.backLink);
        }
        // The root names an element by the same kind of byte. If the root itself is removed it
        // becomes 255, and the model has no root until a sequence is stored again.
        renumber(draft.root[0]);
        return Assemble(std::move(draft), model, error);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(error);
    }
}

}  // namespace kvx
