// Opens a container file through the file layer, lists every folder in it
// and loads every file: what happens to a container a user opens, whatever
// bytes it holds. Shared by the fuzz target and the test that replays the
// inputs the fuzzer once found failing, which checks what the walk gives.
#pragma once

#include "base/Stream.h"
#include "store/ContainerFormat.h"
#include "store/IFileManager.h"
#include "store/SFSFileStreams.h"
#include "store/SingleFileSystem.h"
#include "tests/fuzz/Reseal.h"

#include <QString>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace kavro::test {

struct ContainerWalk {
    bool Opened = false;
    std::string Refused;  // why the container was not opened
    int Folders = 0;
    int Files = 0;
    int Loaded = 0;

    // "opens: 2 folders, 3 files, 3 loaded" or "refused: <why>", as a kept
    // input states what it must give.
    std::string Outcome() const
    {
        if (!Opened)
            return "refused: " + Refused;
        return "opens: " + std::to_string(Folders) + " folders, " + std::to_string(Files) + " files, " +
               std::to_string(Loaded) + " loaded";
    }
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
        } catch (const std::exception&) {
            // Not loaded: the counts show it.
        }
    }
}

} // namespace detail

// A reason without the scratch file's name, which changes from run to run.
inline std::string WithoutName(std::string Reason, const std::string& File)
{
    for (size_t at = Reason.find(File); at != std::string::npos; at = Reason.find(File, at))
        Reason.replace(at, File.size(), "<container>");
    return Reason;
}

inline ContainerWalk WalkContainer(const QString& File)
{
    ContainerWalk walk;
    TIFileManager layer;
    const TIFileMessage opened = layer.SetWorkingSFS(File);
    walk.Opened = opened.Status == fmsDone && layer.Container() != nullptr;
    if (!walk.Opened)
        walk.Refused = WithoutName(opened.Text.toStdString(), File.toStdString());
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
    } catch (const std::exception& e) {
        // Refused, or a listing cut short: the counts tell which.
        if (!walk.Opened)
            walk.Refused = WithoutName(e.what(), File);
    }
    return walk;
}

// Writes Bytes, resealed, to the file Path and walks it as a container.
inline ContainerWalk WalkContainerBytes(std::vector<uint8_t> Bytes, const std::string& Path)
{
    ResealContainer(Bytes);
    ContainerWalk walk;
    walk.Refused = "the scratch file could not be written";
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f)
        return walk;
    const bool written = Bytes.empty() || std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size();
    std::fclose(f);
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
