// Opens a container file through the file layer, lists every folder in it
// and loads every file: what happens to a container a user opens, whatever
// bytes it holds. Shared by the fuzz target and the test that replays the
// inputs the fuzzer once found failing.
#pragma once

#include "crypto/Crc16.h"
#include "base/Stream.h"
#include "store/ContainerFormat.h"
#include "store/IFileManager.h"
#include "store/SFSFileStreams.h"
#include "store/SingleFileSystem.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kavro::test {

struct ContainerWalk {
    bool Opened = false;
    int Folders = 0;
    int Files = 0;
    int Loaded = 0;
};

// The password of the enciphered seed containers: a container whose header
// says it is enciphered is walked a second time with it, so that changed
// bytes reach the deciphering of pages and of files with their own password.
inline constexpr char kFuzzPassword[] = "fuzz-pass";

// Files are read as the program reads a document from elsewhere: with a
// ceiling, so that a few kilobytes that unpack to gigabytes are refused
// rather than decoded (the seeds hold such bombs of every codec).
inline constexpr TReadCeiling kWalkCeiling{4 * readceiling::kMB, "document"};

namespace detail {

inline void WalkFolder(TIFileManager& Layer, const QString& Folder, ContainerWalk& Walk)
{
    TIFileSearchRec rec;
    for (int found = Layer.FindFirst(Folder + QStringLiteral("\\*.*"), 63, rec); found == 0;
         found = Layer.FindNext(rec)) {
        const QString path = Folder + QLatin1Char('\\') + rec.Name;
        if (rec.Attr & 16) {
            ++Walk.Folders;
            WalkFolder(Layer, path, Walk);
        } else {
            ++Walk.Files;
            TMemoryStream stream;
            if (Layer.Load(stream, path).Status == fmsDone)
                ++Walk.Loaded;
        }
    }
    Layer.FindClose(rec);
}

// The same walk straight on the container, which the file layer cannot open
// with a password. Every file is read whole through a file stream, so a
// compressed stored file is decoded. Folders deeper than any real website are
// not entered: a damaged directory may loop.
inline void WalkSFSFolder(TSingleFileSystem& Sfs, const std::string& Folder, ContainerWalk& Walk, int Depth)
{
    if (Depth > 32)
        return;
    std::vector<std::pair<std::string, bool>> entries;
    TSearchRec rec;
    for (int found = Sfs.FindFirst(Folder + "\\*.*", 63, rec); found == 0; found = Sfs.FindNext(rec))
        entries.emplace_back(rec.Name, (rec.Attr & 16) != 0);
    Sfs.FindClose(rec);
    for (const auto& [name, isFolder] : entries) {
        const std::string path = Folder + "\\" + name;
        if (isFolder) {
            ++Walk.Folders;
            WalkSFSFolder(Sfs, path, Walk, Depth + 1);
            continue;
        }
        ++Walk.Files;
        try {
            TSFSFileStream stream(&Sfs, path, fmOpenRead, kFuzzPassword, "", "", sfsNone);
            if (stream.GetSize() > kWalkCeiling.Bytes)
                continue;
            std::vector<uint8_t> bytes(65536);
            while (stream.Read(bytes.data(), int64_t(bytes.size())) > 0) {
            }
            ++Walk.Loaded;
        } catch (...) {
        }
    }
}

} // namespace detail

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

inline ContainerWalk WalkContainer(const QString& File)
{
    ContainerWalk walk;
    TIFileManager layer;
    walk.Opened = layer.SetWorkingSFS(File).Status == fmsDone && layer.Container() != nullptr;
    layer.SetReadCeiling(kWalkCeiling);
    if (walk.Opened)
        detail::WalkFolder(layer, QString(), walk);
    return walk;
}

// Opens an enciphered container with kFuzzPassword and walks it; a file
// whose own password is another is skipped rather than asked for.
inline ContainerWalk WalkEncryptedContainer(const std::string& File)
{
    ContainerWalk walk;
    try {
        TSingleFileSystem sfs(File, 0x12, kFuzzPassword, "", "", sfsNone);
        sfs.OnPassword = [](TSingleFileSystem&, const std::string&, std::string&, bool& Skip) { Skip = true; };
        walk.Opened = true;
        detail::WalkSFSFolder(sfs, "", walk, 0);
    } catch (...) {
    }
    return walk;
}

// Writes Bytes, resealed, to the file Path and walks it as a container.
inline ContainerWalk WalkContainerBytes(std::vector<uint8_t> Bytes, const std::string& Path)
{
    ResealContainer(Bytes);
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f)
        return {};
    const bool written = Bytes.empty() || std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size();
    std::fclose(f);
    ContainerWalk walk;
    if (written) {
        walk = WalkContainer(QString::fromStdString(Path));
        const size_t encryptedAt = kPartHeaderSize + offsetof(TSFSHeader, Encrypted);
        if (Bytes.size() > encryptedAt && Bytes[encryptedAt] != 0) {
            const ContainerWalk deciphered = WalkEncryptedContainer(Path);
            walk.Opened = walk.Opened || deciphered.Opened;
            walk.Folders += deciphered.Folders;
            walk.Files += deciphered.Files;
            walk.Loaded += deciphered.Loaded;
        }
    }
    std::remove(Path.c_str());
    return walk;
}

} // namespace kavro::test
