#include "app/kvx/info_command.h"

#include <iomanip>
#include <sstream>

#include "app/kvx/model_input.h"
#include "app/kvxseq/model_summary.h"

namespace kvx::tool {

namespace {

using nlohmann::json;

// A zero of either sign reads as 0: "-0" in a table only puzzles.
float Shown(float v) { return v == 0 ? 0.0F : v; }

std::string NormalText(const Plane& plane) {
    std::ostringstream text;
    text << '(' << Shown(plane.normal.x) << ", " << Shown(plane.normal.y) << ", "
         << Shown(plane.normal.z) << ')';
    return text.str();
}

struct ElementFacts {
    std::size_t index = 0;
    const ElementRecord* record = nullptr;
    const Polygon* polygon = nullptr;
    int offPlaneVertex = -1;  // the first vertex off the element's own plane
    double offPlaneDistance = 0;
};

ElementFacts FactsOf(const ModelInput& input, std::size_t e) {
    ElementFacts f;
    f.index = e;
    f.record = &input.model.elements[e];
    f.polygon = &input.polygons[e];
    f.offPlaneVertex = FirstOffPlaneVertex(*f.polygon);
    if (f.offPlaneVertex >= 0) {
        f.offPlaneDistance = SignedDistance(
            f.polygon->plane, f.polygon->vertices[static_cast<std::size_t>(f.offPlaneVertex)]);
    }
    return f;
}

void PrintText(const std::string& path, const ModelInput& input, std::ostream& out) {
    const ModelFile& model = input.model;
    out << path << '\n';
    PrintModelSummary(model, out);
    out << "element  form                    type  vertices  normal                          "
           "  distance  plane-only  sub-records\n";
    for (std::size_t e = 0; e < model.elements.size(); ++e) {
        const ElementFacts f = FactsOf(input, e);
        out << std::setw(7) << e << "  " << std::left << std::setw(22) << RecordFormName(*f.record)
            << std::right << std::setw(6) << static_cast<unsigned>(f.record->type) << std::setw(10)
            << f.polygon->vertices.size() << "  " << std::left << std::setw(32)
            << NormalText(f.polygon->plane) << std::right << std::setw(10)
            << Shown(f.polygon->plane.distance) << std::setw(12)
            << (f.record->IsPlaneOnly() ? "yes" : "no") << std::setw(13)
            << f.record->subIndices.size();
        if (f.offPlaneVertex >= 0) {
            out << "  WARNING! not coplanar: vertex " << f.offPlaneVertex << " is "
                << f.offPlaneDistance << " from the plane";
        }
        out << '\n';
    }
    out << "stored sequence: root element " << static_cast<unsigned>(model.rootElement()) << '\n';
    if (!model.elements.empty()) out << "element  front  back\n";
    for (std::size_t e = 0; e < model.elements.size(); ++e) {
        const LinkPair link = model.link(e);
        out << std::setw(7) << e << std::setw(7) << static_cast<unsigned>(link.frontLink)
            << std::setw(6) << static_cast<unsigned>(link.backLink) << '\n';
    }
    out << '\n';
    out.flush();
}

}  // namespace

nlohmann::json FactsJson(const std::string& path, const ModelInput& input) {
    const ModelFile& model = input.model;
    json elements = json::array();
    json links = json::array();
    for (std::size_t e = 0; e < model.elements.size(); ++e) {
        const ElementFacts f = FactsOf(input, e);
        const Plane& plane = f.polygon->plane;
        json element = {{"index", e},
                        {"form", RecordFormName(*f.record)},
                        {"type", f.record->type},
                        {"prefixed", f.record->IsPrefixed()},
                        {"vertices", f.polygon->vertices.size()},
                        {"normal", {plane.normal.x, plane.normal.y, plane.normal.z}},
                        {"distance", plane.distance},
                        {"planeOnly", f.record->IsPlaneOnly()},
                        {"subRecords", f.record->subIndices.size()},
                        {"coplanar", f.offPlaneVertex < 0}};
        if (f.offPlaneVertex >= 0) {
            element["offPlaneVertex"] = f.offPlaneVertex;
            element["offPlaneDistance"] = f.offPlaneDistance;
        }
        elements.push_back(std::move(element));
        const LinkPair link = model.link(e);
        links.push_back({{"front", link.frontLink}, {"back", link.backLink}});
    }
    return {{"path", path},
            {"status", "read"},
            {"texture", std::string(model.textureName())},
            {"insertCount", model.insertCount()},
            {"nodeCount", model.nodeCount()},
            {"elementCount", model.elementCount()},
            {"rootElement", model.rootElement()},
            {"elements", elements},
            {"links", links}};
}

const char* RecordFormName(const ElementRecord& record) {
    if (record.IsPrefixed()) {
        return record.IsPlaneOnly() ? "prefixed, plane only" : "prefixed node triples";
    }
    if (record.IsPlaneOnly()) return "plane only";
    switch (record.type) {
        case 1:
            return "two-node";
        case 2:
            return "one-node";
        case 3:
            return "node list";
        case 4:
            return "node pairs";
        default:
            return "node triples";
    }
}

CLI::App* AddInfoCommand(CLI::App& app, InfoCommandOptions& options) {
    CLI::App* command = app.add_subcommand(
        "info", "print each model's header, its elements and the sequence it stores");
    AddCommonOptions(*command, options.common);
    return command;
}

int RunInfoCommand(const InfoCommandOptions& options, const ToolOutput& output) {
    int status = EXIT_ALL_DONE;
    json models = json::array();
    for (const std::string& path : options.common.models) {
        ModelInput input;
        if (!LoadOrReport(path, output, input, status, models)) continue;
        if (output.json) {
            models.push_back(FactsJson(path, input));
        } else if (!output.quiet) {
            PrintText(path, input, output.out);
        }
    }
    output.Document({{"command", "info"}, {"exitStatus", status}, {"models", models}});
    return status;
}

}  // namespace kvx::tool
