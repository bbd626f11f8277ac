// Every file of a container below a folder, by path, for tests that check
// what a save wrote and where.
#pragma once

#include "store/IFileManager.h"

#include <QStringList>

namespace kavro::test {

inline QStringList ListFiles(TIFileManager& fm, const QString& folder = "\\")
{
    QStringList all, folders;
    TIFileSearchRec rec;
    for (int rc = fm.FindFirst(folder + "*.*", 0x3F, rec); rc == 0; rc = fm.FindNext(rec)) {
        if (rec.Attr & 16)
            folders << folder + rec.Name + "\\";
        else
            all << folder + rec.Name;
    }
    fm.FindClose(rec);
    for (const QString& f : folders)
        all << ListFiles(fm, f);
    all.sort();
    return all;
}

} // namespace kavro::test
