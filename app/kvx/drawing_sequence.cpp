#include "app/kvx/drawing_sequence.h"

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
    return "index";
}

DrawingSequence ChooseDrawingSequence(ModelInput& input, bool fresh, double timeLimitSeconds,
                                      ProgressLine* progress) {
    DrawingSequence choice;
    const std::size_t n = input.model.elements.size();
    if (!fresh) {
        choice.sequence = ReadStoredSequence(input.model);
        const PainterOrder walk = WalkInPaintersOrder(choice.sequence, input.polygons, Vec3{});
        if (walk.complete()) return choice;
        choice.storedProblem = walk.problem;
    }
    choice.order = DrawingOrder::Computed;
    choice.sequence = StoredSequence{};
    choice.unsequenceable = ElementLimitProblem(input.model);
    if (!choice.unsequenceable.empty()) {
        choice.order = DrawingOrder::Index;
        return choice;
    }
    const ToolSequencing run = SequenceWithinLimits(input.model, timeLimitSeconds, progress);
    choice.attempts = run.result.stats.attempts;
    switch (run.outcome) {
        case SequenceOutcome::Found:
            choice.sequence = SequenceFromTree(run.result.tree, n);
            break;
        case SequenceOutcome::GaveUp:
            choice.gaveUp = true;
            break;
        case SequenceOutcome::Unorderable:
            choice.order = DrawingOrder::Index;
            choice.core = run.result.core;
            choice.unsequenceable = CoreWords(run.result.core, false);
            break;
    }
    return choice;
}

}  // namespace kvx::tool
