/*
 * Reads a whole TStream into bytes and decodes it through DecodePicture or LoadPicture. For
 * NormalizePicture it also resizes and re-encodes the picture, then writes the new bytes over the
 * stream's content. MulDiv gives the proportional height used for the resize.
 */
#include "platform/picture/PictureHelpers.h"

#include "platform/picture/PictureCodec.h"
#include "platform/picture/Resample.h"


#include <climits>
#include <cstdlib>

namespace kavro {

namespace {

// A stream that is empty, larger than INT_MAX, or read short gives empty bytes, which callers
// treat as failure; reading always starts at position 0.
QByteArray readAll(TStream* stream)
{
    const int64_t size = stream->GetSize();
    if (size <= 0 || size > INT_MAX)
        return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    stream->SetPosition(0);
    if (stream->Read(bytes.data(), size) != size)
        return {};
    return bytes;
}

void replaceContent(TStream* stream, const QByteArray& bytes)
{
    // Truncating first leaves no tail of a longer original after the new bytes; the position ends
    // at 0 for the next reader.
    stream->SetSize(0);
    stream->SetPosition(0);
    stream->WriteBuffer(bytes.constData(), bytes.size());
    stream->SetPosition(0);
}

} // namespace

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    long long q = p / c;
    // MulDiv(7, 1, 2): q = 3, r = 1, and 2 >= 2 makes it 4; MulDiv(-7, 1, 2): q = -3, r = -1, and
    // the signs differ, so -4.
    const long long r = p % c;
    // Round half away from zero: compare twice the remainder with the divisor.
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(c)))
        q += ((p < 0) != (c < 0)) ? -1 : 1;
    if (q > INT_MAX || q < INT_MIN)
        return -1;
    return int(q);
}

bool NormalizePicture(TStream* picture, const QString& sourceFormat, QString& format,
                      int maxWidth, int quality, int& outWidth, int& outHeight, TPictureRefusal* why)
{
    if (why)
        *why = TPictureRefusal::Unreadable;
    if (!picture)
        return false;
    const QByteArray original = readAll(picture);
    if (original.isEmpty())
        return false;
    TDecodedPicture decoded = DecodePicture(original);
    // When decoding succeeds this is None, and it is set back to Unreadable only if encoding fails
    // below.
    if (why)
        *why = decoded.Refusal;
    if (decoded.Picture.isNull())
        return false;
    const TPictureFormat detected = decoded.Format;
    QImage img = std::move(decoded.Picture);
    const QString source = sourceFormat.toLower();
    QString wanted = format.toLower();

    // 4000 x 3000 with maxWidth 1000 gets height MulDiv(3000, 1000, 4000) = 750; the max with 1
    // keeps very flat pictures at least one row high and turns MulDiv's -1 into 1.
    const bool tooWide = maxWidth > 0 && img.width() > maxWidth;
    if (tooWide) {
        const int h = std::max(MulDiv(img.height(), maxWidth, img.width()), 1);
        img = ResamplePicture(img, maxWidth, h, TResampleFilter::Lanczos3);
    }
    // The bytes are kept only when they are what the names say: a file
    // called ".png" that holds a JPEG is saved again as a real PNG.
    const bool keep = !tooWide && wanted == QLatin1String(".png") &&
                      source == QLatin1String(".png") && detected == TPictureFormat::Png;
    if (!keep) {
        QByteArray encoded;
        if (wanted == QLatin1String(".png")) {
            encoded = SavePng(img, quality);
        } else {
            encoded = SaveJpeg(img, quality);
            wanted = QStringLiteral(".jpg");
        }
        if (encoded.isEmpty()) {
            if (why)
                *why = TPictureRefusal::Unreadable;
            return false;
        }
        replaceContent(picture, encoded);
    }
    format = wanted;
    outWidth = img.width();
    outHeight = img.height();
    return true;
}

bool LoadBitmapWithAlpha(QImage& bitmap, TStream* picture)
{
    if (!picture)
        return false;
    const QByteArray bytes = readAll(picture);
    if (bytes.isEmpty())
        return false;
    QImage img = LoadPicture(bytes);
    if (img.isNull())
        return false;
    // LoadPicture gives ARGB32 or RGB32; an RGB32 picture gains a fully opaque alpha channel.
    bitmap = img.convertToFormat(QImage::Format_ARGB32);
    return true;
}

} // namespace kavro
