// Good files cut at every length and with bytes flipped in growing amounts:
// each one is loaded or refused with a message, and a loaded one goes through
// the whole job. Every image is a fresh allocation of exactly its size, so
// that the address sanitizer sees any read past it.
#include <gtest/gtest.h>
#include <kvx/model/model_file.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "fuzz/model_job.h"
#include "testkit/sample_models.h"
#include "testkit/scratch_run.h"

namespace kvx {
namespace {

using namespace kvx::testing;

// The bundled samples and a file with every record form and sub-element records.
std::vector<std::pair<std::string, Bytes>> GoodFiles() {
    std::vector<std::pair<std::string, Bytes>> files;
    const char* samples = std::getenv("KVX_SAMPLES");
    EXPECT_NE(samples, nullptr) << "KVX_SAMPLES names the samples folder";
    if (samples != nullptr) {
        for (const auto& e : fs::directory_iterator(samples)) {
            files.emplace_back(e.path().filename().string(), ReadBytes(e.path()));
        }
    }
    writer::Model forms = writer::House();
    forms.inserts = {{1, 2, 3, 4, 5, 6, 7, 8}};
    forms.elements[0].subRecords = {writer::OneNode(1),
                                    writer::TwoNode(0, 1),
                                    writer::NodeList({2}),
                                    writer::NodePairs({{1, 1}}),
                                    writer::NodeTriples(6, {{0, 0, 0}}),
                                    writer::Prefixed(150, 0, 0, {{1, 1, 1}})};
    forms.elements[1].record = writer::NodePairs({{0, 0}, {1, 0}, {2, 0}});
    forms.elements[2].record = writer::Prefixed(140, 1, 5, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    forms.AddStoredPlane(0, 0, 1, 5);
    files.emplace_back("every form", writer::Encode(forms));
    return files;
}

TEST(CutAndFlippedFiles, EveryCutOfAGoodFileIsRefusedWithAMessage) {
    for (const auto& [name, bytes] : GoodFiles()) {
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            // The files end with their last entry, so every cut loses part of one.
            ModelFile model;
            LoadError error;
            ASSERT_FALSE(model.LoadImage(
                Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)), error))
                << name << " cut to " << length;
            EXPECT_EQ(error.kind, LoadFailure::Damaged) << name << " cut to " << length;
            EXPECT_FALSE(error.message.empty()) << name << " cut to " << length;
        }
    }
}

TEST(CutAndFlippedFiles, FlippedBytesNeverBreakTheJob) {
    std::mt19937 rng(3);
    for (const auto& [name, bytes] : GoodFiles()) {
        std::uniform_int_distribution<std::size_t> position(0, bytes.size() - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (std::size_t flips = 1; flips <= 64; flips *= 2) {
            for (int round = 0; round < 40; ++round) {
                Bytes damaged = bytes;
                for (std::size_t k = 0; k < flips; ++k) {
                    damaged[position(rng)] ^= static_cast<std::uint8_t>(1 + value(rng) % 255);
                }
                EXPECT_EQ(fuzz::RunModelJob(damaged), "")
                    << name << ", " << flips << " bytes flipped, round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace kvx
