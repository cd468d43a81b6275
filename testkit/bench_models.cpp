#include "testkit/bench_models.h"

#include <kvx/geometry/model_geometry.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "testkit/sample_models.h"

namespace kvx::bench {

writer::Model ConvexSolid(int bands, int segments, int radius) {
    writer::Model m;
    m.texture = "SOLID";
    const auto at = [&](double polar, double azimuth) {
        const double r = radius;
        return std::array<std::int16_t, 3>{
            static_cast<std::int16_t>(std::lround(r * std::sin(polar) * std::cos(azimuth))),
            static_cast<std::int16_t>(std::lround(r * std::sin(polar) * std::sin(azimuth))),
            static_cast<std::int16_t>(std::lround(r * std::cos(polar)))};
    };
    const std::uint8_t top = m.AddNode(0, 0, static_cast<std::int16_t>(radius));
    std::vector<std::vector<std::uint8_t>> rings;  // bands - 1 rings of latitude
    for (int b = 1; b < bands; ++b) {
        std::vector<std::uint8_t> ring;
        for (int s = 0; s < segments; ++s) {
            const auto p = at(std::numbers::pi * b / bands, 2.0 * std::numbers::pi * s / segments);
            ring.push_back(m.AddNode(p[0], p[1], p[2]));
        }
        rings.push_back(ring);
    }
    const std::uint8_t bottom = m.AddNode(0, 0, static_cast<std::int16_t>(-radius));
    // Each face faces away from the centre: towards the middle of its corners.
    const auto face = [&](std::vector<std::uint8_t> corners) {
        long x = 0;
        long y = 0;
        long z = 0;
        for (const std::uint8_t c : corners) {
            x += m.nodes[c].posX;
            y += m.nodes[c].posY;
            z += m.nodes[c].posZ;
        }
        writer::AddFacing(m, std::move(corners), static_cast<int>(x), static_cast<int>(y),
                          static_cast<int>(z));
    };
    for (int s = 0; s < segments; ++s) {
        const int n = (s + 1) % segments;
        face({top, rings.front()[s], rings.front()[n]});
        for (std::size_t b = 0; b + 1 < rings.size(); ++b) {
            face({rings[b][s], rings[b + 1][s], rings[b + 1][n], rings[b][n]});
        }
        face({bottom, rings.back()[n], rings.back()[s]});
    }
    return m;
}

writer::Model Solid255() { return ConvexSolid(17, 15, 100); }

writer::Model LateSeparator(int arc) {
    writer::Model m;
    m.texture = "LATESEP";
    // Small coordinates keep the rounding of the arc's planes well inside
    // the on-plane tolerance; the faces do not touch, so every other vertex
    // lies clearly on one side.
    constexpr double radius = 400.0;
    constexpr double first = 10.0 * std::numbers::pi / 180.0;
    constexpr double last = 80.0 * std::numbers::pi / 180.0;
    const double step = arc > 1 ? (last - first) / (arc - 1) : 0.0;
    const double halfWidth = arc > 1 ? 0.8 * radius * std::tan(step / 2) : 100.0;
    for (int k = 0; k < arc; ++k) {
        const double t = first + step * k;
        const double cx = radius * std::cos(t);
        const double cy = radius * std::sin(t);
        const auto x0 = static_cast<std::int16_t>(std::lround(cx - halfWidth * std::sin(t)));
        const auto y0 = static_cast<std::int16_t>(std::lround(cy + halfWidth * std::cos(t)));
        const auto x1 = static_cast<std::int16_t>(std::lround(cx + halfWidth * std::sin(t)));
        const auto y1 = static_cast<std::int16_t>(std::lround(cy - halfWidth * std::cos(t)));
        const std::uint8_t a = m.AddNode(x0, y0, -20);
        const std::uint8_t b = m.AddNode(x1, y1, -20);
        const std::uint8_t c = m.AddNode(x1, y1, 20);
        const std::uint8_t d = m.AddNode(x0, y0, 20);
        writer::AddFacing(m, {a, b, c, d}, static_cast<int>(std::lround(100 * std::cos(t))),
                          static_cast<int>(std::lround(100 * std::sin(t))), 0);
    }
    // The pair: a in the plane z = 0 left of x = 0, b in the plane y = 0
    // right of it; each plane cuts the other quadrilateral.
    writer::AddFacing(m,
                      {m.AddNode(-40, -20, 0), m.AddNode(-4, -20, 0), m.AddNode(-4, 20, 0),
                       m.AddNode(-40, 20, 0)},
                      0, 0, 1);
    writer::AddFacing(
        m, {m.AddNode(4, 0, -20), m.AddNode(40, 0, -20), m.AddNode(40, 0, 20), m.AddNode(4, 0, 20)},
        0, 1, 0);
    // The wall in the plane x = 0, far out along y: in front of every arc
    // face's plane, with the arc and b in front of its own and a behind.
    writer::AddFacing(m,
                      {m.AddNode(0, 2800, -20), m.AddNode(0, 3200, -20), m.AddNode(0, 3200, 20),
                       m.AddNode(0, 2800, 20)},
                      1, 0, 0);
    return m;
}

namespace {

void AddQuad(writer::Model& m, const std::array<std::array<std::int16_t, 3>, 4>& corners, int dx,
             int dy, int dz) {
    std::vector<std::uint8_t> nodes;
    nodes.reserve(corners.size());
    for (const auto& c : corners) nodes.push_back(m.AddNode(c[0], c[1], c[2]));
    writer::AddFacing(m, nodes, dx, dy, dz);
}

// The crossing pair at the origin of the blocked-separator families: two
// quadrilaterals in x = 0 and y = 0 that cut each other's planes, and
// that a triangle in z = 60 separates.
void AddSeparatorsCrossingPair(writer::Model& m) {
    AddQuad(m, {{{0, -40, 0}, {0, 40, 0}, {0, 40, 40}, {0, -40, 40}}}, 1, 0, 0);
    AddQuad(m, {{{-40, 0, 80}, {40, 0, 80}, {40, 0, 120}, {-40, 0, 120}}}, 0, 1, 0);
}

}  // namespace

writer::Model BlockedCrossings(int sides) { return BlockedStack(sides, 1); }

writer::Model BlockedStack(int sides, int copies) {
    writer::Model m;
    m.texture = "BLOCKED";
    // Node indices are one byte: rings too large for a node per corner
    // become a band of triangles, half as many corners on each rim.
    const bool band = (2 * sides + 16) * copies > 255;
    const int rim = band ? sides / 2 : sides;
    for (int copy = 0; copy < copies; ++copy) {
        const int z = 100 * copy;
        const auto Z = [z](int dz) { return static_cast<std::int16_t>(z + dz); };
        std::vector<std::uint8_t> low;
        std::vector<std::uint8_t> high;
        const auto corner = [](int k, double offset, int count) {
            const double t = 2.0 * std::numbers::pi * (k + offset) / count;
            return std::array<std::int16_t, 2>{
                static_cast<std::int16_t>(std::lround(60 * std::cos(t))),
                static_cast<std::int16_t>(std::lround(60 * std::sin(t)))};
        };
        for (int k = 0; k < rim; ++k) {
            const auto l = corner(k, 0.0, rim);
            const auto h = corner(k, band ? 0.5 : 0.0, rim);
            low.push_back(m.AddNode(l[0], l[1], static_cast<std::int16_t>(z - 30)));
            high.push_back(m.AddNode(h[0], h[1], static_cast<std::int16_t>(z + 30)));
        }
        // Each face faces away from the axis, towards its corners' middle.
        const auto face = [&](std::vector<std::uint8_t> corners) {
            long x = 0;
            long y = 0;
            for (const std::uint8_t c : corners) {
                x += m.nodes[c].posX;
                y += m.nodes[c].posY;
            }
            writer::AddFacing(m, std::move(corners), static_cast<int>(x), static_cast<int>(y), 0);
        };
        for (int k = 0; k < rim; ++k) {
            const int n = (k + 1) % rim;
            if (band) {
                face({low[k], low[n], high[k]});
                face({high[k], low[n], high[n]});
            } else {
                const double t = 2.0 * std::numbers::pi * (k + 0.5) / sides;
                writer::AddFacing(m, {low[k], low[n], high[n], high[k]},
                                  static_cast<int>(std::lround(100 * std::cos(t))),
                                  static_cast<int>(std::lround(100 * std::sin(t))), 0);
            }
        }
        if (sides > 0) {
            writer::AddFacing(m, low, 0, 0, -1);
            writer::AddFacing(m, high, 0, 0, 1);
        }
        AddQuad(m, {{{0, -4, Z(0)}, {0, 4, Z(0)}, {0, 4, Z(4)}, {0, -4, Z(4)}}}, 1, 0, 0);
        AddQuad(m, {{{-4, 0, Z(8)}, {4, 0, Z(8)}, {4, 0, Z(12)}, {-4, 0, Z(12)}}}, 0, 1, 0);
        AddQuad(m, {{{2, -8, Z(6)}, {10, -8, Z(6)}, {10, 8, Z(6)}, {2, 8, Z(6)}}}, 0, 0, 1);
        AddQuad(m, {{{-10, -5, Z(4)}, {-2, -1, Z(4)}, {-2, -1, Z(8)}, {-10, -5, Z(8)}}}, -1, 2, 0);
    }
    return m;
}

writer::Model BlockedSeparators(int pairs) {
    writer::Model m;
    m.texture = "BLOCKSEP";
    AddSeparatorsCrossingPair(m);
    // An odd number of places around the circle, so that no vertical plane
    // through the origin and one pair meets another pair opposite.
    const int places = pairs % 2 == 1 ? pairs : pairs + 1;
    for (int k = 0; k < pairs; ++k) {
        // Integer directions, so that every corner lies on its planes exactly.
        const double t = 2.0 * std::numbers::pi * (k + 0.3) / places;
        const int p = static_cast<int>(std::lround(60 * std::cos(t)));
        const int q = static_cast<int>(std::lround(60 * std::sin(t)));
        const int step = static_cast<int>(std::lround(28000 / std::hypot(p, q)));
        const auto at = [&](int along, int aside, int z) {
            return m.AddNode(static_cast<std::int16_t>(along * p - aside * q),
                             static_cast<std::int16_t>(along * q + aside * p),
                             static_cast<std::int16_t>(z));
        };
        const std::uint8_t low = at(step, 0, 0);
        const std::uint8_t middle = at(step + 1, 0, 60);
        const std::uint8_t high = at(step, 0, 120);
        writer::AddFacing(m, {low, middle, high}, -q, p, 0);
        writer::AddFacing(m, {middle, at(step, 1, 60), at(step + 1, 1, 60)}, 0, 0, 1);
        // In front: the origin's side.
        m.AddStoredPlane(static_cast<std::int16_t>(-p), static_cast<std::int16_t>(-q), 0,
                         (step - 2) * (p * p + q * q));
    }
    return m;
}

writer::Model ImplicationChain(int variables, bool satisfiable, bool rescued, bool cycle,
                               int padding) {
    writer::Model m;
    m.texture = satisfiable ? "CHAINSAT" : "CHAIN";
    if (cycle) {
        // Three quadrilaterals that cut each other's planes in a cycle, no
        // two each other's: one in x = 0 below z = 60 cuts the plane y = 0
        // of one beside x = 0 above it, which cuts the plane z = 100 of one
        // beside y = 0, which cuts x = 0.
        AddQuad(m, {{{0, -40, 0}, {0, 40, 0}, {0, 40, 40}, {0, -40, 40}}}, 1, 0, 0);
        AddQuad(m, {{{5, 0, 80}, {40, 0, 80}, {40, 0, 120}, {5, 0, 120}}}, 0, 1, 0);
        AddQuad(m, {{{-40, 5, 100}, {40, 5, 100}, {40, 40, 100}, {-40, 40, 100}}}, 0, 0, 1);
    } else {
        AddSeparatorsCrossingPair(m);
    }
    // The separator of the pair, in z = 60: every blocker cuts its plane.
    writer::AddFacing(m, {m.AddNode(200, 20, 60), m.AddNode(300, 20, 60), m.AddNode(250, 60, 60)},
                      0, 0, 1);
    // Literal planes touch a cylinder of this radius at z = 0, tilted to
    // lean back over the origin (normal (cos a, sin a, 1)), so that the
    // rescue high up beyond the arc is in front of all of them. The arc
    // runs from 120 to 240 degrees, a third of a step off, so that nothing
    // lies on the plane y = 0.
    constexpr double radius = 24000.0;
    const double step = std::numbers::pi / 3.0 / variables;  // between neighbouring planes
    const double start = 2.0 * std::numbers::pi / 3.0 + step / 3.0;
    // Variable i: its two planes touch the cylinder at apex - step / 2 (x,
    // true) and apex + step / 2 (y, false) and meet over the apex. Each
    // triangle runs on its plane from a little past the meeting line into
    // the front of the other's plane, so that whichever splits first sends
    // the other away. No corner lies near a plane but its own: rounding
    // puts a corner this far out up to a few thousandths off a plane.
    // Each plane as its triangle's corners make it: the unit normal facing
    // out and the offset, for placing the blockers.
    struct Side {
        double n[3];
        double d;
    };
    std::vector<Side> planes;
    for (int i = 0; i < variables; ++i) {
        const double apex = start + step * (2 * i + 1);
        for (const double side : {-1.0, 1.0}) {
            const double touch = apex + side * step / 2;
            const auto corner = [&](double angle, double up) {
                // The point of the line at the angle, moved up the tilted
                // plane by up: inwards along the normal's level part.
                const double rho = radius / std::cos(angle - touch);
                const double x = rho * std::cos(angle) - up * std::cos(touch);
                const double y = rho * std::sin(angle) - up * std::sin(touch);
                return m.AddNode(static_cast<std::int16_t>(std::lround(x)),
                                 static_cast<std::int16_t>(std::lround(y)),
                                 static_cast<std::int16_t>(std::lround(up)));
            };
            const double from = apex - side * step / 12;
            const double to = apex - side * step / 4;
            const std::uint8_t c[3] = {corner(from, 0), corner(to, 0), corner(from, 40)};
            writer::AddFacing(m, {c[0], c[1], c[2]},
                              static_cast<int>(std::lround(1000 * std::cos(touch))),
                              static_cast<int>(std::lround(1000 * std::sin(touch))), 1000);
            double v[3][3];
            for (int k = 0; k < 3; ++k) {
                v[k][0] = m.nodes[c[k]].posX;
                v[k][1] = m.nodes[c[k]].posY;
                v[k][2] = m.nodes[c[k]].posZ;
            }
            const double e[2][3] = {{v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]},
                                    {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]}};
            Side plane{
                {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                 e[0][0] * e[1][1] - e[0][1] * e[1][0]},
                0};
            double length = std::hypot(plane.n[0], plane.n[1], plane.n[2]);
            if (plane.n[0] * std::cos(touch) + plane.n[1] * std::sin(touch) + plane.n[2] < 0) {
                length = -length;
            }
            for (double& x : plane.n) x /= length;
            plane.d = -(plane.n[0] * v[0][0] + plane.n[1] * v[0][1] + plane.n[2] * v[0][2]);
            planes.push_back(plane);
        }
    }
    // Blocker j, between variables j - 1 and j: in front of the false
    // plane of j - 1 and the true plane of j, behind all others, the
    // clause (not x[j - 1] or x[j]); blocker 0 is the clause x[0], the
    // last one not x[last]. Each is a small upright triangle across
    // z = 60 in a vertical plane through the origin, which the crossing
    // pair cuts.
    const int blockers = satisfiable ? variables : variables + 1;
    // How far in front of a plane a point is.
    const auto level = [&](const Side& plane, double x, double y, double z) {
        return plane.n[0] * x + plane.n[1] * y + plane.n[2] * z + plane.d;
    };
    for (int j = 0; j < blockers; ++j) {
        // Planes are numbered 2i for x[i] and 2i + 1 for not x[i]; blocker j
        // is in front of planes 2j - 1 and 2j only. Its two corners at
        // z = 60 are multiples k and k + 1 of a short integer direction, so
        // that its plane passes the origin exactly: the first direction
        // and multiple, closest to the middle first, that keep both corners
        // at least three units from every plane on the right side.
        const double angle = start + step * 2 * j;
        struct Try {
            double turn;
            int p;
            int q;
        };
        std::vector<Try> tries;
        for (int a = -80; a <= 0; ++a) {
            for (int b = -80; b <= 80; ++b) {
                if (b == 0 || std::gcd(a, b) != 1) continue;
                const double turn =
                    std::fabs(std::remainder(std::atan2(b, a) - angle, 2.0 * std::numbers::pi));
                if (turn < step / 2) tries.push_back({turn, a, b});
            }
        }
        std::sort(tries.begin(), tries.end(),
                  [](const Try& x, const Try& y) { return x.turn < y.turn; });
        bool placed = false;
        for (const Try& t : tries) {
            const double length = std::hypot(t.p, t.q);
            for (int k = static_cast<int>(radius / length) - 2;
                 !placed && k * length < 1.1 * radius; ++k) {
                bool fits = true;
                for (int plane = 0; plane < 2 * variables && fits; ++plane) {
                    // planes holds x[i] and not x[i] in turn, as numbered.
                    const bool front = plane == 2 * j || plane == 2 * j - 1;
                    for (const int along : {k, k + 1}) {
                        for (const int z : {59, 61}) {
                            const double v = level(planes[static_cast<std::size_t>(plane)],
                                                   along * t.p, along * t.q, z);
                            fits = fits && (front ? v > 1 : v < -1);
                        }
                    }
                }
                if (!fits) continue;
                const auto at = [&](int along, int z) {
                    return m.AddNode(static_cast<std::int16_t>(along * t.p),
                                     static_cast<std::int16_t>(along * t.q),
                                     static_cast<std::int16_t>(z));
                };
                writer::AddFacing(m, {at(k, 59), at(k + 1, 60), at(k, 61)}, -t.q, t.p, 0);
                placed = true;
            }
            if (placed) break;
        }
        // No place: the model says so by having no blocker there (too many
        // variables for the format's coordinates).
    }
    // Stored planes through the z axis, across the arc: they cut nothing,
    // the core cuts them, and each is in front of every plane, so the
    // first literal plane to split sends them all away from the core.
    for (int k = 0; k < padding; ++k) {
        const double angle = start + 2.0 * step * variables * (k + 0.5) / padding;
        m.AddStoredPlane(static_cast<std::int16_t>(std::lround(-10000 * std::sin(angle))),
                         static_cast<std::int16_t>(std::lround(10000 * std::cos(angle))), 0, 0);
    }
    // The rescue: far out along -x, high on the plane z = 60 - 0.4 x that
    // has the core's lowest member below it and everything else above.
    if (rescued) {
        writer::AddFacing(m,
                          {m.AddNode(-30000, 20, 12060), m.AddNode(-30000, 220, 12060),
                           m.AddNode(-29000, 120, 11660)},
                          2, 0, 5);
    }
    return m;
}

