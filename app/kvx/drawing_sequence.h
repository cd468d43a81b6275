// What a picture or a page of a model draws, decided once for render and
// view: the stored sequence, a freshly computed one, or none (index order)
// with the reason and the elements that cannot be ordered.
#pragma once

#include <kvx/geometry/vec3.h>
#include <kvx/sequence/model_sequencing.h>
#include <kvx/sequence/painter_order.h>
#include <kvx/sequence/unorderable_core.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/kvx/model_input.h"
#include "app/kvx/progress_line.h"
#include "app/kvx/tool_sequencing.h"

namespace kvx::tool {

enum class DrawingOrder { Stored, Computed, Index };

// "stored", "computed" or "index".
const char* DrawingOrderName(DrawingOrder order);

// The order in a message: "the stored order", "a freshly computed order",
// "index order", with noun "order"; render and view name it differently.
std::string DrawingOrderWords(DrawingOrder order, const std::string& noun);

struct DrawingSequence {
    DrawingOrder order = DrawingOrder::Stored;
    StoredSequence sequence;             // the one walked; unused for Index
    std::vector<std::int32_t> elements;  // in drawing order from the eye asked for
    std::string storedProblem;           // why the stored sequence was not walked, if it was not
    std::string storedClause;            // the same in the notice's words (StoredOrderClause)
    std::string unsequenceable;          // why there is no sequence at all (Index)
    UnorderableCore core;                // the elements that cannot be ordered, if found
    bool gaveUp = false;                 // the time limit ran out: nothing to show
    bool searched = false;               // a search ran: search holds its statistics and depth
    ModelSequencing search;              // without its geometry, which input holds

    std::vector<std::int32_t> CoreElements() const {
        std::vector<std::int32_t> members;
        for (const CoreMember& m : core.members) members.push_back(m.element);
        return members;
    }

    // The one sentence the picture or page carries, and its message says,
    // when the stored sequence was unusable or there is none (DrawingNotice);
    // empty otherwise.
    std::string Notice() const;
};

// The stored sequence walked from the eye: Stored with its elements when it
// can be walked; otherwise Computed with why not, and nothing drawn yet: the
// caller searches (TakeSearch) or draws in index order (DrawInIndexOrder).
DrawingSequence WalkStoredSequence(const ModelInput& input, const Vec3& eye = {});

// The search's answer into drawing: the computed order walked from the eye
// when it found one, index order with the core when none exists, gaveUp
// when it ran out of time.
void TakeSearch(DrawingSequence& drawing, const ModelInput& input, ToolSequencing&& run,
                const Vec3& eye = {});

// Every element in index order, for a model with no order to show.
void DrawInIndexOrder(DrawingSequence& drawing, const ModelInput& input);

// Walks the stored sequence from the eye and computes a fresh one when it
// cannot be walked or when fresh is asked for; a model that cannot be
// sequenced is drawn in index order. A walk reaches every linked element
// from any eye, so one eye tells whether the sequence can be walked at all;
// which fault a broken one shows first can depend on the eye.
DrawingSequence ChooseDrawingSequence(const ModelInput& input, bool fresh, double timeLimitSeconds,
                                      ProgressLine* progress, const Vec3& eye = {});

}  // namespace kvx::tool
