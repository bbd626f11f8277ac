// Whole files through the file layer as byte arrays, for tests.
#pragma once

#include "base/Stream.h"
#include "store/IFileManager.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kavro::test {

inline void SaveBytes(TIFileManager& fm, const QString& path, const QByteArray& bytes)
{
    TMemoryStream s;
    s.Write(bytes.constData(), bytes.size());
    // A test's files must be there: one that can't be saved stops the test.
    if (const TIFileMessage saved = fm.Save(s, path); saved.Status != fmsDone)
        throw std::runtime_error("cannot save " + path.toStdString() + ": " + saved.Text.toStdString());
}

inline QByteArray LoadBytes(TIFileManager& fm, const QString& path)
{
    TMemoryStream s;
    (void)fm.Load(s, path);  // a file that can't be read gives no bytes
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.GetSize()));
}

} // namespace kavro::test
