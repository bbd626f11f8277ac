#include "platform/picture/PictureCodec.h"

#include "platform/picture/Jpeg2000.h"
#include "platform/picture/PictureOps.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

namespace kavro {

namespace {

QImage normalised(QImage img)
{
    if (img.isNull())
        return img;
    return img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_ARGB32)
                                 : img.convertToFormat(QImage::Format_RGB32);
}

const char* qtFormatName(TPictureFormat format)
{
    switch (format) {
    case TPictureFormat::Jpeg: return "jpeg";
    case TPictureFormat::Png: return "png";
    case TPictureFormat::Gif: return "gif";
    case TPictureFormat::Bmp: return "bmp";
    default: return nullptr;
    }
}

QByteArray writeWith(const QImage& picture, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(picture))
        return {};
    return bytes;
}

// Either way round: a photograph's orientation may turn it.
bool fits(QSize size, QSize maxSize)
{
    return size.isValid() && ((size.width() <= maxSize.width() && size.height() <= maxSize.height())
                              || (size.height() <= maxSize.width() && size.width() <= maxSize.height()));
}

QImage load(const QByteArray& data, TPictureFormat* detected, QSize maxSize)
{
    const TPictureFormat format = DetectPictureFormat(data);
    if (detected)
        *detected = format;
    if (format == TPictureFormat::Jpeg2000 || format == TPictureFormat::Jpeg2000Codestream)
        return DecodeJpeg2000(data, maxSize);
    const char* name = qtFormatName(format);
    if (!name)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, name);
    // The format is known from the bytes: trying every other decoder would
    // load all of Qt's picture plugins for the first picture shown.
    reader.setAutoDetectImageFormat(false);
    // Turn EXIF orientation into pixels: what a photograph shows is what the
    // user expects to crop and rotate.
    reader.setAutoTransform(true);
    if (maxSize.isValid() && !fits(reader.size(), maxSize))
        return {};
    return normalised(reader.read());
}

} // namespace

QImage LoadPicture(const QByteArray& data, TPictureFormat* detected)
{
    return load(data, detected, QSize());
}

QImage LoadPictureWithin(const QByteArray& data, QSize maxSize)
{
    const QImage picture = load(data, nullptr, maxSize);
    // The header may have lied about the size.
    return picture.isNull() || fits(picture.size(), maxSize) ? picture : QImage();
}

QByteArray SaveJpeg(const QImage& picture, int quality)
{
    if (picture.isNull())
        return {};
    const QImage opaque = picture.hasAlphaChannel() ? RemoveAlpha(picture, Qt::white)
                                                    : picture;
    return writeWith(opaque, "jpeg", std::clamp(quality, 0, 100));
}

QByteArray SavePng(const QImage& picture, int compressionLevel)
{
    if (picture.isNull())
        return {};
    // Qt's PNG writer takes a "quality" q and uses zlib level (100 - q) * 9 / 91;
    // pick the q that gives exactly the level asked for.
    const int level = std::clamp(compressionLevel, 0, 9);
    const int quality = 100 - (level * 91 + 8) / 9;
    return writeWith(picture, "png", quality);
}

} // namespace kavro
