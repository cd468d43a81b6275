// A picture request and its answer as bytes, for the drawing program that
// kvx render runs: kvx itself is linked statically and loads no cairo, so
// the drawing happens in a program of its own that is handed the request
// on its standard input and answers on its standard output. Both sides are
// the same build, so numbers cross in the machine's own representation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/kvx/render/picture_request.h"

namespace kvx {

// The request's bytes.
std::vector<unsigned char> EncodePictureRequest(const KvxPictureRequest& request);

// A request read back: request points into this object's arrays.
class DecodedPictureRequest {
public:
    DecodedPictureRequest() = default;
    DecodedPictureRequest(const DecodedPictureRequest&) = delete;
    DecodedPictureRequest& operator=(const DecodedPictureRequest&) = delete;
    // False, with fault said, for bytes that are not a whole request of
    // this build: cut short, with bytes left over, or with a corner, an
    // order or a marked element out of range.
    bool Decode(std::span<const unsigned char> bytes, std::string& fault);
    const KvxPictureRequest& Get() const { return request_; }

private:
    std::vector<std::size_t> firstCorner_;
    std::vector<float> corners_;
    std::vector<float> planes_;
    std::vector<std::int32_t> order_;
    std::vector<std::int32_t> highlighted_;
    std::string highlightWords_;
    std::string legend_;
    KvxPictureRequest request_{};
};

// The answer: the picture's bytes when drawn, else why not.
std::vector<unsigned char> EncodePictureAnswer(bool drawn, std::span<const unsigned char> payload);

// Reads an answer: true with the picture in bytes, or false with the reason
// in error; false with error empty for bytes that are no answer.
bool DecodePictureAnswer(std::span<const unsigned char> answer, std::vector<std::uint8_t>& bytes,
                         std::string& error);

}  // namespace kvx
