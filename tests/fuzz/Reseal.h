// The checksums of a container's bytes made right again: shared by the fuzz
// targets whose inputs are containers (a website, a theme package) and the
// tests that replay what they found.
#pragma once

#include "crypto/Crc16.h"
#include "store/ContainerFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kavro::test {

// Recomputes the container header's checksum and every page checksum of a
// single-part container in Bytes, so that changed bytes reach the structures
// behind the checksums instead of being turned away by them.
inline void ResealContainer(std::vector<uint8_t>& Bytes)
{
    const size_t headerAt = kPartHeaderSize;
    if (Bytes.size() < headerAt + kContainerHeaderSize ||
        std::memcmp(Bytes.data(), kPartSignature, sizeof kPartSignature) != 0 ||
        std::memcmp(Bytes.data() + headerAt, kContainerSignature, sizeof kContainerSignature) != 0)
        return;
    uint8_t* header = Bytes.data() + headerAt;
    const uint32_t sum = CountCRC(header + kHeaderChecksumStart, kContainerHeaderSize - kHeaderChecksumStart, crcXor32);
    std::memcpy(header + offsetof(TSFSHeader, HeaderChecksum), &sum, 4);
    int32_t pageSize = 0;
    std::memcpy(&pageSize, header + offsetof(TSFSHeader, PageSize), 4);
    if (pageSize < 2048 || pageSize > kMaxStoredPageSize)
        return;
    const size_t dataSize = size_t(pageSize - kPageHeaderSize);
    for (size_t at = headerAt + size_t(pageSize); at + size_t(pageSize) <= Bytes.size(); at += size_t(pageSize)) {
        uint8_t* page = Bytes.data() + at;
        const uint8_t kind = page[offsetof(TPageHeader, ChecksumType)];
        if (kind != crcXor32 && kind != crcCrc16)
            continue;
        const uint32_t pageSum = CountCRC(page + kPageHeaderSize, dataSize, kind);
        std::memcpy(page + offsetof(TPageHeader, Checksum), &pageSum, 4);
    }
}

} // namespace kavro::test
