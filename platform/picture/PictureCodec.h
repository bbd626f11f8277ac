// Loading encoded pictures with format detection, and saving them as JPEG or
// PNG. JPEG goes through libjpeg-turbo with its work bounded (JpegDecoder),
// PNG, GIF and BMP through Qt's image I/O, JPEG 2000 through OpenJPEG. Every
// decode holds to the limits of PictureLimits.h.
#pragma once

#include "platform/picture/PictureFormat.h"
#include "platform/picture/PictureLimits.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <atomic>

namespace kavro {

// What the header of an encoded picture says, read without decoding it.
struct TPictureHeader {
    TPictureFormat Format = TPictureFormat::Unknown;
    QSize Size; // as shown (a photograph's orientation applied); invalid when unknown
    TPictureRefusal Refusal = TPictureRefusal::Unreadable;
};

struct TDecodeLimits {
    // Refused when larger, either way round; invalid = the decoder's limit only.
    QSize MaxSize;
    // A JPEG decodes at Eighths/8 of its size (1..8), each side rounded up;
    // other formats always at their full size.
    int Eighths = 8;
    // Checked as the decoder goes; set, the decode ends as Cancelled.
    const std::atomic<bool>* Cancel = nullptr;
};

struct TDecodedPicture {
    QImage Picture; // ARGB32 with an alpha channel, else RGB32; null when refused
    TPictureFormat Format = TPictureFormat::Unknown;
    QSize FullSize; // the picture's size at full scale, as shown
    TPictureRefusal Refusal = TPictureRefusal::Unreadable;
};

// True when `size` fits within `maxSize` either way round (a photograph's
// orientation may turn it).
bool FitsEitherWay(QSize size, QSize maxSize);

[[nodiscard]] TPictureHeader ReadPictureHeader(const QByteArray& data);
[[nodiscard]] TDecodedPicture DecodePicture(const QByteArray& data, const TDecodeLimits& limits = {});

// Decodes the picture whatever its format (found from its content). The
// result is ARGB32 when the picture has an alpha channel and RGB32 when not;
// a null image when the data is empty, of an unknown format, damaged or
// refused by the limits.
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
