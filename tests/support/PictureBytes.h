// Pictures and their encoded bytes in memory streams, for tests.
#pragma once

#include "base/Stream.h"

#include <QByteArray>
#include <QImage>

namespace kavro::test {

inline TMemoryStream StreamOf(const QByteArray& bytes)
{
    TMemoryStream s;
    s.WriteBuffer(bytes.constData(), bytes.size());
    s.SetPosition(0);
    return s;
}

inline QByteArray BytesOf(TMemoryStream& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.GetSize()));
}

// A picture of one colour.
inline QImage Solid(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

} // namespace kavro::test
