// TIntegerArray: the engine's growable list of 32-bit integers (page
// numbers, open counts). Capacity grows by a step that doubles after every
// growth, up to the maximum step given at construction, and never by less
// than half the capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavro {

class TIntegerArray {
public:
    explicit TIntegerArray(int initialSize = 0, int growStep = 1, int maxGrowStep = 10);

    int Count() const { return int(items_.size()); }
    bool Empty() const { return items_.empty(); }
    int32_t operator[](int i) const { return items_[size_t(i)]; }
    int32_t& operator[](int i) { return items_[size_t(i)]; }
    int32_t Last() const { return items_.back(); }
    const std::vector<int32_t>& Items() const { return items_; }

    void Append(int32_t value);
    void Insert(int index, int32_t value);
    void Delete(int index);
    // Appends this array's items [from, from + count) to `dest`.
    void CopyTo(TIntegerArray& dest, int from, int count) const;
    void SetSize(int size);  // new items are 0
    void Clear() { items_.clear(); }
    void Sort(bool ascending);
    int IndexOf(int32_t value) const;

private:
    void grow(size_t need);

    std::vector<int32_t> items_;
    size_t step_;
    size_t maxStep_;
};

} // namespace kavro
