/*
 * Writes a model's faces as a glTF 2.0 document, either as JSON text with its buffer in a data URI
 * or as a binary container. GltfFile walks the faces once, and for each appends positions and
 * indices to one shared buffer through AddAccessor, then adds a mesh and a node that refer to them
 * by index. The root node goes in front at the end, so the indices handed out before must already
 * allow for it. The buffer's size enters the JSON before that is dumped, and the binary form
 * computes its lengths after padding.
 */
#include "app/kvx/export/gltf_file.h"

#include <algorithm>
#include <cstring>

#include "app/common/base64.h"
#include "app/kvx/json.h"

namespace kvx::tool {

namespace {

using json = Json;

// These numbers are fixed by glTF, which takes them from OpenGL's constants.
constexpr int FLOAT_COMPONENTS = 5126;
constexpr int UNSIGNED_INT_COMPONENTS = 5125;
constexpr int ARRAY_BUFFER = 34962;
constexpr int ELEMENT_ARRAY_BUFFER = 34963;
constexpr int TRIANGLES = 4;

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Lowest byte first, whatever the host's order: 0x46546C67 becomes the bytes 67 6C 54 46,
    // which read "glTF".
    for (int shift = 0; shift < 32; shift += 8) out.push_back((value >> shift) & 0xFF);
}

void AppendFloat(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    AppendU32(out, bits);  // glTF buffers are little-endian on every host
}

// Adds a buffer view over bytes appended to buffer, and its accessor.
int AddAccessor(json& document, std::vector<std::uint8_t>& buffer,
                const std::vector<std::uint8_t>& bytes, int target, json accessor) {
    // Both kinds of data are made of four-byte values, so each offset is a multiple of four, the
    // alignment glTF asks of float and 32-bit index accessors.
    const std::size_t offset = buffer.size();
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    // The view's index is the array's size before the push; the accessor's index, returned below,
    // is the size after it less one.
    const auto view = static_cast<int>(document["bufferViews"].size());
    document["bufferViews"].push_back(
        {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes.size()}, {"target", target}});
    accessor["bufferView"] = view;
    document["accessors"].push_back(std::move(accessor));
    return static_cast<int>(document["accessors"].size()) - 1;
}

json StoredSequenceExtras(const ModelMesh& mesh) {
    json links = json::array();
    for (const LinkPair& pair : mesh.links) links.push_back({pair.frontLink, pair.backLink});
    return {{"rootElement", mesh.rootElement},
            {"noLink", NO_LINK},
            {"links", links},
            {"about", "the model's stored sequence: links[i] is element i's front and back link"}};
}

}  // namespace

