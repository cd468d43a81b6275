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

// Inputs on which another order of a sum, or another rounding point, gives
// another result (found by tools/find_rounding_cases.cpp, which prints
// both): the expected values are the format's, the one order and rounding
// that every build must keep.
TEST(VectorArithmetic, SumsAddInTheFormatsOrder) {
    // (z + y) + x; z + (y + x) and (x + y) + z both end in ...c7.
    EXPECT_EQ(Dot({-0x1.057266p+3F, -0x1.747fc4p-3F, 0x1.c6d978p-13F},
                  {0x1.f7f02cp-9F, -0x1.7c7056p-2F, -0x1.1e58e6p-12F}),
              0x1.283c74dfb89c8p-5);
    // sqrt((x + y) + z); x + (y + z) ends in ...fc.
    EXPECT_EQ(Length({0x1.bce8p-2F, -0x1.5f1324p-12F, 0x1.030c7p-12F}), 0x1.bce80d5eea9fbp-2);
    // The distance's sum (x + y) + z; x + (y + z) gives -0x1.6df514p-8.
    const Plane plane = PlaneThrough({0x1.3070d8p-1F, 0x1.645388p-8F, -0x1.4d7e78p-2F},
                                     {0x1.feeaecp-9F, -0x1.28653p-8F, 0x1.2dacfp-9F},
                                     {0x1.b159fcp+10F, 0x1.7b8c48p+10F, -0x1.a62b56p-3F});
    EXPECT_EQ(plane.distance, -0x1.6df516p-8F);
}

TEST(VectorArithmetic, RoundsToFloatAtTheFormatsPoints) {
    // The factor rounded to float before it scales: with the factor in
    // double, x would be -1 and y ...ecp-13.
    const Vec3 n = Normalised({-0x1.0058ap+6F, -0x1.e69224p-7F, 0x1.d568p-20F});
    EXPECT_EQ(n.x, -0x1.fffffep-1F);
    EXPECT_EQ(n.y, -0x1.e5e9eap-13F);
    EXPECT_EQ(n.z, 0x1.d4c5b6p-26F);
    // Each component formed in double and rounded once; in float every
    // component would differ (...82p+8, ...a0p+11, ...980p+1).
    const Vec3 c = Cross({0x1.8a7b4p+1F, -0x1.fc1b88p-2F, -0x1.b94c5p-5F},
                         {0x1.9fe148p-9F, -0x1.5663ap-1F, -0x1.8df034p+9F});
    EXPECT_EQ(c.x, 0x1.8ae08p+8F);
    EXPECT_EQ(c.y, 0x1.3299a2p+11F);
    EXPECT_EQ(c.z, -0x1.07997ep+1F);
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
