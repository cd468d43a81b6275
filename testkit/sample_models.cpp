#include "testkit/sample_models.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvx::writer {

namespace {

struct P {
    long x, y, z;
};

P At(const Model& m, std::uint8_t i) {
    const NodeRecord& n = m.nodes[i];
    return {n.posX, n.posY, n.posZ};
}

}  // namespace

void AddFacing(Model& model, std::vector<std::uint8_t> corners, int dx, int dy, int dz) {
    // One or two corners make no plane to turn.
    if (corners.size() < 3) {
        model.AddPolygon(corners);
        return;
    }
    // The plane's normal follows (R - P) x (Q - P) for the first three corners P, Q, R.
    const P p = At(model, corners[0]);
    const P q = At(model, corners[1]);
    const P r = At(model, corners[2]);
    const P u{r.x - p.x, r.y - p.y, r.z - p.z};
    const P v{q.x - p.x, q.y - p.y, q.z - p.z};
    const P n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    if (n.x * dx + n.y * dy + n.z * dz < 0) std::reverse(corners.begin(), corners.end());
    model.AddPolygon(corners);
}

void AddBox(Model& model, std::int16_t x0, std::int16_t y0, std::int16_t z0, std::int16_t x1,
            std::int16_t y1, std::int16_t z1, const std::string& open) {
    std::uint8_t c[8];
    for (int k = 0; k < 8; ++k) {
        c[k] = model.AddNode((k & 1) ? x1 : x0, (k & 2) ? y1 : y0, (k & 4) ? z1 : z0);
    }
    const auto face = [&](const char* name, std::vector<std::uint8_t> corners, int dx, int dy,
                          int dz) {
        if (open.find(name) == std::string::npos) AddFacing(model, std::move(corners), dx, dy, dz);
    };
    face("-x", {c[0], c[2], c[6], c[4]}, -1, 0, 0);
    face("+x", {c[1], c[3], c[7], c[5]}, 1, 0, 0);
    face("-y", {c[0], c[1], c[5], c[4]}, 0, -1, 0);
    face("+y", {c[2], c[3], c[7], c[6]}, 0, 1, 0);
    face("-z", {c[0], c[1], c[3], c[2]}, 0, 0, -1);
    face("+z", {c[4], c[5], c[7], c[6]}, 0, 0, 1);
}

Model Cube() {
    Model m;
    m.texture = "STONE";
    AddBox(m, -64, -64, -64, 64, 64, 64);
    return m;
}

Model House() {
    Model m;
    m.texture = "HOUSE";
    AddBox(m, -60, -40, 0, 60, 40, 50, "+z");
    // Roof slopes overhang the gable walls by 10 at either end.
    const std::uint8_t a = m.AddNode(-70, -40, 50);
    const std::uint8_t b = m.AddNode(70, -40, 50);
    const std::uint8_t c = m.AddNode(70, 40, 50);
    const std::uint8_t d = m.AddNode(-70, 40, 50);
    const std::uint8_t e = m.AddNode(-70, 0, 90);
    const std::uint8_t f = m.AddNode(70, 0, 90);
    AddFacing(m, {a, b, f, e}, 0, -1, 1);
    AddFacing(m, {d, c, f, e}, 0, 1, 1);
    const std::uint8_t g = m.AddNode(-60, -40, 50);
    const std::uint8_t h = m.AddNode(-60, 40, 50);
    const std::uint8_t i = m.AddNode(-60, 0, 90);
    const std::uint8_t j = m.AddNode(60, -40, 50);
    const std::uint8_t k = m.AddNode(60, 40, 50);
    const std::uint8_t l = m.AddNode(60, 0, 90);
    AddFacing(m, {g, h, i}, -1, 0, 0);
    AddFacing(m, {j, k, l}, 1, 0, 0);
    AddBox(m, -15, -55, 0, 15, -40, 10, "+y");  // the porch before the door
    return m;
}

Model Ship() {
    Model m;
    m.texture = "SHIP";
    AddBox(m, -100, -30, 0, 100, 30, 30);
    AddBox(m, -60, -20, 30, 0, 20, 60, "-z");
    AddBox(m, 30, -4, 30, 38, 4, 120, "-z");
    return m;
}

Model WarpedQuad() {
    Model m;
    m.texture = "WARP";
    AddBox(m, -32, -32, -32, 32, 32, 32, "+z");
    // The top has its own corners, one of them lifted 2 units off the plane of the others.
    const std::uint8_t a = m.AddNode(-32, -32, 32);
    const std::uint8_t b = m.AddNode(-32, 32, 32);
    const std::uint8_t c = m.AddNode(32, 32, 32);
    const std::uint8_t d = m.AddNode(32, -32, 34);
    m.AddPolygon({a, b, c, d});
    return m;
}

