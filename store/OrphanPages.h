// Pages a killed write left behind. A save that is cut short may leave pages
// marked in use that nothing owns: the pages of a new document taken before
// its record named them, or the old pages of a replaced one before they
// were given back. Nothing else ever gives them back, so a container grows
// with every kill. ReclaimOrphanPages finds and frees them.
#pragma once

#include <cstdint>

namespace kavro {

class TPageFileManager;
class TFreeSpaceManager;
class TDIRManager;

// Gives back every page in use that nothing in the container names: not the
// header, not a free-space map page, not a directory page, not a map page
// of any record's chain (deleted records' included) nor any page such a map
// page names, whether or not the file's size reaches it. Only what no one
// can read is freed: a chain that cannot be read whole, or that meets a page
// twice, leaves the container as it is. First a count of the pages in use
// against what the records can own decides whether to look at all, so a
// container without orphans costs no read. The caller must be the only
// writer of the container (it holds it open exclusively) with nothing taken
// and not yet named. The number of pages given back; the maps are written.
int ReclaimOrphanPages(TPageFileManager& PageFile, TFreeSpaceManager& FreeSpace, const TDIRManager& Directory);

// The most pages a record with this size and first map page can own: its
// data pages and their map pages, as its size tells them.
int64_t OwnablePages(int64_t Size, int32_t FirstMapPageNo, int DataSize);
// Whether more pages are in use than the free-space maps, DirPageCount
// directory pages and records owning at most RecordPages pages can own:
// only then can a page in use lack an owner.
bool PagesOutnumberOwners(TPageFileManager& PageFile, const TFreeSpaceManager& FreeSpace, int64_t DirPageCount,
                          int64_t RecordPages);

} // namespace kavro
