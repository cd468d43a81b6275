/*
 * Decides whether a root and link pairs form a partition tree over all elements, and words the
 * first fault found. CheckSequence tests the root, lets a SequenceWalker descend recursively, then
 * scans for elements the walk never marked. The walker records a fault in the result and returns
 * false, which unwinds every level, so one result carries at most one fault. Which fields of that
 * fault mean something depends on its kind, and Describe reads them accordingly.
 */
#include <kvx/sequence/sequence_check.h>

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

namespace kvx {

// The switch has no default, so a compiler can warn when a new enumerator lacks a name. The final
// return covers values outside the enumeration.
const char* FaultName(SequenceFault fault) {
    switch (fault) {
        case SequenceFault::None:
            return "none";
        case SequenceFault::RootOutOfRange:
            return "root out of range";
        case SequenceFault::LinkOutOfRange:
            return "link out of range";
        case SequenceFault::Cycle:
            return "cycle";
        case SequenceFault::ReachedTwice:
            return "reached twice";
        case SequenceFault::CutsOwnPlane:
            return "cuts own plane";
        case SequenceFault::Cut:
            return "cut";
        case SequenceFault::WrongSide:
            return "wrong side";
        case SequenceFault::NotReached:
            return "not reached";
    }
    return "unknown";
}

namespace {

// OnPath lasts while the element's subtree is being walked, Done begins when it is finished. The
// difference separates a link back to an ancestor (Cycle) from one into a finished branch
// (ReachedTwice).
enum class Visit : std::uint8_t { NotYet, OnPath, Done };

// Serves a single walk: state_ is never reset, and after a fault the elements on the way down stay
// OnPath. The links and the table are only referred to, so both must outlive the walker.
class SequenceWalker {
public:
    SequenceWalker(std::span<const LinkPair> links, const RelationTable& table)
        : links_(links), table_(table), state_(links.size(), Visit::NotYet) {}

    // Walks the subtree of element, which is in range and not yet reached.
    // False at the first fault, which is then in result.first.
    bool Walk(std::int32_t element, int level, SequenceCheck& result) {
        const auto e = static_cast<std::size_t>(element);
        // Counted before the checks, so an element that fails them is still included in reached
        // and depth.
        ++result.reached;
        result.depth = std::max(result.depth, level);
        // Comparing with every ancestor, not just the parent, is what makes a whole subtree lie on
        // one side of each plane above it. The path runs from the root down, so the ancestor
        // nearest the root is the one reported.
        for (const auto& [node, front] : path_) {
            const Relation r = table_.at(e, static_cast<std::size_t>(node));
            const bool rightSide = front ? IsFrontSide(r) : IsBackSide(r);
            // Spanning is tested by itself so that a cut element is reported as Cut, not as
            // WrongSide.
            if (r == Relation::Spanning || !rightSide) {
                result.first = {
                    r == Relation::Spanning ? SequenceFault::Cut : SequenceFault::WrongSide,
                    element,
                    node,
                    front,
                    r,
                    0};
                return false;
            }
        }
        // The diagonal holds the element against its own plane. It is looked at after the
        // ancestors, so a fault with one of them is reported first.
        if (table_.at(e, e) == Relation::Spanning) {
            result.first = {SequenceFault::CutsOwnPlane, element, element, false,
                            Relation::Spanning,          0};
            return false;
        }
        // Set before the links are followed, so an element linking to itself is found OnPath and
        // reported as a cycle.
        state_[e] = Visit::OnPath;
        for (const bool front : {true, false}) {
            const std::uint8_t link = front ? links_[e].frontLink : links_[e].backLink;
            if (link == NO_LINK) continue;
            // Filled in as for a link to a real element; the tests below set the fault and, for a
            // link out of range, take the element back to -1.
            SequenceViolation v{SequenceFault::None, link, element, front, Relation::Front, link};
            // Has to come first, because the other two tests index state_ with the link.
            if (link >= links_.size()) {
                v.fault = SequenceFault::LinkOutOfRange;
                v.element = -1;
            } else if (state_[link] == Visit::OnPath) {
                v.fault = SequenceFault::Cycle;
            } else if (state_[link] == Visit::Done) {
                v.fault = SequenceFault::ReachedTwice;
            }
            if (v.fault != SequenceFault::None) {
                result.first = v;
                return false;
            }
            // The flag tells every element below which side of this one it must be on. The entry
            // is removed before ok is tested, so path_ is balanced on failure too.
            path_.emplace_back(element, front);
            // The tests above leave only links in range to elements not yet reached, as Walk
            // requires. Links are bytes and no element is entered twice, so the recursion stays
            // within 256 levels.
            const bool ok = Walk(link, level + 1, result);
            path_.pop_back();
            if (!ok) return false;
        }
        state_[e] = Visit::Done;
        return true;
    }

