// The trace writer: the tokens it writes, kept stretches written again at
// other depths, long ones lent to a sink uncopied, and that it hands bytes
// on without ever flushing.
#include <gtest/gtest.h>
#include <kvx/sequence/internal/trace_tokens.h>
#include <kvx/sequence/trace_writer.h>

#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {
namespace {

// Collects what is written and counts the flushes asked of it.
class Recording : public std::stringbuf {
public:
    int syncs = 0;

protected:
    // A flush of an std::ostream reaches its buffer through sync(), so counting here catches every
    // flush asked of the stream, while the base call keeps the usual result.
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

TEST(TraceWriter, TokensAtEveryRangeOfDepth) {
    const std::string expected = "0.+ 1.+ 9.+ 10.+ 99.+ 100.+ 1023.+ 1024.+ 123456.+ - ";
    Recording buffer;
    std::ostream out(&buffer);
    {
        // The writer lives in its own block because its destructor hands on what is still
        // buffered; the stream can only be compared in full after the block ends.
        TraceWriter trace(out);
        for (const std::int32_t d : {0, 1, 9, 10, 99, 100, 1023, 1024, 123456}) {
            trace.Depth(d);
            trace.Plus();
        }
        trace.Minus();
        EXPECT_EQ(trace.bytesWritten(), expected.size());
        EXPECT_EQ(buffer.str(), "");  // still buffered
    }
    EXPECT_EQ(buffer.str(), expected);
    EXPECT_EQ(buffer.syncs, 0);
}

TEST(TraceWriter, LongTraceGoesOutInBlocksWithoutFlushing) {
    Recording buffer;
    std::ostream out(&buffer);
    // Built with std::to_string next to the writer, so the two ways of making digits check each
    // other. The whole comes to 429928 bytes: 1290 for each full run of 300 depths, and 358 for
    // the last 100.
    std::string expected;
    TraceWriter trace(out);
    for (int k = 0; k < 100000; ++k) {
        trace.Depth(k % 300);
        expected += std::to_string(k % 300);
        expected += '.';
        if (k % 3 == 0) {
            trace.Plus();
            expected += "+ ";
        }
    }
    EXPECT_GT(buffer.str().size(), 0U);
    // Read before Drain, so some blocks have already gone out while a tail is still held back; the
    // two bounds together show both.
    EXPECT_LT(buffer.str().size(), expected.size());
    trace.Drain();
    EXPECT_EQ(buffer.str(), expected);
    EXPECT_EQ(trace.bytesWritten(), expected.size());
    // Drain passes the bytes to the stream but must leave flushing to the stream's owner.
    EXPECT_EQ(buffer.syncs, 0);
}

TEST(TraceWriter, KeptStretchesAtTheirOwnAndAtOtherDepths) {
    const std::string kept = "3.4.+ + + 4.- 3.- ";
    // The shifts change how many digits a depth takes: 7 turns 3 and 4 into 10 and 11, and 96
    // turns them into 99 and 100, so the written text can be longer than the kept one.
    const struct {
        std::int32_t shift;
        const char* written;
    } cases[] = {
        {0, "3.4.+ + + 4.- 3.- "},
        {7, "10.11.+ + + 11.- 10.- "},
        {-2, "1.2.+ + + 2.- 1.- "},
        {96, "99.100.+ + + 100.- 99.- "},
        // Past the depths made in advance.
        {1020, "1023.1024.+ + + 1024.- 1023.- "},
        {2000, "2003.2004.+ + + 2004.- 2003.- "},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        {
            TraceWriter trace(out);
            trace.Plus();
            if (c.shift == 0) {
                trace.Text(kept);
            } else {
                // The last argument matches the greatest depth in the kept text, 4 here and 8 in
                // the next test; keep it in step if the text changes.
                trace.ShiftedText(kept, c.shift, 4);
            }
            trace.Minus();
        }
        // The plus before and the minus after show that the stretch lands in order between
        // ordinary tokens.
        EXPECT_EQ(out.str(), std::string("+ ") + c.written + "- ") << c.shift;
    }
}

TEST(TraceWriter, StretchesLongerThanTheBuffer) {
    std::string kept;
    for (int k = 0; k < 40000; ++k) kept += (k % 2 == 0) ? "7.+ " : "8.- ";
    // Shift 1 keeps the text at 160000 bytes, as 7 and 8 become 8 and 9; shift 95 makes them 102
    // and 103, so it grows to 240000.
    for (const std::int32_t shift : {0, 1, 95}) {
        std::ostringstream out;
        std::string expected = "1.";
        {
            TraceWriter trace(out);
            trace.Depth(1);
            if (shift == 0) {
                trace.Text(kept);
            } else {
                trace.ShiftedText(kept, shift, 8);
            }
            trace.Plus();
        }
        for (int k = 0; k < 40000; ++k) {
            expected += std::to_string((k % 2 == 0 ? 7 : 8) + shift);
            expected += (k % 2 == 0) ? ".+ " : ".- ";
        }
        expected += "+ ";
        EXPECT_EQ(out.str(), expected) << shift;
    }
}

// What was written since a mark, as KeepTrace takes it: empty once handed on.
std::string Since(const TraceWriter& trace, std::uint64_t from) {
    // CopyBuffered gets only a pointer, so the string must first have the exact size; nothing may
    // be written or drained between the two calls.
    std::string text(trace.BufferedSince(from), '\0');
    trace.CopyBuffered(from, text.data());
    return text;
}

TEST(TraceWriter, BufferedIsWhatWasWrittenSinceAMarkUntilItIsHandedOn) {
    std::ostringstream out;
    TraceWriter trace(out);
    trace.Depth(1);
    const std::uint64_t mark = trace.bytesWritten();
    trace.Depth(2);
    trace.Plus();
    EXPECT_EQ(Since(trace, mark), "2.+ ");
    EXPECT_EQ(Since(trace, 0), "1.2.+ ");
    trace.Drain();
    EXPECT_EQ(Since(trace, mark), "");
    const std::uint64_t after = trace.bytesWritten();
    trace.Minus();
    EXPECT_EQ(Since(trace, after), "- ");
    // Six bytes came before this mark and the minus makes eight, so a mark at 11 lies past the end
    // and must give nothing.
    EXPECT_EQ(Since(trace, after + 5), "");
}

// Records the pieces handed to it, and what they held when handed.
class PieceRecorder : public PieceSink {
public:
    std::vector<std::string_view> pieces;
    std::string bytes;
    int writes = 0;

