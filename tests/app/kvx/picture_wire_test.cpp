// The picture request and answer as they cross to kvx-render: what goes in
// comes out to the bit, and bytes that are not a whole request of this
// build are refused before anything is drawn.
#include "app/kvx/render/picture_wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace kvx {
namespace {

// A triangle and a quad, so the two elements differ in corner count: a decoder that assumed one
// fixed size, or split the seven corners in the wrong place, would fail the comparison.
PolygonList TwoPolygons() {
    PolygonList polygons(2);
    polygons[0].vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    polygons[0].plane = {{0, 0, 1}, 0};
    // Values that print alike but differ in their last bit, and a -0.
    polygons[1].vertices = {
        {0.1F, -0.0F, 3}, {std::nextafter(0.1F, 1.0F), 2, 3}, {4, 5, 6}, {-7, 8, 1e-30F}};
    polygons[1].plane = {{0.6F, 0.8F, 0}, -2.5F};
    return polygons;
}

// Right, up and forward directions each have their 1 in a different component, so the checks on
// up.z and forward.y fail if those two vectors change places on the way.
Camera SomeCamera() { return {{1.5, -2, 3}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, false}; }

PictureOptions SomeOptions() {
    PictureOptions o;
    o.size = {320, 240};
    o.labels = true;
    o.labelRanks = true;
    o.highlighted = {1};
    o.highlightColour = {0.25, 0.5, 0.75};
    // The numbers in these options that are compared with EXPECT_EQ, such as 0.5, are exact in
    // binary, so no tolerance is needed.
    o.highlightWords = "cannot be ordered";
    o.legend = "drawn in index order \xE2\x80\x94 two elements";
    return o;
}

// Comparing with == would let 0.0 pass for -0.0, so the sign lost from a corner would go unseen;
// comparing the bytes catches it.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PictureWire, ARequestComesBackAsItWent) {
    const PolygonList polygons = TwoPolygons();
    // Reversed on purpose: an order that was dropped and rebuilt from the indices would come back
    // as 0, 1 and fail.
    const std::vector<std::int32_t> order = {1, 0};
    const PictureRequest sent(PictureFormat::Svg, polygons, order, SomeCamera(), SomeOptions());
    DecodedPictureRequest got;
    std::string fault;
    ASSERT_TRUE(got.Decode(EncodePictureRequest(sent.Get()), fault)) << fault;
    const PictureInput in = ReadPictureRequest(got.Get());
    EXPECT_EQ(in.format, PictureFormat::Svg);
    // These size checks are ASSERTs because the loops below index both lists by the size of the
    // one that was sent.
    ASSERT_EQ(in.polygons.size(), polygons.size());
    for (std::size_t e = 0; e < polygons.size(); ++e) {
        ASSERT_EQ(in.polygons[e].vertices.size(), polygons[e].vertices.size());
        for (std::size_t v = 0; v < polygons[e].vertices.size(); ++v) {
            const Vec3& a = in.polygons[e].vertices[v];
            const Vec3& b = polygons[e].vertices[v];
            EXPECT_TRUE(SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z))
                << "element " << e << " corner " << v;
        }
        const Plane& p = in.polygons[e].plane;
        const Plane& q = polygons[e].plane;
        EXPECT_TRUE(SameBits(p.normal.x, q.normal.x) && SameBits(p.normal.y, q.normal.y) &&
                    SameBits(p.normal.z, q.normal.z) && SameBits(p.distance, q.distance));
    }
    EXPECT_EQ(in.order, order);
    EXPECT_EQ(in.camera.eye.x, 1.5);
    EXPECT_EQ(in.camera.eye.y, -2);
    EXPECT_EQ(in.camera.up.z, 1);
    EXPECT_EQ(in.camera.forward.y, 1);
    EXPECT_FALSE(in.camera.empty);
    const PictureOptions want = SomeOptions();
    EXPECT_EQ(in.options.size.width, 320);
    EXPECT_EQ(in.options.size.height, 240);
    EXPECT_TRUE(in.options.labels);
    EXPECT_TRUE(in.options.labelRanks);
    EXPECT_EQ(in.options.highlighted, want.highlighted);
    EXPECT_EQ(in.options.highlightColour.green, 0.5);
    EXPECT_EQ(in.options.highlightWords, want.highlightWords);
    EXPECT_EQ(in.options.legend, want.legend);
}

TEST(PictureWire, AnEmptyModelCrosses) {
    const PictureRequest sent(PictureFormat::Png, {}, {}, Camera{}, PictureOptions{});
    DecodedPictureRequest got;
    std::string fault;
    ASSERT_TRUE(got.Decode(EncodePictureRequest(sent.Get()), fault)) << fault;
    EXPECT_EQ(got.Get().elementCount, 0U);
    EXPECT_EQ(got.Get().cameraEmpty, 1);
    // EXPECT_STREQ tells a null pointer from an empty string, so this also requires the decoded
    // legend to point at a terminated string.
    EXPECT_STREQ(got.Get().legend, "");
}

TEST(PictureWire, BytesThatAreNotAWholeRequestAreRefused) {
    const PolygonList polygons = TwoPolygons();
    const std::vector<std::int32_t> order = {0, 1};
    const PictureRequest sent(PictureFormat::Pdf, polygons, order, SomeCamera(), SomeOptions());
    const std::vector<unsigned char> whole = EncodePictureRequest(sent.Get());
    std::string fault;
    // Tries each proper prefix, from no bytes to one byte short, so a cut inside any field or
    // between two fields must be noticed.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        DecodedPictureRequest got;
        EXPECT_FALSE(got.Decode(std::span(whole).first(size), fault)) << size << " bytes";
    }
    std::vector<unsigned char> longer = whole;
    // One spare byte after a complete request: decoding must use up the input exactly, not merely
    // find enough of it.
    longer.push_back(0);
    DecodedPictureRequest got;
    EXPECT_FALSE(got.Decode(longer, fault));
    EXPECT_EQ(fault, "the picture request is cut short or too long");
    std::vector<unsigned char> otherBuild = whole;
    // Changes one bit in the last of the eight tag bytes. The length stays right, so only the tag
    // can be the ground for refusal.
    otherBuild[7] ^= 1;
    EXPECT_FALSE(got.Decode(otherBuild, fault));
    EXPECT_EQ(fault, "not a picture request of this build");
}

