// Pictures of models: which face shows where, the marked colour, the
// legend and labels, and files that their readers accept.
#include <gtest/gtest.h>
#include <kvx/geometry/relation_table.h>
#include <kvx/sequence/painter_order.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "app/kvx/render/model_picture.h"
#include "app/kvx/render/picture_font.h"
#include "testkit/model_builder.h"
#include "testkit/sample_models.h"
#include "tests/app/kvx/render_test_image.h"

namespace kvx {
namespace {

PolygonList PolygonsOf(const writer::Model& source) {
    ModelFile model;
    LoadError error;
    EXPECT_TRUE(model.LoadImage(writer::Encode(source), error)) << error.Describe();
    PolygonList polygons;
    BuildPolygonSet(model, polygons);
    return polygons;
}

// The painter's order of a freshly searched tree, seen from the camera.
std::vector<std::int32_t> FreshOrder(const PolygonList& polygons, const Camera& camera) {
    const RelationTable table = BuildRelationTable(polygons);
    std::vector<std::int32_t> list(polygons.size());
    std::iota(list.begin(), list.end(), 0);
    SequenceSearch search(table, list, nullptr);
    const std::optional<SequenceTree> tree = search.Build();
    EXPECT_TRUE(tree);
    const PainterOrder order =
        WalkInPaintersOrder(SequenceFromTree(tree.value_or(SequenceTree{}), polygons.size()),
                            polygons, EyePoint(camera));
    EXPECT_TRUE(order.complete()) << order.problem;
    return order.elements;
}

// The first and last rows of the column that are not background; -1 for none.
std::pair<int, int> Outline(const Image& image, int column) {
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (IsBackground(image.at(column, y))) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    return {top, bottom};
}

std::vector<std::uint8_t> Render(const PolygonList& polygons, const ViewAngles& view,
                                 const PictureOptions& options, PictureFormat format,
                                 const std::vector<std::int32_t>* order = nullptr) {
    const Camera camera = MakeCamera(polygons, view);
    const std::vector<std::int32_t> painted = order ? *order : FreshOrder(polygons, camera);
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(MakeModelPicture(format, polygons, painted, camera, options, bytes, error))
        << error;
    return bytes;
}

// The first row of the band at the foot (the foot line and the key).
int FootTop(const PictureOptions& options) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    SelectPictureFont(cr);
    const FootLines foot = LayFootLines(cr, options);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return options.size.height - static_cast<int>(std::ceil(foot.height));
}

// How many pixels from row fromRow to toRow (not included) pass test.
int CountPixels(const Image& image, bool (*test)(const Pixel&), int fromRow, int toRow) {
    int n = 0;
    for (int y = fromRow; y < toRow; ++y) {
        for (int x = 0; x < image.width(); ++x) n += test(image.at(x, y)) ? 1 : 0;
    }
    return n;
}

// The cube's faces in element order: -x, +x, -y, +y, -z, +z.
constexpr std::int32_t FRONT = 2;  // -y
constexpr std::int32_t REAR = 3;   // +y
constexpr std::int32_t BOTTOM = 4;
constexpr std::int32_t TOP = 5;

TEST(ModelPicture, TheCubeShowsTheFacesNearestTheEye) {
    // Seen with yaw 0 or 180 the cube is symmetric about the picture's
    // middle column. Seen from above, the top of its outline on that column
    // belongs to the top face and the bottom to the face towards the eye;
    // seen from below, the bottom face lies at the bottom of the outline.
    // Every other face is hidden: drawn in a wrong order it would show.
    const struct {
        const char* what;
        double yaw, pitch;
        std::int32_t marked;
        bool upper, lower;  // where the marked face must show
    } cases[] = {
        {"from the front above: top", 0, 30, TOP, true, false},
        {"from the front above: front", 0, 30, FRONT, false, true},
        {"from the front above: bottom hidden", 0, 30, BOTTOM, false, false},
        {"from the front above: rear hidden", 0, 30, REAR, false, false},
        {"from the rear above: rear", 180, 30, REAR, false, true},
        {"from the rear above: front hidden", 180, 30, FRONT, false, false},
        {"from the rear above: top", 180, 30, TOP, true, false},
        {"from the front below: bottom", 0, -30, BOTTOM, false, true},
        {"from the front below: front", 0, -30, FRONT, true, false},
        {"from the front below: top hidden", 0, -30, TOP, false, false},
    };
    const PolygonList cube = PolygonsOf(writer::Cube());
    for (const auto& c : cases) {
        PictureOptions options;
        options.size = {320, 240};
        options.highlighted = {c.marked};
        const Image image(Render(cube, {c.yaw, c.pitch}, options, PictureFormat::Png));
        ASSERT_TRUE(image.ok()) << c.what;
        ASSERT_EQ(image.width(), 320);
        ASSERT_EQ(image.height(), 240);
        EXPECT_TRUE(IsBackground(image.at(3, 3))) << c.what;
        EXPECT_TRUE(IsBackground(image.at(316, 236))) << c.what;

        const int column = 160;
        const auto [top, bottom] = Outline(image, column);
        ASSERT_GT(bottom - top, 100) << c.what << ": the cube fills most of the height";
        const int inset = (bottom - top) / 8;
        EXPECT_EQ(IsWarning(image.at(column, top + inset)), c.upper) << c.what;
        EXPECT_EQ(IsWarning(image.at(column, bottom - inset)), c.lower) << c.what;
    }
}

TEST(ModelPicture, FacesTurnedFromTheEyeHaveTheirOwnColour) {
    // An open box seen from above shows the inside of its far wall.
    writer::Model box;
    writer::AddBox(box, -64, -64, -64, 64, 64, 64, "+z");
    const PolygonList polygons = PolygonsOf(box);
    PictureOptions options;
    options.size = {320, 240};
    const Image image(Render(polygons, {0, 45}, options, PictureFormat::Png));
    ASSERT_TRUE(image.ok());
    const auto [top, bottom] = Outline(image, 160);
    ASSERT_GT(bottom - top, 100);
    // The rear wall's inside, just below the outline's top, and the front wall's outside.
    const Pixel inside = image.at(160, top + 12);
    const Pixel outside = image.at(160, bottom - 12);
    EXPECT_GT(inside.red, inside.blue) << "back face colour";
    EXPECT_GT(outside.blue, outside.red) << "front face colour";
}

TEST(ModelPicture, MarkedElementsAndTheLegend) {
    const PolygonList crossing = PolygonsOf(writer::CrossingPair());
    const std::vector<std::int32_t> indexOrder{0, 1};
    PictureOptions options;
    options.size = {480, 320};
    const Image plain(Render(crossing, {}, options, PictureFormat::Png, &indexOrder));
    options.highlighted = {0, 1};
    options.legend = "elements 0 and 1 cut each other's planes";
    const Image marked(Render(crossing, {}, options, PictureFormat::Png, &indexOrder));
    ASSERT_TRUE(plain.ok());
    ASSERT_TRUE(marked.ok());

    const int middle = FootTop(options) / 2;
    EXPECT_FALSE(IsWarning(plain.at(240, middle)));
    EXPECT_TRUE(IsWarning(marked.at(240, middle)));
    // The foot: the key's words in both, its swatch of the warning colour,
    // and the legend's line, in the marked one only.
    PictureOptions plainOptions = options;
    plainOptions.highlighted.clear();
    plainOptions.legend.clear();
    const int plainFoot = FootTop(plainOptions);
    const int markedFoot = FootTop(options);
    EXPECT_LT(markedFoot, plainFoot) << "the legend's line takes a row of its own";
    EXPECT_GT(CountPixels(plain, IsDark, plainFoot, plain.height()), 20);
    EXPECT_EQ(CountPixels(plain, IsWarning, plainFoot, plain.height()), 0);
    EXPECT_GT(CountPixels(marked, IsDark, markedFoot, marked.height()),
              CountPixels(plain, IsDark, plainFoot, plain.height()));
    EXPECT_GT(CountPixels(marked, IsWarning, markedFoot, marked.height()), 20);
}

// Every picture says what its colours mean, from the table the drawing
// takes them from, and what its numbers are.
TEST(ModelPicture, TheKeyNamesTheColoursAndTheNumbers) {
    PictureOptions options;
    const auto words = [&] {
        std::string all;
        for (const KeyEntry& e : PictureKey(options)) {
            all += (all.empty() ? "" : "; ") + e.words;
            if (e.swatch) {
                all += " (" + std::to_string(std::lround(e.colour.red * 255)) + "," +
                       std::to_string(std::lround(e.colour.green * 255)) + "," +
                       std::to_string(std::lround(e.colour.blue * 255)) + ")";
            }
        }
        return all;
    };
    const auto rgb = [](const Rgb& c) {
        return "(" + std::to_string(std::lround(c.red * 255)) + "," +
               std::to_string(std::lround(c.green * 255)) + "," +
               std::to_string(std::lround(c.blue * 255)) + ")";
    };
    const std::string faces =
        "front side " + rgb(FRONT_FACE_COLOUR) + "; back side " + rgb(BACK_FACE_COLOUR);
    EXPECT_EQ(words(), faces);
    options.highlighted = {1};
    options.highlightWords = "cannot be ordered";
    EXPECT_EQ(words(), faces + "; cannot be ordered " + rgb(WARNING_COLOUR));
    options.highlighted.clear();
    options.labels = true;
    EXPECT_EQ(words(), faces + "; numbers: element indices");
    options.labelRanks = true;
    EXPECT_EQ(words(), faces + "; numbers: drawing ranks, 1 drawn first");
}

TEST(ModelPicture, PlaneOnlyElementsAreNotDrawn) {
    writer::Model model = writer::Cube();
    model.AddStoredPlane(0, 0, 1, 0);  // element 6: the plane z = 0 through the cube
    const PolygonList polygons = PolygonsOf(model);
    PictureOptions options;
    options.size = {160, 120};
    options.highlighted = {6};
    const Image image(Render(polygons, {}, options, PictureFormat::Png));
    ASSERT_TRUE(image.ok());
    int marked = 0;
    int drawn = 0;
    // Above the foot, whose key shows the highlight colour's swatch.
    for (int y = 0; y < FootTop(options); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            marked += IsWarning(image.at(x, y)) ? 1 : 0;
            drawn += IsBackground(image.at(x, y)) ? 0 : 1;
        }
    }
    EXPECT_EQ(marked, 0);
    EXPECT_GT(drawn, 2000) << "the cube itself is drawn";

