// A flat hash index for the directory table: entries of (hash, key, value)
// in one array with linear probing, so that a lookup in a large directory
// touches one or two cache lines instead of a chain of separate nodes.
// Several entries may share a hash and key; removal shifts the following
// entries back, so no tombstones pile up as records are renamed and reused.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavro {

class THashedItemIndex {
public:
    static constexpr size_t npos = size_t(-1);

    struct Entry {
        uint64_t Hash = 0;
        int32_t Key = 0;
        int32_t Value = kEmpty;
    };

    void Clear()
    {
        Slots.clear();
        Count = 0;
    }
    size_t Size() const { return Count; }

    void Insert(uint64_t Hash, int32_t Key, int32_t Value)
    {
        if ((Count + 1) * 2 > Slots.size())
            grow();
        place(Entry{Hash, Key, Value});
        ++Count;
    }

    // Slot of the first entry with this hash and key whose value Accept
    // takes, npos when there is none.
    template <class Accept>
    size_t Find(uint64_t Hash, int32_t Key, Accept&& accept) const
    {
        if (Slots.empty())
            return npos;
        const size_t mask = Slots.size() - 1;
        for (size_t i = size_t(Hash) & mask;; i = (i + 1) & mask) {
            const Entry& e = Slots[i];
            if (e.Value == kEmpty)
                return npos;
            if (e.Hash == Hash && e.Key == Key && accept(e.Value))
                return i;
        }
    }

    Entry& At(size_t Slot) { return Slots[Slot]; }
    const Entry& At(size_t Slot) const { return Slots[Slot]; }

    void EraseAt(size_t Slot)
    {
        const size_t mask = Slots.size() - 1;
        size_t hole = Slot;
        for (size_t j = (hole + 1) & mask; Slots[j].Value != kEmpty; j = (j + 1) & mask) {
            const size_t home = size_t(Slots[j].Hash) & mask;
            // Move the entry into the hole unless its home lies cyclically in (hole, j].
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (!stays) {
                Slots[hole] = Slots[j];
                hole = j;
            }
        }
        Slots[hole] = Entry{};
        --Count;
    }

private:
    static constexpr int32_t kEmpty = INT32_MIN;

    void place(const Entry& e)
    {
        const size_t mask = Slots.size() - 1;
        size_t i = size_t(e.Hash) & mask;
        while (Slots[i].Value != kEmpty)
            i = (i + 1) & mask;
        Slots[i] = e;
    }

    void grow()
    {
        std::vector<Entry> old(Slots.size() < 16 ? 16 : Slots.size() * 2);
        old.swap(Slots);
        for (const Entry& e : old)
            if (e.Value != kEmpty)
                place(e);
    }

    std::vector<Entry> Slots;
    size_t Count = 0;
};

} // namespace kavro
