#include "app/kvx/model_batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "app/common/open_file_limit.h"
#include "app/kvx/json.h"
#include "app/kvx/memory_reserve.h"
#include "app/kvx/safe_text.h"

namespace kvx::tool {

namespace {

// The line of a model that ran out of memory. The reserve, given back when
// the memory ran out, is taken again once the line is made.
ModelReport NoMemory(const ModelName& name, const ReportSettings& settings) {
    ModelReport report(settings, name.shown);
    PutBytes(report.facts(), "path", name.standardInput ? std::string("-") : name.path);
    report.Refuse(EXIT_TROUBLE, "error", "not enough memory");
    RenewMemoryReserve();
    return report;
}

// Work that throws (memory runs out) is one model's trouble, not the run's.
ModelReport Guarded(const ModelWork& work, const ModelName& name, const ReportSettings& settings) {
    try {
        return work(name);
    } catch (const std::bad_alloc&) {
    }
    // The work's memory is freed by now.
    return NoMemory(name, settings);
}

// Open beside the batch: each job's input, and the folders of the walk to
// the output being prepared, the file its attributes are copied from, and
// some to spare.
constexpr std::size_t FILES_PER_JOB = 1;
constexpr std::size_t FILES_BESIDE = 6;

// How many outputs a batch may hold open: what the process may still
// open, less what the run needs beside the batch; at least one, so that a
// small open-file limit makes smaller batches, not failed models.
std::size_t MostOpen(std::size_t openable, std::size_t jobs) {
    return platform::ReplacementsHeldOpen(openable, jobs * FILES_PER_JOB + FILES_BESIDE, jobs);
}
// How many jobs the open-file limit leaves room for, beside one output
// at a time: at least one, with which the run goes as far as it can.
std::size_t JobsThatFit(std::size_t openable) {
    const std::size_t beside = FILES_BESIDE + platform::FILES_PER_REPLACEMENT;
    return openable <= beside + FILES_PER_JOB ? 1 : (openable - beside) / FILES_PER_JOB;
}
// How long the first finished model of a batch waits for others: with
// jobs, beside them; alone, while the next models are done.
constexpr std::chrono::milliseconds GATHERING{1};
constexpr std::chrono::milliseconds GATHERING_ALONE{20};

// Writes the pending outputs of reports, makes them durable together, then
// puts them in place; a report whose output failed says so instead of its
// result, and one put in place what of the file it replaced was lost.
void CommitPending(std::span<ModelReport*> reports, std::size_t mostOpen) {
    if (reports.size() > mostOpen) {
        CommitPending(reports.first(mostOpen), mostOpen);
        CommitPending(reports.subspan(mostOpen), mostOpen);
        return;
    }
    std::vector<PreparedReplacement*> batch;
    std::vector<ModelReport*> owners;
    std::vector<std::string> losses;
    for (ModelReport* r : reports) {
        if (!r->pending) continue;
        ModelReport::PendingOutput& out = *r->pending;
        if (!out.written) out.Write();
        if (!out.writtenWell) {
            // Its words outlive the output they are about.
            const std::string error = std::move(out.error);
            r->FailPending(error);
            continue;
        }
        batch.push_back(&out.replacement);
        owners.push_back(r);
        losses.push_back(std::move(out.lost));
    }
    const std::vector<std::string> errors = CommitReplacements(batch);
    for (std::size_t k = 0; k < owners.size(); ++k) {
        if (!errors[k].empty()) {
            owners[k]->FailPending(errors[k]);
        } else {
            // Only a file put in place has lost anything.
            if (!losses[k].empty()) owners[k]->WarnPending(losses[k]);
            owners[k]->pending.reset();
        }
    }
}

// How far the jobs may run ahead of the reports written out: each holds a
// temporary file open until its batch is made durable.
constexpr std::size_t MOST_AHEAD = 512;
// And how many bytes of outputs not yet written they may hold.
constexpr std::size_t MOST_HELD = std::size_t{64} << 20;

std::size_t PendingBytes(const std::optional<ModelReport>& report) {
    return report && report->pending ? report->pending->bytes.size() : 0;
}

// The models one after another on this thread. Their outputs are made
// durable a batch at a time all the same: the reports wait, at most
// GATHERING_ALONE and mostOpen outputs, for the next models.
void RunInTurn(const std::vector<ModelName>& models, std::size_t mostOpen,
               const ReportSettings& settings, const ModelWork& work,
               const std::function<void(ModelReport&)>& emit) {
    std::vector<ModelReport> reports;
    std::vector<ModelReport*> batch;
    std::size_t pending = 0;
    std::size_t held = 0;
    std::chrono::steady_clock::time_point first;
    const auto writeOut = [&] {
        batch.clear();
        for (ModelReport& r : reports) batch.push_back(&r);
        CommitPending(batch, mostOpen);
        for (ModelReport& r : reports) emit(r);
        reports.clear();
        pending = 0;
        held = 0;
    };
    for (std::size_t i = 0; i < models.size(); ++i) {
        reports.push_back(Guarded(work, models[i], settings));
        if (reports.back().pending) {
            if (pending++ == 0) first = std::chrono::steady_clock::now();
            held += reports.back().pending->bytes.size();
        }
        // Nothing to make durable: out at once.
        if (pending == 0 || pending >= mostOpen || held >= MOST_HELD ||
            std::chrono::steady_clock::now() - first >= GATHERING_ALONE) {
            writeOut();
        }
    }
    writeOut();
}

// The models on up to jobs threads, the reports written out here in order.
// False when not one thread could be started, and nothing was done.
bool RunOnJobs(const std::vector<ModelName>& models, std::size_t jobs, std::size_t mostOpen,
               const ReportSettings& settings, ToolStreams& streams, const ModelWork& work,
               const std::function<void(ModelReport&)>& emit) {
    std::vector<std::optional<ModelReport>> done(models.size());
    // A model whose report could not even be made: made again in its turn.
    std::vector<char> outOfMemory(models.size(), 0);
    std::vector<char> finished(models.size(), 0);
    std::mutex lock;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    std::size_t emitted = 0;  // under the lock
    std::size_t held = 0;     // bytes of pending outputs, under the lock
    std::condition_variable behind;
    // Reports written out, freed by the jobs rather than by the thread
    // that writes them out (their facts are many small allocations).
    std::vector<std::optional<ModelReport>> spent;  // under the lock
    const auto runJobs = [&] {
        std::vector<std::optional<ModelReport>> freeing;
        for (std::size_t i = next++; i < models.size(); i = next++) {
            freeing.clear();
            {
                std::unique_lock<std::mutex> hold(lock);
                freeing.swap(spent);
                // The model to be written out next never waits.
                behind.wait(hold, [&] {
                    return i == emitted || (i < emitted + MOST_AHEAD && held < MOST_HELD);
                });
            }
            std::optional<ModelReport> report;
            try {
                report.emplace(Guarded(work, models[i], settings));
            } catch (const std::bad_alloc&) {
                report.reset();
            }
            const std::lock_guard<std::mutex> hold(lock);
            held += PendingBytes(report);
            if (report) {
                done[i].swap(report);
            } else {
                outOfMemory[i] = 1;
            }
            finished[i] = 1;
            // Woken only for what it waits on: the next report, or a full
            // batch; else it looks when its moment of gathering is over.
            if (i <= emitted || i + 1 == models.size() || i + 1 >= emitted + mostOpen) {
                ready.notify_all();
            }
        }
    };
    // Joined on the way out however the loop below ends, as std::jthread
    // would be (not every standard library has it).
    struct Workers {
        std::vector<std::thread> threads;
        ~Workers() {
            for (std::thread& t : threads) t.join();
        }
        std::size_t size() const { return threads.size(); }
        bool empty() const { return threads.empty(); }
    } workers;
    workers.threads.reserve(jobs);
    // As many threads as can be started: a process limit or the
    // address space may allow fewer, and then the run goes on with those.
    for (std::size_t w = 0; w < jobs; ++w) {
        try {
            workers.threads.emplace_back(runJobs);
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    if (workers.size() < jobs) {
        RunProblem(streams, "-j " + std::to_string(settings.jobs) + ": " +
                                std::to_string(workers.size()) + " of " + std::to_string(jobs) +
                                " threads could be started; running on " +
                                std::to_string(std::max<std::size_t>(workers.size(), 1)));
    }
    if (workers.empty()) return false;
    // Should this thread leave early (memory running out while writing
    // out), no job may wait for it: the jobs are joined after this.
    struct ReleaseJobs {
        std::mutex& lock;
        std::size_t& emitted;
        std::size_t& held;
        std::condition_variable& behind;
        ~ReleaseJobs() {
            {
                const std::lock_guard<std::mutex> hold(lock);
                emitted = static_cast<std::size_t>(-1) / 2;
                held = 0;
            }
            behind.notify_all();
        }
    } release{lock, emitted, held, behind};
    // The reports in order; each time, every one finished by then goes
    // out together, its outputs made durable in one batch first.
    std::vector<std::optional<ModelReport>> reports;
    std::vector<ModelReport*> batch;
    for (std::size_t i = 0; i < models.size();) {
        reports.clear();
        {
            std::unique_lock<std::mutex> hold(lock);
            ready.wait(hold, [&] { return finished[i] != 0; });
            // A moment for more to finish: each batch costs a flush of the
            // file system and of each folder, whatever its size.
            ready.wait_for(hold, GATHERING, [&] {
                std::size_t k = i;
                while (k < models.size() && finished[k] != 0) ++k;
                return k == models.size() || k - i >= mostOpen;
            });
            for (std::size_t k = i; k < models.size() && finished[k] != 0; ++k) {
                reports.emplace_back();
                reports.back().swap(done[k]);
                if (outOfMemory[k] != 0) reports.back().emplace(NoMemory(models[k], settings));
            }
        }
        batch.clear();
        std::size_t written = 0;
        for (std::optional<ModelReport>& r : reports) {
            written += PendingBytes(r);
            batch.push_back(&*r);
        }
        CommitPending(batch, mostOpen);
        for (std::optional<ModelReport>& r : reports) emit(*r);
        i += reports.size();
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (spent.empty()) {
                spent.swap(reports);
            } else {
                std::move(reports.begin(), reports.end(), std::back_inserter(spent));
            }
            emitted = i;
            held -= written;
        }
        behind.notify_all();
    }
    return true;
}

}  // namespace

int RunModels(const char* command, const std::vector<ModelName>& models,
              const ReportSettings& settings, ToolStreams& streams, const ModelWork& work) {
    int status = EXIT_ALL_DONE;
    Json documents = Json::array();
    const std::function<void(ModelReport&)> emit = [&](ModelReport& report) {
        status = WorseStatus(status, report.status);
        EmitReport(streams, settings, command, report);
        if (settings.json) documents.push_back(std::move(report.facts()));
    };
    std::size_t jobs = std::min<std::size_t>(std::max(1U, settings.jobs), models.size());
    // One model has at most one output pending, which any limit allows:
    // counting the open descriptors (a look at every number below the
    // limit, most of a small run's own work) is for batches.
    std::size_t mostOpen = 1;
    if (models.size() > 1) {
        // Before any job opens a file.
        const std::size_t openable = platform::FilesStillOpenable();
        // No model may fail for the descriptors the run itself holds.
        if (const std::size_t fit = JobsThatFit(openable); jobs > fit) {
            RunProblem(streams, "-j " + std::to_string(settings.jobs) +
                                    ": the open-file limit leaves room for " + std::to_string(fit) +
                                    (fit == 1 ? " job" : " jobs") + "; running " +
                                    std::to_string(fit));
            jobs = fit;
        }
        mostOpen = MostOpen(openable, jobs);
    }
    // With no thread started, the models run here, one at a time.
    if (jobs <= 1 || !RunOnJobs(models, jobs, mostOpen, settings, streams, work, emit)) {
        RunInTurn(models, mostOpen, settings, work, emit);
    }
    if (settings.json) {
        streams.out.Write(DocumentFor(command, status, std::move(documents))
                              .dump(2, ' ', false, Json::error_handler_t::replace) +
                          '\n');
    }
    return FinishRun(streams, status);
}

}  // namespace kvx::tool
