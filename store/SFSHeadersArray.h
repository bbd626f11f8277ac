// The block index of an open compressed stored file: every block header in
// file order, each with the 64-bit position the stream layer keys it by.
#pragma once

#include "store/CompressedFileFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavro {

class TSFSHeadersArray {
public:
    struct Item {
        TSFSBlockHeader Header{};
        int64_t Position = 0;
    };

    // n items; new ones are zero, 0 empties the list.
    void SetSize(size_t n);
    void AppendItem(const TSFSBlockHeader& header, int64_t position);
    // The last item whose position is not above `position`; 0 when the list
    // is empty or the position lies before the first item.
    size_t FindPosition(int64_t position) const;

    size_t Count() const { return items_.size(); }
    Item& operator[](size_t i) { return items_[i]; }
    const Item& operator[](size_t i) const { return items_[i]; }
    size_t Capacity() const { return items_.capacity(); }

private:
    void Reserve(size_t n);

    std::vector<Item> items_;
    size_t step_ = 100;  // growth step, doubled up to 10000
};

} // namespace kavro