    writer::Model planesOnly;
    planesOnly.AddStoredPlane(1, 0, 0, 5);
    const std::vector<std::int32_t> order{0};
    const Image empty(Render(PolygonsOf(planesOnly), {}, options, PictureFormat::Png, &order));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.width(), 160);
    for (int y = 0; y < FootTop(options); y += 7) {
        for (int x = 0; x < empty.width(); x += 7) {
            ASSERT_TRUE(IsBackground(empty.at(x, y))) << x << "," << y;
        }
    }
}

TEST(ModelPicture, PointsAndLinesAreDrawnAsMarks) {
    // Elements of one and two nodes have no face; they still show where they are.
    writer::Model model;
    const std::uint8_t a = model.AddNode(-50, 0, -50);
    const std::uint8_t b = model.AddNode(50, 0, 50);
    writer::Element line;
    line.record = writer::TwoNode(a, b);
    model.elements.push_back(line);
    writer::Element point;
    point.record = writer::OneNode(a);
    model.elements.push_back(point);
    const PolygonList polygons = PolygonsOf(model);
    ASSERT_EQ(polygons[0].vertices.size(), 2U);
    ASSERT_EQ(polygons[1].vertices.size(), 1U);
    PictureOptions options;
    options.size = {240, 240};
    const std::vector<std::int32_t> order{0, 1};
    const Image image(Render(polygons, {0, 0}, options, PictureFormat::Png, &order));
    ASSERT_TRUE(image.ok());
    // Seen from the front the line runs from the lower left to the upper
    // right of the part above the foot.
    const int middle = FootTop(options) / 2;
    const int q = middle / 2;
    EXPECT_FALSE(IsBackground(image.at(120, middle)));
    EXPECT_FALSE(IsBackground(image.at(120 + q, middle - q)));
    EXPECT_TRUE(IsBackground(image.at(120 - q, middle - q)));
    EXPECT_TRUE(IsBackground(image.at(120 + q, middle + q)));
}

