#include "store/IntegerArray.h"


#include <algorithm>
#include <functional>

namespace kavro {

TIntegerArray::TIntegerArray(int initialSize, int growStep, int maxGrowStep)
    : step_(size_t(std::max(growStep, 1))), maxStep_(size_t(std::max(maxGrowStep, std::max(growStep, 1))))
{
    items_.reserve(size_t(std::max(initialSize, 0)));
}

void TIntegerArray::grow(size_t need)
{
    if (need <= items_.capacity())
        return;
    size_t cap = items_.capacity();
    while (cap < need) {
        // Never by less than half the capacity: a list of a large
        // container's pages grows to tens of thousands one at a time, and a
        // fixed step would copy it over again with every step.
        cap += std::max(step_, cap / 2);
        step_ = std::min(step_ * 2, maxStep_);
    }
    items_.reserve(cap);
}

void TIntegerArray::Append(int32_t value)
{
    grow(items_.size() + 1);
    items_.push_back(value);
}

void TIntegerArray::Insert(int index, int32_t value)
{
    grow(items_.size() + 1);
    items_.insert(items_.begin() + std::clamp<ptrdiff_t>(index, 0, ptrdiff_t(items_.size())), value);
}

void TIntegerArray::Delete(int index)
{
    if (index >= 0 && size_t(index) < items_.size())
        items_.erase(items_.begin() + index);
}

void TIntegerArray::CopyTo(TIntegerArray& dest, int from, int count) const
{
    for (int i = from; i < from + count && size_t(i) < items_.size(); ++i)
        dest.Append(items_[size_t(i)]);
}

void TIntegerArray::SetSize(int size)
{
    const size_t n = size_t(std::max(size, 0));
    grow(n);
    items_.resize(n, 0);
}

void TIntegerArray::Sort(bool ascending)
{
    if (ascending)
        std::sort(items_.begin(), items_.end());
    else
        std::sort(items_.begin(), items_.end(), std::greater<int32_t>());
}

int TIntegerArray::IndexOf(int32_t value) const
{
    auto it = std::find(items_.begin(), items_.end(), value);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

} // namespace kavro
