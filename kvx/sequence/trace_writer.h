// The search trace: depth numbers with ".", "+ " and "- ", buffered and
// handed on in large blocks, to a stream or as pieces to a sink that
// writes many at once. Nothing here flushes a stream.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/sequence/piece_sink.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace kvx {

// A stretch of trace kept as text ("3.4.+ + + 4.- ...") can be written
// again at another depth: every depth number moves by the same amount.
// Depths in a trace are never negative.
class TraceWriter {
public:
    // Writes to out, copying every stretch shorter than 64 KiB into its
    // buffer, so that the stream sees a few large writes.
    explicit TraceWriter(std::ostream& out);
    // Hands sink pieces: its own buffer's runs of tokens, and every kept
    // stretch of 1 KiB or more as it is kept.
    explicit TraceWriter(PieceSink& sink) : sink_(&sink), lentFrom_(LENT_TO_SINK) {
        pieces_.reserve(PieceSink::MAX_PIECES);
    }
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;
    ~TraceWriter() { Drain(); }

    // Depths below this have a token of their own, made by the compiler.
    static constexpr std::int32_t SMALL_DEPTHS = 1024;

    // "D." for the depth D of a new attempt; "+ " and "- ". Copies of
    // ready-made tokens, inline where the search calls them: defined with
    // the token table (kvx/sequence/internal/trace_tokens.h), the search's own.
    inline void Depth(std::int32_t depth);
    inline void Plus();
    inline void Minus();
    // Writes a kept stretch as it is. A long one is not copied but handed
    // on from where it is: it must stay as it is until the next Drain.
    void Text(std::string_view text) {
        if (text.size() >= lentFrom_) {
            Lend(text);
            return;
        }
        if (used_ + text.size() > BUFFER_SIZE) Drain();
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
    // How many bytes were written since the byte count from, if they are
    // all still held (not yet handed on); 0 if not.
    std::size_t BufferedSince(std::uint64_t from) const {
        if (from < written_ || from > bytesWritten()) return 0;
        return static_cast<std::size_t>(bytesWritten() - from);
    }
    // Copies those BufferedSince(from) bytes to out.
    void CopyBuffered(std::uint64_t from, char* out) const;
    // Hands everything held on (without flushing a stream).
    void Drain();
    std::uint64_t bytesWritten() const { return written_ + pieceBytes_ + used_ - pieceStart_; }

private:
    static constexpr std::size_t BUFFER_SIZE = 1 << 18;
    // Stretches from this long are lent rather than copied.
    static constexpr std::size_t LENT_TO_STREAM = 1 << 16;
    static constexpr std::size_t LENT_TO_SINK = 1 << 10;
    // Every token is copied as 8 bytes, of which its length count.
    static constexpr std::size_t TOKEN_SLACK = 8;

    // Writes each piece to a stream in turn.
    class StreamSink : public PieceSink {
    public:
        explicit StreamSink(std::ostream& out) : out_(out) {}
        void Write(std::span<const std::string_view> pieces) noexcept override;

    private:
        std::ostream& out_;
    };

    inline void PutToken(std::size_t index);
    void PutNumber(std::int32_t depth);
    void Lend(std::string_view text);
    // Closes the run of buffered bytes not yet in a piece as a piece.
    void ClosePiece() {
        if (used_ == pieceStart_) return;
        pieces_.emplace_back(buffer_.data() + pieceStart_, used_ - pieceStart_);
        pieceBytes_ += used_ - pieceStart_;
        pieceStart_ = used_;
    }
    // Writes text shifted to out, which has room for 3 * text.size() + 8
    // bytes; every shifted depth must be in the table. Returns the new end.
    static char* Shift(std::string_view text, std::int32_t shift, char* out);
    static bool InTable(std::int32_t shift, std::int32_t deepest) {
        return shift + deepest < SMALL_DEPTHS;
    }

    std::optional<StreamSink> streamSink_;
    PieceSink* sink_;
    std::size_t lentFrom_;
    std::array<char, BUFFER_SIZE> buffer_;  // not cleared: only what is written is read
    std::size_t used_ = 0;
    std::size_t pieceStart_ = 0;  // of the buffered bytes not yet in a piece
    // What is held: pieces (runs of the buffer and lent stretches), then
    // the buffer from pieceStart_.
    // Room for MAX_PIECES taken at the start, so that adding one never
    // allocates; untouched pages stay unmapped, unlike a cleared array.
    std::vector<std::string_view> pieces_;
    std::uint64_t pieceBytes_ = 0;  // bytes in the pieces
    std::uint64_t written_ = 0;     // bytes handed on
};

}  // namespace kvx
