// kvx's documents when nothing more can be allocated: building one fails
// as usual, and letting go of one does not end the process.
#include "app/kvx/json.h"

#include <gtest/gtest.h>

#include <new>

#include "app/kvx/memory_reserve.h"
#include "testkit/counting_allocator.h"

namespace kvx::tool {
namespace {

// The shape of a model's facts: an object of arrays of objects.
template <class Document>
Document Facts() {
    Document facts = Document::object();
    facts["path"] = "M.KVX";
    for (int e = 0; e < 40; ++e) {
        facts["elements"].push_back({{"index", e}, {"cutBy", Document::array({e, e + 1})}});
    }
    return facts;
}

TEST(Json, ADocumentIsLetGoWhenNoMemoryIsLeft) {
    HoldMemoryReserve();
    Json facts = Facts<Json>();
    {
        const testing::CountedAllocations nothingLeft({.liveLimit = 0});
        // Only letting go takes the room held back: adding still fails.
        EXPECT_THROW(facts["more"] = Json::array({1, 2}), std::bad_alloc);
        facts = nullptr;
    }
    EXPECT_TRUE(facts.is_null());
    // The room is given back: the same again.
    facts = Facts<Json>();
    {
        const testing::CountedAllocations nothingLeft({.liveLimit = 0});
        facts = nullptr;
    }
    EXPECT_TRUE(facts.is_null());
}

// What Json mends: nlohmann's own type ends the process there.
TEST(JsonDeathTest, TheLibrarysOwnTypeEndsTheProcessThere) {
    EXPECT_DEATH_IF_SUPPORTED(
        {
            auto facts = Facts<nlohmann::json>();
            const testing::CountedAllocations nothingLeft({.liveLimit = 0});
            facts = nullptr;
        },
        "");
}

}  // namespace
}  // namespace kvx::tool
