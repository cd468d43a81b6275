// Classifying polygons against planes: the tolerance, the sense of each
// comparison, and cases at large coordinates where rounding decides.
#include <gtest/gtest.h>
#include <kvx/geometry/model_geometry.h>
#include <kvx/geometry/relation_table.h>

#include <cmath>
#include <limits>

namespace kvx {
namespace {

Polygon Flat(std::vector<Vec3> vertices) {
    Polygon p;
    p.vertices = std::move(vertices);
    p.plane = PlaneThrough(p.vertices[0], p.vertices[1], p.vertices[2]);
    return p;
}

// A polygon of too few corners for a plane: it keeps the default one.
Polygon Corners(std::vector<Vec3> vertices) {
    Polygon p;
    p.vertices = std::move(vertices);
    return p;
}

Polygon Stored(Vec3 normal, float distance) {
    Polygon p;
    p.planeFromFile = true;
    p.plane = {normal, distance};
    return p;
}

TEST(ClassifyPolygon, SidesAndCoplanarity) {
    // Plane z = 0 facing -z (P, Q, R clockwise from below).
    const Polygon floor = Flat({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    ASSERT_EQ(floor.plane.normal.z, -1.0F);
    const float eps = ON_PLANE_EPSILON;
    const struct {
        const char* what;
        Polygon polygon;
        Relation expected;
    } cases[] = {
        {"below the floor is in front of it", Flat({{0, 0, -1}, {1, 0, -1}, {0, 1, -2}}),
         Relation::Front},
        {"above is behind", Flat({{0, 0, 1}, {1, 0, 1}, {0, 1, 2}}), Relation::Back},
        {"one in front, two on the plane", Flat({{0, 0, 0}, {1, 0, 0}, {0, 1, -3}}),
         Relation::Front},
        {"both sides", Flat({{0, 0, 1}, {1, 0, -1}, {0, 1, 0}}), Relation::Spanning},
        {"on it, same facing", Flat({{5, 5, 0}, {6, 5, 0}, {5, 6, 0}}), Relation::CoplanarSame},
        {"on it, facing the other way", Flat({{5, 5, 0}, {5, 6, 0}, {6, 5, 0}}),
         Relation::CoplanarOpposite},
        // A distance of exactly the tolerance is off the plane; just below it is on.
        {"at the tolerance", Flat({{0, 0, eps}, {1, 0, eps}, {0, 1, eps}}), Relation::Back},
        {"inside the tolerance", Flat({{0, 0, eps / 2}, {1, 0, eps / 2}, {0, 1, eps / 2}}),
         Relation::CoplanarSame},
        {"stored plane", Stored({0, 0, 1}, 5), Relation::Front},
        // Two corners have no plane of their own: the default one, at right
        // angles to the floor, faces neither the same way nor strictly so.
        {"two corners on it", Corners({{1, 1, 0}, {2, 1, 0}}), Relation::CoplanarOpposite},
    };
    for (const auto& c : cases) {
        const PolygonList polygons{c.polygon, floor};
        EXPECT_EQ(ClassifyPolygon(polygons, 0, 1), c.expected) << c.what;
    }
}

TEST(ClassifyPolygon, NotANumberCountsAsOnThePlane) {
    const Polygon degenerate = Flat({{1, 1, 1}, {1, 1, 1}, {2, 3, 4}});
    ASSERT_TRUE(std::isnan(degenerate.plane.distance));
    const Polygon other = Flat({{0, 0, 7}, {3, 0, 9}, {0, 5, 1}});
    const PolygonList polygons{other, degenerate, Stored({1, 0, 0}, 0)};
    // Every vertex is "on" the not-a-number plane, and the dot product of the
    // normals is not-a-number, which is not positive.
    EXPECT_EQ(ClassifyPolygon(polygons, 0, 1), Relation::CoplanarOpposite);
    EXPECT_EQ(ClassifyPolygon(polygons, 1, 1), Relation::CoplanarOpposite);
    EXPECT_EQ(ClassifyPolygon(polygons, 2, 1), Relation::Front);  // stored planes are always Front
}

TEST(ClassifyPolygon, StoredPlanesKeepTheirUnits) {
    // Normal of length 100: a vertex 0.0000002 units off lies 0.00002 off in
    // the stored plane's units, beyond the tolerance.
    const PolygonList polygons{Flat({{0, 0, 0.0000002F}, {1, 0, 0.0000002F}, {0, 1, 0.0000002F}}),
                               Stored({0, 0, 100}, 0)};
    EXPECT_EQ(ClassifyPolygon(polygons, 0, 1), Relation::Front);
}

TEST(ClassifyPolygon, RoundingOfThePlaneDistanceDecidesAtLargeCoordinates) {
    // All four corners satisfy x + y + z = 8000 exactly. The plane through the
    // first three has the float normal n = -0.577350259 (three times), and its
    // distance -(n . R) = 4618.80207061... rounds to the float 4618.80225
    // (floats are 0.00049 apart there). Every corner then lies
    // 4618.80225 - 4618.80207 = 0.000175 in front of the stored plane: more
    // than the tolerance, so the polygon is Front of its own plane, not
    // CoplanarSame. Arithmetic kept in float throughout would give distances
    // of exactly 0 and CoplanarSame.
    const Polygon quad =
        Flat({{4000, 1000, 3000}, {1000, 4000, 3000}, {1000, 1000, 6000}, {4000, 4000, 0}});
    const double unrounded = -(static_cast<double>(quad.plane.normal.x) * 1000.0 +
                               static_cast<double>(quad.plane.normal.y) * 1000.0 +
                               static_cast<double>(quad.plane.normal.z) * 6000.0);
    EXPECT_EQ(quad.plane.distance, static_cast<float>(unrounded));
    for (const Vec3& v : quad.vertices) {
        const double s = SignedDistance(quad.plane, v);
        EXPECT_NEAR(s, static_cast<double>(quad.plane.distance) - unrounded, 1e-9);
        EXPECT_GE(s, static_cast<double>(ON_PLANE_EPSILON));
    }
    const PolygonList polygons{quad};
    EXPECT_EQ(ClassifyPolygon(polygons, 0, 0), Relation::Front);

    // At small coordinates the same construction lies on its plane.
    const Polygon small = Flat({{4, 1, 3}, {1, 4, 3}, {1, 1, 6}, {4, 4, 0}});
    const PolygonList few{small};
    EXPECT_EQ(ClassifyPolygon(few, 0, 0), Relation::CoplanarSame);
}

TEST(NotCoplanarElements, OnlyCornersBeyondTheToleranceCount) {
    const Polygon warped = Flat({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0.5F}, {1, 1, 3}});
    const Polygon flat =
        Flat({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0.1F}});  // exactly 0.1 off
    const PolygonList polygons{flat, warped, Stored({0, 0, 1}, 0), warped};
    EXPECT_EQ(NotCoplanarElements(polygons), (std::vector<std::int32_t>{1, 3}));
    EXPECT_TRUE(NotCoplanarElements({}).empty());
}

TEST(NotCoplanarElements, ACornerExactlyTheToleranceOffIsOnItsPlane) {
    // The plane z = 0 from corners whose normal and distance are exact, so
    // that the fourth corner's distance is its z as it is.
    const float tolerance = COPLANAR_TOLERANCE;
    const struct {
        float z;
        int firstOff;
    } cases[] = {
        {tolerance, -1},
        {-tolerance, -1},
        {std::nextafter(tolerance, 1.0F), 3},
        {-std::nextafter(tolerance, 1.0F), 3},
        {std::nextafter(tolerance, 0.0F), -1},
    };
    for (const auto& c : cases) {
        const Polygon quad = Flat({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, c.z}});
        ASSERT_EQ(quad.plane.normal.z, -1.0F);
        ASSERT_EQ(quad.plane.distance, 0.0F);
        EXPECT_EQ(FirstOffPlaneVertex(quad), c.firstOff) << c.z;
        EXPECT_EQ(NotCoplanarElements({quad}).size(), c.firstOff < 0 ? 0U : 1U) << c.z;
    }
}

TEST(BuildRelationTable, CellsAreEachPolygonAgainstEachPlane) {
    const PolygonList polygons{Flat({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}),
                               Flat({{0, 0, 5}, {0, 10, 5}, {10, 0, 5}}), Stored({0, 0, 1}, -1)};
    const RelationTable table = BuildRelationTable(polygons);
    ASSERT_EQ(table.size, 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_EQ(table.at(i, j), ClassifyPolygon(polygons, i, j));
    }
    EXPECT_EQ(table.at(0, 1), Relation::Back);
    EXPECT_EQ(table.at(1, 0), Relation::Back);
    EXPECT_EQ(table.at(2, 2), Relation::Front);
}

}  // namespace
}  // namespace kvx
