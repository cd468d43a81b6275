// sequence_model MODEL: loads a KVX model, works out its rendering sequence
// and prints the root element and the depth of the tree.
#include <iostream>
#include <numeric>

#include "geometry/model_geometry.h"
#include "model/model_file.h"
#include "sequence/sequence_tree.h"

int main(int argc, char** argv) {
    kvx::ModelFile model;
    kvx::LoadError error;
    if (argc != 2 || !model.Load(argv[1], error)) {
        std::cerr << (argc != 2 ? "usage: sequence_model MODEL" : error.Describe()) << '\n';
        return 2;
    }
    const kvx::ModelGeometry geometry = kvx::BuildGeometry(model);
    std::vector<std::int32_t> elements(geometry.polygons.size());
    std::iota(elements.begin(), elements.end(), 0);
    kvx::SequenceSearch search(geometry.table, elements, nullptr);
    const std::optional<kvx::SequenceTree> tree = search.Build();
    if (!tree) {
        std::cout << argv[1] << ": no sequence\n";
        return 1;
    }
    const int root = tree->empty() ? -1 : tree->at(tree->root).element;
    std::cout << argv[1] << ": root " << root << ", depth " << kvx::TreeDepth(*tree) << '\n';
    return 0;
}
