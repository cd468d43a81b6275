#include "app/kvx/drawing_sequence.h"

#include <numeric>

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

std::string DrawingSequence::Notice(const std::string& noun) const {
    return DrawingNotice(storedProblem,
                         order == DrawingOrder::Index ? unsequenceable : std::string(),
                         DrawingOrderWords(order, noun).c_str());
}

DrawingSequence ChooseDrawingSequence(const ModelInput& input, bool fresh, double timeLimitSeconds,
                                      ProgressLine* progress, const Vec3& eye) {
    DrawingSequence choice;
    const std::size_t n = input.model.elements.size();
    if (!fresh) {
        choice.sequence = ReadStoredSequence(input.model);
        PainterOrder walk = WalkInPaintersOrder(choice.sequence, input.polygons, eye);
        if (walk.complete()) {
            choice.elements = std::move(walk.elements);
            return choice;
        }
        choice.storedProblem = walk.problem;
    }
    choice.order = DrawingOrder::Computed;
    choice.sequence = StoredSequence{};
    choice.unsequenceable = ElementLimitProblem(input.model);
    if (choice.unsequenceable.empty()) {
        ToolSequencing run =
            SequenceWithinLimits(input.model, &input.polygons, timeLimitSeconds, progress);
        choice.searched = true;
        choice.search = std::move(run.result);
        choice.search.geometry = ModelGeometry{};
        switch (run.verdict) {
            case SearchVerdict::Found:
                choice.sequence = choice.search.links;
                choice.elements =
                    WalkInPaintersOrder(choice.sequence, input.polygons, eye).elements;
                return choice;
            case SearchVerdict::GaveUp:
                choice.gaveUp = true;
                return choice;
            case SearchVerdict::Unorderable:
                choice.core = choice.search.core;
                choice.unsequenceable = CoreWords(choice.core, false);
                break;
        }
    }
    // No order exists to show: every element in index order, the reason marked.
    choice.order = DrawingOrder::Index;
    choice.elements.resize(n);
    std::iota(choice.elements.begin(), choice.elements.end(), 0);
    return choice;
}

}  // namespace kvx::tool
