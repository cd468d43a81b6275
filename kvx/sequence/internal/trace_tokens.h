// The trace's tokens, made once by the compiler, and the writer's calls
// that copy them: the search's hot path, kept inline there and out of the
// installed header.
#pragma once

#include <kvx/sequence/trace_writer.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kvx {

// Every token the writer puts, made once by the compiler: index 0 "+ ",
// 1 "- ", DEPTHS + d "d." for the depths below SMALL_DEPTHS.
namespace trace_tokens {
inline constexpr std::int32_t SMALL_DEPTHS = TraceWriter::SMALL_DEPTHS;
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

void TraceWriter::PutToken(std::size_t index) {
    if (used_ + TOKEN_SLACK > BUFFER_SIZE) Drain();
    std::memcpy(buffer_.data() + used_, trace_tokens::TABLE.text[index], TOKEN_SLACK);
    used_ += trace_tokens::TABLE.length[index];
}

void TraceWriter::Depth(std::int32_t depth) {
    if (depth >= 0 && depth < SMALL_DEPTHS) {
        PutToken(static_cast<std::size_t>(depth) + trace_tokens::DEPTHS);
    } else {
        PutNumber(depth);
    }
}

void TraceWriter::Plus() { PutToken(trace_tokens::PLUS); }

void TraceWriter::Minus() { PutToken(trace_tokens::MINUS); }

}  // namespace kvx
