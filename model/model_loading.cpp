// Reading a KVX file into a ModelFile, with every claim of the header,
// the offset table and the records checked against the bytes present.
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include "model/model_file.h"

namespace kvx {

std::string LoadError::Describe() const {
    switch (kind) {
        case LoadFailure::None:
            return {};
        case LoadFailure::CannotOpen:
            // Load sets no message for this kind, so there is no detail to add.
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

// Decodes one record at a time from the image for one element, whose index serves only the error
// text. It holds references, so the image and the error must outlive it.
class EntryDecoder {
public:
    EntryDecoder(const std::vector<std::uint8_t>& image, std::size_t element, LoadError& error)
        : image_(image), element_(element), error_(error) {}

    // Decodes the record whose first byte is under the cursor. Fails without
    // reading when the record's bytes run past the end of the image.
    bool DecodeRecord(std::size_t& cursor, ElementRecord& record, bool sub) {
        const std::size_t start = cursor;
        // The cursor must already be inside the image; LoadImage checks that before each call.
        const std::uint8_t first = image_[cursor];
        record.type = first;
        std::size_t need = 0;  // the record's length, known once its count is
        switch (first) {
            case 1:
                need = 4;
                break;
            case 2:
                need = 3;
                break;
            case 3:
                // The count byte must itself be present before it can tell the full length, so a
                // record cut off here is reported as needing 2 bytes.
                if (!Has(start, 2, sub)) return false;
                // Type, count, one byte per node and an attribute: a count of 4 needs 7 bytes.
                need = 3 + std::size_t{image_[start + 1]};
                break;
            case 4:
                if (!Has(start, 2, sub)) return false;
                // Each node takes two bytes here, so a count of 4 needs 3 + 8 = 11.
                need = 3 + 2 * std::size_t{image_[start + 1]};
                break;
            case 0:
            case 5:
            case 6:
                if (!Has(start, 2, sub)) return false;
                // Three bytes per node and two attributes at the end: a count of 4 needs 4 + 12 =
                // 16.
                need = 4 + 3 * std::size_t{image_[start + 1]};
                break;
            default:  // 7 to 254: two prefix bytes, a type, a node-triples body
                if (!Has(start, 4, sub)) return false;
                need = 6 + 3 * std::size_t{image_[start + 3]};
                break;
        }
        if (!Has(start, need, sub)) return false;
        // The check above covers every read below.
        const std::uint8_t* p = &image_[start];
        switch (first) {
            case 1:
                // No count is stored for this type; its length is fixed by the two nodes.
                record.count = 2;
                record.nodeIndices = {p[1], p[2]};
                record.attrA = p[3];
                break;
            case 2:
                record.count = 1;
                // The attribute comes before the node here, unlike in the other types.
                record.attrA = p[1];
                record.nodeIndices = {p[2]};
                break;
            case 3:
                record.count = p[1];
                record.nodeIndices.assign(p + 2, p + 2 + record.count);
                record.attrA = p[2 + record.count];
                break;
            case 4:
                record.count = p[1];
                // Node indices and second bytes alternate. With a count of 2, the indices are p[2]
                // and p[4], the second bytes p[3] and p[5], and the attribute is p[6].
                for (std::size_t j = 0; j < record.count; ++j) {
                    record.nodeIndices.push_back(p[2 + 2 * j]);
                    record.secondBytes.push_back(p[3 + 2 * j]);
                }
                record.attrA = p[2 + 2 * std::size_t{record.count}];
                break;
            case 0:
            case 5:
            case 6:
                DecodeTriples(p + 1, record);
                break;
            default:
                record.prefix[0] = p[0];
                record.prefix[1] = p[1];
                // Replaces the type set from the first byte, which turned out to be a prefix; the
                // real type is the third byte.
                record.type = p[2];
                DecodeTriples(p + 3, record);
                break;
        }
        // Moves only on success, to the byte after the record, where the next sub-element record
        // or the terminator is expected.
        cursor = start + need;
        return true;
    }

private:
    // p points at the count byte, and the caller has checked the whole body of 3 + 3n bytes. For n
    // = 2 the triples are p[1] to p[3] and p[4] to p[6], and the attributes p[7] and p[8].
    static void DecodeTriples(const std::uint8_t* p, ElementRecord& record) {
        record.count = p[0];
        const std::size_t n = record.count;
        record.nodeIndices.resize(n);
        record.secondBytes.resize(n);
        record.thirdBytes.resize(n);
        for (std::size_t j = 0; j < n; ++j) {
            record.nodeIndices[j] = p[1 + 3 * j];
            record.secondBytes[j] = p[2 + 3 * j];
            record.thirdBytes[j] = p[3 + 3 * j];
        }
        record.attrA = p[1 + 3 * n];
        record.attrB = p[2 + 3 * n];
    }

    bool Has(std::size_t start, std::size_t length, bool sub) {
        // A record may end exactly at the end of the image. The sum cannot wrap, because a length
        // is at most 6 + 3 * 255 = 771.
        if (start + length <= image_.size()) return true;
        error_.kind = LoadFailure::Damaged;
        error_.message = "element " + Num(element_) + ": its " +
                         (sub ? "sub-element record" : "record") + " at byte " + Num(start) +
                         " needs " + Num(length) + " bytes and runs past the end of the file (" +
                         Num(image_.size()) + " bytes)";
        return false;
    }

    const std::vector<std::uint8_t>& image_;
    std::size_t element_;
    LoadError& error_;
};

// Returns false so that a failed check can report and leave in one statement.
bool Damaged(LoadError& error, std::string message) {
    error.kind = LoadFailure::Damaged;
    error.message = std::move(message);
    return false;
}

}  // namespace

bool ModelFile::Load(const std::string& name, LoadError& error) {
    error = {};
    std::error_code ec;
    // Asked first because some platforms let a directory be opened as a stream. With ec the call
    // does not throw; if it fails, the open below decides.
    if (!name.empty() && std::filesystem::is_directory(name, ec)) {
        error.kind = LoadFailure::CannotRead;
        error.message = "it is a directory";
        return false;
    }
    std::ifstream in(name, std::ios::binary);
    if (name.empty() || !in) {
        error.kind = LoadFailure::CannotOpen;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which must be caught before the cast to an unsigned size below.
    if (end < 0 || !in) {
        error.kind = LoadFailure::CannotRead;
        error.message = "its size cannot be found";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
    in.read(reinterpret_cast<char*>(bytes.data()), end);
    // An empty file passes with 0 of 0 bytes and is then refused by LoadImage as shorter than the
    // header.
    if (in.gcount() != end) {
        error.kind = LoadFailure::CannotRead;
        error.message = "only " + Num(static_cast<std::uint64_t>(in.gcount())) + " of its " +
                        Num(static_cast<std::uint64_t>(end)) + " bytes could be read";
        return false;
    }
    // Up to here the model is untouched, so a file that cannot be read leaves its earlier
    // contents; LoadImage clears them first.
    return LoadImage(std::move(bytes), error);
}

// Starts from an empty model, and every failure after the image is taken over resets it again, so
// a false result leaves no half-loaded state.
bool ModelFile::LoadImage(std::vector<std::uint8_t> bytes, LoadError& error) {
    *this = ModelFile{};
    error = {};
    // Taken now because bytes is moved into image further down, while later checks and messages
    // still use the size.
    const std::uint64_t size = bytes.size();
    if (size < HEADER_SIZE) {
        return Damaged(error, "the file is " + Num(size) + " bytes, shorter than the " +
                                  Num(HEADER_SIZE) + "-byte header");
    }
    const std::uint16_t insertCount = ReadU16(&bytes[INSERT_COUNT_OFFSET]);
    const std::uint16_t nodeCount = ReadU16(&bytes[NODE_COUNT_OFFSET]);
    const std::uint16_t elementCount = ReadU16(&bytes[ELEMENT_COUNT_OFFSET]);
    // One less than this count is used as the number of records, which would wrap around for 0.
    if (insertCount == 0) {
        return Damaged(error,
                       "the insert count is 0; it must be at least 1 (one more than the number "
                       "of insert records)");
    }
    const SectionLayout at = LayoutFor(insertCount, nodeCount, elementCount);
    // Every table is checked against the file size before anything is
    // allocated for it, so inflated counts cost nothing.
    struct Table {
        const char* name;
        std::uint64_t begin, end;
        std::uint64_t records;
    };
    // In file order, each table ending where the next begins, so the error names the first one
    // that does not fit.
    const Table tables[] = {
        {"insert table", at.inserts, at.planes, std::uint64_t{insertCount} - 1},
        {"plane table", at.planes, at.root, elementCount},
        {"root record", at.root, at.links, 1},
        {"link table", at.links, at.nodes, elementCount},
        {"node table", at.nodes, at.elementOffsets, nodeCount},
        {"element offset table", at.elementOffsets, at.elementData, elementCount},
    };
    for (const Table& t : tables) {
        // end is one past the last byte: a table ending at 100 fits a file of 100 bytes, and its
        // last byte is 99.
        if (t.end > size) {
            return Damaged(error, std::string("the ") + t.name + " (" + Num(t.records) +
                                      (t.records == 1 ? " record" : " records") + ", bytes " +
                                      Num(t.begin) + " to " + Num(t.end - 1) +
                                      ") runs past the end of the file (" + Num(size) + " bytes)");
        }
    }

    // Taken over only once all tables fit. The offsets kept with it are what link, setLink and
    // node use to index the image.
    image = std::move(bytes);
    inserts = at.inserts;
    root = at.root;
    links = at.links;
    nodes = at.nodes;
    elementOffsets = at.elementOffsets;
    planes.resize(elementCount);
    for (std::size_t i = 0; i < elementCount; ++i) {
        const std::uint8_t* p = &image[at.planes + PLANE_RECORD_SIZE * i];
        // The normal is stored in the order Y, Z, X, not X, Y, Z.
        planes[i].normalY = ReadI16(p);
        planes[i].normalZ = ReadI16(p + 2);
        planes[i].normalX = ReadI16(p + 4);
        planes[i].planeDistance = ReadI32(p + 6);
        planes[i].planeExtra = ReadU16(p + 10);
    }

    elements.resize(elementCount);
    // Where each entry will lie when written back to back: an offset past
    // 65535 cannot be stored, and the running total also bounds how much a
    // file whose offsets all point at one long entry can make us decode.
    std::uint64_t writtenAt = at.elementData;
    for (std::size_t i = 0; i < elementCount; ++i) {
        const std::uint64_t offset = elementOffset(i);
        if (offset < at.elementData) {
            *this = ModelFile{};
            return Damaged(error, "element " + Num(i) + " begins at byte " + Num(offset) +
                                      ", before the element data (which begins at byte " +
                                      Num(at.elementData) + ")");
        }
        if (offset >= size) {
            *this = ModelFile{};
            return Damaged(error, "element " + Num(i) + " begins at byte " + Num(offset) +
                                      ", past the end of the file (" + Num(size) + " bytes)");
        }
        // Only the start of an entry must fit, so one beginning at exactly 65535 passes even
        // though it ends later.
        if (writtenAt > std::numeric_limits<std::uint16_t>::max()) {
            *this = ModelFile{};
            return Damaged(error, "element " + Num(i) + " would begin at byte " + Num(writtenAt) +
                                      " when the entries are written back to back, past the "
                                      "65535 that an element offset can hold");
        }
        EntryDecoder decoder(image, i, error);
        ElementRecord& element = elements[i];
        std::size_t cursor = offset;
        // Such an entry is this single byte, with no terminator. It must be caught before
        // DecodeRecord, which takes at least three bytes for any first byte.
        if (image[cursor] == PLANE_ONLY_TYPE) {
            element.type = PLANE_ONLY_TYPE;
            writtenAt += 1;
            continue;
        }
        // The decoder has already filled in error, which the reset does not touch.
        if (!decoder.DecodeRecord(cursor, element, false)) {
            *this = ModelFile{};
            return false;
        }
        if (!element.IsPlaneOnly()) {
            // n is a copy because the failure branch resets the model, and nodeIndices with it,
            // before n is printed.
            for (const std::uint8_t n : element.nodeIndices) {
                if (n >= nodeCount) {
                    *this = ModelFile{};
                    return Damaged(error, "element " + Num(i) + " uses node " + Num(n) +
                                              ", but the model has only " + Num(nodeCount) +
                                              (nodeCount == 1 ? " node" : " nodes"));
                }
            }
        }
        // Each pass consumes at least three bytes or stops, so the loop ends
        // at the terminator or at the end of the image.
        while (true) {
            // A record may end exactly at the end of the image, so this must come before the byte
            // is read.
            if (cursor >= size) {
                *this = ModelFile{};
                return Damaged(error, "element " + Num(i) + " (at byte " + Num(offset) +
                                          ") has no terminator byte before the end of the file (" +
                                          Num(size) + " bytes)");
            }
            // True only in the first pass, since each later one follows a stored sub-element. It
            // keeps the byte right after the element's own record: the terminator or the first
            // sub-element's first byte.
            if (element.subIndices.empty()) element.nextByte = image[cursor];
            if (image[cursor] == ENTRY_TERMINATOR) break;
            ElementRecord sub;
            if (!decoder.DecodeRecord(cursor, sub, true)) {
                *this = ModelFile{};
                return false;
            }
            // The size before the push is the index the new record gets: with 5 stored already, it
            // is 5. Indices stay valid when subElements grows, as pointers would not.
            element.subIndices.push_back(static_cast<std::uint32_t>(subElements.size()));
            subElements.push_back(std::move(sub));
        }
        // The cursor rests on the terminator, and the 1 counts it. An entry at 2000 holding one
        // 4-byte record leaves the cursor at 2004 and adds 5.
        writtenAt += cursor + 1 - offset;
    }
    return true;
}

// A name that fills the whole field has no terminating zero, hence the bound. The view points into
// image and lasts only as long as those bytes do.
std::string_view ModelFile::textureName() const {
    const char* p = reinterpret_cast<const char*>(&image[TEXTURE_NAME_OFFSET]);
    std::size_t n = 0;
    while (n < TEXTURE_NAME_SIZE && p[n] != '\0') ++n;
    return {p, n};
}

LinkPair ModelFile::link(std::size_t element) const {
    const std::size_t at = links + LINK_PAIR_SIZE * element;
    return {image[at], image[at + 1]};
}

// Writes straight into the image, so link returns the new pair at once. The element must be below
// the element count.
void ModelFile::setLink(std::size_t element, LinkPair pair) {
    const std::size_t at = links + LINK_PAIR_SIZE * element;
    image[at] = pair.frontLink;
    image[at + 1] = pair.backLink;
}

// Decoded afresh from the image on each call. The index must be below the node count; the first
// three fields are signed and the fourth is not.
NodeRecord ModelFile::node(std::size_t index) const {
    const std::uint8_t* p = &image[nodes + NODE_RECORD_SIZE * index];
    return {ReadI16(p), ReadI16(p + 2), ReadI16(p + 4), ReadU16(p + 6)};
}

}  // namespace kvx
