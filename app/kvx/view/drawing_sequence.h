// Which sequence a page of the model walks: the stored one, a freshly
// computed one, or none (index order) with the reason and the elements that
// cannot be ordered.
#pragma once

#include <kvx/sequence/painter_order.h>
#include <kvx/sequence/unorderable_core.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/kvx/model_input.h"
#include "app/kvx/progress_line.h"

namespace kvx::tool {

enum class DrawingOrder { Stored, Computed, Index };

// "stored", "computed" or "index".
const char* DrawingOrderName(DrawingOrder order);

struct DrawingSequence {
    DrawingOrder order = DrawingOrder::Stored;
    StoredSequence sequence;     // walked from every eye; unused for Index
    std::string storedProblem;   // why the stored sequence was not walked, if it was not
    std::string unsequenceable;  // why there is no sequence at all (Index)
    UnorderableCore core;        // the elements that cannot be ordered, if found
    bool gaveUp = false;         // the time limit ran out: nothing to show
    std::uint64_t attempts = 0;  // of the search, when one ran

    std::vector<std::int32_t> CoreElements() const {
        std::vector<std::int32_t> elements;
        for (const CoreMember& m : core.members) elements.push_back(m.element);
        return elements;
    }
};

// Walks the stored sequence once (a walk reaches every linked element from
// any eye, so one eye tells whether it can be walked at all) and computes a
// fresh one when it cannot be walked or when fresh is asked for.
DrawingSequence ChooseDrawingSequence(ModelInput& input, bool fresh, double timeLimitSeconds,
                                      ProgressLine* progress);

}  // namespace kvx::tool
