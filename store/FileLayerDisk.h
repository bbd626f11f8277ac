// The disk side of the file layer: paths, existence, whole-file reads and
// writes, copies, moves, deletes and folder listings on the local disk.
//
// The paths taken here are the system's own: "/" separates names and a
// backslash is a character of a name like any other. A store path, whose
// names the program separates with "\\", becomes a disk path only through
// DiskPathUnder. Links are never walked as folders: a listing reports a link
// as a plain entry, so a walk that deletes or copies a tree stays inside it.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavro {

// One entry of a disk folder listing, as a search record reports it.
struct TLayerDiskEntry {
    QString Name;
    int32_t Size = 0; // low 32 bits
    int32_t Attr = 0; // read-only 1 (no owner write), hidden 2 (leading dot), folder 16, archive 32
    int32_t Time = 0; // last write as a local DOS date and time
};

// A store path taken under a disk folder: "\\" and "/" separate its names,
// "." names stay where they are and ".." climbs one name. Nothing when the
// path would climb out of the folder. An empty folder gives the path as it
// stands: then it is a disk path of the system's own, taken literally.
std::optional<QString> DiskPathUnder(const QString& Folder, const QString& Path);
// The name inside a disk folder.
QString DiskChild(const QString& Folder, const QString& Name);
// The 8-bit form the system calls take.
std::string LocalPath(const QString& Path);
// The part before the last "/"; "" when there is none.
QString DiskFolderOf(const QString& Path);

bool DiskFileExists(const QString& Path); // a file, or a link to one
bool DiskDirExists(const QString& Path);  // a folder, or a link to one
bool DiskEntryExists(const QString& Path);
bool DiskIsSymLink(const QString& Path);

// Creates the folder with all missing parents; true when it exists afterwards.
bool ForceDiskDirectories(const QString& Folder);

// Throw EFileError when the file cannot be read or written. A write goes to a
// temporary file that replaces the target only once complete, after the
// target's folder was created with its parents.
std::vector<uint8_t> ReadDiskFile(const QString& Path);
// The same for a file of at most MaxBytes; nullopt for a larger one, which is
// read no further than one piece past the limit.
std::optional<std::vector<uint8_t>> ReadDiskFileUpTo(const QString& Path, int64_t MaxBytes);
void WriteDiskFile(const QString& Path, const std::vector<uint8_t>& Bytes);
// Copies a file over any existing target, keeping its time and read-only bit.
void CopyDiskFile(const QString& Source, const QString& Target);

// Renames a file or folder; false when the target exists or the move fails.
bool MoveDiskEntry(const QString& OldPath, const QString& NewPath);
bool DeleteDiskFile(const QString& Path); // files and links only
bool RemoveDiskDir(const QString& Path);  // empty folders only

// Entries of the folder of Mask whose names match its last element ("*.*"
// when empty) and whose hidden, system and folder bits all lie inside
// AttrMask. No "." or ".." entries; sorted by name.
std::vector<TLayerDiskEntry> ListDiskFolder(const QString& Mask, int32_t AttrMask);
// Wildcard match without regard to case: "*" any run, "?" any one
// character, the whole pattern "*.*" everything.
bool MatchesDiskPattern(const QString& Name, const QString& Pattern);

} // namespace kavro
