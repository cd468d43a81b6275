#include "app/kvx/export_command.h"

#include <filesystem>
#include <sstream>

#include "app/kvx/export/gltf_file.h"
#include "app/kvx/export/obj_file.h"
#include "app/kvx/model_input.h"
#include "model/atomic_file.h"

namespace kvx::tool {

namespace {

using nlohmann::json;

enum class ExportFormat { Gltf, Glb, Obj };

bool ExportFormatForPath(const std::string& name, ExportFormat& format) {
    std::string extension;
    for (const char c : std::filesystem::path(name).extension().string()) {
        extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    if (extension == ".gltf") {
        format = ExportFormat::Gltf;
    } else if (extension == ".glb") {
        format = ExportFormat::Glb;
    } else if (extension == ".obj") {
        format = ExportFormat::Obj;
    } else {
        return false;
    }
    return true;
}

ModelReport ExportOne(const std::string& path, const ExportCommandOptions& options,
                      ExportFormat format, const ToolOutput& output) {
    ModelReport report;
    report.facts = {{"path", path}};
    ModelInput input;
    std::string problem;
    if (!LoadModelInput(path, false, input, problem)) {
        return report.Refuse(output, EXIT_TROUBLE, "error", problem);
    }
    const ModelMesh mesh = MeshOfModel(input.model, input.polygons);
    const std::string name = std::filesystem::path(path).filename().string();
    std::vector<std::uint8_t> bytes;
    if (format == ExportFormat::Obj) {
        const std::string text = ObjFile(mesh, name);
        bytes.assign(text.begin(), text.end());
    } else {
        bytes =
            GltfFile(mesh, name, format == ExportFormat::Glb ? GltfForm::Binary : GltfForm::Text);
    }
    std::string error;
    if (!WriteFileAtomically(options.outputFile, bytes, error)) {
        return report.Refuse(output, EXIT_TROUBLE, "not written",
                             "cannot write " + options.outputFile + ": " + error);
    }
    json leftOut = json::array();
    for (const LeftOutElement& e : mesh.leftOut) {
        leftOut.push_back({{"element", e.element}, {"reason", e.reason}});
    }
    if (!mesh.leftOut.empty()) {
        output.Warning(path, "left out, having no face: " + DescribeLeftOut(mesh.leftOut));
    }
    report.facts["elements"] = input.model.elements.size();
    report.facts["faces"] = mesh.faces.size();
    report.facts["leftOut"] = leftOut;
    report.facts["output"] = options.outputFile;
    report.facts["status"] = "written";
    std::ostringstream line;
    line << path << ": " << mesh.faces.size() << (mesh.faces.size() == 1 ? " face" : " faces")
         << " of " << input.model.elements.size() << " elements -> " << options.outputFile;
    output.Result(line.str());
    return report;
}

}  // namespace

CLI::App* AddExportCommand(CLI::App& app, ExportCommandOptions& options) {
    CLI::App* command = app.add_subcommand(
        "export", "write a model's elements as faces for other 3D tools: glTF, GLB or OBJ");
    command->footer(
        "Each element with three or more vertices becomes one mesh (glTF) or group (OBJ) named "
        "by its index; positions stay in the model's units with +z up (glTF files turn it to "
        "their +y in the root node). Plane-only, one-node and two-node elements are left out, "
        "with a warning. glTF files keep the stored sequence in their extras.");
    AddCommonOptions(*command, options.common);
    command->add_option("-o,--output", options.outputFile, "the file: .gltf, .glb or .obj")
        ->required();
    command->callback([&options] {
        if (options.common.models.size() != 1) {
            throw CLI::ValidationError("MODEL", "export writes one model");
        }
        ExportFormat format = ExportFormat::Gltf;
        if (!ExportFormatForPath(options.outputFile, format)) {
            throw CLI::ValidationError("-o", "the file's name must end in .gltf, .glb or .obj");
        }
    });
    return command;
}

int RunExportCommand(const ExportCommandOptions& options, const ToolOutput& output) {
    ExportFormat format = ExportFormat::Gltf;
    ExportFormatForPath(options.outputFile, format);  // checked when the command line was read
    json models = json::array();
    int status = EXIT_ALL_DONE;
    for (const std::string& path : options.common.models) {
        ModelReport report = ExportOne(path, options, format, output);
        status = WorseStatus(status, report.status);
        models.push_back(std::move(report.facts));
    }
    output.Document({{"command", "export"}, {"exitStatus", status}, {"models", models}});
    return status;
}

}  // namespace kvx::tool
