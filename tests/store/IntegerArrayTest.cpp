#include "store/IntegerArray.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// A large container's directory has tens of thousands of pages, listed one
// at a time at opening: the list must not be copied over at every step.
TEST(IntegerArray, GrowingOneAtATimeCopiesTheListRarely)
{
    for (const auto& [step, maxStep] : {std::pair{1, 1}, std::pair{1, 10}, std::pair{10, 1000}}) {
        TIntegerArray list(0, step, maxStep);
        int moves = 0;
        const int32_t* at = nullptr;
        for (int i = 0; i < 100000; ++i) {
            list.Append(i);
            if (list.Items().data() != at) {
                ++moves;
                at = list.Items().data();
            }
        }
        EXPECT_LE(moves, 64) << "step " << step << ", largest step " << maxStep;
        ASSERT_EQ(list.Count(), 100000);
        EXPECT_EQ(list[0], 0);
        EXPECT_EQ(list[99999], 99999);
    }
}

} // namespace
} // namespace kavro