// A count that would make a huge array is refused from the bytes left, not
// by trying to make it.
TEST(PictureWire, AHugeCountIsRefusedBeforeAnythingIsMade) {
    const PictureRequest sent(PictureFormat::Png, TwoPolygons(), {}, SomeCamera(), {});
    std::vector<unsigned char> bytes = EncodePictureRequest(sent.Get());
    // The element count follows the tag and the format.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 8;
    std::memcpy(bytes.data() + 8 + sizeof(int), &huge, sizeof huge);
    DecodedPictureRequest got;
    std::string fault;
    EXPECT_FALSE(got.Decode(bytes, fault));
}

TEST(PictureWire, IndicesOutsideTheRequestAreRefused) {
    // Element e owns the corners from entry e up to entry e + 1, so two elements need three
    // entries: corners 0 to 2, then 3 to 5. Six corners of three floats make the 18 below, and two
    // planes of four floats the 8.
    const std::size_t goodFirst[] = {0, 3, 6};
    const std::size_t backwards[] = {0, 4, 3};
    const std::size_t shortLast[] = {0, 3, 5};
    const float corners[18] = {};
    const float planes[8] = {};
    struct Case {
        const char* what;
        const std::size_t* firstCorner;
        std::int32_t order;
        std::int32_t highlighted;
    };
    const Case cases[] = {
        {"an element's corners before the one before's", backwards, 0, 0},
        {"the last element ending before the last corner", shortLast, 0, 0},
        {"an order past the last element", goodFirst, 2, 0},
        {"a negative order", goodFirst, -1, 0},
        {"a marked element past the last", goodFirst, 0, 2},
    };
    for (const Case& c : cases) {
        KvxPictureRequest r{};
        r.elementCount = 2;
        r.firstCorner = c.firstCorner;
        r.corners = corners;
        r.planes = planes;
        r.order = &c.order;
        r.orderCount = 1;
        r.highlighted = &c.highlighted;
        r.highlightedCount = 1;
        r.highlightWords = "";
        r.legend = "";
        // The encoder takes the corner count from the last element's end.
        std::vector<unsigned char> bytes = EncodePictureRequest(r);
        // Encoded as it stands, this case would be consistent: five corners and a last end of 5.
        // The bytes are patched so that the count says six while the last element still ends at 5.
        if (c.firstCorner == shortLast) {
            // Say there are six corners and send the sixth.
            const std::size_t six = 6;
            // The corner count sits after the tag, the format and the element count: 8 + 4 + 8 =
            // 20 where int has 4 bytes and size_t 8.
            const std::size_t at = 8 + sizeof(int) + sizeof(std::size_t);
            std::memcpy(bytes.data() + at, &six, sizeof six);
            // Skips the corner count, the three offsets and five corners of 12 bytes: 20 + 8 + 24
            // + 60 = 112 with the same sizes. Inserting the sixth corner there keeps the total
            // length right, so the length check cannot refuse first.
            const std::size_t cornersAt = at + sizeof six + 3 * sizeof(std::size_t) + 5 * 12;
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(cornersAt), 12, 0);
        }
        DecodedPictureRequest got;
        std::string fault;
        EXPECT_FALSE(got.Decode(bytes, fault)) << c.what;
        // The exact message shows that the index check refused the request, not the tag or length
        // check.
        EXPECT_EQ(fault, "the picture request names a corner or an element it does not hold")
            << c.what;
    }
    // The same request with every index in range is taken.
    const std::int32_t zero = 0;
    // Guards against the cases above being refused for some other reason. The texts and the marked
    // list stay null here, and the request must still be accepted.
    KvxPictureRequest r{};
    r.elementCount = 2;
    r.firstCorner = goodFirst;
    r.corners = corners;
    r.planes = planes;
    r.order = &zero;
    r.orderCount = 1;
    DecodedPictureRequest got;
    std::string fault;
    EXPECT_TRUE(got.Decode(EncodePictureRequest(r), fault)) << fault;
}

TEST(PictureWire, AnswersAreReadBack) {
    const unsigned char picture[] = {0x89, 'P', 'N', 'G'};
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(DecodePictureAnswer(EncodePictureAnswer(true, picture), bytes, error));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(std::begin(picture), std::end(picture)));

    const std::string why = "cannot draw the picture: out of memory";
    EXPECT_FALSE(DecodePictureAnswer(
        EncodePictureAnswer(false,
                            {reinterpret_cast<const unsigned char*>(why.data()), why.size()}),
        bytes, error));
    EXPECT_EQ(error, why);
    // The vector still held the picture from the first answer, so this shows that a failed answer
    // empties it.
    EXPECT_TRUE(bytes.empty());

    // An empty answer, and one whose first byte marks neither success nor failure. The error still
    // holds the earlier reason, so it must be cleared: an empty one means that no reason was
    // given.
    for (const std::vector<unsigned char>& none :
         {std::vector<unsigned char>{}, std::vector<unsigned char>{7, 'x'}}) {
        EXPECT_FALSE(DecodePictureAnswer(none, bytes, error));
        EXPECT_EQ(error, "");
    }
}

}  // namespace
}  // namespace kvx
