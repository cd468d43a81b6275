// Computing the rendering sequence of one loaded model within the tool's
// limits: the same tree as kvxseq's search, or the reason there is none.
#pragma once

#include <chrono>
#include <cstdint>

#include "app/kvx/progress_line.h"
#include "geometry/relation_table.h"
#include "sequence/sequence_tree.h"
#include "sequence/unorderable_core.h"

namespace kvx::tool {

struct SequenceLimits {
    double timeLimitSeconds = 0;  // 0: no limit
};

enum class SequenceOutcome {
    Found,
    Unorderable,  // no tree exists; see core
    GaveUp,       // the time limit ran out before the search could tell
};

struct ModelSequencing {
    SequenceOutcome outcome = SequenceOutcome::GaveUp;
    SequenceTree tree;  // when Found; empty for a model without elements
    int depth = 0;
    SearchStats stats;                              // of the search for the tree alone
    UnorderableCore core;                           // when Unorderable
    std::chrono::steady_clock::duration elapsed{};  // the tree search and the core search
};

// Searches the table's elements 0 to N-1 (N at most MAX_SEARCH_ELEMENTS).
// progress may be null.
ModelSequencing SequenceModel(const RelationTable& table, const SequenceLimits& limits,
                              ProgressLine* progress);

}  // namespace kvx::tool