TEST(ModelPicture, LabelsShowAtTheCentreOfVisibleFaces) {
    // Straight from the front the front face covers the middle of the picture.
    const PolygonList cube = PolygonsOf(writer::Cube());
    PictureOptions options;
    options.size = {200, 200};
    const auto darkNearCentre = [&](bool labels) {
        options.labels = labels;
        const Image image(Render(cube, {0, 0}, options, PictureFormat::Png));
        EXPECT_TRUE(image.ok());
        // The middle of the part above the foot.
        const int middle = FootTop(options) / 2;
        int n = 0;
        for (int y = middle - 10; y < middle + 10; ++y) {
            for (int x = 90; x < 110; ++x) n += IsDark(image.at(x, y)) ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(darkNearCentre(false), 0);
    EXPECT_GT(darkNearCentre(true), 5);
}

// Labels go where their element shows, the biggest faces first, and never
// on one another: from straight in front only the cube's front face shows;
// the ship's two hull faces show most, and the mast's narrow faces have no
// room for a label that would not cover another.
TEST(ModelPicture, LabelsShowWhereTheirElementShowsAndNeverMeet) {
    const struct {
        const char* what;
        PolygonList polygons;
        ViewAngles view;
        PictureSize size;
        std::vector<std::int32_t> labelled;  // must be among the labels
        std::vector<std::int32_t> unlabelled;
    } cases[] = {
        {"cube from the front",
         PolygonsOf(writer::Cube()),
         {0, 0},
         {200, 200},
         {FRONT},
         {REAR, BOTTOM, TOP, 0, 1}},
        {"ship", PolygonsOf(writer::Ship()), {}, {800, 600}, {2, 5}, {}},
        {"small ship", PolygonsOf(writer::Ship()), {}, {160, 120}, {}, {}},
        {"house", PolygonsOf(writer::House()), {}, {320, 240}, {}, {}},
    };
    for (const auto& c : cases) {
        PictureOptions options;
        options.size = c.size;
        options.labels = true;
        const Camera camera = MakeCamera(c.polygons, c.view);
        const std::vector<std::int32_t> order = FreshOrder(c.polygons, camera);
        const std::vector<LabelPlace> labels = PlaceLabels(c.polygons, order, camera, options);
        std::vector<std::int32_t> elements;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const LabelPlace& a = labels[i];
            elements.push_back(a.element);
            // Inside the picture.
            EXPECT_GE(a.x - a.width / 2, 0) << c.what << " " << a.element;
            EXPECT_LE(a.x + a.width / 2, c.size.width) << c.what << " " << a.element;
            for (std::size_t k = i + 1; k < labels.size(); ++k) {
                const LabelPlace& b = labels[k];
                const bool apart = std::abs(a.x - b.x) * 2 >= a.width + b.width ||
                                   std::abs(a.y - b.y) * 2 >= a.height + b.height;
                EXPECT_TRUE(apart) << c.what << ": labels " << a.element << " and " << b.element;
            }
        }
        for (const std::int32_t e : c.labelled) {
            EXPECT_NE(std::find(elements.begin(), elements.end(), e), elements.end())
                << c.what << " " << e;
        }
        for (const std::int32_t e : c.unlabelled) {
            EXPECT_EQ(std::find(elements.begin(), elements.end(), e), elements.end())
                << c.what << " " << e;
        }
    }
}

// The foot line wraps, or is set smaller, so that all of it is in the
// picture whatever the picture's size, and takes at most a third of it.
TEST(ModelPicture, TheFootLineFitsAtEverySize) {
    const std::string legend =
        "stored order broken (a link of element 1 is past the last element); cannot be "
        "sequenced: elements 0 and 1 cut each other's planes; drawn in index order";
    const PolygonList cube = PolygonsOf(writer::Cube());
    for (const PictureSize size :
         {PictureSize{16, 16}, PictureSize{60, 40}, PictureSize{200, 150}, PictureSize{800, 600},
          PictureSize{3000, 200}, PictureSize{16, 8192}}) {
        PictureOptions options;
        options.size = size;
        options.legend = legend;
        options.highlighted = {0, 1};
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(surface);
        SelectPictureFont(cr);
        const FootLines foot = LayFootLines(cr, options);
        const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height);
        std::string joined;
        cairo_set_font_size(cr, foot.fontSize);
        for (const std::string& line : foot.lines) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr, line.c_str(), &extents);
            EXPECT_LE(foot.textLeft + extents.x_bearing + extents.width, size.width)
                << what << ": " << line;
            joined += (joined.empty() ? "" : " ") + line;
        }
        EXPECT_EQ(joined, legend) << what;
        EXPECT_LE(foot.height, size.height / 3.0) << what;
        cairo_destroy(cr);
        cairo_surface_destroy(surface);

        // And in the picture itself: text in the band at the foot, none of it
        // touching the right or bottom edge, where a cut line would run out.
        // Set at full size the foot line would run out on every size here.
        const Image image(Render(cube, {}, options, PictureFormat::Png));
        ASSERT_TRUE(image.ok()) << what;
        ASSERT_EQ(image.width(), size.width) << what;
        ASSERT_EQ(image.height(), size.height) << what;
        int inBand = 0;
        for (int y = size.height - static_cast<int>(foot.height); y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) inBand += IsBackground(image.at(x, y)) ? 0 : 1;
        }
        EXPECT_GT(inBand, 0) << what;
        for (int y = 0; y < size.height; ++y) {
            EXPECT_TRUE(IsBackground(image.at(size.width - 1, y))) << what << ": row " << y;
        }
        // Type of a few pixels ends within the last row and still tints it.
        for (int x = 0; x < size.width && foot.fontSize >= 6; ++x) {
            EXPECT_TRUE(IsBackground(image.at(x, size.height - 1))) << what << ": column " << x;
        }
    }
}

