// The block index of an open compressed stored file: every block header in
// file order, each with the 64-bit position the stream layer keys it by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavro {

// Block header of a compressed stored file, 16 bytes little-endian on disk.
struct TSFSHeader {
    uint32_t PackedSize = 0;    // packed bytes after the header
    uint32_t UnpackedSize = 0;  // the block size, or the rest for the last block
    uint32_t CRC = 0;           // CRC16 (start 0) of the unpacked bytes, upper half zero
    uint32_t NextOffset = 0;    // stored-file offset of the next block header

    static constexpr size_t kSize = 16;
    static TSFSHeader FromBytes(const uint8_t* bytes);
    void ToBytes(uint8_t* bytes) const;
};

class TSFSHeadersArray {
public:
    struct Item {
        TSFSHeader Header;
        int64_t Position = 0;
    };

    // n items; new ones are zero, 0 empties the list.
    void SetSize(size_t n);
    void AppendItem(const TSFSHeader& header, int64_t position);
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
