#include "app/kvx/export/obj_file.h"

#include <sstream>

namespace kvx::tool {

std::string ObjFile(const ModelMesh& mesh, const std::string& modelName, ExportUp up) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(9);  // every float survives the round trip
    // Names go in a comment line: a line break in them would end it.
    std::string name;
    for (const char c : modelName) name += (c == '\n' || c == '\r') ? '?' : c;
    out << "# kvx export of " << name << "\n"
        << (up == ExportUp::Z
                ? "# one model unit per unit, +z up (the model's own axes)\n"
                : "# one model unit per unit, +y up (the model's +z; its +y is -z)\n");
    if (!mesh.leftOut.empty()) out << "# left out: " << DescribeLeftOut(mesh.leftOut) << "\n";
    std::size_t first = 1;  // OBJ counts vertices from 1 over the whole file
    for (const ElementFace& face : mesh.faces) {
        out << "g element_" << face.element << "\n";
        for (const Vec3& v : face.vertices) {
            if (up == ExportUp::Z) {
                out << "v " << v.x << ' ' << v.y << ' ' << v.z << "\n";
            } else {
                out << "v " << v.x << ' ' << v.z << ' ' << 0.0F - v.y << "\n";  // never -0
            }
        }
        // Reversed, as FanTriangles winds them: the plane's side in front.
        out << 'f';
        for (std::size_t k = face.vertices.size(); k-- > 0;) {
            out << ' ' << first + k;
        }
        out << "\n";
        first += face.vertices.size();
    }
    return out.str();
}

}  // namespace kvx::tool
