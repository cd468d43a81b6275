/*
 * Decides the order in which a model's elements are drawn and records why a better order was not
 * used. ChooseDrawingSequence tries the stored sequence unless a fresh one is asked for, then
 * checks the element limit, then searches; TakeSearch turns the verdict into elements to draw,
 * index order or gaveUp. The steps fill one DrawingSequence in turn, and the reason the stored
 * sequence failed stays in it through the later steps, for Notice to report.
 */
#include "app/kvx/drawing_sequence.h"

#include <numeric>

#include "app/common/drawing_words.h"
#include "app/kvx/sequence_report.h"
#include "app/kvx/tool_sequencing.h"

namespace kvx::tool {

const char* DrawingOrderName(DrawingOrder order) {
    switch (order) {
        case DrawingOrder::Stored:
            return "stored";
        case DrawingOrder::Computed:
            return "computed";
        case DrawingOrder::Index:
            break;
    }
    // Index leaves the switch for this return, so that the function ends in a string on every
    // path.
    return "index";
}

std::string DrawingOrderWords(DrawingOrder order, const std::string& noun) {
    switch (order) {
        case DrawingOrder::Stored:
            return "the stored " + noun;
        case DrawingOrder::Computed:
            return "a freshly computed " + noun;
        case DrawingOrder::Index:
            break;
    }
    return "index order";
}

std::string DrawingSequence::Notice() const {
    // storedClause is empty unless a walk of the stored sequence failed; the reason for having no
    // sequence is passed on only when index order is what gets drawn.
    return DrawingNotice(storedClause,
                         order == DrawingOrder::Index ? unsequenceable : std::string(),
                         order == DrawingOrder::Index ? "index order" : "the computed order");
}

DrawingSequence WalkStoredSequence(const ModelInput& input, const Vec3& eye) {
    DrawingSequence choice;
    choice.sequence = ReadStoredSequence(input.model);
    PainterOrder walk = WalkInPaintersOrder(choice.sequence, input.polygons, eye);
    if (walk.complete()) {
        choice.elements = std::move(walk.elements);
        return choice;
    }
    choice.storedProblem = walk.problem;
    // The clause is made from the stored sequence, so this must come before choice.sequence is
    // cleared below.
    choice.storedClause = StoredOrderClause(choice.sequence, walk);
    choice.order = DrawingOrder::Computed;
    choice.sequence = StoredSequence{};
    return choice;
}

void TakeSearch(DrawingSequence& drawing, const ModelInput& input, ToolSequencing&& run,
                const Vec3& eye) {
    drawing.order = DrawingOrder::Computed;
    drawing.searched = true;
    // Only the result is moved out of run; its verdict is still read below.
    drawing.search = std::move(run.result);
    drawing.search.geometry = ModelGeometry{};
    switch (run.verdict) {
        case SearchVerdict::Found:
            drawing.sequence = drawing.search.links;
            // The links found are walked like stored ones, so elements depends on the eye while
            // sequence does not.
            drawing.elements = WalkInPaintersOrder(drawing.sequence, input.polygons, eye).elements;
            return;
        // elements is not filled here: callers must look at gaveUp before drawing.
        case SearchVerdict::GaveUp:
            drawing.gaveUp = true;
            return;
        case SearchVerdict::Unorderable:
            drawing.core = drawing.search.core;
            drawing.unsequenceable = CoreWords(drawing.core, false);
            DrawInIndexOrder(drawing, input);
            return;
    }
}

void DrawInIndexOrder(DrawingSequence& drawing, const ModelInput& input) {
    drawing.order = DrawingOrder::Index;
    drawing.sequence = StoredSequence{};
    drawing.elements.resize(input.model.elements.size());
    // Four elements give 0, 1, 2, 3; whatever elements held before is overwritten.
    std::iota(drawing.elements.begin(), drawing.elements.end(), 0);
}

DrawingSequence ChooseDrawingSequence(const ModelInput& input, bool fresh, double timeLimitSeconds,
                                      ProgressLine* progress, const Vec3& eye) {
    DrawingSequence choice;
    if (!fresh) {
        choice = WalkStoredSequence(input, eye);
        if (choice.order == DrawingOrder::Stored) return choice;
    }
    // Needed when fresh is set: choice is then still as constructed, with order Stored.
    choice.order = DrawingOrder::Computed;
    choice.unsequenceable = ElementLimitProblem(input.model);
    if (!choice.unsequenceable.empty()) {
        // Too many elements to search: no order exists to show.
        DrawInIndexOrder(choice, input);
        return choice;
    }
    TakeSearch(choice, input,
               SequenceWithinLimits(input.model, &input.polygons, timeLimitSeconds, progress), eye);
    return choice;
}

}  // namespace kvx::tool