writer::Model BlockedSeparatorsRescued(int pairs) {
    writer::Model m;
    m.texture = "RESCUED";
    AddSeparatorsCrossingPair(m);
    constexpr double radius = 30000.0;
    // Within 88 degrees of the -x axis, so that the rescue's plane, which
    // rises towards +x, passes below every pair.
    constexpr double arc = 88.0 * std::numbers::pi / 180.0;
    for (int k = 0; k < pairs; ++k) {
        // Evenly spread, none on the axis: half a spacing off it either side.
        const double t = std::numbers::pi + arc * ((2.0 * k + 1 + pairs % 2) / pairs - 1.0);
        // A short integer direction close to t with a multiple close to the
        // radius: every corner lies on its planes exactly, and the pairs are
        // small and on one circle but for a few units, which keeps each
        // pair apart from its neighbours by the stored planes.
        int p = 0;
        int q = 0;
        double best = 1e300;
        for (int a = -30; a <= 30; ++a) {
            for (int b = -30; b <= 30; ++b) {
                const double length = std::hypot(a, b);
                const double turn = std::remainder(std::atan2(b, a) - t, 2.0 * std::numbers::pi);
                // Off the axes, so that both quadrilaterals cut the blocker's
                // plane, and off by a little only.
                if (a == 0 || b == 0 || length < 6 || length > 30 || std::fabs(turn) > 0.02) {
                    continue;
                }
                const double off =
                    std::fabs(length * static_cast<double>(std::lround(radius / length)) - radius);
                const double cost = 0.1 * radius * std::fabs(turn) + off + length;
                if (cost < best) {
                    best = cost;
                    p = a;
                    q = b;
                }
            }
        }
        const int length2 = p * p + q * q;
        const double length = std::sqrt(length2);
        const int step = static_cast<int>(std::lround(radius / length));
        const auto at = [&](int along, int aside, int z) {
            return m.AddNode(static_cast<std::int16_t>(along * p - aside * q),
                             static_cast<std::int16_t>(along * q + aside * p),
                             static_cast<std::int16_t>(z));
        };
        const std::uint8_t middle = at(step + 1, 0, 60);
        writer::AddFacing(m, {at(step, 0, 58), middle, at(step, 0, 62)}, -q, p, 0);
        writer::AddFacing(m, {middle, at(step, 1, 60), at(step + 1, 1, 60)}, 0, 0, 1);
        // f = p x + q y + tilt (z - 60) - level is at least 2 a unit of
        // length on the pair and positive on the rescue far below, negative
        // on the rest. The stored plane is -f: the origin's side in front.
        const int tilt = -static_cast<int>(std::lround(1.4 * length));
        const int level = step * length2 + 2 * tilt - static_cast<int>(std::lround(2 * length));
        m.AddStoredPlane(static_cast<std::int16_t>(-p), static_cast<std::int16_t>(-q),
                         static_cast<std::int16_t>(-tilt), level + 60 * tilt);
    }
    // The rescue: a small triangle in the plane -3x + 4z = 180, which has
    // the first quadrilateral alone behind it, far out along -x and below,
    // beyond every pair's stored plane.
    writer::AddFacing(m,
                      {m.AddNode(-30000, 200, -22455), m.AddNode(-29996, 200, -22452),
                       m.AddNode(-30000, 240, -22455)},
                      -3, 0, 4);
    return m;
}