TEST(ModelPicture, VectorFilesAreWellFormed) {
    const PolygonList house = PolygonsOf(writer::House());
    PictureOptions options;
    options.size = {400, 300};
    options.labels = true;
    options.highlighted = {1};
    options.legend = "element 1 <marked> & \"quoted\"";
    const std::vector<std::uint8_t> svg = Render(house, {}, options, PictureFormat::Svg);
    xmlDocPtr document = xmlReadMemory(reinterpret_cast<const char*>(svg.data()),
                                       static_cast<int>(svg.size()), "picture.svg", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(document, nullptr) << "the SVG does not parse as XML";
    const xmlNode* root = xmlDocGetRootElement(document);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
    xmlChar* width = xmlGetProp(root, reinterpret_cast<const xmlChar*>("width"));
    ASSERT_NE(width, nullptr);
    // In pixels, as --size gives it, not in points.
    xmlChar* height = xmlGetProp(root, reinterpret_cast<const xmlChar*>("height"));
    ASSERT_NE(height, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(width), "400px");
    EXPECT_STREQ(reinterpret_cast<const char*>(height), "300px");
    xmlFree(width);
    xmlFree(height);
    xmlFreeDoc(document);

    const std::vector<std::uint8_t> pdf = Render(house, {}, options, PictureFormat::Pdf);
    const std::string text(pdf.begin(), pdf.end());
    EXPECT_EQ(text.rfind("%PDF-", 0), 0U);
    EXPECT_NE(text.find("%%EOF", text.size() - 16), std::string::npos);

    const std::vector<std::uint8_t> png = Render(house, {}, options, PictureFormat::Png);
    const Image image(png);
    EXPECT_TRUE(image.ok());
}

// The text of every <text> element of an SVG, in document order.
std::vector<std::string> SvgTexts(const std::vector<std::uint8_t>& svg) {
    std::vector<std::string> texts;
    xmlDocPtr document = xmlReadMemory(reinterpret_cast<const char*>(svg.data()),
                                       static_cast<int>(svg.size()), "picture.svg", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    EXPECT_NE(document, nullptr) << "the SVG does not parse as XML";
    if (document == nullptr) return texts;
    std::vector<const xmlNode*> pending{xmlDocGetRootElement(document)};
    while (!pending.empty()) {
        const xmlNode* node = pending.back();
        pending.pop_back();
        for (const xmlNode* n = node; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            if (std::string(reinterpret_cast<const char*>(n->name)) == "text") {
                xmlChar* content = xmlNodeGetContent(n);
                texts.emplace_back(reinterpret_cast<const char*>(content));
                xmlFree(content);
            } else if (n->children != nullptr) {
                pending.push_back(n->children);
            }
        }
    }
    xmlFreeDoc(document);
    return texts;
}

// SVG text is text: the labels and the foot line can be selected and
// searched, escaped where XML needs it, and no glyph is drawn as outlines.
// With labelRanks each label is its element's place in the order painted.
TEST(ModelPicture, SvgTextIsTextAndLabelsCanGiveTheDrawingRank) {
    const PolygonList house = PolygonsOf(writer::House());
    const Camera camera = MakeCamera(house, {});
    std::vector<std::int32_t> order = FreshOrder(house, camera);
    for (const bool ranks : {false, true}) {
        SCOPED_TRACE(ranks ? "ranks" : "indices");
        PictureOptions options;
        options.size = {480, 360};
        options.labels = true;
        options.labelRanks = ranks;
        options.legend = "drawn in <order> & \"quoted\"";
        const std::vector<std::uint8_t> svg =
            Render(house, {}, options, PictureFormat::Svg, &order);
        const std::string text(svg.begin(), svg.end());
        EXPECT_EQ(text.find("glyph"), std::string::npos) << "text drawn as outlines";
        std::vector<std::string> expected;
        for (const LabelPlace& label : PlaceLabels(house, order, camera, options)) {
            const auto rank = std::find(order.begin(), order.end(), label.element) - order.begin();
            expected.push_back(std::to_string(ranks ? rank + 1 : label.element));
        }
        ASSERT_GE(expected.size(), 5U) << "too few labels to tell ranks from indices";
        expected.push_back(options.legend);
        // The key's words, among them what the numbers are.
        for (const KeyEntry& entry : PictureKey(options)) expected.push_back(entry.words);
        EXPECT_EQ(expected.back(),
                  ranks ? "numbers: drawing ranks, 1 drawn first" : "numbers: element indices");
        std::vector<std::string> texts = SvgTexts(svg);
        std::sort(texts.begin(), texts.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts, expected);
    }
}

// Each element drawn is a shape of its own in an SVG, in the order drawn,
// with an id and a title that name it, a marked one with what it means.
TEST(ModelPicture, SvgShapesNameTheirElements) {
    const PolygonList house = PolygonsOf(writer::House());
    const Camera camera = MakeCamera(house, {});
    const std::vector<std::int32_t> order = FreshOrder(house, camera);
    PictureOptions options;
    options.size = {400, 300};
    options.highlighted = {order.back()};
    options.highlightWords = "cannot be ordered";
    const std::vector<std::uint8_t> svg = Render(house, {}, options, PictureFormat::Svg, &order);
    xmlDocPtr document = xmlReadMemory(reinterpret_cast<const char*>(svg.data()),
                                       static_cast<int>(svg.size()), "picture.svg", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(document, nullptr) << "the SVG does not parse as XML";
    std::vector<std::string> ids;
    std::vector<std::string> titles;
    std::vector<const xmlNode*> pending{xmlDocGetRootElement(document)};
    while (!pending.empty()) {
        const xmlNode* node = pending.back();
        pending.pop_back();
        for (const xmlNode* n = node; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            xmlChar* id = xmlGetProp(n, reinterpret_cast<const xmlChar*>("id"));
            const std::string idText = id != nullptr ? reinterpret_cast<const char*>(id) : "";
            xmlFree(id);
            if (idText.rfind("element-", 0) == 0) {
                ids.push_back(idText);
                const xmlNode* title = n->children;
                ASSERT_NE(title, nullptr) << idText << " has no title";
                EXPECT_STREQ(reinterpret_cast<const char*>(title->name), "title");
                xmlChar* content = xmlNodeGetContent(title);
                titles.emplace_back(reinterpret_cast<const char*>(content));
                xmlFree(content);
            } else if (n->children != nullptr) {
                pending.push_back(n->children);
            }
        }
    }
    xmlFreeDoc(document);
    ASSERT_EQ(ids.size(), order.size()) << "one shape per element drawn";
    for (std::size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(ids[k], "element-" + std::to_string(order[k]));
        const std::string rank = std::to_string(k + 1) + (k == 0   ? "st"
                                                          : k == 1 ? "nd"
                                                          : k == 2 ? "rd"
                                                                   : "th");
        EXPECT_EQ(titles[k], "element " + std::to_string(order[k]) + ", drawn " + rank + " of " +
                                 std::to_string(order.size()) +
                                 (k + 1 == order.size() ? ", cannot be ordered" : ""));
    }
}

TEST(PictureFile, FormatFollowsTheExtension) {
    const struct {
        const char* path;
        bool known;
        PictureFormat format;
    } cases[] = {
        {"a.png", true, PictureFormat::Png}, {"out/A.PNG", true, PictureFormat::Png},
        {"x.svg", true, PictureFormat::Svg}, {"x.Pdf", true, PictureFormat::Pdf},
        {"dir.png/picture", false, {}},      {"picture", false, {}},
        {"picture.jpg", false, {}},          {"picture.png.txt", false, {}},
        {".png", true, PictureFormat::Png},  {"a.", false, {}},
    };
    for (const auto& c : cases) {
        PictureFormat format = PictureFormat::Pdf;
        EXPECT_EQ(PictureFormatForPath(c.path, format), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(format, c.format) << c.path;
        }
    }
}

TEST(PictureFile, SizeIsWidthByHeight) {
    const struct {
        const char* text;
        bool ok;
        int width, height;
    } cases[] = {
        {"800x600", true, 800, 600}, {"16X16", true, 16, 16},   {"8192x8192", true, 8192, 8192},
        {"15x100", false, 0, 0},     {"100x8193", false, 0, 0}, {"800", false, 0, 0},
        {"x600", false, 0, 0},       {"800x", false, 0, 0},     {"-800x600", false, 0, 0},
        {"800x600x2", false, 0, 0},  {" 800x600", false, 0, 0}, {"99999999999x1", false, 0, 0},
    };
    for (const auto& c : cases) {
        PictureSize size{1, 2};
        std::string error;
        EXPECT_EQ(ParsePictureSize(c.text, size, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(size.width, c.width) << c.text;
            EXPECT_EQ(size.height, c.height) << c.text;
        } else {
            EXPECT_EQ(size.width, 1) << c.text << ": left unchanged";
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace kvx