    void Write(std::span<const std::string_view> handed) noexcept override {
        ++writes;
        EXPECT_LE(handed.size(), MAX_PIECES);
        for (const std::string_view piece : handed) {
            pieces.push_back(piece);
            // The bytes are copied during the call, since a piece may point into the writer's own
            // buffer, which need not last. The views kept beside them are later compared by
            // address only.
            bytes += piece;
        }
    }
};

TEST(TraceWriter, LongStretchesGoToASinkUncopiedAndInOrder) {
    // Kept stretches of several lengths around the one from which they
    // are lent, among tokens, and more of them than one write can take.
    std::vector<std::string> kept;
    for (const std::size_t length : {4, 1020, 1024, 1028, 5000, 70000}) {
        std::string text;
        while (text.size() < length) text += "3.4.+ ";
        // These lengths all cut the six-byte pattern after a whole token: 1024 is 170 patterns and
        // "3.4.".
        kept.push_back(text.substr(0, length));
    }
    PieceRecorder sink;
    std::ostringstream stream;
    std::string expected;
    {
        TraceWriter gathered(sink);
        TraceWriter streamed(stream);
        for (int round = 0; round < 400; ++round) {
            for (const std::string& text : kept) {
                // Both writers get the same calls, so the sink and the stream must end up with
                // identical bytes.
                for (TraceWriter* trace : {&gathered, &streamed}) {
                    trace->Depth(round % 7);
                    trace->Text(text);
                }
                expected += std::to_string(round % 7) + "." + text;
            }
        }
        EXPECT_EQ(gathered.bytesWritten(), expected.size());
    }
    EXPECT_EQ(sink.bytes, expected);
    EXPECT_EQ(stream.str(), expected);
    EXPECT_GT(sink.writes, 1);
    // Every stretch of 1 KiB or more arrives as itself, where it is kept.
    std::size_t lent = 0;
    for (const std::string_view piece : sink.pieces) {
        // Comparing addresses, not contents, is what proves that nothing was copied; it needs the
        // strings in kept to stay unmoved from the first write on.
        for (const std::string& text : kept) lent += piece.data() == text.data() ? 1 : 0;
    }
    // Four of the six lengths are 1024 or more, in each of 400 rounds. The exact count also shows
    // that the 4 and 1020 byte stretches were copied.
    EXPECT_EQ(lent, 400U * 4);
}

TEST(TraceWriter, WhatWasWrittenSinceAMarkSpansLentStretches) {
    const std::string longText(3000, '+');
    PieceRecorder sink;
    TraceWriter trace(sink);
    trace.Depth(1);
    const std::uint64_t beforeText = trace.bytesWritten();
    trace.Depth(2);
    trace.Text(longText);
    trace.Minus();
    // The mark falls inside a lent stretch: 2 bytes for "1.", 2 for "2." and 1000 of the text make
    // 1004, leaving 2000 of its 3000 bytes to be returned.
    const std::uint64_t inText = beforeText + 2 + 1000;
    trace.Text(longText);
    EXPECT_EQ(Since(trace, beforeText), "2." + longText + "- " + longText);
    EXPECT_EQ(Since(trace, inText), std::string(2000, '+') + "- " + longText);
    EXPECT_EQ(Since(trace, trace.bytesWritten() - 10), std::string(10, '+'));
    trace.Drain();
    EXPECT_EQ(Since(trace, beforeText), "");
    EXPECT_EQ(sink.bytes, "1.2." + longText + "- " + longText);
}

}  // namespace
}  // namespace kvx
