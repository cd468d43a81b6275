// The painter's walk of stored sequences: the drawing order for eye points
// on either side of each plane, and damaged link tables that must stop it.
#include <gtest/gtest.h>
#include <kvx/geometry/relation_table.h>
#include <kvx/sequence/painter_order.h>

#include <numeric>
#include <optional>
#include <random>
#include <set>

#include "testkit/model_builder.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

// Walks link tables from a given eye point and checks both the drawing order and the reason given
// when a walk stops. PlaneOnly makes a polygon that has nothing but a plane, which is what the
// hand-made and random cases need to choose a side. HandMadePlanes and HandMadeTree belong
// together: a link in the tree is an index into the list of planes. The damage tests start from
// that pair, the random tables look for loops and repeats, and the sample models take a searched
// tree through the stored links and back.
Polygon PlaneOnly(float nx, float ny, float nz, float d) {
    Polygon p;
    p.planeFromFile = true;
    p.plane = {{nx, ny, nz}, d};
    return p;
}

// Element 0 splits at x = 0 (normal +x); 1 at x = 10 (+x) lies in front of
// it and 2 at x = -10 (facing -x) behind it; 3 at y = 0 (+y) in front of 1,
// with 4 at y = 5 (+y) in front of 3 and 5 at y = -5 (facing -y) behind it.
PolygonList HandMadePlanes() {
    // A point is in front when normal · point + d is zero or more, so d is minus the plane's
    // distance along its normal. Element 1 gives x - 10, which is zero at x = 10; element 2 gives
    // -x - 10, which is positive only below x = -10. The position in this list is the element
    // number that the links use.
    return {PlaneOnly(1, 0, 0, 0), PlaneOnly(1, 0, 0, -10), PlaneOnly(-1, 0, 0, -10),
            PlaneOnly(0, 1, 0, 0), PlaneOnly(0, 1, 0, -5),  PlaneOnly(0, -1, 0, -5)};
}

StoredSequence HandMadeTree() {
    StoredSequence s;
    s.root = 0;
    s.links.resize(6);
    // Each pair is the front link, then the back link. Elements 2, 4 and 5 are leaves and keep the
    // default slots, and nothing lies behind element 1.
    s.links[0] = {1, 2};
    s.links[1] = {3, NO_LINK};
    s.links[3] = {4, 5};
    return s;
}

TEST(PaintersOrder, DrawsTheFarSideFirstAtEveryNode) {
    // At each element the walk draws the subtree on the far side from the eye, then the element,
    // then the near subtree. For the eye {20, 10, 0}, element 0 is seen from in front, so 2 comes
    // first, then 0, then the subtree of 1. Nothing is behind 1, so it is drawn next, and at 3 the
    // back link 5 precedes 3 and 4. That gives 2, 0, 1, 5, 3, 4.
    const PolygonList planes = HandMadePlanes();
    const StoredSequence tree = HandMadeTree();
    const struct {
        const char* what;
        Vec3 eye;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {"in front of 0, 1 and 3", {20, 10, 0}, {2, 0, 1, 5, 3, 4}},
        {"in front of 0 and 1, behind 3", {20, -10, 0}, {2, 0, 1, 4, 3, 5}},
        {"in front of 0, behind 1", {5, 10, 0}, {2, 0, 5, 3, 4, 1}},
        {"behind 0 and 1, behind 3", {-20, -10, 0}, {4, 3, 5, 1, 0, 2}},
        {"behind 0 and 1, in front of 3", {-20, 10, 0}, {5, 3, 4, 1, 0, 2}},
        {"on the plane of 0 counts as in front", {0, 10, 0}, {2, 0, 5, 3, 4, 1}},
        {"on the plane of 3 counts as in front", {20, 0, 0}, {2, 0, 1, 5, 3, 4}},
    };
    for (const auto& c : cases) {
        const PainterOrder order = WalkInPaintersOrder(tree, planes, c.eye);
        EXPECT_TRUE(order.complete()) << c.what << ": " << order.problem;
        EXPECT_EQ(order.elements, c.expected) << c.what;
    }
}

