// kvx render end to end: the binary run on the samples and on models made
// here, its exit statuses, messages, and the pictures it writes.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/kvx_run.h"
#include "testkit/model_builder.h"
#include "testkit/sample_models.h"
#include "tests/app/kvx/json_schema_check.h"
#include "tests/app/kvx/render_test_image.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// A scratch folder in which the tool runs; the samples are copied into it.
class RenderCommand : public KvxTool {
protected:
    // GoogleTest skips a test's body after a fatal failure in SetUp, so an unset KVX_SAMPLES is
    // reported once here and no test runs in a folder without its models. The base SetUp comes
    // first, before the folder is used.
    void SetUp() override {
        KvxTool::SetUp();
        const char* samples = std::getenv("KVX_SAMPLES");
        ASSERT_NE(samples, nullptr);
        // The number of samples matters further down: one test expects a folder argument to stand
        // for 3 models, and another counts the folder's entries. A fourth sample here changes both
        // numbers.
        for (const char* name : {"CUBE.KVX", "HOUSE.KVX", "CROSS.KVX"}) {
            fs::copy_file(fs::path(samples) / name, At(name));
        }
    }

    using KvxTool::Kvx;
    // A command line of simple words.
    Ran Kvx(const std::string& line) { return Kvx(Words(line), QuietLeakReports()); }
};

int CountPixels(const Image& image, bool (*test)(const Pixel&)) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += test(image.at(x, y)) ? 1 : 0;
    }
    return n;
}

// Covers the round trip: `sequence` stores a tree in SEQ.KVX, and `render` without --sequence must
// then use that tree rather than search again.
TEST_F(RenderCommand, ASequencedModelIsDrawnInItsStoredOrder) {
    ASSERT_EQ(Kvx("sequence CUBE.KVX -o SEQ.KVX -q").status, 0);
    const Ran run = Kvx("render SEQ.KVX -o stored.png --yaw 0 --pitch 30 --size 320x240");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("SEQ.KVX: 6 elements in the stored order -> stored.png"),
              std::string::npos)
        << run.out;
    const Image image(ReadBytes(At("stored.png")));
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width(), 320);
    EXPECT_EQ(image.height(), 240);
    EXPECT_TRUE(IsBackground(image.at(2, 2)));
    // From the front and above, the middle of the picture is the cube's
    // front face: lit, in the colour of a face turned to the eye.
    const Pixel middle = image.at(160, 150);
    // Column 160 is the middle of 320, and row 150 lies 30 rows below the middle of 240, where the
    // front face shows once the pitch brings the top face into view above it. A face seen from
    // behind would have more red than blue.
    EXPECT_FALSE(IsBackground(middle));
    EXPECT_GT(middle.blue, middle.red);
    EXPECT_EQ(CountPixels(image, IsWarning), 0);

    // The stored tree is the one the search finds: the same picture.
    ASSERT_EQ(
        Kvx("render CUBE.KVX --sequence -o fresh.png --yaw 0 --pitch 30 --size 320x240").status, 0);
    // Compared byte for byte, so both runs need the same angles and size. SEQ.KVX and CUBE.KVX
    // hold the same shape, which leaves the drawing order as the thing that could differ.
    EXPECT_EQ(ReadBytes(At("fresh.png")), ReadBytes(At("stored.png")));
}

