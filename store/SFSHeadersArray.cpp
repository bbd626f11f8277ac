#include "store/SFSHeadersArray.h"

#include <algorithm>

namespace kavro {

namespace {
constexpr size_t kMaxGrowStep = 10000;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
} // namespace

TSFSHeader TSFSHeader::FromBytes(const uint8_t* bytes)
{
    return TSFSHeader{Le32(bytes), Le32(bytes + 4), Le32(bytes + 8), Le32(bytes + 12)};
}

void TSFSHeader::ToBytes(uint8_t* bytes) const
{
    PutLe32(bytes, PackedSize);
    PutLe32(bytes + 4, UnpackedSize);
    PutLe32(bytes + 8, CRC);
    PutLe32(bytes + 12, NextOffset);
}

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

void TSFSHeadersArray::AppendItem(const TSFSHeader& header, int64_t position)
{
    Reserve(items_.size() + 1);
    items_.push_back(Item{header, position});
}

size_t TSFSHeadersArray::FindPosition(int64_t position) const
{
    auto after = std::upper_bound(items_.begin(), items_.end(), position,
                                  [](int64_t p, const Item& item) { return p < item.Position; });
    return after == items_.begin() ? 0 : size_t(after - items_.begin()) - 1;
}

} // namespace kavro
