/*
 * Detects the format from a signature at the start of the bytes, returning the first that matches;
 * null or empty data, or bytes matching no signature, give Unknown. PictureFormatExtension maps
 * each format back to its usual extension with its dot.
 */
#include "platform/picture/PictureFormat.h"

#include <cstring>

namespace kavro {

namespace {
// Array signatures compare all N bytes, so those holding zero bytes are never cut short as C
// strings.
template <size_t N>
bool startsWith(const char* data, qsizetype size, const unsigned char (&sig)[N])
{
    return size >= qsizetype(N) && std::memcmp(data, sig, N) == 0;
}
// String signatures compare without their terminating null.
bool startsWith(const char* data, qsizetype size, const char* sig)
{
    const size_t n = std::strlen(sig);
    return size >= qsizetype(n) && std::memcmp(data, sig, n) == 0;
}
} // namespace

TPictureFormat DetectPictureFormat(const char* data, qsizetype size)
{
    using namespace picturesig;
    if (!data || size <= 0)
        return TPictureFormat::Unknown;
    // No signature begins another one, so the order of these tests changes no result.
    if (startsWith(data, size, kJpeg))
        return TPictureFormat::Jpeg;
    if (startsWith(data, size, kPng))
        return TPictureFormat::Png;
    if (startsWith(data, size, kGif87) || startsWith(data, size, kGif89))
        return TPictureFormat::Gif;
    if (startsWith(data, size, kJp2))
        return TPictureFormat::Jpeg2000;
    if (startsWith(data, size, kJ2k))
        return TPictureFormat::Jpeg2000Codestream;
    // "BM" alone is a weak signature: also ask for a file header of sane size.
    if (startsWith(data, size, kBmp) && size >= 26)
        return TPictureFormat::Bmp;
    return TPictureFormat::Unknown;
}

QString PictureFormatExtension(TPictureFormat format)
{
    switch (format) {
    case TPictureFormat::Jpeg: return QStringLiteral(".jpg");
    case TPictureFormat::Png: return QStringLiteral(".png");
    case TPictureFormat::Gif: return QStringLiteral(".gif");
    case TPictureFormat::Bmp: return QStringLiteral(".bmp");
    case TPictureFormat::Jpeg2000: return QStringLiteral(".jp2");
    case TPictureFormat::Jpeg2000Codestream: return QStringLiteral(".j2k");
    case TPictureFormat::Unknown: break;
    }
    return {};
}

} // namespace kavro