TEST_F(RenderCommand, AnUnusableStoredSequenceIsReplacedByAFreshOne) {
    // As written by the sample maker, the links reach the root element only.
    Ran run = Kvx("render CUBE.KVX -o cube.png --size 200x150");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("kvx: CUBE.KVX: no stored order yet: drawn in the computed order\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("in a freshly computed order"), std::string::npos) << run.out;
    EXPECT_TRUE(Image(ReadBytes(At("cube.png"))).ok());

    // A cycle in the links: the walk stops, the picture is still made.
    ASSERT_EQ(Kvx("sequence CUBE.KVX -o SEQ.KVX -q").status, 0);
    std::vector<std::uint8_t> bytes = ReadBytes(At("SEQ.KVX"));
    const std::size_t links = 16 + 8 * 1 + 12 * 6;  // one insert record's worth: none
    const std::uint8_t root = bytes[links - 2];
    bytes[links + 2 * static_cast<std::size_t>(root)] = root;  // the root's front link to itself
    ASSERT_TRUE(writer::WriteFile(At("LOOP.KVX").string(), bytes));
    run = Kvx("render LOOP.KVX -o loop.png --size 200x150");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("kvx: LOOP.KVX: stored order broken (element " + std::to_string(root) +
                           " is reached twice): drawn in the computed order\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(Image(ReadBytes(At("loop.png"))).ok());

    run = Kvx("render LOOP.KVX -o quiet.png --size 200x150 --quiet");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
}

TEST_F(RenderCommand, AModelWithoutASequenceIsDrawnWithItsCoreMarked) {
    // Asking for a fresh search must not change the outcome: with or without --sequence the
    // crossing pair gives status 1, a single message line and a marked picture.
    for (const char* extra : {"", "--sequence"}) {
        std::string arguments = "render CROSS.KVX -o cross.png --size 300x200 ";
        arguments += extra;
        const Ran run = Kvx(arguments);
        EXPECT_EQ(run.status, 1) << extra;
        EXPECT_NE(run.err.find("cannot be sequenced: elements 0 and 1"), std::string::npos)
            << run.err;
        // One message for what was drawn, not a promise of a fresh order taken back.
        EXPECT_EQ(run.err.find("freshly computed"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        const Image image(ReadBytes(At("cross.png")));
        ASSERT_TRUE(image.ok()) << extra;
        EXPECT_GT(CountPixels(image, IsWarning), 5000) << extra;
        // Removed so that the second round cannot pass on the picture left by the first.
        fs::remove(At("cross.png"));
    }

    // Only the core is marked: a cube beside the crossing pair keeps its colours.
    writer::Model model = writer::CrossingPair();
    // The crossing pair keeps indices 0 and 1, and the box's six faces follow as 2 to 7. That is
    // why 8 elements are expected in the drawing order but only 0 and 1 in the core.
    writer::AddBox(model, 100, -20, -20, 140, 20, 20);
    Write("BOTH.KVX", model);
    const Ran run = Kvx("render BOTH.KVX -o both.png --json --yaw 0 --pitch 20 --size 400x200");
    EXPECT_EQ(run.status, 1);
    // With exceptions turned off, bad JSON gives a discarded value instead of throwing, so it has
    // to be checked before any key is looked up.
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    KeepForSchema(run.out);
    ASSERT_FALSE(document.is_discarded()) << run.out;
    const nlohmann::json& facts = document["models"][0];
    EXPECT_EQ(facts["order"], "index");
    EXPECT_EQ(facts["status"], "cannot be sequenced");
    EXPECT_EQ(facts["drawOrder"].size(), 8U);
    ASSERT_EQ(facts["core"]["members"].size(), 2U);
    EXPECT_EQ(facts["core"]["members"][0]["element"], 0);
    EXPECT_EQ(facts["core"]["members"][1]["element"], 1);
    const Image image(ReadBytes(At("both.png")));
    ASSERT_TRUE(image.ok());
    int marked = 0;
    // Both counters count pixels in the warning colour: `marked` those in columns 0 to 199,
    // `plain` those in columns 200 to 399, where there should be none.
    int plain = 0;
    // A legend at the foot carries a swatch in the warning colour, so the bottom 30 rows are left
    // out to keep it from being counted as part of the model.
    for (int y = 0; y < image.height() - 30; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Pixel p = image.at(x, y);
            (x < image.width() / 2 ? marked : plain) += IsWarning(p) ? 1 : 0;
        }
    }
    EXPECT_GT(marked, 1000) << "the crossing pair, on the left";
    EXPECT_EQ(plain, 0) << "the box, on the right";
}

TEST_F(RenderCommand, TooManyElementsToSequenceAreDrawnInIndexOrder) {
    // 256 triangles of a flat grid: links of one byte cannot name them all.
    writer::Model model;
    // Nodes are numbered row by row, node 16 * y + x, so the 256 of them run from 0 to 255 and
    // still fit the one-byte indices used for the polygons.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            model.AddNode(static_cast<std::int16_t>(10 * x), static_cast<std::int16_t>(10 * y), 0);
        }
    }
    for (int k = 0; k < 256; ++k) {
        const int square = k / 2;
        // A row of 16 nodes has only 15 squares, so the last node of each row is skipped as a
        // corner: square 14 starts at node 14, square 15 at node 16. The last one used, 127,
        // starts at 8 * 16 + 7 = 135, and its far corner is 152.
        const auto corner = static_cast<std::uint8_t>(square / 15 * 16 + square % 15);
        if (k % 2 == 0) {
            model.AddPolygon({corner, static_cast<std::uint8_t>(corner + 1),
                              static_cast<std::uint8_t>(corner + 16)});
        } else {
            // The other half of the square, wound the same way as the first, so that the two
            // triangles share a diagonal and face the same side.
            model.AddPolygon({static_cast<std::uint8_t>(corner + 1),
                              static_cast<std::uint8_t>(corner + 17),
                              static_cast<std::uint8_t>(corner + 16)});
        }
    }
    Write("GRID.KVX", model);
    const Ran run = Kvx("render GRID.KVX -o grid.png --sequence --size 100x100");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.err.find("kvx: GRID.KVX: cannot be sequenced: too many elements to sequence: 256"),
        std::string::npos)
        << run.err;
    // Status 1 does not mean that nothing was written: the picture must exist and be readable.
    EXPECT_TRUE(Image(ReadBytes(At("grid.png"))).ok());
}

