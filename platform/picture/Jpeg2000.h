// JPEG 2000 decoding (JP2 files and bare codestreams) through OpenJPEG, from
// memory. Qt's image I/O has no reader for this format.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace kavro {

// The picture as ARGB32 when it carries an alpha channel, else RGB32; a
// null image when the data cannot be decoded or the picture is too large
// (beyond `maxSize` as well, when one is given).
QImage DecodeJpeg2000(const QByteArray& data, QSize maxSize = QSize());
// The picture's size from its header alone; invalid when it cannot be read.
QSize Jpeg2000Size(const QByteArray& data);

} // namespace kavro
