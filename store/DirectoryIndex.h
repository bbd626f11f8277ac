// The index a large container keeps of its directory (its layout and the
// seal that makes it trusted are in ContainerFormat.h): its bytes made from
// the records in memory, and the index read on demand, a block at a time,
// so that a name is found in a container of any size with a few requests.
#pragma once

#include "store/ContainerFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

class TPageFileManager;
class TDIRArray;
class TIntegerArray;

// Records from which a container keeps an index: below, reading the whole
// directory (a few hundred kilobytes) costs about what the index saves.
inline constexpr int kDirIndexMinRecords = 2048;

// The index file's bytes for the directory as memory holds it, whole
// blocks of DataSize bytes.
std::vector<uint8_t> BuildDirectoryIndex(const TDIRArray& Items, const TIntegerArray& DIRPages,
                                         const TSFSHeader& Header, int DataSize, uint32_t Id);

// One live record as the index lists it.
struct TDirIndexItem {
    int32_t ItemNo = -1;
    int32_t Attr = 0;
    uint8_t Flags = 0;
    std::string Name;
};

// A sealed index read on demand. Nothing it answers is taken on trust by
// the directory: a record it names is checked against the record itself,
// and an index that cannot be read, or contradicts itself or the container,
// turns Broken, after which the directory is read whole.
class TDirectoryIndexReader {
public:
    // Reads the index's header; Broken when it does not match the seal and
    // the container header.
    TDirectoryIndexReader(TPageFileManager& PageFile, const TDirIndexSeal& Seal);

    bool Broken() const { return Broken_; }
    // The page number of the directory chain's page Index; -1 when broken.
    int32_t DirPageNo(int Index);
    // The live records of Folder whose name equals Name without regard to
    // case, lowest item first (more than one only in a damaged directory).
    void Find(int32_t Folder, std::string_view Name, std::vector<int32_t>& Items);
    // Every live record of Folder.
    void List(int32_t Folder, std::vector<TDirIndexItem>& Items);
    // Pages read so far, the index's own map and data pages.
    int64_t PagesRead() const { return PagesRead_; }

private:
    struct Block {
        int32_t No = -1;
        uint64_t Used = 0;
        std::vector<uint8_t> Data;
    };
    const uint8_t* block(int32_t No);
    bool readPage(int32_t PageNo, uint8_t Type, std::vector<uint8_t>& Data);
    void broken() { Broken_ = true; }
    TDirIndexKey fence(int32_t EntryBlock);
    // The first entry block that may hold Key.
    int32_t firstBlockFor(const TDirIndexKey& Key);
    template <class Visit>
    void scan(const TDirIndexKey& From, Visit&& visit);

    TPageFileManager& PageFile;
    TDirIndexSeal Seal_;
    TDirIndexHeader Header_{};
    int DataSize = 0;
    int EntriesPerMap = 0;
    bool Broken_ = false;
    int64_t PagesRead_ = 0;
    // The index file's data pages, from its map pages as far as read.
    std::vector<int32_t> DataPages;
    int32_t NextMapPage = -1;
    int32_t BlockCount = 0;
    std::vector<Block> Cache;
    uint64_t Clock = 0;
};

} // namespace kavro
