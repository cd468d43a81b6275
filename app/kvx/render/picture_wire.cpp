/*
 * Turns a picture request into one run of bytes and back, and does the same for the answer. Writer
 * appends values just as they lie in memory, without padding between them, and Reader takes them
 * off the front, so both ends need the same type sizes and byte order. EncodePictureRequest and
 * DecodedPictureRequest::Decode have to name the same fields in the same order. Decode checks
 * counts, offsets and indices before it sets the request's pointers; an answer is one tag byte
 * followed by the picture or the error text.
 */
#include "app/kvx/render/picture_wire.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace kvx {

namespace {

// Told apart from any other bytes on the drawing program's input, and from
// a request of a build whose request is laid out differently.
constexpr unsigned char REQUEST_TAG[8] = {'K', 'V', 'X', 'P', 'I', 'C', 1, sizeof(std::size_t)};
constexpr unsigned char ANSWER_DRAWN = 1;
constexpr unsigned char ANSWER_FAILED = 0;

class Writer {
public:
    template <typename T>
    void Put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        Raw(&value, sizeof value);
    }
    template <typename T>
    void PutArray(const T* values, std::size_t count) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (count != 0) Raw(values, count * sizeof(T));
    }
    // The length goes first and no terminator is sent; a null text is sent as an empty one.
    void PutText(const char* text) {
        const std::size_t size = text == nullptr ? 0 : std::strlen(text);
        Put(size);
        PutArray(text, size);
    }
    void Raw(const void* data, std::size_t size) {
        const auto* from = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), from, from + size);
    }
    std::vector<unsigned char> bytes;
};

class Reader {
public:
    explicit Reader(std::span<const unsigned char> bytes) : rest_(bytes) {}
    template <typename T>
    bool Get(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        return Raw(&value, sizeof value);
    }
    // count values into to; a count the bytes left cannot hold is refused
    // before anything is made.
    template <typename T>
    bool GetArray(std::vector<T>& to, std::size_t count) {
        // Divides rather than multiplies, as count * sizeof(T) could wrap round and pass: with 10
        // bytes left, at most 2 four-byte values are accepted.
        if (count > rest_.size() / sizeof(T)) return false;
        to.resize(count);
        return count == 0 || Raw(to.data(), count * sizeof(T));
    }
    bool GetText(std::string& text) {
        std::size_t size = 0;
        if (!Get(size) || size > rest_.size()) return false;
        text.assign(reinterpret_cast<const char*>(rest_.data()), size);
        rest_ = rest_.subspan(size);
        return true;
    }
    // When too little is left, nothing is copied or consumed. The copy goes through memcpy because
    // values in the stream are not aligned.
    bool Raw(void* to, std::size_t size) {
        if (size > rest_.size()) return false;
        std::memcpy(to, rest_.data(), size);
        rest_ = rest_.subspan(size);
        return true;
    }
    bool AtEnd() const { return rest_.empty(); }

private:
    std::span<const unsigned char> rest_;
};

// The sign is tested first, since a negative index cast to size_t would become a huge one.
// Duplicates pass.
bool AllBelow(const std::vector<std::int32_t>& indices, std::size_t count) {
    for (const std::int32_t i : indices) {
        if (i < 0 || static_cast<std::size_t>(i) >= count) return false;
    }
    return true;
}

}  // namespace

std::vector<unsigned char> EncodePictureRequest(const KvxPictureRequest& r) {
    Writer w;
    w.Raw(REQUEST_TAG, sizeof REQUEST_TAG);
    w.Put(r.format);
    w.Put(r.elementCount);
    // The last offset is the total number of corners, so firstCorner needs elementCount + 1
    // entries even when there are no elements.
    const std::size_t cornerCount = r.firstCorner[r.elementCount];
    w.Put(cornerCount);
    w.PutArray(r.firstCorner, r.elementCount + 1);
    w.PutArray(r.corners, 3 * cornerCount);
    w.PutArray(r.planes, 4 * r.elementCount);
    w.Put(r.orderCount);
    w.PutArray(r.order, r.orderCount);
    w.Put(r.camera);
    w.Put(r.cameraEmpty);
    w.Put(r.width);
    w.Put(r.height);
    w.Put(r.labels);
    w.Put(r.labelRanks);
    w.Put(r.highlightedCount);
    w.PutArray(r.highlighted, r.highlightedCount);
    w.Put(r.highlightColour);
    w.PutText(r.highlightWords);
    w.PutText(r.legend);
    // A member is not moved on return by itself; without the move the whole request would be
    // copied.
    return std::move(w.bytes);
}

