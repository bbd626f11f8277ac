#include "store/HashedItemIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace kavro {
namespace {

// Crowded hashes (few distinct values, clusters that wrap around the end of
// the table) with random inserts and removals, against a plain multimap.
TEST(HashedItemIndex, EntriesStayFindableThroughCollisionsAndRemovals)
{
    std::mt19937 rng(7);
    THashedItemIndex index;
    std::multimap<std::pair<uint64_t, int32_t>, int32_t> model;
    int32_t nextValue = 0;
    for (int step = 0; step < 4000; ++step) {
        // Hashes near a power of two land at the end of the table and wrap.
        const uint64_t hash = (std::uniform_int_distribution<uint64_t>(0, 6)(rng) + 61) & 63;
        const int32_t key = int32_t(std::uniform_int_distribution<int>(0, 2)(rng));
        if (model.empty() || std::uniform_int_distribution<int>(0, 2)(rng) != 0) {
            index.Insert(hash, key, nextValue);
            model.emplace(std::make_pair(hash, key), nextValue++);
        } else {
            auto victim = std::next(model.begin(), std::uniform_int_distribution<long>(0, long(model.size()) - 1)(rng));
            const int32_t value = victim->second;
            const size_t slot
                = index.Find(victim->first.first, victim->first.second, [&](int32_t v) { return v == value; });
            ASSERT_NE(slot, THashedItemIndex::npos) << value;
            index.EraseAt(slot);
            model.erase(victim);
        }
        ASSERT_EQ(index.Size(), model.size());
        for (const auto& [hk, value] : model)
            ASSERT_NE(index.Find(hk.first, hk.second, [want = value](int32_t v) { return v == want; }),
                      THashedItemIndex::npos)
                << "lost " << value << " at step " << step;
        EXPECT_EQ(index.Find(99, 0, [](int32_t) { return true; }), THashedItemIndex::npos);
    }
}

} // namespace
} // namespace kavro
