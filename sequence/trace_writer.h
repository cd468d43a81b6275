// The search trace: depth numbers with ".", "+ " and "- ", buffered and
// handed to the stream in large blocks. Nothing here flushes the stream.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

namespace kvx {

class TraceWriter {
public:
    explicit TraceWriter(std::ostream& out) : out_(out) {}
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;
    ~TraceWriter() { Drain(); }

    // "D." for the depth D of a new attempt.
    void Depth(std::int32_t depth) {
        if (depth >= 0 && depth < SMALL_DEPTHS) {
            const Token& t = smallDepths()[static_cast<std::size_t>(depth)];
            Put(t.text, t.length);
        } else {
            PutNumber(depth);
        }
    }
    void Plus() { Put("+ ", 2); }
    void Minus() { Put("- ", 2); }
    // Hands everything buffered to the stream (without flushing the stream).
    void Drain();
    std::uint64_t bytesWritten() const { return written_ + used_; }

private:
    static constexpr std::int32_t SMALL_DEPTHS = 1024;
    static constexpr std::size_t BUFFER_SIZE = 1 << 16;
    struct Token {
        char text[8];
        std::uint8_t length;
    };
    static const std::array<Token, SMALL_DEPTHS>& smallDepths();

    void Put(const char* text, std::size_t n) {
        if (used_ + n > BUFFER_SIZE) Drain();
        for (std::size_t k = 0; k < n; ++k) buffer_[used_ + k] = text[k];
        used_ += n;
    }
    void PutNumber(std::int32_t depth);

    std::ostream& out_;
    std::array<char, BUFFER_SIZE> buffer_{};
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace kvx