TEST_F(RenderCommand, VectorPictures) {
    Ran run = Kvx("render HOUSE.KVX --sequence --labels -o house.svg");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> svg = ReadBytes(At("house.svg"));
    xmlDocPtr document =
        xmlReadMemory(reinterpret_cast<const char*>(svg.data()), static_cast<int>(svg.size()),
                      "house.svg", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
    // Fatal, because the root element is read through this pointer next.
    ASSERT_NE(document, nullptr) << "not XML";
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlDocGetRootElement(document)->name), "svg");
    xmlFreeDoc(document);

    run = Kvx("render HOUSE.KVX --sequence -o HOUSE.PDF");
    EXPECT_EQ(run.status, 0) << run.err;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of the prefix. The capital extension in the file name must be accepted too.
    EXPECT_EQ(ReadText(At("HOUSE.PDF")).rfind("%PDF-", 0), 0U);
}

TEST_F(RenderCommand, BadUsageAndUnreadableFilesWriteNothing) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"render CUBE.KVX -o out.jpg", ".png, .svg or .pdf"},
        {"render CUBE.KVX -o out", ".png, .svg or .pdf"},
        {"render CUBE.KVX -o -", "standard output has none; give a name ending in .png"},
        {"render CUBE.KVX -o out.png --size 10x10", "picture size '10x10'"},
        {"render CUBE.KVX -o out.png --size big", "picture size 'big'"},
        {"render CUBE.KVX -o out.png --yaw nan", "--yaw: expected a number of degrees, got 'nan'"},
        {"render CUBE.KVX -o out.png --pitch 1e999", "--pitch"},
        {"render CUBE.KVX HOUSE.KVX -o out.png", "render draws one model"},
        // A word after --labels that is no model is a value it does not take.
        {"render --labels foo CUBE.KVX -o out.png", "--labels: expected index or order, got 'foo'"},
        {"render CUBE.KVX --labels ordr -o out.png", "got 'ordr'; did you mean 'order'?"},
        {"render --labels CUBE.KVX HOUSE.KVX -o out.png", "render draws one model, and 2 were"},
        {"render CUBE.KVX", "-o"},
        {"render -o out.png", "no model given"},
        {"render MISSING.KVX -o out.png", "kvx: MISSING.KVX: "},
        {"render . -o out.png", "render draws one model, and 3 were given"},
        {"render CUBE.KVX -o no/such/folder/out.png", "cannot write no/such/folder/out.png"},
    };
    for (const auto& c : cases) {
        const Ran run = Kvx(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_FALSE(fs::exists(At("out.png"))) << c.arguments;
        EXPECT_FALSE(fs::exists(At("out.jpg"))) << c.arguments;
    }

    // A damaged model: the loader's words, and no picture.
    std::vector<std::uint8_t> bytes = ReadBytes(At("CUBE.KVX"));
    bytes.resize(bytes.size() - 20);
    ASSERT_TRUE(writer::WriteFile(At("CUT.KVX").string(), bytes));
    const Ran run = Kvx("render CUT.KVX -o out.png");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("kvx: CUT.KVX: ", 0), 0U) << run.err;
    EXPECT_FALSE(fs::exists(At("out.png")));
}

