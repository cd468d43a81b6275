/*
 * Builds dotted depth numbers as text and hands buffered trace bytes to the stream while keeping
 * the running byte count continuous.
 */
#include "sequence/trace_writer.h"

#include <charconv>

namespace kvx {

const std::array<TraceWriter::Token, TraceWriter::SMALL_DEPTHS>& TraceWriter::smallDepths() {
    static const std::array<Token, SMALL_DEPTHS> table = [] {
        std::array<Token, SMALL_DEPTHS> t{};
        for (std::int32_t d = 0; d < SMALL_DEPTHS; ++d) {
            Token& token = t[static_cast<std::size_t>(d)];
            char* end = std::to_chars(token.text, token.text + 7, d).ptr;
            *end++ = '.';
            token.length = static_cast<std::uint8_t>(end - token.text);
        }
        return t;
    }();
    return table;
}

void TraceWriter::PutNumber(std::int32_t depth) {
    char text[16];
    // The longest value, -2147483648, takes 11 characters and the dot one more, so 16 bytes are
    // enough.
    char* end = std::to_chars(text, text + 15, depth).ptr;
    *end++ = '.';
    Put(text, static_cast<std::size_t>(end - text));
}

void TraceWriter::Drain() {
    if (used_ == 0) return;
    out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
    // The sum written_ + used_ is the same before and after, so byte counts taken earlier stay
    // valid.
    written_ += used_;
    used_ = 0;
}

}  // namespace kvx
