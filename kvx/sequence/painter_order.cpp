/*
 * Turns stored links into a drawing order for one eye point, using an explicit stack instead of
 * recursion. Each entered node is checked, marked, and replaced on the stack by its far side, its
 * own element and its near side. The first bad link ends the walk with the elements drawn so far
 * kept in the result. Only a walk that empties the stack goes on to the scan for elements never
 * entered.
 */
#include <kvx/geometry/relation_table.h>
#include <kvx/sequence/painter_order.h>

#include <sstream>

namespace kvx {

namespace {

// One step of the walk: enter an element's node, or draw the element.
struct Task {
    // False enters the node and checks it; true only emits an element whose node has already
    // passed those checks.
    bool draw;
    std::int32_t element;
    std::int32_t parent;  // -1 for the root
    bool viaFront;
};

// Reads only parent and viaFront, which is why draw tasks can leave both at placeholder values.
std::string LinkName(const Task& task) {
    std::ostringstream s;
    if (task.parent < 0) {
        s << "the root element";
    } else {
        s << "the " << (task.viaFront ? "front" : "back") << " link of element " << task.parent;
    }
    return s.str();
}

}  // namespace

PainterOrder WalkInPaintersOrder(const StoredSequence& sequence, const PolygonList& polygons,
                                 const Vec3& eye) {
    PainterOrder order;
    const std::size_t n = polygons.size();
    // Without polygons the order is empty and complete, whatever root is stored.
    if (n == 0) return order;
    if (sequence.root == NO_LINK) {
        order.stop = WalkStop::NoRoot;
        order.problem = "no root element is stored";
        return order;
    }
    // Marked on entry, not when drawn, so a link back to an ancestor still waiting to be drawn is
    // caught too.
    std::vector<bool> entered(n, false);
    // Every element is entered at most once and pushes three tasks, so the
    // stack stays below 3n + 1 entries.
    std::vector<Task> stack;
    stack.push_back({false, sequence.root, -1, false});
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        if (task.draw) {
            order.elements.push_back(task.element);
            continue;
        }
        std::ostringstream problem;
        // Links are checked when popped rather than when pushed, so a bad near link is reported
        // only after the far side and the element itself have been drawn.
        if (task.element < 0 || static_cast<std::size_t>(task.element) >= n) {
            problem << LinkName(task) << " is " << task.element << ", out of range for " << n
                    << " elements";
            order.stop = WalkStop::LinkOutOfRange;
            order.at = task.parent;
            order.problem = problem.str();
            return order;
        }
        const auto index = static_cast<std::size_t>(task.element);
        // The link table may be shorter than the polygon list, so being in range for the polygons
        // is not enough to index it.
        if (index >= sequence.links.size()) {
            problem << "element " << task.element << " has no link pair";
            order.stop = WalkStop::NoLinkPair;
            order.at = task.element;
            order.problem = problem.str();
            return order;
        }
        if (entered[index]) {
            problem << "element " << task.element << " is reached again through " << LinkName(task);
            order.stop = WalkStop::ReachedAgain;
            order.at = task.element;
            order.problem = problem.str();
            return order;
        }
        entered[index] = true;
        const LinkSlots& links = sequence.links[index];
        // Written as a negated less-than so that a distance of exactly 0 counts as in front.
        const bool eyeInFront = !(SignedDistance(polygons[index].plane, eye) < 0.0);
        // With the eye in front of element 0, whose front link is 1 and back link is 2, the pushes
        // are 1, draw 0, 2. They pop as 2, 0, 1, and everything below 2 is finished before 0 is
        // drawn.
        const std::int32_t nearLink = eyeInFront ? links.frontLink : links.backLink;
        const std::int32_t farLink = eyeInFront ? links.backLink : links.frontLink;
        // Pushed in reverse: the far side is drawn first.
        if (nearLink != NO_LINK) stack.push_back({false, nearLink, task.element, eyeInFront});
        stack.push_back({true, task.element, -1, false});
        if (farLink != NO_LINK) stack.push_back({false, farLink, task.element, !eyeInFront});
    }
    std::size_t missing = 0;
    std::size_t first = 0;
    // Counting down leaves the lowest missing index in first: with 2 and 4 of five elements
    // missing, first ends as 2 and missing as 2. The test comes before the decrement, so the
    // unsigned index never wraps inside the loop.
    for (std::size_t i = n; i-- > 0;) {
        if (!entered[i]) {
            ++missing;
            first = i;
        }
    }
    if (missing > 0) {
        std::ostringstream problem;
        problem << missing << (missing == 1 ? " element is" : " elements are")
                << " not reached from the root (element " << first
                << (missing == 1 ? ")" : " first)");
        order.problem = problem.str();
        order.stop = WalkStop::NotReached;
        order.at = static_cast<std::int32_t>(first);
        order.missing = missing;
    }
    return order;
}

bool HoldsNoOrder(const StoredSequence& sequence) {
    if (sequence.root == NO_LINK) return true;
    // A lone element needs no links, so a root by itself is already a full order.
    if (sequence.links.size() < 2) return false;
    for (const LinkSlots& links : sequence.links) {
        if (links.frontLink != NO_LINK || links.backLink != NO_LINK) return false;
    }
    return true;
}

}  // namespace kvx
