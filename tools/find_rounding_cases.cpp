// Finds inputs on which the order of a sum, or the point where a value is
// narrowed to float, changes the result of the core's arithmetic: the
// cases the geometry tests hold their expected values for. Each case is
// printed with the core's result and the result of the other order or
// rounding, in hexadecimal, so that a test can use the first and be sure
// the second differs. Run: build/find_rounding_cases [SEED]
#include <kvx/geometry/polygon_set.h>
#include <kvx/geometry/relation_table.h>
#include <kvx/geometry/vec3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

using kvx::Vec3;

double D(float f) { return static_cast<double>(f); }
float F(double d) { return static_cast<float>(d); }

// A float with every bit of its fraction random and a scale from 2^-12 to
// 2^12: sums of products of different scales round where the order shows.
float RandomFloat(std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-1.0F, 1.0F);
    std::uniform_int_distribution<int> scale(-12, 12);
    return std::ldexp(value(rng), scale(rng));
}

Vec3 RandomVector(std::mt19937& rng) {
    return {RandomFloat(rng), RandomFloat(rng), RandomFloat(rng)};
}

void Print(const char* what, const Vec3& v) {
    std::printf("  %s {%a, %a, %a}\n", what, v.x, v.y, v.z);
}

template <typename Found>
void Search(const char* name, std::mt19937& rng, Found&& found) {
    for (int tries = 0; tries < 10000000; ++tries) {
        if (found(rng)) return;
    }
    std::printf("%s: none found\n", name);
}

}  // namespace

int main(int argc, char** argv) {
    std::mt19937 rng(argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 31U);

    Search("Dot", rng, [](std::mt19937& r) {
        const Vec3 a = RandomVector(r);
        const Vec3 b = RandomVector(r);
        const double z = D(a.z) * D(b.z), y = D(a.y) * D(b.y), x = D(a.x) * D(b.x);
        const double other1 = z + (y + x);
        const double other2 = (x + y) + z;
        if (kvx::Dot(a, b) == other1 || kvx::Dot(a, b) == other2) return false;
        std::printf("Dot: core %a, z + (y + x) %a, (x + y) + z %a\n", kvx::Dot(a, b), other1,
                    other2);
        Print("a", a);
        Print("b", b);
        return true;
    });

    Search("Length", rng, [](std::mt19937& r) {
        const Vec3 v = RandomVector(r);
        const double other = std::sqrt(D(v.x) * D(v.x) + (D(v.y) * D(v.y) + D(v.z) * D(v.z)));
        if (kvx::Length(v) == other) return false;
        std::printf("Length: core %a, x + (y + z) %a\n", kvx::Length(v), other);
        Print("v", v);
        return true;
    });

    Search("Normalised", rng, [](std::mt19937& r) {
        const Vec3 v = RandomVector(r);
        const double k = 1.0 / kvx::Length(v);
        const Vec3 n = kvx::Normalised(v);
        const Vec3 other{F(D(v.x) * k), F(D(v.y) * k), F(D(v.z) * k)};
        if (n.x == other.x && n.y == other.y && n.z == other.z) return false;
        std::printf("Normalised: the factor rounded to float, or not\n");
        Print("v", v);
        Print("core", n);
        Print("double factor", other);
        return true;
    });

    Search("Cross", rng, [](std::mt19937& r) {
        const Vec3 a = RandomVector(r);
        const Vec3 b = RandomVector(r);
        const Vec3 c = kvx::Cross(a, b);
        const Vec3 other{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        if (c.x == other.x || c.y == other.y || c.z == other.z) return false;
        std::printf("Cross: formed in double and rounded, or in float\n");
        Print("a", a);
        Print("b", b);
        Print("core", c);
        Print("in float", other);
        return true;
    });

    Search("PlaneThrough", rng, [](std::mt19937& r) {
        const Vec3 p = RandomVector(r), q = RandomVector(r), v = RandomVector(r);
        const kvx::Plane plane = kvx::PlaneThrough(p, q, v);
        const Vec3& n = plane.normal;
        const float other = F(-(D(n.x) * D(v.x) + (D(n.y) * D(v.y) + D(n.z) * D(v.z))));
        if (plane.distance == other) return false;
        std::printf("PlaneThrough: distance core %a, x + (y + z) %a\n", plane.distance, other);
        Print("p", p);
        Print("q", q);
        Print("r", v);
        return true;
    });
    return 0;
}
