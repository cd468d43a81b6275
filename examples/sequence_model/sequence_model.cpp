// sequence_model MODEL: loads a KVX model, works out its rendering sequence
// and prints the root element and the depth of the tree.
#include <kvx/io/whole_file.h>
#include <kvx/model/model_file.h>
#include <kvx/sequence/model_sequencing.h>

#include <cstdint>
#include <iostream>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: sequence_model MODEL\n";
        return 2;
    }
    // The library reads the file (io/) and decodes its bytes (model/).
    std::vector<std::uint8_t> bytes;
    kvx::platform::ReadFault fault;
    if (!kvx::platform::ReadWholeFile(argv[1], bytes, fault)) {
        std::cerr << argv[1] << ": " << fault.Describe() << '\n';
        return 2;
    }
    kvx::ModelFile model;
    kvx::LoadError error;
    if (!model.LoadImage(std::move(bytes), error)) {
        std::cerr << argv[1] << ": " << error.Describe() << '\n';
        return 2;
    }
    const kvx::ModelSequencing result = kvx::SequenceModel(model);
    if (result.outcome != kvx::SequencingOutcome::Found) {
        std::cerr << argv[1] << ": no sequence\n";
        return 1;
    }
    std::cout << argv[1] << ": root " << result.links.root << ", depth " << result.depth << '\n';
}
