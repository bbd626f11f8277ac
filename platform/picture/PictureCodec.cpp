/*
 * Sends each encoded picture to a decoder chosen by its detected format: JPEG to JpegDecoder, PNG,
 * GIF and BMP to a QImageReader fixed to that format, JPEG 2000 to the Jpeg2000 calls. The header
 * is read first and refusalOf turns its size into a refusal. Only pictures within kMaxPixels and
 * the caller's MaxSize are decoded. The decoded size is then checked again. Results are normalised
 * to ARGB32 or RGB32, and saving writes through writeWith into memory.
 */
#include "platform/picture/PictureCodec.h"

#include "platform/picture/Jpeg2000.h"
#include "platform/picture/JpegDecoder.h"
#include "platform/picture/PictureOps.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <optional>

namespace kavro {

namespace {

// Keeps alpha only when the image has it; a null image stays null.
QImage normalised(QImage img)
{
    if (img.isNull())
        return img;
    return img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_ARGB32)
                                 : img.convertToFormat(QImage::Format_RGB32);
}

// Only formats Qt's reader handles get a name; JPEG, JPEG 2000 and Unknown give null, sending
// callers to the other decoders.
const char* qtFormatName(TPictureFormat format)
{
    switch (format) {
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

// The 64-bit product keeps 65536 x 65536 from overflowing int; an invalid size is never within.
bool withinPixels(QSize size)
{
    return size.isValid() && int64_t(size.width()) * size.height() <= picturelimit::kMaxPixels;
}

// An invalid size is Unreadable before any size test; 10000 x 8000 is 80 million pixels, above
// 2^26 (67,108,864), so TooLarge.
TPictureHeader refusalOf(QSize size)
{
    TPictureHeader header;
    header.Size = size;
    header.Refusal = !size.isValid()        ? TPictureRefusal::Unreadable
                     : !withinPixels(size) ? TPictureRefusal::TooLarge
                                           : TPictureRefusal::None;
    return header;
}

// PNG, GIF and BMP: the work of decoding one is its pixels (a PNG's
// interlacing is seven passes at most, a GIF gives its first frame), so
// the header's size is what is bounded.
struct QtReader {
    QBuffer buffer;
    QImageReader reader;
    // The buffer is a member so the reader's device lives as long as the reader, letting Header
    // and the later read use the same reader.
    QtReader(const QByteArray& data, const char* name)
    {
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat(name);
        // The format is known from the bytes: trying every other decoder would
        // load all of Qt's picture plugins for the first picture shown.
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(true);
    }
    TPictureHeader Header()
    {
        QSize size = reader.size();
        // With auto-transform on, a rotation by 90 degrees swaps the sides: stored 4000 x 3000 is
        // reported as 3000 x 4000.
        if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            size.transpose();
        return refusalOf(size);
    }
};

} // namespace

// A 3000 x 4000 picture fits a 4000 x 3000 limit through the second test; an invalid size never
// fits.
bool FitsEitherWay(QSize size, QSize maxSize)
{
    return size.isValid() && ((size.width() <= maxSize.width() && size.height() <= maxSize.height())
                              || (size.height() <= maxSize.width() && size.width() <= maxSize.height()));
}

QString PictureRefusalWords(TPictureRefusal refusal)
{
    switch (refusal) {
    case TPictureRefusal::None: break;
    case TPictureRefusal::Unreadable: return QStringLiteral("it is damaged, or not a picture Kavro can read");
    case TPictureRefusal::TooLarge:
        return QStringLiteral("it is too large");
    case TPictureRefusal::TooManyPasses: return QStringLiteral("it has too many passes to decode");
    case TPictureRefusal::Cancelled: return QStringLiteral("it was no longer needed");
    }
    return {};
}

// A JPEG header comes whole from ReadJpegHeader; for other formats the header starts as Unreadable
// with no size, which is what Unknown keeps.
TPictureHeader ReadPictureHeader(const QByteArray& data)
{
    const TPictureFormat format = DetectPictureFormat(data);
    if (format == TPictureFormat::Jpeg)
        return ReadJpegHeader(data);
    TPictureHeader header;
    if (const char* name = qtFormatName(format))
        header = QtReader(data, name).Header();
    else if (format != TPictureFormat::Unknown)
        header = refusalOf(Jpeg2000Size(data));
    header.Format = format;
    return header;
}

// The order is header refusal, then the caller's MaxSize either way round, then the decode, then a
// check of the real size. FullSize is set even when the picture is refused. A null decode ends as
// Unreadable.
TDecodedPicture DecodePicture(const QByteArray& data, const TDecodeLimits& limits)
{
    const TPictureFormat format = DetectPictureFormat(data);
    if (format == TPictureFormat::Jpeg)
        return DecodeJpeg(data, limits);
    TDecodedPicture decoded;
    decoded.Format = format;
    if (format == TPictureFormat::Unknown)
        return decoded;
    // Holds a reader only for Qt formats, so the reader whose header was read is the one that
    // decodes.
    std::optional<QtReader> qt;
    TPictureHeader header;
    if (const char* name = qtFormatName(format))
        header = qt.emplace(data, name).Header();
    else
        header = refusalOf(Jpeg2000Size(data));
    decoded.FullSize = header.Size;
    if (header.Refusal == TPictureRefusal::None && limits.MaxSize.isValid()
        && !FitsEitherWay(header.Size, limits.MaxSize))
        header.Refusal = TPictureRefusal::TooLarge;
    if (header.Refusal != TPictureRefusal::None) {
        decoded.Refusal = header.Refusal;
        return decoded;
    }
    QImage picture = qt ? normalised(qt->reader.read()) : DecodeJpeg2000(data, limits.MaxSize);
    // The header may have lied about the size.
    if (!picture.isNull()
        && (!withinPixels(picture.size())
            || (limits.MaxSize.isValid() && !FitsEitherWay(picture.size(), limits.MaxSize)))) {
        decoded.Refusal = TPictureRefusal::TooLarge;
        return decoded;
    }
    decoded.Picture = std::move(picture);
    decoded.Refusal = decoded.Picture.isNull() ? TPictureRefusal::Unreadable : TPictureRefusal::None;
    return decoded;
}

// DecodePicture with default limits; the refusal is dropped, leaving a null image when there is no
// picture.
QImage LoadPicture(const QByteArray& data, TPictureFormat* detected)
{
    TDecodedPicture decoded = DecodePicture(data);
    if (detected)
        *detected = decoded.Format;
    return std::move(decoded.Picture);
}

QImage LoadPictureWithin(const QByteArray& data, QSize maxSize)
{
    TDecodeLimits limits;
    limits.MaxSize = maxSize;
    return DecodePicture(data, limits).Picture;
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
    // Level 6 gives (546 + 8) / 9 = 61 and q = 39, and Qt's (100 - 39) * 9 / 91 = 549 / 91 is 6
    // again; level 9 gives q = 9, level 0 gives q = 100.
    const int quality = 100 - (level * 91 + 8) / 9;
    return writeWith(picture, "png", quality);
}

} // namespace kavro
