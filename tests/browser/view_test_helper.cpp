// What the browser tests and the page benchmark ask of the library:
//   view_test_helper order MODEL [--sequence] X Y Z [X Y Z ...]
//     prints, one JSON line per eye, the painter's order the library walks
//     from that eye: the stored sequence, or with --sequence the one kvx view
//     computes;
//   view_test_helper model NAME PATH
//     writes one of the models made here for the pages under test.
#include <kvx/sequence/painter_order.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>

#include "app/common/model_file_loading.h"
#include "app/kvx/drawing_sequence.h"
#include "testkit/bench_models.h"
#include "testkit/model_builder.h"
#include "testkit/sample_models.h"

namespace {

using namespace kvx;

// Five flat tiles on z = 0 in a row along x, apart from one another, so
// each covers pixels no other covers from the page's starting eye.
writer::Model Tiles() {
    writer::Model m;
    m.texture = "TILES";
    for (std::int16_t t = 0; t < 5; ++t) {
        const auto x = static_cast<std::int16_t>(t * 60);
        const std::uint8_t a = m.AddNode(x, 0, 0);
        const std::uint8_t b = m.AddNode(static_cast<std::int16_t>(x + 40), 0, 0);
        const std::uint8_t c = m.AddNode(static_cast<std::int16_t>(x + 40), 40, 0);
        const std::uint8_t d = m.AddNode(x, 40, 0);
        writer::AddFacing(m, {a, b, c, d}, 0, 0, 1);
    }
    return m;
}

// A cone of 255 triangles around one apex: as many elements as a model can
// sequence, found without backtracking. Small enough that every triangle
// lies on its own plane within the tolerance.
writer::Model Cone() {
    writer::Model m;
    m.texture = "CONE";
    constexpr int sides = 255;
    const std::uint8_t apex = m.AddNode(0, 0, 100);
    for (int k = 0; k < sides; ++k) {
        const double angle = 2 * std::numbers::pi * k / sides;
        m.AddNode(static_cast<std::int16_t>(std::lround(150 * std::cos(angle))),
                  static_cast<std::int16_t>(std::lround(150 * std::sin(angle))), 0);
    }
    for (int k = 0; k < sides; ++k) {
        const auto a = static_cast<std::uint8_t>(1 + k);
        const auto b = static_cast<std::uint8_t>(1 + (k + 1) % sides);
        const double angle = 2 * std::numbers::pi * (k + 0.5) / sides;
        writer::AddFacing(m, {apex, a, b}, static_cast<int>(std::lround(100 * std::cos(angle))),
                          static_cast<int>(std::lround(100 * std::sin(angle))), 60);
    }
    return m;
}

// Elements of every kind of geometry: a quadrilateral, a stored plane, a
// line of two nodes, a point, a triangle. Only the first and last have faces.
writer::Model Mixed() {
    writer::Model m;
    m.texture = "MIXED";
    const std::uint8_t a = m.AddNode(0, 0, 0);
    const std::uint8_t b = m.AddNode(100, 0, 0);
    const std::uint8_t c = m.AddNode(100, 0, 80);
    const std::uint8_t d = m.AddNode(0, 0, 80);
    writer::AddFacing(m, {a, b, c, d}, 0, -1, 0);
    m.AddStoredPlane(0, 0, 16384, -100);
    m.elements.push_back({false, {}, writer::TwoNode(a, c), {}});
    m.elements.push_back({false, {}, writer::OneNode(b), {}});
    const std::uint8_t e = m.AddNode(50, 60, 40);
    writer::AddFacing(m, {a, b, e}, 0, 1, 0);
    return m;
}

// Only elements without a face: nothing to export but the sequence.
writer::Model Faceless() {
    writer::Model m;
    m.texture = "NOFACE";
    m.AddStoredPlane(16384, 0, 0, 0);
    const std::uint8_t a = m.AddNode(0, 0, 0);
    const std::uint8_t b = m.AddNode(10, 20, 30);
    m.elements.push_back({false, {}, writer::TwoNode(a, b), {}});
    return m;
}

int Order(int argc, char** argv) {
    if (argc < 3) return 2;
    int at = 3;
    const bool fresh = at < argc && std::string(argv[at]) == "--sequence";
    if (fresh) ++at;
    tool::ModelInput input;
    LoadError error;
    if (!kvx::LoadModelFile(argv[2], input.model, error)) {
        std::cerr << argv[2] << ": " << error.Describe() << '\n';
        return 2;
    }
    BuildPolygonSet(input.model, input.polygons);
    StoredSequence sequence = ReadStoredSequence(input.model);
    if (fresh) {
        const tool::DrawingSequence drawing = tool::ChooseDrawingSequence(input, true, 0, nullptr);
        if (drawing.order != tool::DrawingOrder::Computed) {
            std::cerr << argv[2] << ": no sequence computed\n";
            return 2;
        }
        sequence = drawing.sequence;
    }
    for (; at + 2 < argc; at += 3) {
        // The page's eye is a float already: the text converts back exactly.
        const Vec3 eye{std::strtof(argv[at], nullptr), std::strtof(argv[at + 1], nullptr),
                       std::strtof(argv[at + 2], nullptr)};
        const PainterOrder order = WalkInPaintersOrder(sequence, input.polygons, eye);
        std::cout << nlohmann::json{{"order", order.elements}, {"problem", order.problem}}.dump()
                  << '\n';
    }
    return 0;
}

int Model(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string name = argv[2];
    writer::Model model;
    if (name == "tiles") {
        model = Tiles();
    } else if (name == "cone") {
        model = Cone();
    } else if (name == "mixed") {
        model = Mixed();
    } else if (name == "faceless") {
        model = Faceless();
    } else if (name == "slow") {
        // A search of about a second, as kvx's progress line tests use.
        model = bench::TriangleSoup(84, 2500, 120, 33633);
    } else {
        std::cerr << "no model named " << name << '\n';
        return 2;
    }
    return writer::WriteFile(argv[3], writer::Encode(model)) ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "order") return Order(argc, argv);
    if (what == "model") return Model(argc, argv);
    std::cerr << "usage: view_test_helper order MODEL [--sequence] X Y Z ... | model NAME PATH\n";
    return 2;
}
