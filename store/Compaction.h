// Giving back the space a container no longer uses. The pages of deleted
// and rewritten documents stay in the file as free pages: later saves take
// them again, but the file never gives them back to the disk unless they lie
// at its very end, and a cancelled copy of a large theme or a deleted page
// of pictures leaves the file as large as it ever was.
//
// A compaction copies what the container holds, packed, into a fresh file
// beside it and puts that in its place by one rename once the copy is whole
// and on the disk: until then the file is never written, and a program
// killed at any moment leaves it whole, with the copy under a scratch name
// that the next compaction of the file removes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace kavro {

class TSingleFileSystem;

// What a container's file takes on the disk and what of it is in use.
struct TContainerSpace {
    int64_t FileBytes = 0;  // the file, its part header included
    int64_t UsedBytes = 0;  // the header and every page in use (what a compacted file keeps)
    int64_t FreeBytes() const { return std::max<int64_t>(FileBytes - UsedBytes, 0); }
};

TContainerSpace MeasureSpace(TSingleFileSystem& Container);

// Less free space than this is never worth a copy of the file.
inline constexpr int64_t kLeastSpaceToGiveBack = int64_t(1) << 20;

// True when more than a fifth of the file is free and at least
// kLeastSpaceToGiveBack: a file that is left as it is then takes at most
// 1.25 times what it holds, or a megabyte more.
bool WorthCompacting(const TContainerSpace& Space);

enum class TCompactResult {
    Compacted,   // the packed copy took the file's place
    NotNeeded,   // too little is free (see WorthCompacting)
    LeftAsIs,    // the file is not one to replace (in use, shared, damaged, ...): Why says why
    Stopped,     // Stop said so; nothing changed
    Failed,      // the copy could not be made (a full disk, a read error): Why says why
};

struct TCompaction {
    TCompactResult Result = TCompactResult::NotNeeded;
    std::string Why;
    TContainerSpace Before;
    TContainerSpace After;  // for Compacted
};

// Compacts the container file FileName when it is worth it. The file must
// be closed by this program; it is opened exclusively, so no other program
// of ours writes it meanwhile. Its files and folders keep their names,
// contents, attributes, times and passwords; only the numbers of their
// directory records and pages change. A file that is not a plain, single
// file owned by the user and writable by them (a link to it, a hard link
// to it elsewhere, a container in parts) is left as it is, and so is one
// whose directory does not hold together, which is the repair's to mend.
// Stop is asked between files; it may be empty.
TCompaction CompactContainer(const std::string& FileName, const std::function<bool()>& Stop = {});

} // namespace kavro