writer::Model RandomClutter(std::uint32_t seed) {
    writer::Model m = TriangleSoup(80, 2000, 100, seed);
    m.texture = "CLUTTER";
    return m;
}

writer::Model TriangleSoup(int count, int spread, int size, std::uint32_t seed) {
    writer::Model m;
    m.texture = "SOUP";
    std::mt19937 rng(seed);
    // By hand rather than a distribution, whose draws vary between libraries.
    const auto within = [&rng](int range) {
        return static_cast<int>(rng() % static_cast<std::uint32_t>(2 * range + 1)) - range;
    };
    for (int k = 0; k < count && m.nodes.size() + 3 <= 255; ++k) {
        const int cx = within(spread);
        const int cy = within(spread);
        const int cz = within(spread);
        std::vector<std::uint8_t> corners;
        for (int c = 0; c < 3; ++c) {
            const int x = cx + within(size);
            const int y = cy + within(size);
            const int z = cz + within(size);
            corners.push_back(m.AddNode(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                        static_cast<std::int16_t>(z)));
        }
        writer::AddFacing(m, corners, 1, 0, 0);
    }
    return m;
}

writer::Model ManySubRecords(int count) {
    writer::Model m = writer::Cube();
    m.texture = "SUBRECS";
    for (int k = 0; k < count; ++k) {
        writer::Element& e = m.elements[static_cast<std::size_t>(k) % m.elements.size()];
        const auto node = static_cast<std::uint8_t>(k % 8);
        // Alternate the short forms, as a textured face's detail records would.
        if (k % 3 == 0) {
            e.subRecords.push_back(writer::OneNode(node, static_cast<std::uint8_t>(k)));
        } else if (k % 3 == 1) {
            e.subRecords.push_back(writer::TwoNode(node, static_cast<std::uint8_t>((k + 1) % 8)));
        } else {
            e.subRecords.push_back(writer::NodeTriples(5, {{node, 1, 2}, {node, 3, 4}}, 6, 7));
        }
    }
    return m;
}

bool Prepare(const writer::Bytes& bytes, PreparedModel& prepared) {
    LoadError error;
    if (!prepared.model.LoadImage(bytes, error)) return false;
    ModelGeometry geometry = BuildGeometry(prepared.model);
    prepared.polygons = std::move(geometry.polygons);
    prepared.table = std::move(geometry.table);
    prepared.list.resize(prepared.polygons.size());
    std::iota(prepared.list.begin(), prepared.list.end(), 0);
    return true;
}

}  // namespace kvx::bench
