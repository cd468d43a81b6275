#include "app/common/model_summary.h"

namespace kvx {

void PrintModelSummary(const ModelFile& model, std::ostream& out) {
    out << "- KVX INFORMATION -\n";
    out << "Texture      = ";
    // A name that fills its whole field has no zero byte: all 14 bytes are shown.
    const std::string_view texture = model.textureName();
    out.write(texture.data(), static_cast<std::streamsize>(texture.size()));
    out << std::endl;
    out << "Num Inserts  = " << model.insertCount() << std::endl;
    out << "Num Nodes    = " << model.nodeCount() << std::endl;
    out << "Num Elements = " << model.elementCount() << std::endl;
    out << "Root Element = " << static_cast<unsigned>(model.rootElement()) << std::endl;
    out << std::endl;
}

}  // namespace kvx
