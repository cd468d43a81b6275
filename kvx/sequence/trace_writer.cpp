#include <kvx/sequence/internal/trace_tokens.h>
#include <kvx/sequence/trace_writer.h>

#include <algorithm>
#include <charconv>

namespace kvx {

namespace {

// Walks a kept stretch, which our own writer made: "D." depths, "+ "
// and "- ". Calls depth(D + shift), plus() and minus() in order.
template <typename D, typename P, typename M>
void WalkTrace(std::string_view text, std::int32_t shift, D&& depth, P&& plus, M&& minus) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (*p == '+') {
            plus();
            p += 2;
        } else if (*p == '-') {
            minus();
            p += 2;
        } else {
            std::int32_t value = 0;
            for (; p < end && *p != '.'; ++p) value = value * 10 + (*p - '0');
            ++p;
            depth(value + shift);
        }
    }
}

}  // namespace

char* TraceWriter::Shift(std::string_view text, std::int32_t shift, char* out) {
    // Each token is at least 2 bytes and grows to at most 8 copied, 5 kept.
    const trace_tokens::Table& table = trace_tokens::TABLE;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (*p == '+' || *p == '-') {
            std::memcpy(out, p, 2);
            out += 2;
            p += 2;
            continue;
        }
        std::int32_t value = *p++ - '0';
        for (; *p != '.'; ++p) value = value * 10 + (*p - '0');
        ++p;
        const auto index = static_cast<std::size_t>(value + shift) + trace_tokens::DEPTHS;
        std::memcpy(out, table.text[index], TOKEN_SLACK);
        out += table.length[index];
    }
    return out;
}

void TraceWriter::ShiftedText(std::string_view text, std::int32_t shift, std::int32_t deepest) {
    if (!InTable(shift, deepest)) {
        WalkTrace(
            text, shift, [this](std::int32_t d) { Depth(d); }, [this] { Plus(); },
            [this] { Minus(); });
        return;
    }
    while (!text.empty()) {
        // The largest run of whole tokens whose output surely fits.
        std::size_t room = BUFFER_SIZE - used_;
        if (room < std::size_t{48} + TOKEN_SLACK) {  // 16 bytes of text at least
            Drain();
            room = BUFFER_SIZE;
        }
        std::size_t take = std::min(text.size(), (room - TOKEN_SLACK) / 3);
        while (take < text.size() && text[take - 1] != ' ' && text[take - 1] != '.') --take;
        char* end = Shift(text.substr(0, take), shift, buffer_.data() + used_);
        used_ = static_cast<std::size_t>(end - buffer_.data());
        text.remove_prefix(take);
    }
}

void TraceWriter::PutNumber(std::int32_t depth) {
    char text[16];
    char* end = std::to_chars(text, text + 15, depth).ptr;
    *end++ = '.';
    const auto n = static_cast<std::size_t>(end - text);
    if (used_ + n > BUFFER_SIZE) Drain();
    std::memcpy(buffer_.data() + used_, text, n);
    used_ += n;
}

TraceWriter::TraceWriter(std::ostream& out)
    : streamSink_(std::in_place, out), sink_(&*streamSink_), lentFrom_(LENT_TO_STREAM) {
    pieces_.reserve(PieceSink::MAX_PIECES);
}

void TraceWriter::Lend(std::string_view text) {
    // Room for this piece, the run before it and the run that may follow.
    if (pieces_.size() + 3 > PieceSink::MAX_PIECES) Drain();
    ClosePiece();
    pieces_.push_back(text);
    pieceBytes_ += text.size();
}

void TraceWriter::CopyBuffered(std::uint64_t from, char* out) const {
    // From the end back, since what was written since a mark is the tail.
    std::size_t left = BufferedSince(from);
    char* end = out + left;
    const auto take = [&](std::string_view piece) {
        const std::size_t n = std::min(left, piece.size());
        end -= n;
        std::memcpy(end, piece.data() + (piece.size() - n), n);
        left -= n;
    };
    take({buffer_.data() + pieceStart_, used_ - pieceStart_});
    for (std::size_t k = pieces_.size(); left > 0 && k-- > 0;) take(pieces_[k]);
}

void TraceWriter::Drain() {
    ClosePiece();
    if (pieces_.empty()) return;
    sink_->Write(pieces_);
    written_ += pieceBytes_;
    pieceBytes_ = 0;
    pieces_.clear();
    used_ = 0;
    pieceStart_ = 0;
}

void TraceWriter::StreamSink::Write(std::span<const std::string_view> pieces) noexcept {
    for (const std::string_view piece : pieces) {
        out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
}

}  // namespace kvx
