#include "app/kvxseq/program_driver.h"

#include <kvx/geometry/model_geometry.h>
#include <kvx/io/output_step.h>
#include <kvx/model/model_file.h>
#include <kvx/sequence/link_table.h>
#include <kvx/sequence/model_sequencing.h>
#include <kvx/sequence/trace_writer.h>

#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/common/memory_prefault.h"
#include "app/common/model_file_loading.h"
#include "app/common/model_summary.h"

namespace kvx {

namespace {

// One line per element with a corner off its own plane, then an empty line.
void PrintCoplanarityWarnings(const std::vector<std::int32_t>& notCoplanar, std::ostream& out) {
    for (const std::int32_t element : notCoplanar) {
        out << "WARNING! Element " << element << " is not coplanar!" << std::endl;
    }
    out << std::endl;
}

// The steps a run can run out of memory in, each with its own line.
enum class Step { Loading, Geometry, Search, Links, Writing };

// Nothing here allocates: the memory has just run out.
void ReportNoMemory(Step step, const std::string& outputName, std::ostream& out) {
    switch (step) {
        case Step::Loading:
            // After "Loading..." it ends that line, as the loader's messages do.
            out << "Not enough memory to load the model";
            break;
        case Step::Geometry:
            out << "Not enough memory to build the relation table";
            break;
        case Step::Search:
            // Ends the trace line, as "FAILED" would.
            out << "Not enough memory to search for a sequence";
            break;
        case Step::Links:
            out << "Not enough memory to store the links";
            break;
        case Step::Writing:
            out << "Not enough memory to write " << outputName;
            break;
    }
    out << std::endl;
}

}  // namespace

std::string ReadFileName(std::istream& in) {
    std::string name;
    while (name.size() < MAX_NAME_LENGTH) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof() || c == '\n') return name;
        name.push_back(static_cast<char>(c));
    }
    if (in.peek() == '\n') in.get();
    return name;
}

int RunProgram(std::istream& in, std::ostream& out, std::ostream& err,
               const std::string& outputName, PieceSink* traceSink) {
    // Standard output that is a file is read by nobody while the name is
    // typed, and may be the very model named (kvxseq >> M.KVX): what comes
    // before the name is held until the name is known, so that such a
    // model gets none of it. The bytes, and their order, are the same.
    const bool outToFile = OutputStep::StandardOutputIsFile();
    std::optional<std::stringstream> held;  // read back below
    if (outToFile) held.emplace();
    std::ostream& opening = outToFile ? *held : out;
    opening << "KVX Rendering Sequence Calculator" << std::endl;
    opening << "Written by the kvxseq authors, December 2026" << std::endl << std::endl;
    opening << "Enter KVX file: ";
    opening.flush();
    std::string name = ReadFileName(in);
    // The name is a zero-terminated string: a typed zero byte ends it.
    name = name.substr(0, name.find('\0'));
    // The typed name is the run's one input; OUTPUT.KVX typed at the
    // prompt is replaced by its own sequenced model, as a run in place.
    OutputStep outputs;
    std::size_t input = OutputStep::NO_INPUT;
    if (outToFile) {
        std::string why;
        bool refused = false;
        try {
            input = outputs.AddInput(name);
            refused = !outputs.CheckStandardOutput(why);
        } catch (const std::bad_alloc&) {
            // The load below runs out too, and says so.
        }
        if (refused) {
            err << "kvxseq: " << why << "; nothing written" << std::endl;
            return 2;
        }
        out << held->rdbuf();  // never empty: the banner is in it
    }

    out << "Loading...";
    // Every step may run out of memory; the run then ends with one line
    // saying so and writes nothing. What the step held is freed by then.
    Step step = Step::Loading;
    try {
        if (input == OutputStep::NO_INPUT) input = outputs.AddInput(name);
        ModelFile model;
        LoadError error;
        platform::FileInfo readAs;
        if (!LoadModelFile(name, model, error, nullptr, &readAs)) {
            if (error.kind == LoadFailure::CannotOpen) {
                out << error.Describe();
            } else {
                out << error.Describe() << std::endl;
            }
            return 0;
        }
        out << "Done" << std::endl << std::endl;
        PrintModelSummary(model, out);

        step = Step::Geometry;
        // On the heap, not in a std::optional: GCC clears an empty optional's
        // whole storage, and the writer's buffer is a quarter megabyte of
        // pages that a small model's trace never reaches.
        const std::unique_ptr<TraceWriter> writer = traceSink != nullptr
                                                        ? std::make_unique<TraceWriter>(*traceSink)
                                                        : std::make_unique<TraceWriter>(out);
        TraceWriter& trace = *writer;
        SequencingOptions options;
        options.trace = &trace;
        options.prefault = platform::PrefaultForWriting;
        // The warnings come before the trace.
        options.geometryReady = [&out, &step](const ModelGeometry& geometry) {
            PrintCoplanarityWarnings(geometry.notCoplanar, out);
            step = Step::Search;
        };
        const ModelSequencing result = SequenceModel(model, options);
        if (result.outcome == SequencingOutcome::TooManyElements) {
            out << TooManyElementsSentence(model.elements.size()) << std::endl;
            return 0;
        }
        trace.Drain();
        if (result.outcome != SequencingOutcome::Found) {
            out << "FAILED" << std::endl;
            return 0;
        }
        out << std::endl << "SUCCESS.  Traversing tree..." << std::endl;
        step = Step::Links;
        StoreLinks(result.links, model);
        out << "Writing file..." << std::endl;
        step = Step::Writing;
        std::string saveError;
        // OUTPUT.KVX typed is sequenced in place; a model that OUTPUT.KVX
        // only leads to (a link) is an input not to be written over.
        const bool typedIsOutput = name == outputName || name == "./" + outputName;
        if (outputs.AddOutput(outputName, input, typedIsOutput, saveError) !=
                OutputStep::Refusal::None ||
            !outputs.Write(outputName, model.Encode(), saveError, {}, &readAs)) {
            out << "Unable to write " << outputName << ": " << saveError << std::endl;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        ReportNoMemory(step, outputName, out);
    }
    return 0;
}

}  // namespace kvx
