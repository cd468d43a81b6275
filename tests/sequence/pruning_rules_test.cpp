// Each rule that fails or shrinks a sub-list without searching, alone, on
// relation tables small enough to read: one row where the rule applies and
// one where it just does not. The search's comparisons with the plain
// search show the rules together; these show which rule does what.
#include <gtest/gtest.h>
#include <kvx/sequence/internal/crossing_rule.h>
#include <kvx/sequence/internal/failure_rules.h>
#include <kvx/sequence/internal/plane_masks.h>

#include <string>
#include <vector>

#include "testkit/relation_tables.h"

namespace kvx {
namespace {

using namespace kvx::test;

// Lists of up to 64 members: one word of a set.
constexpr std::size_t W = 1;

enum class Rule {
    Crossing,     // BreaksCrossingRule: a member cuts its own plane, or a pair has no separator
    FreeMembers,  // WithoutFreeMembers: what is left
    ClosedBlockedGroup,    // HasClosedBlockedGroup
    GrowsFromPair,         // GrowsIntoClosedBlockedGroup from members 0 and 1
    Closure,               // SeparationClosure of members 0 and 1
    Groups,                // SplitIntoGroups: how many
    SeparatorsOutOfReach,  // SeparatorsOutOfReach for the crossing pair 0, 1
};

std::string Members(const ElementSet& s) {
    std::string text = "{";
    ForEach<W>(s, [&](std::size_t p) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(p);
    });
    return text + "}";
}

// The rule's verdict on the whole list, in words.
std::string Apply(Rule rule, const RelationTable& table) {
    const std::vector<std::int32_t> list = AllElements(table.size);
    const PlaneMasks masks(table, list);
    const ElementSet all = FirstPositions(list.size());
    ElementSet pair{};
    Add(pair, 0);
    Add(pair, 1);
    switch (rule) {
        case Rule::Crossing:
            return BreaksCrossingRule<W>(FindCrossings(table, list), all) ? "fails" : "passes";
        case Rule::FreeMembers:
            return Members(WithoutFreeMembers<W>(masks, all));
        case Rule::ClosedBlockedGroup:
            return HasClosedBlockedGroup<W>(masks, all) ? "fails" : "passes";
        case Rule::GrowsFromPair:
            return GrowsIntoClosedBlockedGroup<W>(masks, all, 0, 1) ? "fails" : "passes";
        case Rule::Closure:
            return Members(SeparationClosure<W>(masks, all, pair));
        case Rule::SeparatorsOutOfReach: {
            const Crossings crossings = FindCrossings(table, list);
            if (crossings.pairs.empty() || crossings.pairs[0].a != 0 || crossings.pairs[0].b != 1) {
                return "0 and 1 do not cross";
            }
            return SeparatorsOutOfReach<W>(masks, all, crossings.pairs[0]) ? "fails" : "passes";
        }
        case Rule::Groups: {
            std::vector<ElementSet> groups;
            return std::to_string(SplitIntoGroups<W>(masks, all, groups)) + " groups";
        }
    }
    return "no such rule";
}

// rows[m][c]: member m against the plane of member c.
using Rows = std::vector<std::vector<Relation>>;

// 0 and 1 cut each other's planes; 2 has both in front of its own.
const Rows CROSSED = {{S, X, F}, {X, S, F}, {F, F, S}};
// The same pair, with 2's plane between them.
const Rows CROSSED_SEPARATED = {{S, X, F}, {X, S, B}, {F, F, S}};

TEST(PruningRules, EachRuleAppliesAndJustDoesNot) {
    const struct Case {
        Rule rule;
        const char* what;
        Rows rows;
        std::string verdict;
    } cases[] = {
        {Rule::Crossing, "a crossing pair nothing separates", CROSSED, "fails"},
        {Rule::Crossing, "a crossing pair that 2 separates", CROSSED_SEPARATED, "passes"},
        {Rule::Crossing, "a member cutting its own plane", {{X, F}, {F, S}}, "fails"},
        {Rule::Crossing, "a member cutting the other's plane only", {{S, X}, {F, S}}, "passes"},

        {Rule::FreeMembers, "2 has the rest on one side: dropped", CROSSED, "{0, 1}"},
        {Rule::FreeMembers, "2 has the rest on both sides: kept", CROSSED_SEPARATED, "{0, 1, 2}"},

        // Each plane cut by the next member's, round: no splitter, though no
        // pair crosses.
        {Rule::ClosedBlockedGroup,
         "three planes cut in a ring",
         {{S, X, F}, {F, S, X}, {X, F, S}},
         "fails"},
        {Rule::ClosedBlockedGroup,
         "the ring, and 3 separates two of it",
         {{S, X, F, F}, {F, S, X, B}, {X, F, S, F}, {F, F, F, S}},
         "passes"},

        // 2 separates the pair and joins it; 3, which crosses 2, joins too.
        {Rule::GrowsFromPair,
         "the separator of the pair is itself blocked",
         {{S, X, F, F}, {X, S, B, F}, {F, F, S, X}, {F, F, X, S}},
         "fails"},
        {Rule::GrowsFromPair, "the separator's plane is cut by nothing", CROSSED_SEPARATED,
         "passes"},

        {Rule::Closure, "2 separates 0 and 1: taken in", CROSSED_SEPARATED, "{0, 1, 2}"},
        {Rule::Closure, "2 does not: left out", CROSSED, "{0, 1}"},

        {Rule::Groups,
         "0 cuts 1's plane, 2 cuts 3's, nothing across",
         {{S, X, F, F}, {F, S, F, F}, {F, F, S, X}, {F, F, F, S}},
         "2 groups"},
        {Rule::Groups,
         "2's plane separates 0 and 1",
         {{S, X, F, F}, {F, S, B, F}, {F, F, S, X}, {F, F, F, S}},
         "1 groups"},

        // 2 separates the crossing pair; 3 cuts 2's plane, and 0 cuts 3's.
        {Rule::SeparatorsOutOfReach,
         "the pair's only separator is locked",
         {{S, X, F, X}, {X, S, B, F}, {F, F, S, F}, {F, F, X, S}},
         "fails"},
        {Rule::SeparatorsOutOfReach,
         "4 has 0, 1 and 2 in front and 3 behind",
         {{S, X, F, X, F}, {X, S, B, F, F}, {F, F, S, F, F}, {F, F, X, S, B}, {F, F, F, F, S}},
         "passes"},
        {Rule::SeparatorsOutOfReach,
         "4 parts 2 from 3 but also 0 from 1, and nothing locks 4",
         {{S, X, F, X, B}, {X, S, B, F, F}, {F, F, S, F, F}, {F, F, X, S, B}, {F, F, F, F, S}},
         "passes"},
        {Rule::SeparatorsOutOfReach,
         "4 parts 2 from 3 but also 0 from 1, and 3 locks 4 too",
         {{S, X, F, X, B}, {X, S, B, F, F}, {F, F, S, F, F}, {F, F, X, S, X}, {F, F, F, F, S}},
         "fails"},
        {Rule::SeparatorsOutOfReach,
         "neither 0 nor 1 cuts the plane of 3, which cuts 2's",
         {{S, X, F, F}, {X, S, B, F}, {F, F, S, F}, {F, F, X, S}},
         "passes"},
        // 4 parts 3 from 0, 1 and 2, but 5 cuts 4's plane and 0 cuts 5's.
        {Rule::SeparatorsOutOfReach,
         "the only plane parting the lock is itself cut for good",
         {{S, X, F, X, F, X},
          {X, S, B, F, F, F},
          {F, F, S, F, F, F},
          {F, F, X, S, B, F},
          {F, F, F, F, S, F},
          {F, F, F, F, X, S}},
         "fails"},
        {Rule::SeparatorsOutOfReach,
         "and 6 parts 5 from the rest first",
         {{S, X, F, X, F, X, F},
          {X, S, B, F, F, F, F},
          {F, F, S, F, F, F, F},
          {F, F, X, S, B, F, F},
          {F, F, F, F, S, F, F},
          {F, F, F, F, X, S, B},
          {F, F, F, F, F, F, S}},
         "passes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Apply(c.rule, Table(c.rows)), c.verdict) << c.what;
    }
}

}  // namespace
}  // namespace kvx
