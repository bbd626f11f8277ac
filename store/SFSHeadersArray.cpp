/*
 * Holds block headers with their positions in a vector that grows in steps starting at 100 and
 * doubling up to 10000; SetSize(0) frees the memory and resets the step.
 */
#include "store/SFSHeadersArray.h"

#include <algorithm>

namespace kavro {

namespace {
constexpr size_t kMaxGrowStep = 10000;
} // namespace

void TSFSHeadersArray::Reserve(size_t n)
{
    while (items_.capacity() < n) {
        items_.reserve(items_.capacity() + step_);
        step_ = std::min(step_ * 2, kMaxGrowStep);
    }
}

void TSFSHeadersArray::SetSize(size_t n)
{
    if (n == 0) {
        items_.clear();
        items_.shrink_to_fit();
        step_ = 100;
        return;
    }
    Reserve(n);
    items_.resize(n);
}

void TSFSHeadersArray::AppendItem(const TSFSBlockHeader& header, int64_t position)
{
    Reserve(items_.size() + 1);
    items_.push_back(Item{header, position});
}

size_t TSFSHeadersArray::FindPosition(int64_t position) const
{
    auto after = std::upper_bound(items_.begin(), items_.end(), position,
                                  [](int64_t p, const Item& item) { return p < item.Position; });
    // Items must be sorted by Position: with positions 0, 100 and 200, asking for 150 lands
    // upper_bound on index 2, which gives 1.
    return after == items_.begin() ? 0 : size_t(after - items_.begin()) - 1;
}

} // namespace kavro
