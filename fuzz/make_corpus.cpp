// Writes the fuzzing seed corpus into the folder given: the bundled sample
// models and small files that between them hold every record form, sub-element
// records, inserts, plane-only elements and entries that do not lie back to back.
#include <cstdio>
#include <string>
#include <vector>

#include "testkit/sample_models.h"

namespace {

using namespace kvx::writer;

// A cube's corners, nodes 0 to 7, node k at ((k & 1), (k & 2), (k & 4)) * 64.
Model Corners() {
    Model m;
    m.texture = "CORPUS";
    // Each bit of k picks 0 or 64 for one coordinate: node 5, binary 101, lies at (64, 0, 64).
    // Nodes 0, 1, 3, 2 therefore go round the face at z = 0, and 4, 5, 7, 6 round the one at z =
    // 64.
    for (int k = 0; k < 8; ++k) {
        m.AddNode(static_cast<std::int16_t>((k & 1) ? 64 : 0),
                  static_cast<std::int16_t>((k & 2) ? 64 : 0),
                  static_cast<std::int16_t>((k & 4) ? 64 : 0));
    }
    return m;
}

// Sets only the record and its sub-element records; the other fields of the element keep their
// defaults. A seed that needs its own plane sets it through m.elements.back() right after the
// call.
void Add(Model& m, Bytes record, std::vector<Bytes> subRecords = {}) {
    Element e;
    e.record = std::move(record);
    e.subRecords = std::move(subRecords);
    m.elements.push_back(std::move(e));
}

// The name becomes the file name under the corpus folder, so two seeds with one name would end up
// in the same file.
struct Seed {
    std::string name;
    Bytes bytes;
};

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    // Encodes at the moment of the call, so a block may go on changing its model and put it again
    // under another name.
    const auto put = [&](const char* name, const Model& m) { seeds.push_back({name, Encode(m)}); };

    put("sample-cube.kvx", Cube());
    put("sample-house.kvx", House());
    put("sample-ship.kvx", Ship());
    put("sample-warp.kvx", WarpedQuad());
    put("sample-cross.kvx", CrossingPair());
    put("sample-shell8.kvx", CrossingInShell(8));
    put("sample-separated6.kvx", SeparatedInShell(6));

