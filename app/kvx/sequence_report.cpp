/*
 * Turns what a sequence search found into JSON facts and message text. The functions keep no
 * state: they fill the Json or report handed to them, or return a value built from their
 * arguments. Both refusals end in ModelReport::Refuse, so that message, exit status and JSON state
 * are set together.
 */
#include "app/kvx/sequence_report.h"

#include <sstream>
#include <string_view>

#include "app/common/float_chars.h"
#include "app/kvx/json.h"

namespace kvx::tool {

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void PutSearchFacts(const ModelSequencing& run, Json& facts) {
    const SearchStats& stats = run.stats;
    facts["attempts"] = stats.attempts;
    facts["subListsSearched"] = stats.calls;
    facts["remembered"] = stats.remembered;
    facts["rememberedFailures"] = stats.rememberedFailures;
    facts["prunedSubLists"] = stats.prunedSubLists;
    // Replaces the whole "timings" object, so a caller with timings of its own has to add them
    // after this call.
    facts["timings"] = {{"searchMilliseconds", Milliseconds(run.elapsed)}};
}

Json CoreJson(const UnorderableCore& core) {
    // Starting from Json::array() makes a core without members come out as [] and not as null.
    Json members = Json::array();
    for (const CoreMember& m : core.members) {
        members.push_back({{"element", m.element}, {"cutBy", m.cutBy}});
    }
    return {{"members", members},
            {"withoutSearch", core.withoutSearch},
            {"reduced", core.reduced},
            {"description", DescribeUnorderableCore(core)}};
}

std::string GaveUpWords(double seconds, std::uint64_t attempts) {
    std::ostringstream what;
    what << "gave up after " << ShortestText(seconds) << " s, " << attempts
         << (attempts == 1 ? " attempt" : " attempts");
    return what.str();
}

ModelReport& RefuseGaveUp(ModelReport& report, double seconds, std::uint64_t attempts) {
    report.facts()["timeLimitSeconds"] = seconds;
    return report.Refuse(EXIT_TROUBLE, "gave up", GaveUpWords(seconds, attempts));
}

std::string CoreWords(const UnorderableCore& core, bool everyMember) {
    // As many as the warning of warped elements names.
    constexpr std::size_t NAMED = 3;
    // This return also guarantees that the loop below finds NAMED members to read. With 4 members
    // and everyMember false, the text names three and then puts "..." for the fourth.
    if (everyMember || core.members.size() <= NAMED) return DescribeUnorderableCore(core);
    std::string text =
        "these " + std::to_string(core.members.size()) + " elements cannot be ordered (";
    for (std::size_t k = 0; k < NAMED; ++k) text += std::to_string(core.members[k].element) + ", ";
    text += "...";
    // The bracket is still open here, so this note lands inside it, after the dots.
    if (!core.reduced) text += "; the search stopped before this set could be made smaller";
    return text + "); --json lists them with the planes that cut them";
}

void RefuseDrawnInIndexOrder(ModelReport& report, const std::string& notice, bool coreMarked) {
    report.Refuse(EXIT_MODEL_REFUSED, "cannot be sequenced",
                  coreMarked ? notice + ", the elements that cannot be ordered marked" : notice);
}

}  // namespace kvx::tool
