/*
 * Sets three readings of one loaded model against each other: the check of its stored sequence,
 * the painter's walk from several eyes, and the info report written as JSON and parsed back.
 * RunReportJob builds the polygons once and uses them for the relation table, the walk and the
 * report, so a disagreement cannot come from different geometry. CheckOrder judges each walk by
 * itself before it is compared with the verdict of the check, and CheckReport compares the parsed
 * report with the model. The first broken expectation ends the job.
 */
#include "fuzz/report_job.h"

#include <kvx/geometry/relation_table.h>
#include <kvx/model/model_file.h>
#include <kvx/sequence/painter_order.h>
#include <kvx/sequence/sequence_check.h>

#include <vector>

#include "app/kvx/info_command.h"
#include "app/kvx/json.h"
#include "app/kvx/model_input.h"

namespace kvx::fuzz {

namespace {

using json = kvx::tool::Json;

// Faults of the links themselves, which the painter's walk meets too; the
// others are about planes, which it does not look at.
bool IsLinkFault(SequenceFault fault) {
    // The default also takes None and any fault added later. A new fault of the links has to be
    // listed here, or RunReportJob will not notice that such a sequence is drawn whole.
    switch (fault) {
        case SequenceFault::RootOutOfRange:
        case SequenceFault::LinkOutOfRange:
        case SequenceFault::Cycle:
        case SequenceFault::ReachedTwice:
        case SequenceFault::NotReached:
            return true;
        default:
            return false;
    }
}

// Eyes far out on each axis, the origin, and a point on the first element's
// plane (which counts as in front of it).
std::vector<Vec3> EyesFor(const PolygonList& polygons) {
    std::vector<Vec3> eyes = {
        {0, 0, 0}, {1e4F, 0, 0}, {0, -1e4F, 0}, {0, 0, 1e4F}, {-3e3F, 2e3F, 1e3F}};
    if (!polygons.empty()) {
        const Plane& p = polygons[0].plane;
        // For a unit normal n and distance d, the point -d * n solves n . p + d = 0. Normal (0, 0,
        // 1) with distance -32 gives the eye (0, 0, 32).
        eyes.push_back(
            {-p.distance * p.normal.x, -p.distance * p.normal.y, -p.distance * p.normal.z});
    }
    return eyes;
}

// An order may stop early and stay short, but even then it must not repeat an element or name one
// outside the model.
std::string CheckOrder(const PainterOrder& order, std::size_t elementCount) {
    if (order.elements.size() > elementCount)
        return "the painter's order draws more elements than there are";
    std::vector<bool> drawn(elementCount, false);
    for (const std::int32_t e : order.elements) {
        if (e < 0 || static_cast<std::size_t>(e) >= elementCount) {
            return "the painter's order draws element " + std::to_string(e) +
                   ", which the model does not have";
        }
        if (drawn[static_cast<std::size_t>(e)]) {
            return "the painter's order draws element " + std::to_string(e) + " twice";
        }
        drawn[static_cast<std::size_t>(e)] = true;
    }
    // With repeats and bad indices ruled out above, an equal count proves that every element is
    // drawn.
    if (order.complete() && order.elements.size() != elementCount) {
        return "a complete painter's order leaves elements out";
    }
    return {};
}

std::string CheckReport(const json& report, const ModelFile& model) {
    const std::size_t n = model.elements.size();
    if (!report.is_object()) return "the info report is not an object";
    for (const char* key :
         {"path", "texture", "insertCount", "nodeCount", "elementCount", "rootElement"}) {
        if (!report.contains(key)) return std::string("the info report has no \"") + key + "\"";
    }
    if (report["elementCount"] != model.elementCount())
        return "the info report's element count is wrong";
    if (report["rootElement"] != model.rootElement())
        return "the info report's root element is wrong";
    const json& elements = report["elements"];
    const json& links = report["links"];
    // The sizes are settled before the loop, which indexes both arrays up to n.
    if (!elements.is_array() || elements.size() != n)
        return "the info report does not list every element";
    if (!links.is_array() || links.size() != n)
        return "the info report does not list every link pair";
    for (std::size_t e = 0; e < n; ++e) {
        // A missing index yields the null default, which equals no number, so it counts as a
        // mismatch. The object test has to come first because value throws on anything else.
        if (!elements[e].is_object() || elements[e].value("index", json()) != e) {
            return "the info report's element " + std::to_string(e) + " does not name itself";
        }
        if (elements[e]["subRecords"] != model.elements[e].subIndices.size()) {
            return "the info report's element " + std::to_string(e) +
                   " has the wrong sub-record count";
        }
        const LinkPair link = model.link(e);
        if (links[e]["front"] != link.frontLink || links[e]["back"] != link.backLink) {
            return "the info report's links of element " + std::to_string(e) + " are wrong";
        }
    }
    return {};
}

}  // namespace

std::string RunReportJob(std::span<const std::uint8_t> bytes) {
    tool::ModelInput input;
    LoadError error;
    // Bytes that do not load are no failure here; RunModelJob is what checks how an image is
    // refused.
    if (!input.model.LoadImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error))
        return {};
    const ModelFile& model = input.model;
    const std::size_t n = model.elements.size();
    BuildPolygonSet(model, input.polygons);
    if (input.polygons.size() != n) return "the polygon set does not have one polygon per element";
    const RelationTable table = BuildRelationTable(input.polygons);

    const SequenceCheck check = CheckStoredSequence(model, table);
    // The verdict and the fault must say the same: valid exactly when the fault is None.
    if (check.valid != (check.first.fault == SequenceFault::None)) {
        return "the sequence check's verdict and its fault disagree";
    }
    if (check.reached > n) return "the sequence check reached more elements than there are";
    // Asked for even when there is no fault, so None needs words too.
    const std::string described = check.first.Describe(n);
    if (described.empty()) return "the sequence check's fault has no words";

    const StoredSequence sequence = ReadStoredSequence(model);
    for (const Vec3& eye : EyesFor(input.polygons)) {
        const PainterOrder order = WalkInPaintersOrder(sequence, input.polygons, eye);
        if (std::string broken = CheckOrder(order, n); !broken.empty()) return broken;
        // Both walk the same links: a sequence the check accepts is drawn
        // whole, and one whose links the check refuses cannot be.
        if (check.valid && !order.complete()) {
            return "a valid stored sequence is not drawn whole: " + order.problem;
        }
        // A model without elements has nothing to draw, whatever its root.
        if (!check.valid && IsLinkFault(check.first.fault) && order.complete() && n > 0) {
            return "a sequence the check refuses (" + described + ") is drawn whole";
        }
    }

    // Text taken from the model may hold bytes that are not UTF-8. The strict handler would throw
    // on them, while replace writes a substitute character and the report still comes out.
    const std::string text =
        tool::FactsJson("MODEL.KVX", input).dump(2, ' ', false, json::error_handler_t::replace);
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line turns into a sentence.
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return "the info report is not valid JSON";
    return CheckReport(parsed, model);
}

}  // namespace kvx::fuzz