bool DecodedPictureRequest::Decode(std::span<const unsigned char> bytes, std::string& fault) {
    Reader in(bytes);
    KvxPictureRequest& r = request_;
    unsigned char tag[sizeof REQUEST_TAG] = {};
    if (!in.Raw(tag, sizeof tag) || std::memcmp(tag, REQUEST_TAG, sizeof tag) != 0) {
        fault = "not a picture request of this build";
        return false;
    }
    std::size_t cornerCount = 0;
    std::size_t orderCount = 0;
    std::size_t highlightedCount = 0;
    // The order of the terms matters: each runs only if those before it succeeded. The two limits
    // come before the arrays, so that elementCount + 1, 4 * elementCount and 3 * cornerCount
    // cannot wrap round to small counts that GetArray would accept. AtEnd comes last and refuses
    // bytes left over.
    const bool whole = in.Get(r.format) && in.Get(r.elementCount) && in.Get(cornerCount) &&
                       r.elementCount < std::numeric_limits<std::size_t>::max() / 4 &&
                       cornerCount < std::numeric_limits<std::size_t>::max() / 3 &&
                       in.GetArray(firstCorner_, r.elementCount + 1) &&
                       in.GetArray(corners_, 3 * cornerCount) &&
                       in.GetArray(planes_, 4 * r.elementCount) && in.Get(orderCount) &&
                       in.GetArray(order_, orderCount) && in.Get(r.camera) &&
                       in.Get(r.cameraEmpty) && in.Get(r.width) && in.Get(r.height) &&
                       in.Get(r.labels) && in.Get(r.labelRanks) && in.Get(highlightedCount) &&
                       in.GetArray(highlighted_, highlightedCount) && in.Get(r.highlightColour) &&
                       in.GetText(highlightWords_) && in.GetText(legend_) && in.AtEnd();
    if (!whole) {
        fault = "the picture request is cut short or too long";
        return false;
    }
    // Each element's corners follow the one before's, up to the last corner.
    bool cornersInOrder = firstCorner_[0] == 0 && firstCorner_[r.elementCount] == cornerCount;
    // With both ends fixed, rising offsets keep each one within the corners. Offsets 0, 5, 3 with
    // 3 corners have the right ends but fail here at 5 > 3; equal neighbours pass, as an element
    // may have no corners.
    for (std::size_t e = 0; cornersInOrder && e < r.elementCount; ++e) {
        cornersInOrder = firstCorner_[e] <= firstCorner_[e + 1];
    }
    if (!cornersInOrder || !AllBelow(order_, r.elementCount) ||
        !AllBelow(highlighted_, r.elementCount)) {
        fault = "the picture request names a corner or an element it does not hold";
        return false;
    }
    // The request points into this object's own vectors and strings, so it is good only while they
    // live unchanged. A decode that fails returns before this, though it may already have
    // overwritten plain fields such as width.
    r.firstCorner = firstCorner_.data();
    r.corners = corners_.data();
    r.planes = planes_.data();
    r.order = order_.data();
    r.orderCount = orderCount;
    r.highlighted = highlighted_.data();
    r.highlightedCount = highlightedCount;
    r.highlightWords = highlightWords_.c_str();
    r.legend = legend_.c_str();
    return true;
}

std::vector<unsigned char> EncodePictureAnswer(bool drawn, std::span<const unsigned char> payload) {
    std::vector<unsigned char> answer;
    answer.reserve(payload.size() + 1);
    answer.push_back(drawn ? ANSWER_DRAWN : ANSWER_FAILED);
    answer.insert(answer.end(), payload.begin(), payload.end());
    return answer;
}

// False comes in two kinds. An answer that is empty or has an unknown first byte leaves error
// empty, which DrawPicture takes as no answer and words itself; a failed drawing puts its own text
// there, so the bytes 0, n, o give the error "no".
bool DecodePictureAnswer(std::span<const unsigned char> answer, std::vector<std::uint8_t>& bytes,
                         std::string& error) {
    bytes.clear();
    error.clear();
    if (answer.empty() || (answer[0] != ANSWER_DRAWN && answer[0] != ANSWER_FAILED)) {
        return false;
    }
    const std::span<const unsigned char> payload = answer.subspan(1);
    if (answer[0] == ANSWER_FAILED) {
        error.assign(payload.begin(), payload.end());
        return false;
    }
    bytes.assign(payload.begin(), payload.end());
    return true;
}

}  // namespace kvx