Model CrossingPair() {
    Model m;
    m.texture = "CROSS";
    const std::uint8_t a = m.AddNode(0, -40, -40);
    const std::uint8_t b = m.AddNode(0, 40, -40);
    const std::uint8_t c = m.AddNode(0, 40, 40);
    const std::uint8_t d = m.AddNode(0, -40, 40);
    m.AddPolygon({a, b, c, d});
    const std::uint8_t e = m.AddNode(-40, 0, -40);
    const std::uint8_t f = m.AddNode(40, 0, -40);
    const std::uint8_t g = m.AddNode(40, 0, 40);
    const std::uint8_t h = m.AddNode(-40, 0, 40);
    m.AddPolygon({e, f, g, h});
    return m;
}

namespace {

// Small upright tiles around a circle, each facing outwards, with a cap
// above and below. Every tile has its own four corners: tiles that shared
// edges would meet at vertices lying on each other's planes, which rounding
// at these coordinates puts on either side. A tile is small, so its corners
// stay within the on-plane tolerance of one another.
Model Shell(int sides) {
    Model m;
    m.texture = "SHELL";
    constexpr double radius = 10000.0;
    constexpr double halfWidth = 30.0;
    constexpr std::int16_t halfHeight = 30;
    for (int k = 0; k < sides; ++k) {
        const double t = 2.0 * std::numbers::pi * k / sides;
        const double cx = radius * std::cos(t);
        const double cy = radius * std::sin(t);
        const auto x0 = static_cast<std::int16_t>(std::lround(cx + halfWidth * std::sin(t)));
        const auto y0 = static_cast<std::int16_t>(std::lround(cy - halfWidth * std::cos(t)));
        const auto x1 = static_cast<std::int16_t>(std::lround(cx - halfWidth * std::sin(t)));
        const auto y1 = static_cast<std::int16_t>(std::lround(cy + halfWidth * std::cos(t)));
        const std::uint8_t a = m.AddNode(x0, y0, -halfHeight);
        const std::uint8_t b = m.AddNode(x1, y1, -halfHeight);
        const std::uint8_t c = m.AddNode(x1, y1, halfHeight);
        const std::uint8_t d = m.AddNode(x0, y0, halfHeight);
        AddFacing(m, {a, b, c, d}, static_cast<int>(std::lround(100 * std::cos(t))),
                  static_cast<int>(std::lround(100 * std::sin(t))), 0);
    }
    for (const std::int16_t z : {std::int16_t{-100}, std::int16_t{100}}) {
        const std::uint8_t a = m.AddNode(-5000, -5000, z);
        const std::uint8_t b = m.AddNode(5000, -5000, z);
        const std::uint8_t c = m.AddNode(5000, 5000, z);
        const std::uint8_t d = m.AddNode(-5000, 5000, z);
        AddFacing(m, {a, b, c, d}, 0, 0, z);
    }
    return m;
}

}  // namespace

Model CrossingInShell(int sides) {
    Model m = Shell(sides);
    const std::uint8_t a = m.AddNode(0, -2000, -50);
    const std::uint8_t b = m.AddNode(0, 2000, -50);
    const std::uint8_t c = m.AddNode(0, 2000, 50);
    const std::uint8_t d = m.AddNode(0, -2000, 50);
    m.AddPolygon({a, b, c, d});
    const std::uint8_t e = m.AddNode(-2000, 0, -50);
    const std::uint8_t f = m.AddNode(2000, 0, -50);
    const std::uint8_t g = m.AddNode(2000, 0, 50);
    const std::uint8_t h = m.AddNode(-2000, 0, 50);
    m.AddPolygon({e, f, g, h});
    return m;
}

Model SeparatedInShell(int sides) {
    Model m = Shell(sides);
    // Two upright quadrilaterals side by side along x, with a wall between
    // them whose plane separates them without cutting either.
    const auto quad = [&m](std::int16_t x, int facing) {
        const std::uint8_t a = m.AddNode(x, -2000, -50);
        const std::uint8_t b = m.AddNode(x, 2000, -50);
        const std::uint8_t c = m.AddNode(x, 2000, 50);
        const std::uint8_t d = m.AddNode(x, -2000, 50);
        AddFacing(m, {a, b, c, d}, facing, 0, 0);
    };
    quad(-3000, 1);
    quad(3000, -1);
    quad(0, 1);
    return m;
}

}  // namespace kvx::writer