    {
        Model m = Corners();
        Add(m, TwoNode(0, 1, 0x11));
        Add(m, TwoNode(2, 3));
        Add(m, NodeList({0, 1, 3, 2}));
        put("two-node.kvx", m);
    }
    {
        Model m = Corners();
        Add(m, OneNode(5, 0x33));
        Add(m, NodeList({4, 5, 7, 6}));
        put("one-node.kvx", m);
    }
    {
        Model m = Corners();
        // Lists of 0, 2 and 4 nodes; the first two are too short to span a plane.
        Add(m, NodeList({}, 9));
        Add(m, NodeList({0, 1}));
        Add(m, NodeList({0, 1, 3, 2}));
        put("node-list-short.kvx", m);
    }
    {
        Model m = Corners();
        Add(m, NodePairs({{0, 0x10}, {2, 0x20}, {6, 0x30}, {4, 0x40}}, 0x0B));
        Add(m, NodePairs({}));
        Add(m, NodeList({1, 3, 7, 5}));
        put("node-pairs.kvx", m);
    }
    // One file for each of the three types. std::to_string takes the byte as an integer, so the
    // names end in 0, 5 and 6 and not in raw characters.
    for (const std::uint8_t type : {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{6}}) {
        Model m = Corners();
        Add(m, NodeTriples(type, {{0, 1, 2}, {1, 3, 4}, {3, 5, 6}, {2, 7, 8}}, 7, 8));
        Add(m, NodeTriples(type, {{4, 0, 0}, {6, 0, 0}, {7, 0, 0}}));
        seeds.push_back({"node-triples-" + std::to_string(type) + ".kvx", Encode(m)});
    }
    {
        Model m = Corners();
        Add(m, Prefixed(0x96, 0x11, 0, {{0, 0x20, 0x30}, {1, 0, 0}, {3, 0, 0}}, 0x7A, 0x7B));
        Add(m, Prefixed(131, 0, 5, {{4, 0, 0}, {5, 0, 0}, {7, 0, 0}, {6, 0, 0}}));
        Add(m, Prefixed(199, 2, 6, {{0, 0, 0}, {4, 0, 0}, {6, 0, 0}}));
        put("prefixed.kvx", m);
    }
    {
        // Prefix bytes outside 131 to 199 and types that name other forms.
        Model m = Corners();
        // 130 and 200 are the nearest values on either side of the range, while 7 and 254 lie well
        // away from it.
        Add(m, Prefixed(7, 0, 1, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}));
        Add(m, Prefixed(254, 9, 4, {{4, 0, 0}, {5, 0, 0}, {7, 0, 0}}));
        Add(m, Prefixed(130, 1, 3, {{1, 0, 0}, {5, 0, 0}, {7, 0, 0}}));
        Add(m, Prefixed(200, 1, 2, {}));
        put("prefixed-odd.kvx", m);
    }
    {
        Model m = Corners();
        // Names node 200 although the model has only nodes 0 to 7. One entry cannot give a plane
        // either, so the next line sets the plane directly.
        Add(m, Prefixed(140, 0, 0xFF, {{200, 0, 0}}));
        m.elements.back().plane = {0, 0, 1, -10, 0};
        Add(m, NodeList({0, 1, 3, 2}));
        put("prefixed-plane-only.kvx", m);
    }
    {
        Model m = Corners();
        // Seven sub-element records on one element, in mixed forms. One names node 9, past the
        // last corner; RunModelJob applies its node range check to the elements' own records, not
        // to these.
        Add(m, NodeList({0, 1, 3, 2}, 0x2A),
            {OneNode(5, 0x33), NodePairs({{9, 0x0A}}, 0x0B), TwoNode(1, 2), NodeList({7, 7, 7}),
             NodeTriples(5, {{1, 2, 3}}), Prefixed(150, 1, 0, {{4, 5, 6}}),
             Prefixed(9, 1, 0xFF, {})});
        Add(m, NodeList({4, 5, 7, 6}), {TwoNode(0, 0)});
        put("sub-records.kvx", m);
    }
    {
        // More sub-element records than one byte can number.
        Model m = Corners();
        std::vector<Bytes> subs;
        subs.reserve(300);
        // The cast wraps at 256, so k = 256 gives node byte 0 again and k = 299 gives 43. The
        // position of a record, not its content, has to tell the repeats apart.
        for (int k = 0; k < 300; ++k) subs.push_back(OneNode(static_cast<std::uint8_t>(k)));
        Add(m, NodeList({0, 1, 3, 2}), subs);
        // Stands after the 300 records, so a wrong count or size for them would show up in this
        // element as well.
        Add(m, NodeList({4, 5, 7, 6}));
        put("many-sub-records.kvx", m);
    }
    {
        Model m = Corners();
        m.inserts = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}, {0xFF, 0, 0, 0}};
        m.headerWord = 0xBEEF;
        m.root = {3, 0x77};
        Add(m, NodeList({0, 1, 3, 2}));
        Add(m, NodeList({4, 6, 7, 5}));
        put("inserts.kvx", m);
    }
    {
        Model m = Corners();
        m.AddStoredPlane(0, 0, 1, -32);
        m.AddStoredPlane(1, 0, 0, 0);
        // All zeros: a plane without a direction, next to the two with a proper normal.
        m.AddStoredPlane(0, 0, 0, 0);
        Add(m, NodeList({0, 1, 3, 2}));
        put("plane-only.kvx", m);
    }
    {
        Model m = Corners();
        put("no-elements.kvx", m);
        // Starts from the model just written: the first file has nodes but no elements, the second
        // has neither.
        m.nodes.clear();
        m.texture = "ABCDEFGHIJKLMN";  // fills its field: no zero byte
        put("empty.kvx", m);
    }
    {
        Model m = Corners();
        Add(m, NodeList({0, 1, 3, 2}));
        m.AddStoredPlane(0, 1, 0, 5);
        // Bytes past the last entry make BackToBack in fuzz/model_job.cpp return false, so this
        // seed skips the byte-for-byte comparison there.
        m.trailing = {0xFF, 1, 2, 3, 0xFF};
        put("trailing-bytes.kvx", m);
    }
    {
        Model m = Corners();
        Add(m, NodeList({0, 1, 3, 2}), {OneNode(1)});
        m.AddStoredPlane(0, 0, 1, 0);
        Add(m, NodePairs({{4, 0}, {5, 0}, {7, 0}, {6, 0}}));
        Add(m, NodeTriples(0, {{0, 0, 0}, {4, 0, 0}, {5, 0, 0}}));
        // The lists number all four elements. Reversed, spaced or shared entries do not follow one
        // another in element order, so RunModelJob loads them from these places and then expects
        // its own encoding to put them back to back.
        seeds.push_back({"entries-reversed.kvx", EncodeArranged(m, {3, 2, 1, 0}, 0)});
        seeds.push_back({"entries-with-gaps.kvx", EncodeArranged(m, {0, 1, 2, 3}, 3)});
        seeds.push_back(
            {"entries-shared.kvx", EncodeArranged(m, {0, 1, 2, 3}, 0, {{2, 0}, {3, 0}})});
    }
    {
        // Corners repeated, in a line, or too few for a plane.
        Model m = Corners();
        Add(m, NodeList({0, 0, 0}));
        Add(m, NodeList({0, 1, 1, 0}));
        Add(m, NodeList({0, 1}));
        Add(m, NodeList({0, 1, 3, 2}));
        put("degenerate.kvx", m);
    }
    {
        Model m = Corners();
        // The first two elements are the same face run round in opposite directions, so their
        // normals point opposite ways. The third covers half of that face, and the fourth is the
        // parallel face at z = 64.
        Add(m, NodeList({0, 1, 3, 2}));
        Add(m, NodeList({2, 3, 1, 0}));
        Add(m, NodeList({0, 1, 3}));
        Add(m, NodeList({4, 5, 7, 6}));
        put("coplanar.kvx", m);
    }
    {
        Model m;
        // An edge from lo to hi is 65535 long on an axis, too much for 16 bits, and its square,
        // 4294836225, is too much for a signed 32-bit integer.
        const std::int16_t lo = -32768;
        const std::int16_t hi = 32767;
        m.AddNode(lo, lo, lo);
        m.AddNode(hi, lo, lo);
        m.AddNode(hi, hi, hi);
        m.AddNode(lo, hi, lo);
        Add(m, NodeList({0, 1, 2, 3}));
        Add(m, NodeList({3, 2, 1}));
        // The lowest 32-bit value is written as a subtraction because 2147483648 by itself does
        // not fit an int.
        m.AddStoredPlane(hi, lo, hi, -2147483647 - 1);
        put("extreme-values.kvx", m);
    }
    {
        // Elements can only name the first 256 nodes.
        Model m;
        // The remainders keep the chosen nodes off a common line: nodes 0, 128 and 255 lie at (0,
        // 0, 0), (128, 2, 2) and (255, 3, 0), so they do span a plane.
        for (int k = 0; k < 260; ++k) {
            m.AddNode(static_cast<std::int16_t>(k), static_cast<std::int16_t>(k % 7),
                      static_cast<std::int16_t>(k % 3));
        }
        Add(m, NodeList({0, 128, 255}));
        Add(m, NodeList({1, 254, 100}));
        put("node-255.kvx", m);
    }
    {
        // One more element than the links can name.
        Model m;
        // k goes in as the distance, which makes 256 different parallel planes instead of one
        // repeated.
        for (int k = 0; k < 256; ++k) m.AddStoredPlane(1, 0, 0, k);
        put("too-many-elements.kvx", m);
    }
    return seeds;
}

}  // namespace

// Without an argument the folder is taken relative to the current directory. The first failed
// write ends the run with status 1, and the files written before it stay.
int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "fuzz/corpus";
    for (const Seed& s : Seeds()) {
        const std::string path = folder + "/" + s.name;
        if (!WriteFile(path, s.bytes)) {
            std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
