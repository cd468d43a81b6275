/*
 * Runs the export subcommand: one model in, one glTF, GLB or OBJ file out, the format told by the
 * output's name. RunExport checks the words of the command line first, so a bad name or option
 * throws UsageError before a model is loaded. It then hands ExportOne to RunModels, which loads
 * the model, makes its faces, builds the whole file in memory, writes it through RunOutputs and
 * fills the report. ExportSubcommand ties the option table and help texts to RunExport.
 */
#include "app/kvx/export_command.h"

#include <filesystem>
#include <sstream>

#include "app/kvx/command_options.h"
#include "app/kvx/export/gltf_file.h"
#include "app/kvx/export/obj_file.h"
#include "app/kvx/json.h"
#include "app/kvx/model_batch.h"
#include "app/kvx/model_input.h"
#include "app/kvx/run_outputs.h"
#include "app/kvx/safe_text.h"

namespace kvx::tool {

namespace {

using json = Json;

// A further format also needs a case in ExportFormatForPath and in ExportOne, and its ending in
// RunExport's messages and in the option's help and fileTypes.
enum class ExportFormat { Gltf, Glb, Obj };

// Leaves format untouched when it returns false.
bool ExportFormatForPath(const std::string& name, ExportFormat& format) {
    std::string extension;
    // Only the last extension counts, and only A to Z are lowered, whatever the locale:
    // "ship.old.GLB" gives ".glb". A name that is nothing but ".glb" has no extension to
    // std::filesystem, so it is refused.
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

ModelReport ExportOne(const ModelName& name, const std::string& outputFile, ExportFormat format,
                      ExportUp up, const ReportSettings& settings, const RunOutputs& outputs) {
    ModelReport report(settings, name.shown);
    ModelInput input;
    if (!LoadOrRefuse(name, input, report)) return report;
    const ModelMesh mesh = MeshOfModel(input.model, input.polygons);
    // The title goes into the exported file, so it holds the file name without its folders;
    // standard input has no path to take one from.
    const std::string title = name.standardInput
                                  ? std::string("standard input")
                                  : std::filesystem::path(name.path).filename().string();
    std::vector<std::uint8_t> bytes;
    if (format == ExportFormat::Obj) {
        const std::string text = ObjFile(mesh, title, up);
        bytes.assign(text.begin(), text.end());
    } else {
        bytes = GltfFile(mesh, title,
                         format == ExportFormat::Glb ? GltfForm::Binary : GltfForm::Text, up);
    }
    std::string error;
    std::string lost;
    // The file is written before any fact is recorded, so a failed write returns a refusal without
    // "status" set to "written".
    if (!outputs.Write(outputFile, bytes, error, lost)) {
        return std::move(report.Refuse(EXIT_TROUBLE, "not written",
                                       "cannot write " + outputFile + ": " + error));
    }
    if (!lost.empty()) report.Warning(outputFile + ": " + lost);
    json leftOut = json::array();
    for (const LeftOutElement& e : mesh.leftOut) {
        leftOut.push_back({{"element", e.element}, {"reason", e.reason}});
    }
    // Elements without a face are a warning, not a refusal: even a model with no faces at all gets
    // its file.
    if (!mesh.leftOut.empty()) {
        report.Warning("left out, having no face: " + DescribeLeftOut(mesh.leftOut));
    }
    report.facts()["elements"] = input.model.elements.size();
    report.facts()["faces"] = mesh.faces.size();
    report.facts()["up"] = up == ExportUp::Y ? "y" : "z";
    report.facts()["leftOut"] = leftOut;
    PutBytes(report.facts(), "output", outputFile);
    report.facts()["status"] = "written";
    std::ostringstream line;
    line << name.shown << ": " << mesh.faces.size() << (mesh.faces.size() == 1 ? " face" : " faces")
         << " of " << input.model.elements.size() << " elements -> " << outputFile;
    report.Result(line.str());
    return report;
}

int RunExport(const ParsedArguments& args, ToolContext& context) {
    // A missing -o and an empty one are told apart: Has catches the first, RequireName the second.
    if (!args.Has("output")) throw UsageError("export: -o FILE is required: the file to write");
    const std::string outputFile = args.Value("output");
    RequireName("-o", outputFile, "a file name");
    if (outputFile == "-") {
        throw UsageError(
            "-o -: the file's format is told by its name, and standard output has none; give a "
            "name ending in .gltf, .glb or .obj");
    }
    ExportFormat format = ExportFormat::Gltf;
    if (!ExportFormatForPath(outputFile, format)) {
        throw UsageError("-o: the file's name must end in .gltf, .glb or .obj, got '" +
                         SafeText(outputFile) + "'");
    }
    // y is the fallback here and also the default text in the option table; the two must agree.
    const ExportUp up = args.Value("up", "y") == "z" ? ExportUp::Z : ExportUp::Y;
    // Export does not offer -j, so the job count stays at the 1 passed here.
    const ReportSettings settings = ParseReportSettings(args, 1);
    const std::vector<ModelName> models = ExpandModelNames(args.operands);
    // Counted after the names are expanded, since that list is what would run. None is refused as
    // well as two, because there is a single output name to write to.
    if (models.size() != 1) {
        throw UsageError("export writes one model, and " + std::to_string(models.size()) +
                         " were given");
    }
    // outputs is built from the models and told of the file before the run starts; ExportOne then
    // writes through it.
    RunOutputs outputs(models);
    outputs.Add(outputFile, 0, false);
    return RunModels("export", models, settings, context.streams, [&](const ModelName& name) {
        return ExportOne(name, outputFile, format, up, settings, outputs);
    });
}

}  // namespace

const Subcommand& ExportSubcommand() {
    std::vector<OptionSyntax> options = {
        {'o', "output", "FILE", "the file to write: a name ending in .gltf, .glb or .obj", nullptr,
         ValueKind::File, nullptr, false, "gltf glb obj"},
        {0, "up", "AXIS",
         "the file's up axis: y, as glTF and OBJ readers take it (the model's +z turned to +y), "
         "or z, the model's own axes",
         "y", ValueKind::Text, "y z"},
    };
    // An empty set leaves out -v, --no-progress and -j, so just --json, --json-lines and -q are
    // added.
    for (const OptionSyntax& o : ReportOptions({})) options.push_back(o);
    // Initialised on the first call, which moves options into it; later calls return the same
    // object, so the reference stays valid after the function returns.
    static const Subcommand command{
        {
            "export",
            "write a model's elements as faces for other 3D tools: glTF, GLB or OBJ",
            "[OPTION]... MODEL -o FILE",
            "Each element with three or more vertices becomes one mesh (glTF) or group (OBJ) "
            "named by its index, in the model's units. The model's +z is up; with --up y (the "
            "default) the file has +y up, as glTF and OBJ readers take it: glTF files turn the "
            "model in their root node, OBJ files hold the turned positions (x, z, -y). With --up "
            "z both keep the model's own axes. Plane-only, one-node and two-node elements are "
            "left out, with a warning. glTF files keep the stored sequence in their extras.",
            std::move(options),
            {{"kvx export SHIP.KVX -o ship.glb", "a binary glTF file of the model"},
             {"kvx export SHIP.KVX -o ship.obj", "a Wavefront OBJ file, one group per element"},
             {"kvx export SHIP.KVX --up z -o ship-z.obj", "in the model's own axes, +z up"}},
            "never: a model that can be read is always written",
        },
        RunExport,
    };
    return command;
}

}  // namespace kvx::tool
