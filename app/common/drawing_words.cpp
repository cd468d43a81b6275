/*
 * Words the reasons why a picture does not show its stored order. The walk's stop reason becomes a
 * clause in StoredOrderClause, and DrawingNotice joins such a clause, taken as plain text, with a
 * second reason and the order drawn instead.
 */
#include "app/common/drawing_words.h"

namespace kvx {

namespace {

std::string BrokenBecause(const PainterOrder& walk) {
    const std::string at = std::to_string(walk.at);
    switch (walk.stop) {
        case WalkStop::NoRoot:
            return "no root element";
        case WalkStop::LinkOutOfRange:
            // A negative position means that the root itself pointed out of range, so there is no
            // element to name.
            return walk.at < 0 ? "its root is past the last element"
                               : "a link of element " + at + " is past the last element";
        case WalkStop::NoLinkPair:
            return "element " + at + " has no links";
        case WalkStop::ReachedAgain:
            return "element " + at + " is reached twice";
        case WalkStop::NotReached:
            // A single unlinked element is named by its index; several are only counted.
            return walk.missing == 1
                       ? "element " + at + " is linked from nowhere"
                       : std::to_string(walk.missing) + " elements are linked from nowhere";
        case WalkStop::Complete:
            break;
    }
    return walk.problem;
}

}  // namespace

std::string StoredOrderClause(const StoredSequence& sequence, const PainterOrder& walk) {
    // Tested first, so that a model without an order is not called broken whatever its walk says.
    if (HoldsNoOrder(sequence)) return "no stored order yet";
    return "stored order broken (" + BrokenBecause(walk) + ")";
}

std::string DrawingNotice(const std::string& storedClause, const std::string& unsequenceable,
                          const std::string& drawnIn) {
    if (storedClause.empty() && unsequenceable.empty()) return {};
    std::string notice = storedClause;
    if (!unsequenceable.empty()) {
        // The separator stands only between two reasons; a lone second reason opens the notice.
        if (!notice.empty()) notice += "; ";
        notice += "cannot be sequenced: " + unsequenceable;
    }
    // The clause about the stored order alone ends with no colon of its own.
    return notice + (unsequenceable.empty() ? ": drawn in " : "; drawn in ") + drawnIn;
}

}  // namespace kvx