std::vector<std::uint8_t> GltfFile(const ModelMesh& mesh, const std::string& sceneName,
                                   GltfForm form, ExportUp up) {
    json document = {
        {"asset",
         {{"version", "2.0"},
          {"generator", "kvx export"},
          {"extras",
           {{"scale", "one model unit per unit"},
            {"upAxis", up == ExportUp::Y ? "the model's +z; the root node turns it to glTF's +y"
                                         : "the model's +z, as in the model (--up z)"}}}}},
        {"scene", 0},
        {"scenes", {{{"name", sceneName}, {"nodes", {0}}}}},
        {"extras", {{"kvxStoredSequence", StoredSequenceExtras(mesh)}}}};
    // -90 degrees about x: the model's +z becomes glTF's +y.
    json root = {{"name", sceneName}};
    // glTF gives a rotation as a quaternion x, y, z, w: the sine and cosine of half the angle, -45
    // degrees, are the first and last number. A point (x, y, z) comes out as (x, z, -y), so (0, 0,
    // 1) lands on (0, 1, 0). The vertices themselves are written in the model's axes in either
    // case.
    if (up == ExportUp::Y) root["rotation"] = {-0.70710678118654752, 0.0, 0.0, 0.70710678118654752};
    std::vector<std::uint8_t> buffer;
    // glTF does not allow empty arrays for meshes, accessors or buffer views, so a model without
    // faces gets none of these keys, just the root node.
    if (!mesh.faces.empty()) {
        document["nodes"] = json::array();
        document["meshes"] = json::array();
        document["accessors"] = json::array();
        document["bufferViews"] = json::array();
        document["materials"] = {{{"name", "element"},
                                  {"doubleSided", true},
                                  {"pbrMetallicRoughness",
                                   {{"baseColorFactor", {0.56, 0.71, 0.90, 1.0}},
                                    {"metallicFactor", 0.0},
                                    {"roughnessFactor", 1.0}}}}};
        json children = json::array();
        for (const ElementFace& face : mesh.faces) {
            std::vector<std::uint8_t> positions;
            // The bounds start from the first vertex, so a face must have at least one. glTF
            // requires min and max on a POSITION accessor, and they are taken from the
            // untransformed floats that go into the buffer.
            float low[3] = {face.vertices[0].x, face.vertices[0].y, face.vertices[0].z};
            float high[3] = {low[0], low[1], low[2]};
            for (const Vec3& v : face.vertices) {
                const float c[3] = {v.x, v.y, v.z};
                for (int a = 0; a < 3; ++a) {
                    AppendFloat(positions, c[a]);
                    low[a] = std::min(low[a], c[a]);
                    high[a] = std::max(high[a], c[a]);
                }
            }
            const int position = AddAccessor(document, buffer, positions, ARRAY_BUFFER,
                                             {{"componentType", FLOAT_COMPONENTS},
                                              {"count", face.vertices.size()},
                                              {"type", "VEC3"},
                                              {"min", {low[0], low[1], low[2]}},
                                              {"max", {high[0], high[1], high[2]}}});
            // Indices count from 0 within this face, since each primitive has its own position
            // accessor. A face of four vertices fans into two triangles, so the count written
            // below is 6 indices, not 2.
            const std::vector<std::uint32_t> triangles = FanTriangles(face.vertices.size());
            std::vector<std::uint8_t> indices;
            for (const std::uint32_t i : triangles) AppendU32(indices, i);
            const int index = AddAccessor(document, buffer, indices, ELEMENT_ARRAY_BUFFER,
                                          {{"componentType", UNSIGNED_INT_COMPONENTS},
                                           {"count", triangles.size()},
                                           {"type", "SCALAR"}});
            const std::string name = "element " + std::to_string(face.element);
            const auto meshIndex = document["meshes"].size();
            document["meshes"].push_back({{"name", name},
                                          {"primitives",
                                           {{{"attributes", {{"POSITION", position}}},
                                             {"indices", index},
                                             {"material", 0},
                                             {"mode", TRIANGLES}}}},
                                          {"extras", {{"element", face.element}}}});
            // Nodes are pushed in step with meshes, and the root is later inserted as node 0, so
            // mesh 0 belongs to node 1.
            children.push_back(meshIndex + 1);
            document["nodes"].push_back(
                {{"name", name}, {"mesh", meshIndex}, {"extras", {{"element", face.element}}}});
        }
        root["children"] = children;
    } else {
        document["nodes"] = json::array();
    }
    // The scene names node 0, so the root has to come first. It is copied here, after its children
    // and rotation are set.
    document["nodes"].insert(document["nodes"].begin(), root);

    if (form == GltfForm::Text) {
        if (!buffer.empty()) {
            document["buffers"] = {
                {{"byteLength", buffer.size()},
                 {"uri", "data:application/octet-stream;base64," + Base64(buffer)}}};
        }
        // With the replace handler, bytes in the scene name that are not valid UTF-8 become
        // replacement characters; the default handler would throw.
        const std::string text =
            document.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
        return {text.begin(), text.end()};
    }
    // A buffer without a uri refers to the binary chunk that follows the JSON.
    if (!buffer.empty()) document["buffers"] = {{{"byteLength", buffer.size()}}};
    // Chunks are padded to four bytes: JSON with spaces, the buffer with zeros.
    std::string text = document.dump(-1, ' ', false, json::error_handler_t::replace);
    while (text.size() % 4 != 0) text += ' ';
    while (buffer.size() % 4 != 0) buffer.push_back(0);
    std::vector<std::uint8_t> file;
    // 12 bytes of file header, and 8 for each chunk's length and type. With 500 bytes of padded
    // JSON and one four-cornered face, 48 bytes of positions and 24 of indices, the total is 12 +
    // 8 + 500 + 8 + 72 = 600.
    const std::size_t total = 12 + 8 + text.size() + (buffer.empty() ? 0 : 8 + buffer.size());
    AppendU32(file, 0x46546C67);  // "glTF"
    AppendU32(file, 2);
    AppendU32(file, static_cast<std::uint32_t>(total));
    AppendU32(file, static_cast<std::uint32_t>(text.size()));
    AppendU32(file, 0x4E4F534A);  // "JSON"
    file.insert(file.end(), text.begin(), text.end());
    // A model without faces has an empty buffer, and its file ends after the JSON chunk.
    if (!buffer.empty()) {
        AppendU32(file, static_cast<std::uint32_t>(buffer.size()));
        AppendU32(file, 0x004E4942);  // "BIN"
        file.insert(file.end(), buffer.begin(), buffer.end());
    }
    return file;
}

}  // namespace kvx::tool
