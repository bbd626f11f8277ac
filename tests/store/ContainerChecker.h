// Test-only consistency check of a container file: walks the header, the
// free-space maps, the directory chain and every live file's map chain, and
// reports each page owned twice, each owned page the maps call free, each
// page in use that nobody owns, and each extent whose GAM/SGAM bits disagree
// with its pages.
#pragma once

#include "store/DirectoryElement.h"
#include "store/PageFileManager.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kavro::test {

// Only `problems` makes ok() false. Leaked pages are kept apart, so a caller can tell lost space
// from damage.
struct ContainerReport {
    std::vector<std::string> problems;  // damage: double owners, free-but-owned, bad bits
    std::vector<int> leaked;            // in use per the maps, owned by nothing
    bool ok() const { return problems.empty(); }
    std::string text() const
    {
        std::string s;
        for (const auto& p : problems)
            s += p + "\n";
        if (!leaked.empty())
            s += std::to_string(leaked.size()) + " leaked page(s), first " + std::to_string(leaked.front()) + "\n";
        return s;
    }
};

inline ContainerReport CheckContainer(const std::string& path)
{
    ContainerReport r;
    // Opened read-only, so the check can run on a container that another part of a test still
    // describes.
    TPageFileManager pfm(path, 0 /* read only, shared */, "", "", "", false, 4096, 8, -1);
    const TSFSHeader h = pfm.Header;
    const int D = pfm.GetPageDataSize();
    const int E = h.ExtentPageCount;
    const int bits = 8 * D;
    // Page-data bits rounded down to whole extents. For example, with D = 4064 and E = 8, bits =
    // 32512, pfsBytes = 4064 and extentsPerPFS = 4064, so one PFS page covers 32512 pages and one
    // GAM bit stands for each extent.
    const int pfsBytes = (bits - bits % E) / 8;
    const int extentsPerPFS = 8 * pfsBytes / E;
    const int gamBytes = (bits - bits % extentsPerPFS) / 8;
    const int extentsPerGAM = 8 * gamBytes;
    const int pageCount = h.PageCount;

    // The first claimant of each page, by page number. An empty string means no claim yet.
    std::vector<std::string> owner(static_cast<size_t>(pageCount));
    // Page 0 and pages past PageCount are out of range. A second claim is reported with both
    // owners. Returning false lets the chain walks stop instead of circling.
    auto own = [&](int page, const std::string& who) {
        if (page < 1 || page >= pageCount) {
            r.problems.push_back(who + " names page " + std::to_string(page) + " outside the container");
            return false;
        }
        if (!owner[size_t(page)].empty()) {
            r.problems.push_back("page " + std::to_string(page) + " owned by " + owner[size_t(page)] + " and " + who);
            return false;
        }
        owner[size_t(page)] = who;
        return true;
    };

    TFFPage page{};
    pfm.AllocPageBuffer(page);
    std::vector<uint8_t> pfs, gam, sgam;
    for (int i = 0; i < h.PFSPageCount; ++i) {
        // PFS page i sits at the first page of the range it describes. Its bit n stands for page n
        // + 1, which the free check below relies on.
        const int no = 1 + i * extentsPerPFS * E;
        own(no, "PFS");
        if (!pfm.ReadPage(page, no, pfsBytes, "", true))
            r.problems.push_back("PFS page unreadable: " + std::to_string(no));
        pfs.insert(pfs.end(), page.pData, page.pData + pfsBytes);
    }
    for (int g = 0; g < h.GAMPageCount; ++g) {
        // The GAM page for each range comes right after the first PFS page, and its SGAM page
        // follows it.
        const int no = 2 + g * extentsPerGAM * E;
        own(no, "GAM");
        own(no + 1, "SGAM");
        pfm.ReadPage(page, no, gamBytes, "", true);
        gam.insert(gam.end(), page.pData, page.pData + gamBytes);
        pfm.ReadPage(page, no + 1, gamBytes, "", true);
        sgam.insert(sgam.end(), page.pData, page.pData + gamBytes);
    }
    // Bits beyond the map read as 0, so pages past the maps count as in use and extent bits as
    // clear.
    auto bit = [](const std::vector<uint8_t>& m, int64_t n) {
        return n >= 0 && size_t(n / 8) < m.size() && ((m[size_t(n / 8)] >> (n % 8)) & 1);
    };

    // Directory chain and records.
    const int perPage = D / int(sizeof(TDirectoryElement));
    std::vector<TDirectoryElement> records;
    // The chain is followed for at most DIRPageCount pages. A page seen twice fails `own` and ends
    // the walk.
    int dirPage = h.FirstDIRPageNo;
    for (int i = 0; i < h.DIRPageCount; ++i) {
        if (!own(dirPage, "directory"))
            break;
        if (!pfm.ReadPage(page, dirPage, perPage * int(sizeof(TDirectoryElement)), "", false)) {
            r.problems.push_back("directory page unreadable: " + std::to_string(dirPage));
            break;
        }
        // Stops at DIRItemCount, so unused slots on the last directory page are not taken as
        // records.
        for (int k = 0; k < perPage && int(records.size()) < h.DIRItemCount; ++k) {
            TDirectoryElement rec;
            std::memcpy(&rec, page.pData + k * sizeof(TDirectoryElement), sizeof rec);
            records.push_back(rec);
        }
        dirPage = page.NextPageNo;
    }

    // Every live file's map chain and data pages.
    const int entries = D / 4;
    for (size_t i = 0; i < records.size(); ++i) {
        const TDirectoryElement& rec = records[i];
        // Deleted records, folders and files without a map page own nothing here.
        if (rec.Deleted || rec.IsDirectory || rec.FirstMapPageNo == -1)
            continue;
        const std::string who = std::string("file ") + rec.Name;
        const int64_t dataPages = (rec.Size + D - 1) / D;
        // Each map page holds D/4 page numbers, and an empty file still owns one map page. For
        // example, 5000000 bytes with D = 4064 gives 1231 data pages and, with 1016 entries a
        // page, 2 map pages.
        const int64_t mapPages = dataPages == 0 ? 1 : (dataPages + entries - 1) / entries;
        int mapNo = rec.FirstMapPageNo;
        int64_t taken = 0;
        for (int64_t m = 0; m < mapPages; ++m) {
            // The chain ends at the first map page that is claimed twice or cannot be read.
            if (!own(mapNo, who + " map") || !pfm.ReadPage(page, mapNo, -1, "", true))
                break;
            if (page.PageType != ptFileMap)
                r.problems.push_back(who + ": page " + std::to_string(mapNo) + " is no map page");
            for (int k = 0; k < entries && taken < dataPages; ++k, ++taken) {
                int32_t dataNo;
                std::memcpy(&dataNo, page.pData + 4 * k, 4);
                own(dataNo, who + " data");
            }
            mapNo = page.NextPageNo;
        }
    }
    pfm.FreePageBuffer(page);

    // The maps against the owners.
    for (int p = 1; p < pageCount; ++p) {
        // A set PFS bit means the page is free. Free but owned is damage, and in use but unowned
        // is a leak.
        const bool free = bit(pfs, p - 1);
        if (free && !owner[size_t(p)].empty())
            r.problems.push_back("page " + std::to_string(p) + " is free but owned by " + owner[size_t(p)]);
        if (!free && owner[size_t(p)].empty())
            r.leaked.push_back(p);
    }
    // Extents are counted from page 1, and a partial extent at the end is not checked. The GAM bit
    // must be set exactly when all of an extent's pages are free, and GAM and SGAM must never both
    // be set.
    const int extentCount = (pageCount - 1) / E;
    for (int j = 0; j < extentCount; ++j) {
        bool allFree = true;
        for (int k = 0; k < E; ++k)
            allFree = allFree && bit(pfs, int64_t(j) * E + k);
        if (bit(gam, j) != allFree)
            r.problems.push_back("extent " + std::to_string(j) + ": GAM bit disagrees with its pages");
        if (bit(gam, j) && bit(sgam, j))
            r.problems.push_back("extent " + std::to_string(j) + ": both GAM and SGAM set");
    }
    return r;
}

} // namespace kavro::test
