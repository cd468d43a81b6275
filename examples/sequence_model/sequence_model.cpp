// sequence_model MODEL: loads a KVX model, works out its rendering sequence
// and prints the root element and the depth of the tree.
#include <kvx/model/model_file.h>
#include <kvx/sequence/model_sequencing.h>

#include <iostream>

int main(int argc, char** argv) {
    kvx::ModelFile model;
    kvx::LoadError error;
    if (argc != 2 || !model.Load(argv[1], error)) {
        std::cerr << (argc != 2 ? "usage: sequence_model MODEL" : error.Describe()) << '\n';
        return 2;
    }
    const kvx::ModelSequencing result = kvx::SequenceModel(model);
    if (result.outcome != kvx::SequencingOutcome::Found) {
        std::cerr << argv[1] << ": no sequence\n";
        return 1;
    }
    std::cout << argv[1] << ": root " << result.links.root << ", depth " << result.depth << '\n';
}
