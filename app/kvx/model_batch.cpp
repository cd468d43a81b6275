#include "app/kvx/model_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/kvx/safe_text.h"

namespace kvx::tool {

namespace {

// Work that throws (memory runs out) is one model's trouble, not the run's.
ModelReport Guarded(const ModelWork& work, const ModelName& name, const ReportSettings& settings) {
    try {
        return work(name);
    } catch (const std::bad_alloc&) {
        ModelReport report(settings, name.shown);
        PutBytes(report.facts, "path", name.standardInput ? std::string("-") : name.path);
        return std::move(report.Refuse(EXIT_TROUBLE, "error", "not enough memory"));
    }
}

}  // namespace

int RunModels(const char* command, const std::vector<ModelName>& models,
              const ReportSettings& settings, ToolStreams& streams, const ModelWork& work) {
    int status = EXIT_ALL_DONE;
    nlohmann::json documents = nlohmann::json::array();
    const auto emit = [&](ModelReport& report) {
        status = WorseStatus(status, report.status);
        EmitReport(streams, settings, command, report);
        if (settings.json) documents.push_back(std::move(report.facts));
    };

    const std::size_t jobs = std::min<std::size_t>(std::max(1U, settings.jobs), models.size());
    if (jobs <= 1) {
        for (const ModelName& name : models) {
            ModelReport report = Guarded(work, name, settings);
            emit(report);
        }
    } else {
        std::vector<std::optional<ModelReport>> done(models.size());
        std::mutex lock;
        std::condition_variable ready;
        std::atomic<std::size_t> next{0};
        // Joined on the way out however the loop below ends, as std::jthread
        // would be (not every standard library has it).
        struct Workers {
            std::vector<std::thread> threads;
            ~Workers() {
                for (std::thread& t : threads) t.join();
            }
        } workers;
        workers.threads.reserve(jobs);
        for (std::size_t w = 0; w < jobs; ++w) {
            workers.threads.emplace_back([&] {
                for (std::size_t i = next++; i < models.size(); i = next++) {
                    ModelReport report = Guarded(work, models[i], settings);
                    const std::lock_guard<std::mutex> hold(lock);
                    done[i].emplace(std::move(report));
                    ready.notify_all();
                }
            });
        }
        for (std::size_t i = 0; i < models.size(); ++i) {
            std::optional<ModelReport> report;
            {
                std::unique_lock<std::mutex> hold(lock);
                ready.wait(hold, [&] { return done[i].has_value(); });
                report.swap(done[i]);
            }
            emit(*report);
        }
    }
    if (settings.json) {
        streams.out.Write(DocumentFor(command, status, std::move(documents))
                              .dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
                          '\n');
    }
    return FinishRun(streams, status);
}

}  // namespace kvx::tool
