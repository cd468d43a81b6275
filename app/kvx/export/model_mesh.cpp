/*
 * Sorts a model's elements into those with a face and those left out with a reason, and carries
 * the stored root and links along unchanged. MeshOfModel builds the mesh the file writers take;
 * FanTriangles and DescribeLeftOut turn parts of it into triangle indices and warning text.
 */
#include "app/kvx/export/model_mesh.h"

namespace kvx::tool {

ModelMesh MeshOfModel(const ModelFile& model, const PolygonList& polygons) {
    ModelMesh mesh;
    for (std::size_t e = 0; e < polygons.size(); ++e) {
        const auto element = static_cast<std::int32_t>(e);
        const std::vector<Vec3>& vertices = polygons[e].vertices;
        // Tested before the vertex count, so a plane-only element is left out under that reason
        // whatever its polygon holds.
        if (model.elements[e].IsPlaneOnly()) {
            mesh.leftOut.push_back({element, "plane only"});
        } else if (vertices.size() >= 3) {
            mesh.faces.push_back({element, vertices});
        } else {
            // Sizes from three up went to the branch above, so the size, 0 to 2, is itself the
            // index.
            const char* reasons[] = {"no vertices", "one node", "two nodes"};
            mesh.leftOut.push_back({element, reasons[vertices.size()]});
        }
    }
    mesh.rootElement = model.rootElement();
    for (std::size_t e = 0; e < model.elements.size(); ++e) mesh.links.push_back(model.link(e));
    return mesh;
}

std::vector<std::uint32_t> FanTriangles(std::size_t vertexCount) {
    std::vector<std::uint32_t> indices;
    // Four vertices give 0 2 1 and 0 3 2; fewer than three give no indices.
    for (std::size_t k = 2; k < vertexCount; ++k) {
        indices.push_back(0);
        indices.push_back(static_cast<std::uint32_t>(k));
        indices.push_back(static_cast<std::uint32_t>(k - 1));
    }
    return indices;
}

std::string DescribeLeftOut(const std::vector<LeftOutElement>& leftOut) {
    std::string text = leftOut.size() == 1 ? "element " : "elements ";
    for (std::size_t i = 0; i < leftOut.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(leftOut[i].element);
        text += " (";
        text += leftOut[i].reason;
        text += ')';
    }
    return text;
}

}  // namespace kvx::tool
