// Running out of memory at any allocation of a run ends it with one line
// that says so, writes no file and returns 0. Its own executable, since the
// counting allocator that fails the n-th allocation replaces operator new.
#include <kvx/sequence/sequence_tree.h>

#include <cstdlib>
#include <new>
#include <set>

#include "testkit/counting_allocator.h"
#include "testkit/sample_models.h"
#include "testkit/scratch_run.h"

namespace kvx {
namespace {

using namespace kvx::testing;

// An output stream into a fixed buffer, so that what the run prints needs
// no memory of its own.
class FixedOutput : public std::streambuf {
public:
    FixedOutput() : stream_(this) { setp(buffer_, buffer_ + sizeof buffer_); }
    std::ostream& stream() { return stream_; }
    std::string text() const { return std::string(pbase(), pptr()); }

private:
    char buffer_[1 << 16];
    std::ostream stream_;
};

// One run of the dialogue on M.KVX with the failAt-th allocation failing;
// counts the allocations.
std::string RunFailingAt(std::size_t failAt, std::size_t* count = nullptr) {
    std::istringstream in("M.KVX\n");
    const std::string outputName = "OUTPUT.KVX";
    FixedOutput out;
    // Searches keep blocks for later ones in the same thread: each run
    // starts without them, so that every run makes the same allocations.
    ReleaseSearchMemory();
    int status = 0;
    {
        const CountedAllocations counted({.failAt = failAt});
        status = RunProgram(in, out.stream(), out.stream(), outputName);
        if (count != nullptr) *count = counted.count();
    }
    EXPECT_EQ(status, 0) << "failing at allocation " << failAt;
    return out.text();
}

// The end of a run's output, for a message.
std::string Tail(const std::string& out) {
    return out.size() <= 400 ? out : "..." + out.substr(out.size() - 400);
}

const struct {
    const char* words;
    bool seenHere;  // some allocation of the runs below leads to it
} NO_MEMORY_LINES[] = {
    // The loader's own words when its image or records do not fit; the
    // driver's are for what fails outside them.
    {"Unable to read KVX file: there is not enough memory", true},
    {"Not enough memory to load the model", false},
    {"Not enough memory to build the relation table", true},
    {"Not enough memory to search for a sequence", true},
    // The links are worked out with the search; storing them needs no memory.
    {"Not enough memory to store the links", false},
    {"Not enough memory to write OUTPUT.KVX", true},
};

TEST(OutOfMemory, EveryAllocationOfARunFailingEndsItWithOneLine) {
    const struct {
        const char* what;
        writer::Model model;
        const char* end;  // of the run with memory enough
    } cases[] = {
        {"a cube", writer::Cube(), "Writing file...\n"},
        {"a house", writer::House(), "Writing file...\n"},
        {"a crossing pair, whose search fails", writer::CrossingPair(), "FAILED\n"},
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        ScratchFolder folder;
        ASSERT_TRUE(writer::WriteFile("M.KVX", writer::Encode(c.model)));
        std::size_t total = 0;
        const std::string whole = RunFailingAt(0, &total);
        ASSERT_TRUE(whole.ends_with(c.end)) << c.what << ":\n" << Tail(whole);
        fs::remove("OUTPUT.KVX");
        ASSERT_GT(total, 0U);
        RecordProperty(c.what, static_cast<int>(total));
        for (std::size_t n = 1; n <= total; ++n) {
            const std::string out = RunFailingAt(n);
            std::size_t at = std::string::npos;
            std::string line;
            for (const auto& l : NO_MEMORY_LINES) {
                const std::size_t found = out.rfind(l.words);
                if (found != std::string::npos && (at == std::string::npos || found > at)) {
                    at = found;
                    line = l.words;
                }
            }
            const std::string where = std::string(c.what) + ", allocation " + std::to_string(n) +
                                      " of " + std::to_string(total);
            ASSERT_NE(at, std::string::npos) << where << ":\n" << Tail(out);
            seen.insert(line);
            // The dialogue as far as it got, then the one line, and nothing after.
            EXPECT_TRUE(whole.starts_with(out.substr(0, at))) << where << ":\n" << Tail(out);
            EXPECT_EQ(out.find('\n', at), out.size() - 1) << where << ":\n" << Tail(out);
            EXPECT_EQ(folder.Names(), std::vector<std::string>{"M.KVX"}) << where;
        }
    }
    // Each step ran out of memory at least once.
    for (const auto& l : NO_MEMORY_LINES) {
        if (l.seenHere) {
            EXPECT_TRUE(seen.contains(l.words)) << "never seen: " << l.words;
        }
    }
}

}  // namespace
}  // namespace kvx
