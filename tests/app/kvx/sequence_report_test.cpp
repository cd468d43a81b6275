// How kvx words a core of elements that cannot be ordered: in full while it
// is short, one line naming the first three when it is long.
#include "app/kvx/sequence_report.h"

#include <gtest/gtest.h>

#include <string>

namespace kvx::tool {
namespace {

// count members, each cut by the plane of the next, in a ring from first.
UnorderableCore Ring(int count, int first, bool reduced) {
    UnorderableCore core;
    core.reduced = reduced;
    for (int k = 0; k < count; ++k) {
        core.members.push_back({first + k, first + (k + 1) % count});
    }
    return core;
}

TEST(CoreWords, LongCoresGetOneShortLineUnlessEveryMemberIsAsked) {
    const std::string listed = "; --json lists them with the planes that cut them";
    const struct {
        const char* what;
        UnorderableCore core;
        bool everyMember;
        std::string words;  // empty: the full description
    } cases[] = {
        {"a pair", Ring(2, 4, true), false, {}},
        {"three in a ring", Ring(3, 0, true), false, {}},
        {"five", Ring(5, 10, true), false,
         "these 5 elements cannot be ordered (10, 11, 12, ...)" + listed},
        {"five, not reduced", Ring(5, 10, false), false,
         "these 5 elements cannot be ordered (10, 11, 12, ...; the search stopped before this set "
         "could be made smaller)" +
             listed},
        {"five, every member asked for", Ring(5, 10, false), true, {}},
    };
    for (const auto& c : cases) {
        const std::string expected = c.words.empty() ? DescribeUnorderableCore(c.core) : c.words;
        EXPECT_EQ(CoreWords(c.core, c.everyMember), expected) << c.what;
    }
}

}  // namespace
}  // namespace kvx::tool
