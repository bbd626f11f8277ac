// Loading encoded pictures with format detection, and saving them as JPEG or
// PNG. JPEG, PNG, GIF and BMP go through Qt's image I/O, JPEG 2000 through
// OpenJPEG.
#pragma once

#include "platform/picture/PictureFormat.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace kavro {

// Decodes the picture whatever its format (found from its content). The
// result is ARGB32 when the picture has an alpha channel and RGB32 when not;
// a null image when the data is empty, of an unknown format or damaged.
QImage LoadPicture(const QByteArray& data, TPictureFormat* detected = nullptr);
// The same for a picture that may be at most `maxSize` large: a picture
// whose header declares more, or declares no size, is not decoded at all.
QImage LoadPictureWithin(const QByteArray& data, QSize maxSize);

// JPEG at quality 0..100 (clamped). JPEG has no alpha channel: a picture
// that has one is first merged onto white. Empty on failure.
QByteArray SaveJpeg(const QImage& picture, int quality);

// PNG at zlib compression level 0..9 (clamped); alpha is kept.
QByteArray SavePng(const QImage& picture, int compressionLevel);

} // namespace kavro