TEST(PaintersOrder, DamagedLinksStopTheWalkAndSayWhy) {
    const PolygonList planes = HandMadePlanes();
    // What at names depends on the stop: the element holding an out-of-range link, the element
    // reached a second time, the first one not reached, or the one without a link pair. It is -1
    // when the root itself is at fault. In the case of two parents, the walk goes behind 0 first
    // and reaches 5 through 2, so the message blames the later arrival through 3.
    const struct {
        const char* what;
        void (*damage)(StoredSequence&);
        const char* problem;
        WalkStop stop;
        std::int32_t at;
    } cases[] = {
        {"no root", [](StoredSequence& s) { s.root = NO_LINK; }, "no root element is stored",
         WalkStop::NoRoot, -1},
        {"root out of range", [](StoredSequence& s) { s.root = 6; },
         "the root element is 6, out of range for 6 elements", WalkStop::LinkOutOfRange, -1},
        {"front link out of range", [](StoredSequence& s) { s.links[1].frontLink = 200; },
         "the front link of element 1 is 200, out of range for 6 elements",
         WalkStop::LinkOutOfRange, 1},
        {"a link back up to the root", [](StoredSequence& s) { s.links[4].backLink = 0; },
         "element 0 is reached again through the back link of element 4", WalkStop::ReachedAgain,
         0},
        {"an element its own child", [](StoredSequence& s) { s.links[2].frontLink = 2; },
         "element 2 is reached again through the front link of element 2", WalkStop::ReachedAgain,
         2},
        {"two parents", [](StoredSequence& s) { s.links[2].backLink = 5; },
         "element 5 is reached again through the back link of element 3", WalkStop::ReachedAgain,
         5},
        {"one element left out", [](StoredSequence& s) { s.links[3].backLink = NO_LINK; },
         "1 element is not reached from the root (element 5)", WalkStop::NotReached, 5},
        {"a subtree left out", [](StoredSequence& s) { s.links[0].frontLink = NO_LINK; },
         "4 elements are not reached from the root (element 1 first)", WalkStop::NotReached, 1},
        {"a short link table", [](StoredSequence& s) { s.links.resize(3); },
         "element 3 has no link pair", WalkStop::NoLinkPair, 3},
    };
    for (const auto& c : cases) {
        // Built anew for each case, since the damage is written into the tree.
        StoredSequence tree = HandMadeTree();
        c.damage(tree);
        const PainterOrder order = WalkInPaintersOrder(tree, planes, {20, 10, 0});
        EXPECT_FALSE(order.complete()) << c.what;
        EXPECT_EQ(order.problem, c.problem) << c.what;
        EXPECT_EQ(order.stop, c.stop) << c.what;
        EXPECT_EQ(order.at, c.at) << c.what;
        // Elements drawn before the stop are still returned, and even that partial order must not
        // repeat one.
        const std::set<std::int32_t> distinct(order.elements.begin(), order.elements.end());
        EXPECT_EQ(distinct.size(), order.elements.size()) << c.what << ": an element drawn twice";
    }
}

TEST(PaintersOrder, RandomLinkTablesNeverLoopOrRepeat) {
    // The fixed seed lets a failing round be reproduced by its number.
    std::mt19937 random(6);
    for (int round = 0; round < 2000; ++round) {
        const std::size_t n = 1 + random() % 12;
        PolygonList planes;
        for (std::size_t i = 0; i < n; ++i) {
            // The y part of the normal is always 1, so the normal is never zero. The eye is at the
            // origin, which leaves d, from -10 to 10, to decide the side by its sign.
            planes.push_back(PlaneOnly(static_cast<float>(random() % 3) - 1.0F, 1.0F, 0.0F,
                                       static_cast<float>(random() % 21) - 10.0F));
        }
        StoredSequence s;
        // Mostly small values, so that many tables are whole trees or nearly so.
        const auto link = [&]() -> std::int32_t {
            // A quarter of the links are empty. The others run from 0 to n + 1, so n and n + 1 are
            // out of range and test the bounds check. The root below can likewise be n, one past
            // the last element.
            return random() % 4 == 0 ? NO_LINK : static_cast<std::int32_t>(random() % (n + 2));
        };
        s.root = static_cast<std::int32_t>(random() % (n + 1));
        s.links.resize(n);
        for (LinkSlots& l : s.links) l = {link(), link()};
        const PainterOrder order = WalkInPaintersOrder(s, planes, {0, 0, 0});
        std::set<std::int32_t> distinct(order.elements.begin(), order.elements.end());
        ASSERT_EQ(distinct.size(), order.elements.size()) << "round " << round;
        ASSERT_LE(order.elements.size(), n);
        // A walk may draw every element and still meet a bad link afterwards.
        if (order.complete()) {
            EXPECT_EQ(order.elements.size(), n) << "round " << round;
        }
        if (order.elements.size() < n) {
            EXPECT_FALSE(order.complete()) << "round " << round;
        }
    }
}

