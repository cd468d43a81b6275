// The bundled samples are what the sample maker writes, and each shows what
// it is there to show.
#include "testkit/sample_models.h"

#include <gtest/gtest.h>
#include <kvx/geometry/relation_table.h>
#include <kvx/model/model_file.h>
#include <kvx/sequence/sequence_tree.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>

namespace kvx {
namespace {

// Compares each bundled sample on disk with a fresh encoding of its model, then loads the stored
// bytes and takes them through polygons and relation table to the search. Each must be
// sequenceable, and have vertices off their plane, exactly as its row says.
TEST(Samples, BundledFilesMatchTheirMakerAndBehaveAsNamed) {
    const char* folder = std::getenv("KVX_SAMPLES");
    // The folder has no default; without the variable the test ends here, before a null pointer
    // reaches std::string.
    ASSERT_NE(folder, nullptr);
    const struct {
        const char* name;
        writer::Model model;
        bool sequenceable;
        bool warns;
    } samples[] = {
        {"CUBE.KVX", writer::Cube(), true, false},
        {"HOUSE.KVX", writer::House(), true, false},
        {"SHIP.KVX", writer::Ship(), true, false},
        {"WARP.KVX", writer::WarpedQuad(), true, true},
        {"CROSS.KVX", writer::CrossingPair(), false, false},
    };
    for (const auto& s : samples) {
        std::ifstream in(std::string(folder) + "/" + s.name, std::ios::binary);
        const writer::Bytes stored{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
        // A mismatch does not end the round, so the stored file's behaviour is still checked.
        EXPECT_EQ(stored, writer::Encode(s.model)) << s.name << ": run make_samples again";

        ModelFile model;
        LoadError error;
        ASSERT_TRUE(model.LoadImage(stored, error)) << s.name << ": " << error.Describe();
        PolygonList polygons;
        BuildPolygonSet(model, polygons);
        bool warns = false;
        // A result of zero or more is a vertex index, so one such polygon is enough.
        for (const Polygon& p : polygons) warns = warns || FirstOffPlaneVertex(p) >= 0;
        EXPECT_EQ(warns, s.warns) << s.name;
        const RelationTable table = BuildRelationTable(polygons);
        std::vector<std::int32_t> list(polygons.size());
        std::iota(list.begin(), list.end(), 0);
        SequenceSearch search(table, list, nullptr);
        EXPECT_EQ(search.Build().has_value(), s.sequenceable) << s.name;
    }
}

}  // namespace
}  // namespace kvx
