// Why a list of elements has no partition tree: a smallest set found of its
// members that cannot be ordered among themselves, each with a member whose
// plane cuts it.
#pragma once

#include <kvx/cxx20.h>
#include <kvx/geometry/relation_table.h>
#include <kvx/sequence/sequence_tree.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

struct CoreMember {
    std::int32_t element = -1;
    // A member of the set whose plane cuts this one (the member itself when
    // it cuts its own plane); -1 when none does, which can only happen in a
    // set the search was stopped from reducing.
    std::int32_t cutBy = -1;
};

enum class CoreSearch {
    Found,      // the list cannot be ordered; see the core
    Orderable,  // the list has a tree: there is no core
    Stopped,    // stopped before the search could tell
};

struct UnorderableCore {
    std::vector<CoreMember> members;  // in the order of the search's list
    // Named without a search: one member cuts its own plane, or two cut each
    // other's planes and no member's plane separates them.
    bool withoutSearch = false;
    // Removing any one member makes the rest orderable. False only when the
    // search was stopped while the set was being reduced: it still cannot
    // be ordered, but may hold more than it needs to.
    bool reduced = true;
};

// The members that the quick check alone proves unorderable: the first
// member that cuts its own plane, else the first pair that cut each other's
// planes with no member of the list separating them. Empty when there is none.
std::vector<CoreMember> FindUnseparatedCrossing(const RelationTable& table,
                                                const std::vector<std::int32_t>& list);

// Finds the core of the search's whole list. Tries the quick check first;
// otherwise drops members one at a time while the rest still fails,
// repeating until no single member can go. Every sub-list is asked of the
// given search, so what it remembers (also from an earlier Build) is
// reused; a search made with pruneUnorderable and without a trace is the
// fast choice. When stopped after the list is known to fail, gives Found
// with reduced false.
CoreSearch FindUnorderableCore(const RelationTable& table, SequenceSearch& search,
                               UnorderableCore& core);

// One line for a user, e.g. "elements 4 and 9 cut each other's planes",
// for a core that FindUnorderableCore found (it has members).
std::string DescribeUnorderableCore(const UnorderableCore& core);

}  // namespace kvx