    bool Reached(std::size_t element) const { return state_[element] != Visit::NotYet; }

private:
    std::span<const LinkPair> links_;
    const RelationTable& table_;
    std::vector<Visit> state_;
    std::vector<std::pair<std::int32_t, bool>> path_;  // the elements above, with the group taken
};

// Names the stored link itself, for link faults; GroupName words the same two fields as a side of
// the node's plane, for Cut and WrongSide.
std::string LinkName(const SequenceViolation& v) {
    std::string text = v.frontGroup ? "the front link of element " : "the back link of element ";
    text += std::to_string(v.node);
    return text;
}

std::string GroupName(const SequenceViolation& v) {
    std::string text = v.frontGroup ? "the front group of element " : "the back group of element ";
    text += std::to_string(v.node);
    return text;
}

}  // namespace

const char* RelationName(Relation relation) {
    switch (relation) {
        case Relation::Front:
            return "Front";
        case Relation::Back:
            return "Back";
        case Relation::CoplanarSame:
            return "CoplanarSame";
        case Relation::CoplanarOpposite:
            return "CoplanarOpposite";
        case Relation::Spanning:
            return "Spanning";
    }
    return "unknown";
}

SequenceCheck CheckSequence(std::uint8_t root, std::span<const LinkPair> links,
                            const RelationTable& table) {
    assert(table.size == links.size());
    SequenceCheck result;
    const std::size_t n = links.size();
    // An empty model must store NO_LINK, any other a real element: with three elements 0 to 2
    // pass, while 3 and NO_LINK fail. The byte is kept in linkValue for the message.
    if (n == 0 ? root != NO_LINK : (root == NO_LINK || root >= n)) {
        result.first = {SequenceFault::RootOutOfRange, -1, -1, false, Relation::Front, root};
        return result;
    }
    if (n == 0) {
        result.valid = true;
        return result;
    }
    SequenceWalker walker(links, table);
    if (!walker.Walk(root, 1, result)) return result;
    // Runs only after a walk without faults, and reports the lowest element left out.
    for (std::size_t e = 0; e < n; ++e) {
        if (!walker.Reached(e)) {
            result.first = {SequenceFault::NotReached,
                            static_cast<std::int32_t>(e),
                            -1,
                            false,
                            Relation::Front,
                            0};
            return result;
        }
    }
    result.valid = true;
    return result;
}

SequenceCheck CheckStoredSequence(const ModelFile& model, const RelationTable& table) {
    // Gathers the pairs into one array because CheckSequence takes a contiguous span; the array
    // lives until the check returns.
    std::vector<LinkPair> links(model.elements.size());
    for (std::size_t e = 0; e < links.size(); ++e) links[e] = model.link(e);
    return CheckSequence(model.rootElement(), links, table);
}

std::string SequenceViolation::Describe(std::size_t elementCount) const {
    std::string text;
    // For five elements this gives "past the last element 4". Zero is handled apart, since the
    // unsigned 0 - 1 would wrap to a huge number.
    const auto past = [&] {
        if (elementCount == 0) return std::string(", but the model has no elements");
        std::string s = ", past the last element ";
        s += std::to_string(elementCount - 1);
        return s;
    };
    switch (fault) {
        case SequenceFault::None:
            return "the stored sequence is valid";
        case SequenceFault::RootOutOfRange:
            text = "the root element is ";
            // Converted explicitly, because appending the byte itself would add a character, not
            // digits.
            text += std::to_string(linkValue);
            // NO_LINK in a model with elements means that no root is stored, so it is worded as
            // none. In an empty model a faulty root is some other value, and past() says there are
            // no elements.
            if (linkValue == NO_LINK && elementCount > 0) {
                text += " (none), but the model has ";
                text += std::to_string(elementCount);
                text += elementCount == 1 ? " element" : " elements";
            } else {
                text += past();
            }
            return text;
        case SequenceFault::LinkOutOfRange:
            text = LinkName(*this);
            text += " is ";
            text += std::to_string(linkValue);
            text += past();
            return text;
        case SequenceFault::Cycle:
            text = LinkName(*this);
            text += " leads back to element ";
            text += std::to_string(element);
            text += ": a cycle";
            return text;
        case SequenceFault::ReachedTwice:
            text = "element ";
            text += std::to_string(element);
            text += " is reached twice, the second time by ";
            text += LinkName(*this);
            return text;
        case SequenceFault::CutsOwnPlane:
            text = "element ";
            text += std::to_string(element);
            text += " is cut by its own plane";
            return text;
        case SequenceFault::Cut:
            text = "element ";
            text += std::to_string(element);
            text += ", in ";
            text += GroupName(*this);
            text += ", is cut by that element's plane";
            return text;
        case SequenceFault::WrongSide:
            text = "element ";
            text += std::to_string(element);
            text += " is in ";
            text += GroupName(*this);
            text += " but is ";
            text += RelationName(relation);
            text += " to that element's plane";
            return text;
        case SequenceFault::NotReached:
            text = "element ";
            text += std::to_string(element);
            text += " is not reached from the root";
            return text;
    }
    // Reached only for a value outside the enumeration, and then the text is empty.
    return text;
}

}  // namespace kvx
