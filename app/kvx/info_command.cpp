/*
 * Reports what loaded models hold, as text tables for people or as JSON facts for scripts. RunInfo
 * hands RunModels a function that loads one model and, by the report settings, fills the report
 * through PutFacts or InfoText. Both go over the elements by index, taking record, polygon and
 * plane check from FactsOf and the stored links from the model, so a fact shown in one form
 * usually has its counterpart in the other. FactsJson builds the same facts for other callers,
 * with the path added.
 */
#include "app/kvx/info_command.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "app/common/element_warning.h"
#include "app/common/model_summary.h"
#include "app/kvx/command_options.h"
#include "app/kvx/json.h"
#include "app/kvx/model_batch.h"
#include "app/kvx/model_input.h"
#include "app/kvx/run_outputs.h"
#include "app/kvx/safe_text.h"

namespace kvx::tool {

namespace {

using json = Json;

// Returned as a string, not streamed, because InfoText must know its length before it can set the
// column's width.
std::string NormalText(const Plane& plane) {
    return '(' + FloatText(plane.normal.x) + ", " + FloatText(plane.normal.y) + ", " +
           FloatText(plane.normal.z) + ')';
}

// A link or root byte: 255 names no element.
std::string LinkText(std::uint8_t value) {
    // Zero is a real element and prints as 0. std::to_string makes digits of the byte, where a
    // stream would print a std::uint8_t as a character.
    return value == NO_LINK ? std::string("-") : std::to_string(value);
}

// The pointers borrow from the ModelInput given to FactsOf, which must outlive this. An
// offPlaneVertex of -1 means that no vertex leaves the plane; the distance is read only when the
// vertex is 0 or more.
struct ElementFacts {
    const ElementRecord* record = nullptr;
    const Polygon* polygon = nullptr;
    int offPlaneVertex = -1;  // the first vertex off the element's own plane
    double offPlaneDistance = 0;
};

// Nothing checks e here: it must be below the element count, and input.polygons must hold one
// polygon per element in the same order.
ElementFacts FactsOf(const ModelInput& input, std::size_t e) {
    ElementFacts f;
    f.record = &input.model.elements[e];
    f.polygon = &input.polygons[e];
    const OffPlaneCorner off = FirstOffPlaneCorner(*f.polygon);
    f.offPlaneVertex = off.vertex;
    f.offPlaneDistance = off.distance;
    return f;
}

// The node table and which nodes each element uses: what a modder moves.
void PrintNodes(const ModelFile& model, std::ostream& out) {
    // The widths below match this heading: 4 for the node, 9 for x, then 8 each for y and z, so
    // every number ends under its letter.
    out << "node        x       y       z\n";
    for (std::size_t n = 0; n < model.nodeCount(); ++n) {
        const NodeRecord node = model.node(n);
        out << std::setw(4) << n << std::setw(9) << node.posX << std::setw(8) << node.posY
            << std::setw(8) << node.posZ << '\n';
    }
    out << "element  nodes\n";
    for (std::size_t e = 0; e < model.elements.size(); ++e) {
        out << std::setw(7) << e << ' ';
        const std::vector<unsigned> nodes = ElementNodes(model.elements[e]);
        // An element without nodes gets a dash, so that its row does not look cut off.
        if (nodes.empty()) out << " -";
        for (const unsigned n : nodes) out << ' ' << n;
        out << '\n';
    }
}

// Works in two passes over the planes: the first makes the normal and distance texts and measures
// them, the second prints them by element index. The heading needs the final widths, so nothing of
// the table can be printed during the first pass.
std::string InfoText(const std::string& shown, const ModelInput& input, bool withNodes) {
    const ModelFile& model = input.model;
    std::ostringstream out;
    out << shown << '\n';
    PrintModelSummary(model, out);
    // The normal and distance columns widen to their longest text, so that a
    // long normal never runs into its distance.
    std::vector<std::string> normals;
    std::vector<std::string> distances;
    // These are the least widths. If the longest normal takes 34 characters, the heading and every
    // row use 34; if it takes 20, they stay at 30.
    std::size_t normalWidth = 30;
    std::size_t distanceWidth = 8;
    for (const Polygon& polygon : input.polygons) {
        normals.push_back(NormalText(polygon.plane));
        distances.push_back(FloatText(polygon.plane.distance));
        normalWidth = std::max(normalWidth, normals.back().size());
        distanceWidth = std::max(distanceWidth, distances.back().size());
    }
    // std::left and std::right last until changed, while setw holds for one item only; hence the
    // switch back to right after each text column, before the numbers.
    out << "element  form                    type  vertices  " << std::left
        << std::setw(static_cast<int>(normalWidth)) << "normal" << std::right << "  "
        << std::setw(static_cast<int>(distanceWidth)) << "distance"
        << "  plane-only  sub-records\n";
    for (std::size_t e = 0; e < model.elements.size(); ++e) {
        const ElementFacts f = FactsOf(input, e);
        // Form (22) and type (6) together take 28 characters, the same as the heading from "form"
        // to the end of "type". A changed width here needs the same change in the heading. The
        // cast makes the type print as a number even if it is stored in a byte.
        out << std::setw(7) << e << "  " << std::left << std::setw(22) << RecordFormName(*f.record)
            << std::right << std::setw(6) << static_cast<unsigned>(f.record->type) << std::setw(10)
            << f.polygon->vertices.size() << "  " << std::left
            << std::setw(static_cast<int>(normalWidth)) << normals[e] << std::right << "  "
            << std::setw(static_cast<int>(distanceWidth)) << distances[e] << std::setw(12)
            << (f.record->IsPlaneOnly() ? "yes" : "no") << std::setw(13)
            << f.record->subIndices.size();
        // Vertex 0 can be the one off the plane, so the test is for 0 or more. The warning follows
        // the last column and so shifts no other.
        if (f.offPlaneVertex >= 0) {
            out << "  WARNING! " << OffPlaneWarning({f.offPlaneVertex, f.offPlaneDistance});
        }
        out << '\n';
    }
    if (withNodes) PrintNodes(model, out);
    out << "stored sequence: root element " << LinkText(model.rootElement()) << '\n';
    if (!model.elements.empty()) {
        out << "element  front  back    (the first element of the group on the front and on the "
               "back of its plane; - for none, 255 in the file)\n";
    }
    for (std::size_t e = 0; e < model.elements.size(); ++e) {
        // A front link of 3 and a back link of 255 print as "3" and "-", in widths of 7 and 6 that
        // fit the heading above.
        const LinkPair link = model.link(e);
        out << std::setw(7) << e << std::setw(7) << LinkText(link.frontLink) << std::setw(6)
            << LinkText(link.backLink) << '\n';
    }
    out << '\n';
    // The texture name is the model's bytes: nothing in it may reach the terminal raw.
    return SafeLines(out.str());
}

// Adds its keys to the object it is given and leaves other keys alone, so a path put there earlier
// stays.
void PutFacts(const ModelInput& input, json& facts) {
    const ModelFile& model = input.model;
    // Made as arrays from the start: a model without elements then gives [], where a default json
    // would give null.
    json elements = json::array();
    json links = json::array();
    for (std::size_t e = 0; e < model.elements.size(); ++e) {
        const ElementFacts f = FactsOf(input, e);
        const Plane& plane = f.polygon->plane;
        // Json keeps its keys in a std::map, so they come out sorted by name, not in the order
        // written here.
        json element = {{"index", e},
                        {"form", RecordFormName(*f.record)},
                        {"type", f.record->type},
                        {"prefixed", f.record->IsPrefixed()},
                        {"vertices", f.polygon->vertices.size()},
                        {"nodes", ElementNodes(*f.record)},
                        {"normal",
                         {FloatForJson(plane.normal.x), FloatForJson(plane.normal.y),
                          FloatForJson(plane.normal.z)}},
                        {"distance", FloatForJson(plane.distance)},
                        {"planeOnly", f.record->IsPlaneOnly()},
                        {"subRecords", f.record->subIndices.size()},
                        {"coplanar", f.offPlaneVertex < 0}};
        // These two keys exist only when coplanar is false; a reader must not expect them
        // otherwise.
        if (f.offPlaneVertex >= 0) {
            element["offPlaneVertex"] = f.offPlaneVertex;
            element["offPlaneDistance"] = f.offPlaneDistance;
        }
        elements.push_back(std::move(element));
        const LinkPair link = model.link(e);
        // Position in this array is the element's index, as in elements. The bytes go out as
        // stored: no link is 255 here, not the dash of the text.
        links.push_back({{"front", link.frontLink}, {"back", link.backLink}});
    }
    facts["status"] = "read";
    // The name is raw bytes, which need not be the UTF-8 a JSON string calls for, so it goes
    // through PutBytes instead of being assigned.
    PutBytes(facts, "texture", model.textureName());
    facts["insertCount"] = model.insertCount();
    facts["nodeCount"] = model.nodeCount();
    facts["elementCount"] = model.elementCount();
    facts["rootElement"] = model.rootElement();
    json nodes = json::array();
    for (std::size_t n = 0; n < model.nodeCount(); ++n) {
        const NodeRecord node = model.node(n);
        // One array of three numbers per node; a node's place in the list is its index.
        nodes.push_back({node.posX, node.posY, node.posZ});
    }
    facts["nodes"] = std::move(nodes);
    facts["elements"] = std::move(elements);
    facts["links"] = std::move(links);
}

int RunInfo(const ParsedArguments& args, ToolContext& context) {
    const ReportSettings settings = ParseReportSettings(args, context.defaultJobs);
    const std::vector<ModelName> models = ExpandModelNames(args.operands);
    // Standard output is its only way out.
    const RunOutputs outputs(models);
    // RunModels may call this from several threads at once. The report and input are local to each
    // call, and the captured settings and args are only read; they outlive the calls because
    // RunModels joins its threads before it returns.
    return RunModels("info", models, settings, context.streams, [&](const ModelName& name) {
        ModelReport report(settings, name.shown);
        ModelInput input;
        // A model that did not load leaves with the report as it stands, since the code below
        // needs a filled input.
        if (!LoadOrRefuse(name, input, report)) return report;
        if (settings.anyJson()) {
            PutFacts(input, report.facts());
        } else {
            // PutFacts sets this status on the other branch; the text branch does not call it.
            report.facts()["status"] = "read";
            report.Text(InfoText(name.shown, input, args.Has("nodes")));
        }
        return report;
    });
}

}  // namespace

Json FactsJson(const std::string& path, const ModelInput& input) {
    json facts = json::object();
    PutBytes(facts, "path", path);
    PutFacts(input, facts);
    return facts;
}

namespace {

std::vector<OptionSyntax> InfoOptions() {
    // The option has no short letter and takes no value. RunInfo asks for it by this same name.
    std::vector<OptionSyntax> options = {
        {0, "nodes", nullptr, "also print the node table and each element's nodes", nullptr,
         ValueKind::None},
    };
    for (const OptionSyntax& o : ReportOptions({.manyModels = true})) options.push_back(o);
    return options;
}

}  // namespace

const Subcommand& InfoSubcommand() {
    // Built on the first call and kept until the process ends, so callers may hold the reference.
    static const Subcommand command{
        {
            "info",
            "print each model's header, its elements and the sequence it stores",
            "[OPTION]... MODEL...",
            "Prints the header of each model as kvxseq shows it, then one line per element "
            "(record form and type, vertices, the plane's normal and distance, whether it is "
            "plane only, its sub-records, and a warning when a vertex leaves the element's "
            "plane), then the stored sequence: the root element and each element's front and "
            "back link. With --nodes, also the node table (each node's x, y and z as stored) and "
            "each element's nodes, the indices of its corners in its own order; JSON always "
            "holds both. Numbers are shown as the shortest text that reads back as the same "
            "float.",
            InfoOptions(),
            {{"kvx info SHIP.KVX", "describe one model"},
             {"kvx info --json models/ > facts.json",
              "the facts of every model in a folder, as JSON"},
             {"kvx info --nodes SHIP.KVX", "with the node table and each element's corners"},
             {"cat SHIP.KVX | kvx info -", "a model read from standard input"}},
            "never: info only reads",
        },
        RunInfo,
    };
    return command;
}

}  // namespace kvx::tool