TEST(PaintersOrder, StoredLinksAndAFreshTreeGiveTheSameOrder) {
    for (const writer::Model& source : {writer::Cube(), writer::House(), writer::Ship()}) {
        ModelFile model;
        LoadError error;
        ASSERT_TRUE(model.LoadImage(writer::Encode(source), error)) << error.Describe();
        PolygonList polygons;
        BuildPolygonSet(model, polygons);
        const RelationTable table = BuildRelationTable(polygons);
        std::vector<std::int32_t> list(polygons.size());
        // The search is given every polygon, by its own index.
        std::iota(list.begin(), list.end(), 0);
        SequenceSearch search(table, list, nullptr);
        const std::optional<SequenceTree> tree = search.Build();
        ASSERT_TRUE(tree);

        // As stored, the samples reach only their root element.
        const Vec3 eye{300, -500, 200};
        // Shows that the complete walk further down owes its links to StoreLinks and not to what
        // the sample already held.
        EXPECT_FALSE(WalkInPaintersOrder(ReadStoredSequence(model), polygons, eye).complete());

        // The links have to be written before the model is read back. Both walks then share the
        // polygons and the eye, so a difference could come only from the trip through the stored
        // form.
        StoreLinks(SequenceFromTree(*tree, model.elements.size()), model);
        const PainterOrder stored = WalkInPaintersOrder(ReadStoredSequence(model), polygons, eye);
        const PainterOrder fresh =
            WalkInPaintersOrder(SequenceFromTree(*tree, polygons.size()), polygons, eye);
        EXPECT_TRUE(stored.complete()) << stored.problem;
        EXPECT_EQ(stored.elements, fresh.elements);
        EXPECT_EQ(stored.elements.size(), polygons.size());
    }
}

TEST(PaintersOrder, AModelWithoutElementsHasAnEmptyOrder) {
    StoredSequence s;
    s.root = 17;  // whatever the byte holds, there is nothing to walk
    const PainterOrder order = WalkInPaintersOrder(s, {}, {0, 0, 0});
    EXPECT_TRUE(order.complete());
    EXPECT_TRUE(order.elements.empty());
}

TEST(PaintersOrder, OnlyAModelNeverSequencedHoldsNoOrder) {
    // A sequence holds no order if it has no root, or if it has several elements and not one link
    // among them. A single link is enough to count as an order, even on element 4, which the root
    // no longer leads to. With one element there is nothing to link, so its root alone is the
    // whole order.
    const struct {
        const char* what;
        void (*shape)(StoredSequence&);
        bool holdsNone;
    } cases[] = {
        {"a whole tree", [](StoredSequence&) {}, false},
        {"no root", [](StoredSequence& s) { s.root = NO_LINK; }, true},
        {"a root and no link, as a fresh model stores",
         [](StoredSequence& s) { s.links.assign(s.links.size(), LinkSlots{}); }, true},
        {"one link left",
         [](StoredSequence& s) {
             s.links.assign(s.links.size(), LinkSlots{});
             s.links[4].frontLink = 2;
         },
         false},
        {"one element, its root alone",
         [](StoredSequence& s) {
             s.root = 0;
             s.links.assign(1, LinkSlots{});
         },
         false},
    };
    for (const auto& c : cases) {
        StoredSequence tree = HandMadeTree();
        c.shape(tree);
        EXPECT_EQ(HoldsNoOrder(tree), c.holdsNone) << c.what;
    }
}

}  // namespace
}  // namespace kvx
