// TSortedPtrArray: objects kept by a 32-bit key, sorted by key for binary
// search. The engine keeps its cached page lists and its open file handles in
// one of these; `GetNextKeyValue` hands out fresh keys 0, 1, 2, ...
#pragma once

#include "base/Exception.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavro {

template <class T>
class TSortedPtrArray {
public:
    T* Find(int32_t key) const
    {
        const int i = FindPosition(key);
        return i < 0 ? nullptr : items_[size_t(i)].second.get();
    }

    int FindPosition(int32_t key) const
    {
        auto it = lower(key);
        return (it != items_.end() && it->first == key) ? int(it - items_.begin()) : -1;
    }

    // Keys are unique in every use; inserting a key again replaces its object.
    T* Insert(int32_t key, std::unique_ptr<T> value)
    {
        auto it = lower(key);
        if (it != items_.end() && it->first == key) {
            it->second = std::move(value);
            return it->second.get();
        }
        return items_.insert(it, {key, std::move(value)})->second.get();
    }

    void Delete(int32_t key)
    {
        if (items_.empty())
            throw Exception("TSortedPtrArray.Delete - no elements in array!");
        auto it = lower(key);
        if (it == items_.end() || it->first != key)
            throw Exception("TSortedPtrArray.Delete - element not found, key = " + std::to_string(key) +
                            ", itemCount = " + std::to_string(items_.size()) + "!");
        items_.erase(it);
    }

    // Removes the key's object and hands it over; empty when absent.
    std::unique_ptr<T> Take(int32_t key)
    {
        const int i = FindPosition(key);
        if (i < 0)
            return nullptr;
        std::unique_ptr<T> value = std::move(items_[size_t(i)].second);
        items_.erase(items_.begin() + i);
        return value;
    }

    int32_t GetNextKeyValue() { return nextKey_++; }

    int Count() const { return int(items_.size()); }
    int32_t KeyAt(int i) const { return items_[size_t(i)].first; }
    T* ItemAt(int i) const { return items_[size_t(i)].second.get(); }
    void Clear() { items_.clear(); }

private:
    using Entry = std::pair<int32_t, std::unique_ptr<T>>;
    typename std::vector<Entry>::const_iterator lower(int32_t key) const
    {
        return std::lower_bound(items_.begin(), items_.end(), key,
                                [](const Entry& e, int32_t k) { return e.first < k; });
    }
    typename std::vector<Entry>::iterator lower(int32_t key)
    {
        return std::lower_bound(items_.begin(), items_.end(), key,
                                [](const Entry& e, int32_t k) { return e.first < k; });
    }

    std::vector<Entry> items_;
    int32_t nextKey_ = 0;
};

} // namespace kavro
