// Opens a container file through the file layer, lists every folder in it
// and loads every file: what happens to a container a user opens, whatever
// bytes it holds. Shared by the fuzz target and the test that replays the
// inputs the fuzzer once found failing.
#pragma once

#include "crypto/Stream.h"
#include "store/IFileManager.h"

#include <QString>

namespace kavro::test {

struct ContainerWalk {
    bool Opened = false;
    int Folders = 0;
    int Files = 0;
    int Loaded = 0;
};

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

} // namespace detail

inline ContainerWalk WalkContainer(const QString& File)
{
    ContainerWalk walk;
    TIFileManager layer;
    walk.Opened = layer.SetWorkingSFS(File).Status == fmsDone && layer.Container() != nullptr;
    if (walk.Opened)
        detail::WalkFolder(layer, QString(), walk);
    return walk;
}

} // namespace kavro::test
