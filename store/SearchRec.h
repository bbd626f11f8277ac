// The search record that folder listings fill, inside a container as on disk:
// one found entry with its name, attributes, size and times.
#pragma once

#include "store/FileTime.h"

#include <array>
#include <cstdint>
#include <string>

namespace kavro {

// The entry as the directory holds it: times in universal time, the full
// 64-bit size split in two halves, the raw 260-byte name field.
struct TFindData {
    int32_t Attributes = 0;
    FILETIME CreationTime = 0;
    FILETIME LastAccessTime = 0;
    FILETIME LastWriteTime = 0;
    uint32_t SizeHigh = 0;
    uint32_t SizeLow = 0;
    std::array<char, 260> FileName{};
};

struct TSearchRec {
    int32_t Time = 0;        // last write time as a local DOS date and time
    int32_t Size = 0;        // low 32 bits of the size
    int32_t Attr = 0;
    std::string Name;
    int32_t ExcludeAttr = 0; // attribute bits whose entries the search skips
    int32_t FindHandle = -1; // the search's slot
    TFindData FindData;
};

} // namespace kavro
