// kvx's search for one loaded model, through the library's pipeline: the
// limits kvx's options set, the progress line, and the verdict in the
// three cases kvx reports.
#pragma once

#include <kvx/model/model_file.h>
#include <kvx/sequence/model_sequencing.h>

#include <functional>
#include <string>

#include "app/kvx/progress_line.h"

namespace kvx::tool {

// What kvx tells of a search, from the library's SequencingOutcome: a
// search without a tree whose core was not found in time gave up too.
enum class SearchVerdict {
    Found,
    Unorderable,  // no tree exists; result.core names the elements
    GaveUp,       // the time limit ran out before the search could tell
};

struct ToolSequencing {
    SearchVerdict verdict = SearchVerdict::GaveUp;
    ModelSequencing result;  // the tree, depth, links, statistics, core and time
};

// Sequences a model of at most MAX_SEQUENCED_ELEMENTS elements (the caller
// refuses bigger ones first). polygons are the model's, when the caller has
// built them already, or null to have them built (result.geometry holds them
// only then). timeLimitSeconds 0 is no limit; progress may be null.
ToolSequencing SequenceWithinLimits(const ModelFile& model, const PolygonList* polygons,
                                    double timeLimitSeconds, ProgressLine* progress);

// Why a time limit asked for (positive, or the page's non-zero) cannot be
// kept, or empty: one shorter than the search's clock counts would
// otherwise be no limit at all. kvx's --time-limit and the page both ask.
std::string TimeLimitProblem(double timeLimitSeconds);

// The same, with the search's statistics handed to onProgress (which may be
// empty) as it goes, for a front end that shows progress its own way.
using SearchProgress = std::function<void(const SearchStats&, SequencingOptions::Duration)>;
ToolSequencing SequenceWithinLimits(const ModelFile& model, const PolygonList* polygons,
                                    double timeLimitSeconds, const SearchProgress& onProgress);

}  // namespace kvx::tool
