// Whole files through the file layer as byte arrays, for tests.
#pragma once

#include "base/Stream.h"
#include "store/IFileManager.h"

#include <QByteArray>
#include <QString>

namespace kavro::test {

inline void SaveBytes(TIFileManager& fm, const QString& path, const QByteArray& bytes)
{
    TMemoryStream s;
    s.Write(bytes.constData(), bytes.size());
    fm.Save(s, path);
}

inline QByteArray LoadBytes(TIFileManager& fm, const QString& path)
{
    TMemoryStream s;
    fm.Load(s, path);
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.GetSize()));
}

} // namespace kavro::test
