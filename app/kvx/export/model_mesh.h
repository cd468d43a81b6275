// A model's elements as faces for other 3D tools: the polygons that have a
// face, what was left out and why, and the stored sequence.
#pragma once

#include <kvx/geometry/polygon_set.h>
#include <kvx/model/model_file.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvx::tool {

// One model unit is one unit of the file (a metre to glTF tools). The
// model's +z is up; glTF and OBJ readers take +y as up, so by default the
// files turn the model's +z to their +y (glTF through its root node, OBJ in
// the positions), and with ExportUp::Z they keep the model's own axes.
enum class ExportUp { Y, Z };
inline constexpr double EXPORT_SCALE = 1.0;

struct ElementFace {
    std::int32_t element = 0;
    std::vector<Vec3> vertices;  // three or more, in the element's order
};

struct LeftOutElement {
    std::int32_t element = 0;
    const char* reason = "";  // "plane only", "one node", "two nodes", "no vertices"
};

struct ModelMesh {
    std::vector<ElementFace> faces;
    std::vector<LeftOutElement> leftOut;
    std::uint8_t rootElement = 0;
    std::vector<LinkPair> links;  // as stored, NO_LINK for none
};

ModelMesh MeshOfModel(const ModelFile& model, const PolygonList& polygons);

// The triangles of a face as a fan from its first vertex: indices into its
// vertices, wound so that their front (counterclockwise) side is the side
// the plane through the first three vertices faces.
std::vector<std::uint32_t> FanTriangles(std::size_t vertexCount);

// "elements 3 (plane only), 7 (two nodes)": the warning of what has no face.
std::string DescribeLeftOut(const std::vector<LeftOutElement>& leftOut);

}  // namespace kvx::tool
