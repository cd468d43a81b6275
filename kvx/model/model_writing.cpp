// Writing a ModelFile back in the KVX layout.
#include <kvx/model/model_file.h>

#include <cassert>
#include <cstring>

namespace kvx {

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutBytes(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& image,
              std::size_t at, std::size_t n) {
    if (n == 0) return;
    const std::size_t old = out.size();
    out.resize(old + n);
    std::memcpy(out.data() + old, image.data() + at, n);
}

// Writes the record at p, which has room for its length; returns the end.
template <RecordFormId Id>
std::uint8_t* WriteAs(const ElementRecord& record, std::uint8_t* p) {
    constexpr RecordForm form = FormOf(Id);
    const std::size_t n = form.HasCountByte() ? record.count : form.fixedCount;
    assert(record.nodeIndices.size() >= n);
    assert(form.cornerBytes < 2 || record.secondBytes.size() >= n);
    assert(form.cornerBytes < 3 || record.thirdBytes.size() >= n);
    if constexpr (form.prefixBytes != 0) {
        p[0] = record.prefix[0];
        p[1] = record.prefix[1];
    }
    p[form.TypeAt()] = record.type;
    if constexpr (form.HasCountByte()) p[form.CountAt()] = record.count;
    std::uint8_t* corner = p + form.FirstNodeAt();
    constexpr std::size_t stride = form.cornerBytes;
    for (std::size_t j = 0; j < n; ++j) corner[stride * j] = record.nodeIndices[j];
    if constexpr (stride >= 2) {
        for (std::size_t j = 0; j < n; ++j) corner[stride * j + 1] = record.secondBytes[j];
    }
    if constexpr (stride >= 3) {
        for (std::size_t j = 0; j < n; ++j) corner[stride * j + 2] = record.thirdBytes[j];
    }
    // attrA, then attrB, whichever side of the corners they lie on.
    for (std::size_t k = 0; k < form.leadingAttributes; ++k) {
        p[form.LeadingAttributesAt() + k] = record.attribute(k);
    }
    for (std::size_t k = 0; k < form.trailingAttributes; ++k) {
        p[form.TrailingAttributesAt(n) + k] = record.attribute(form.leadingAttributes + k);
    }
    return p + form.Length(n);
}

// A prefixed record goes back in the form it was read in, whatever its
// prefix and type, so that every loadable file round-trips.
std::uint8_t* WriteRecordAt(const ElementRecord& record, std::uint8_t* p) {
    return WithRecordForm(record.formId(),
                          [&](auto form) { return WriteAs<form.value>(record, p); });
}

}  // namespace

std::size_t EncodedRecordSize(const ElementRecord& record) {
    const RecordForm& form = record.form();
    return form.Length(form.HasCountByte() ? record.count : form.fixedCount);
}

std::size_t EncodedEntrySize(const ModelFile& model, const ElementRecord& element) {
    if (element.IsPlaneOnly() && !element.IsPrefixed()) return 1;
    std::size_t size = EncodedRecordSize(element) + 1;
    for (const std::uint32_t p : element.subIndices) {
        assert(p < model.subElements.size());
        size += EncodedRecordSize(model.subElements[p]);
    }
    return size;
}

void ModelFile::WriteRecord(const ElementRecord& record, std::vector<std::uint8_t>& out) const {
    const std::size_t at = out.size();
    out.resize(at + EncodedRecordSize(record));
    WriteRecordAt(record, out.data() + at);
}

std::vector<std::uint8_t> ModelFile::Encode() const {
    std::vector<std::uint8_t> out;
    // Only a loaded model has a header and tables to write.
    if (image.size() < HEADER_SIZE) return out;
    const std::size_t elementCount = elements.size();
    out.reserve(image.size());
    PutBytes(out, image, 0, HEADER_SIZE);
    PutBytes(out, image, inserts, INSERT_RECORD_SIZE * (std::size_t{insertCount()} - 1));
    for (const ElementPlaneRecord& p : planes) {
        PutU16(out, static_cast<std::uint16_t>(p.normalY));
        PutU16(out, static_cast<std::uint16_t>(p.normalZ));
        PutU16(out, static_cast<std::uint16_t>(p.normalX));
        const auto d = static_cast<std::uint32_t>(p.planeDistance);
        PutU16(out, static_cast<std::uint16_t>(d & 0xFFFF));
        PutU16(out, static_cast<std::uint16_t>(d >> 16));
        PutU16(out, p.planeExtra);
    }
    PutBytes(out, image, root, ROOT_RECORD_SIZE);
    PutBytes(out, image, links, LINK_PAIR_SIZE * elementCount);
    PutBytes(out, image, nodes, NODE_RECORD_SIZE * std::size_t{nodeCount()});
    // Offsets of the entries as written back to back; for a file laid out
    // as the format requires they equal the loaded ones. Load has rejected
    // any model whose offsets would not fit in 16 bits.
    std::size_t at = out.size() + ELEMENT_OFFSET_SIZE * elementCount;
    for (const ElementRecord& e : elements) {
        PutU16(out, static_cast<std::uint16_t>(at));
        at += EncodedEntrySize(*this, e);
    }
    // The entries, laid out in place in the room their sizes add up to.
    const std::size_t entries = out.size();
    out.resize(at);
    std::uint8_t* p = out.data() + entries;
    for (const ElementRecord& e : elements) {
        if (!e.IsPlaneOnly() || e.IsPrefixed()) {
            p = WriteRecordAt(e, p);
            for (const std::uint32_t sub : e.subIndices) p = WriteRecordAt(subElements[sub], p);
        }
        *p++ = ENTRY_TERMINATOR;
    }
    assert(p == out.data() + out.size());
    return out;
}

}  // namespace kvx
