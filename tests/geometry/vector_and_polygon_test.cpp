// Vector arithmetic and the polygon of each element, with the rounding
// points that the relation codes depend on.
#include <gtest/gtest.h>
#include <kvx/geometry/polygon_set.h>
#include <kvx/model/model_file.h>

#include <cmath>

#include "testkit/model_builder.h"

namespace kvx {
namespace {

TEST(VectorArithmetic, RoundsWhereValuesAreStored) {
    const Vec3 n = Normalised({3, 4, 0});
    // Length 5, factor float(0.2); each product rounded to float.
    const float f = 0.2F;
    EXPECT_EQ(n.x, static_cast<float>(3.0 * static_cast<double>(f)));
    EXPECT_EQ(n.y, static_cast<float>(4.0 * static_cast<double>(f)));
    EXPECT_EQ(n.z, 0.0F);

    const Vec3 zero = Normalised({0, 0, 0});
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));

    const Vec3 c = Cross({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(c.x, 0.0F);
    EXPECT_EQ(c.y, 0.0F);
    EXPECT_EQ(c.z, 1.0F);

    // The length stays double: not the float nearest the square root of 3.
    EXPECT_EQ(Length({1, 1, 1}), std::sqrt(3.0));
    EXPECT_NE(Length({1, 1, 1}), static_cast<double>(static_cast<float>(std::sqrt(3.0))));
}

TEST(VectorArithmetic, DotAndCrossAreFormedInDouble) {
    // 16777217 is not a float: a float product or sum would lose the 1.
    const Vec3 a{4096.0F, 4097.0F, 0.0F};
    const Vec3 b{4096.0F, -4095.0F, 0.0F};
    EXPECT_EQ(Dot(a, b), 4096.0 * 4096.0 - 4097.0 * 4095.0);  // exactly 1
    const Vec3 c = Cross({0, 4097.0F, 4096.0F}, {0, 4095.0F, -4096.0F});
    // x = 4097*-4096 - 4096*4095, computed exactly in double, then rounded once.
    EXPECT_EQ(c.x, static_cast<float>(-4097.0 * 4096.0 - 4096.0 * 4095.0));
}

ModelFile Load(const writer::Model& m) {
    ModelFile model;
    LoadError error;
    EXPECT_TRUE(model.LoadImage(writer::Encode(m), error)) << error.Describe();
    return model;
}

TEST(PolygonSet, VerticesAndPlanesOfEachElementKind) {
    writer::Model m;
    m.nodes.push_back({10, 20, 30, 0});  // stored as y, z, x
    const std::uint8_t a = m.AddNode(0, 0, 5);
    const std::uint8_t b = m.AddNode(1, 0, 5);
    const std::uint8_t c = m.AddNode(0, 1, 5);
    m.AddPolygon({a, b, c});
    m.AddStoredPlane(0, 3, 4, -7);
    m.AddPolygon({0, a});     // too few corners for a plane
    m.AddPolygon({a, a, b});  // two of the first three coincide
    PolygonList polygons;
    BuildPolygonSet(Load(m), polygons);
    ASSERT_EQ(polygons.size(), 4U);

    const Polygon& triangle = polygons[0];
    EXPECT_FALSE(triangle.planeFromFile);
    EXPECT_EQ(triangle.plane.normal.x, 0.0F);
    EXPECT_EQ(triangle.plane.normal.y, 0.0F);
    EXPECT_EQ(triangle.plane.normal.z, -1.0F);
    EXPECT_EQ(triangle.plane.distance, 5.0F);

    const Polygon& stored = polygons[1];
    EXPECT_TRUE(stored.planeFromFile);
    EXPECT_TRUE(stored.vertices.empty());
    EXPECT_EQ(stored.plane.normal.x, 0.0F);  // kept at length 5, not normalised
    EXPECT_EQ(stored.plane.normal.y, 3.0F);
    EXPECT_EQ(stored.plane.normal.z, 4.0F);
    EXPECT_EQ(stored.plane.distance, -7.0F);

    const Polygon& pair = polygons[2];
    ASSERT_EQ(pair.vertices.size(), 2U);
    EXPECT_EQ(pair.vertices[0].x, 30.0F);  // posX
    EXPECT_EQ(pair.vertices[0].y, 10.0F);  // posY
    EXPECT_EQ(pair.vertices[0].z, 20.0F);  // posZ
    EXPECT_EQ(pair.plane.normal.x, 1.0F);  // the default plane
    EXPECT_EQ(pair.plane.distance, 0.0F);

    const Polygon& degenerate = polygons[3];
    EXPECT_EQ(degenerate.vertices.size(), 3U);
    EXPECT_TRUE(std::isnan(degenerate.plane.normal.x));
    EXPECT_TRUE(std::isnan(degenerate.plane.distance));
}

TEST(PolygonSet, StoredDistanceRoundsToTheNearestFloat) {
    writer::Model m;
    m.AddStoredPlane(1, 0, 0, 16777217);  // not a float: rounds to even
    PolygonList polygons;
    BuildPolygonSet(Load(m), polygons);
    EXPECT_EQ(polygons[0].plane.distance, 16777216.0F);
}

}  // namespace
}  // namespace kvx
