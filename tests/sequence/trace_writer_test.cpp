// The trace writer: the tokens it writes, kept stretches written again at
// other depths, and that it hands bytes on without ever flushing.
#include "sequence/trace_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kvx {
namespace {

// Collects what is written and counts the flushes asked of it.
class Recording : public std::stringbuf {
public:
    int syncs = 0;

protected:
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
    EXPECT_LT(buffer.str().size(), expected.size());
    trace.Drain();
    EXPECT_EQ(buffer.str(), expected);
    EXPECT_EQ(trace.bytesWritten(), expected.size());
    EXPECT_EQ(buffer.syncs, 0);
}

TEST(TraceWriter, KeptStretchesAtTheirOwnAndAtOtherDepths) {
    const std::string kept = "3.4.+ + + 4.- 3.- ";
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
                trace.ShiftedText(kept, c.shift, 4);
            }
            trace.Minus();
        }
        EXPECT_EQ(out.str(), std::string("+ ") + c.written + "- ") << c.shift;
    }
}

TEST(TraceWriter, StretchesLongerThanTheBuffer) {
    std::string kept;
    for (int k = 0; k < 40000; ++k) kept += (k % 2 == 0) ? "7.+ " : "8.- ";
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

TEST(TraceWriter, BufferedIsWhatWasWrittenSinceAMarkUntilItIsHandedOn) {
    std::ostringstream out;
    TraceWriter trace(out);
    trace.Depth(1);
    const std::uint64_t mark = trace.bytesWritten();
    trace.Depth(2);
    trace.Plus();
    EXPECT_EQ(trace.Buffered(mark), "2.+ ");
    EXPECT_EQ(trace.Buffered(0), "1.2.+ ");
    trace.Drain();
    EXPECT_EQ(trace.Buffered(mark), "");
    const std::uint64_t after = trace.bytesWritten();
    trace.Minus();
    EXPECT_EQ(trace.Buffered(after), "- ");
    EXPECT_EQ(trace.Buffered(after + 5), "");
}

}  // namespace
}  // namespace kvx
