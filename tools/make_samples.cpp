// Writes the bundled sample models into the folder given (default: samples).
#include <cstdio>
#include <string>

#include "testkit/sample_models.h"

// Encodes each sample model and writes it under its file name, printing every path written; the
// samples test compares these files byte for byte.
int main(int argc, char** argv) {
    using namespace kvx::writer;
    const std::string folder = argc > 1 ? argv[1] : "samples";
    const struct {
        const char* name;
        Model model;
    } samples[] = {
        {"CUBE.KVX", Cube()},       {"HOUSE.KVX", House()},        {"SHIP.KVX", Ship()},
        {"WARP.KVX", WarpedQuad()}, {"CROSS.KVX", CrossingPair()},
    };
    for (const auto& s : samples) {
        const std::string path = folder + "/" + s.name;
        if (!WriteFile(path, Encode(s.model))) {
            std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
            // The first failure ends the run, and samples already written stay in the folder.
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
