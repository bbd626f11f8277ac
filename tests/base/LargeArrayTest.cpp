/*
 * Checks the allocator meant for big arrays. A vector grown through it keeps every element across
 * reallocations. Its buffer is aligned to kLargeArrayBytes once the capacity reaches that size,
 * and it is freed entirely on shrink. Where the kernel allows it, the mapping that holds a large
 * block is reported as huge-page eligible in /proc/self/smaps.
 */
#include "base/LargeArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kavro {
namespace {

TEST(LargeArray, KeepsItsContentsAsItGrowsPastTheHugePageSize)
{
    std::vector<uint64_t, LargeArrayAllocator<uint64_t>> values;
    // Filling three times kLargeArrayBytes forces several reallocations past the threshold, and
    // each value is derived from its index so that misplaced elements show.
    for (uint64_t i = 0; i < 3 * kLargeArrayBytes / sizeof(uint64_t); ++i) {
        values.push_back(i * 2654435761u);
        // Alignment is required only once the capacity in bytes reaches kLargeArrayBytes; smaller
        // buffers may sit anywhere.
        if (values.capacity() * sizeof(uint64_t) >= kLargeArrayBytes) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(values.data()) % kLargeArrayBytes, 0u) << "at " << i;
        }
    }
    for (uint64_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i * 2654435761u);
    values.clear();
    values.shrink_to_fit();
    EXPECT_EQ(values.capacity(), 0u);
}

// Where the system hands out huge pages on request, a large array is one
// they may back; where it never does, the array works all the same.
TEST(LargeArray, ALargeArrayAsksForHugePages)
{
    std::ifstream policy("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting;
    std::getline(policy, setting);
    // The kernel brackets the active policy. An unreadable file gives an empty setting, and the
    // test skips in both cases.
    if (setting.empty() || setting.find("[never]") != std::string::npos)
        GTEST_SKIP() << "this system offers no huge pages";
    std::vector<uint8_t, LargeArrayAllocator<uint8_t>> block(2 * kLargeArrayBytes, 1);
    const uintptr_t at = reinterpret_cast<uintptr_t>(block.data());
    std::ifstream maps("/proc/self/smaps");
    bool inside = false, eligible = false;
    for (std::string line; std::getline(maps, line);) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        // Mapping headers start with a hex "from-to" range. The dash check stops attribute lines
        // whose names begin with hex letters from being read as ranges.
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            // The flag stays set for the attribute lines that follow, up to the next header.
            inside = from <= at && at < to;
            continue;
        }
        // rfind at position 0 is a prefix test.
        if (inside && line.rfind("THPeligible:", 0) == 0)
            eligible = line.find('1') != std::string::npos;
    }
    EXPECT_TRUE(eligible);
}

} // namespace
} // namespace kavro
