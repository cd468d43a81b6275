// The search trace: depth numbers with ".", "+ " and "- ", buffered and
// handed to the stream in large blocks. Nothing here flushes the stream.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

namespace kvx {

// Every token the writer puts, made once by the compiler: index 0 "+ ",
// 1 "- ", DEPTHS + d "d." for the depths below SMALL_DEPTHS.
namespace trace_tokens {
inline constexpr std::int32_t SMALL_DEPTHS = 1024;
inline constexpr std::size_t PLUS = 0;
inline constexpr std::size_t MINUS = 1;
inline constexpr std::size_t DEPTHS = 2;
inline constexpr std::size_t COUNT = DEPTHS + SMALL_DEPTHS;
struct Table {
    char text[COUNT][8];
    std::uint8_t length[COUNT];
};
constexpr Table MakeTable() {
    Table t{};
    t.text[PLUS][0] = '+';
    t.text[PLUS][1] = ' ';
    t.length[PLUS] = 2;
    t.text[MINUS][0] = '-';
    t.text[MINUS][1] = ' ';
    t.length[MINUS] = 2;
    for (std::int32_t d = 0; d < SMALL_DEPTHS; ++d) {
        char digits[8] = {};
        std::size_t n = 0;
        for (std::int32_t v = d; n == 0 || v > 0; v /= 10) {
            digits[n++] = static_cast<char>('0' + v % 10);
        }
        char* text = t.text[DEPTHS + static_cast<std::size_t>(d)];
        for (std::size_t k = 0; k < n; ++k) text[k] = digits[n - 1 - k];
        text[n] = '.';
        t.length[DEPTHS + static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(n + 1);
    }
    return t;
}
inline constexpr Table TABLE = MakeTable();
}  // namespace trace_tokens

// A stretch of trace kept as text ("3.4.+ + + 4.- ...") can be written
// again at another depth: every depth number moves by the same amount.
// Depths in a trace are never negative.
class TraceWriter {
public:
    explicit TraceWriter(std::ostream& out) : out_(out) {}
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;
    ~TraceWriter() { Drain(); }

    // "D." for the depth D of a new attempt.
    void Depth(std::int32_t depth) {
        if (depth >= 0 && depth < SMALL_DEPTHS) {
            PutToken(static_cast<std::size_t>(depth) + DEPTHS);
        } else {
            PutNumber(depth);
        }
    }
    void Plus() { PutToken(PLUS); }
    void Minus() { PutToken(MINUS); }
    // Writes a kept stretch as it is; a long one goes to the stream from
    // where it is kept, uncopied.
    void Text(std::string_view text) {
        if (text.size() >= DIRECT_TEXT || used_ + text.size() > BUFFER_SIZE) {
            Drain();
            if (text.size() >= DIRECT_TEXT) {
                out_.write(text.data(), static_cast<std::streamsize>(text.size()));
                written_ += text.size();
                return;
            }
        }
        std::memcpy(buffer_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }
    // Writes a kept stretch with every depth moved by shift; deepest is at
    // least its deepest depth as kept.
    void ShiftedText(std::string_view text, std::int32_t shift, std::int32_t deepest);
    // The stretch with every depth moved by shift, written to out, which
    // has room for 3 * text.size() + 8 bytes; false, writing nothing, when
    // a shifted depth (at most shift + deepest) has no ready-made token.
    // Returns the new end in end.
    static bool RenderShifted(std::string_view text, std::int32_t shift, std::int32_t deepest,
                              char* out, char*& end) {
        if (!InTable(shift, deepest)) return false;
        end = Shift(text, shift, out);
        return true;
    }
    // The text written since the byte count from, if it is all still in
    // the buffer; empty if not.
    std::string_view Buffered(std::uint64_t from) const {
        if (from < written_ || from > written_ + used_) return {};
        return {buffer_.data() + (from - written_),
                static_cast<std::size_t>(written_ + used_ - from)};
    }
    // Hands everything buffered to the stream (without flushing the stream).
    void Drain();
    std::uint64_t bytesWritten() const { return written_ + used_; }

private:
    static constexpr std::int32_t SMALL_DEPTHS = trace_tokens::SMALL_DEPTHS;
    // Large enough to hold the longest kept trace as it is written, so
    // that it can be taken from here (SearchOptions::flatTraceLimit).
    static constexpr std::size_t BUFFER_SIZE = 1 << 18;
    static constexpr std::size_t DIRECT_TEXT = 1 << 16;
    // Every token is copied as 8 bytes, of which its length count.
    static constexpr std::size_t TOKEN_SLACK = 8;
    static constexpr std::size_t PLUS = trace_tokens::PLUS;
    static constexpr std::size_t MINUS = trace_tokens::MINUS;
    static constexpr std::size_t DEPTHS = trace_tokens::DEPTHS;

    void PutToken(std::size_t index) {
        if (used_ + TOKEN_SLACK > BUFFER_SIZE) Drain();
        std::memcpy(buffer_.data() + used_, trace_tokens::TABLE.text[index], TOKEN_SLACK);
        used_ += trace_tokens::TABLE.length[index];
    }
    void PutNumber(std::int32_t depth);
    // Writes text shifted to out, which has room for 3 * text.size() + 8
    // bytes; every shifted depth must be in the table. Returns the new end.
    static char* Shift(std::string_view text, std::int32_t shift, char* out);
    static bool InTable(std::int32_t shift, std::int32_t deepest) {
        return shift + deepest < SMALL_DEPTHS;
    }

    std::ostream& out_;
    std::array<char, BUFFER_SIZE> buffer_;  // not cleared: only what is written is read
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace kvx