TEST_F(RenderCommand, AnEarlierPictureIsReplacedWhole) {
    ASSERT_TRUE(writer::WriteFile(At("old.png").string(), {'o', 'l', 'd'}));
    const Ran run = Kvx("render HOUSE.KVX --sequence -o old.png --size 64x48");
    EXPECT_EQ(run.status, 0) << run.err;
    const Image image(ReadBytes(At("old.png")));
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width(), 64);
    // Nothing but the model files, the picture and the folder of the captured
    // output is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    // Three samples, old.png and the folder of captured output make 5. The iterator does not
    // descend, so files inside that folder do not count, while a leftover temporary beside the
    // picture would make it 6.
    EXPECT_EQ(entries, 5);
}

// Elsewhere than on Windows the drawing is done by a program of its own,
// kvx-render, which kvx runs only to draw: a kvx without it still does
// everything else, and render says what is missing.
TEST_F(RenderCommand, WithoutItsDrawingProgramOnlyRenderFails) {
    if (testing::OnWindows()) GTEST_SKIP() << "cairo is linked into kvx.exe";
    fs::create_directories(At("lone"));
    const fs::path lone = At("lone") / "kvx";
    fs::copy_file(KVX_BINARY, lone);
    Ran run = RunIn(dir_, lone.string(), Words("render CUBE.KVX -o out.png"), QuietLeakReports());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot find the picture program"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(At("out.png")));
    run = RunIn(dir_, lone.string(), Words("info CUBE.KVX"), QuietLeakReports());
    EXPECT_EQ(run.status, 0) << run.err;
}

// A drawing program that fails, in every way it can, leaves no picture and
// one line that says why; an earlier picture is kept.
TEST_F(RenderCommand, ADrawingProgramThatFailsLeavesNoPicture) {
    if (std::string_view(KVX_DRAWING_PROGRAM_NAME).empty()) {
        GTEST_SKIP() << "cairo is linked into kvx: no drawing program";
    }
    struct Case {
        const char* what;
        const char* script;  // the drawing program's body
        const char* said;    // in kvx's message
    };
    const Case cases[] = {
        {"ends without answering", "cat >/dev/null; exit 3",
         "gave no answer (it ended with status 3)"},
        {"is killed", "cat >/dev/null; kill -9 $$", "gave no answer (it was ended by signal 9)"},
        {"answers what is no answer", "cat >/dev/null; printf 'PNG'", "gave no answer"},
        {"says why it drew nothing", "cat >/dev/null; printf '\\000no fonts'", "no fonts"},
        {"ends before reading", "exit 0", "gave no answer"},
    };
    fs::create_directories(At("alone"));
    const fs::path lone = At("alone") / "kvx";
    fs::copy_file(KVX_BINARY, lone);
    const fs::path drawing = At("alone") / KVX_DRAWING_PROGRAM_NAME;
    for (const Case& c : cases) {
        {
            std::ofstream script(drawing, std::ios::trunc);
            script << "#!/bin/sh\n" << c.script << "\n";
        }
        fs::permissions(drawing, fs::perms::owner_all);
        ASSERT_TRUE(writer::WriteFile(At("old.png").string(), {'o', 'l', 'd'}));
        const Ran run =
            RunIn(dir_, lone.string(), Words("render CUBE.KVX -o old.png"), QuietLeakReports());
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
        EXPECT_EQ(ReadBytes(At("old.png")), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << c.what;
    }
}

}  // namespace
}  // namespace kvx
