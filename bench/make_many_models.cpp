// Writes a folder of many small models, for timing kvx on a batch:
// make_many_models FOLDER COUNT. The models cycle through a few shapes,
// so that the batch holds easy ones, warped ones, ones with a late
// separator and ones that cannot be sequenced.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/bench_models.h"
#include "testkit/sample_models.h"

int main(int argc, char** argv) {
    using namespace kvx;
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: make_many_models FOLDER COUNT\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const std::vector<writer::Bytes> shapes = {
        writer::Encode(writer::Cube()),
        writer::Encode(writer::House()),
        writer::Encode(writer::Ship()),
        writer::Encode(writer::WarpedQuad()),
        writer::Encode(writer::CrossingPair()),
        writer::Encode(writer::SeparatedInShell(8)),
        writer::Encode(writer::CrossingInShell(8)),
        writer::Encode(bench::ConvexSolid(4, 8, 100)),
        writer::Encode(bench::LateSeparator(6)),
    };
    for (int k = 0; k < count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/M%05d.KVX", k);
        const std::string path = folder + name;
        if (!writer::WriteFile(path, shapes[static_cast<std::size_t>(k) % shapes.size()])) {
            std::fprintf(stderr, "make_many_models: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
