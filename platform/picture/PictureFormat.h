// Picture formats known to the picture layer and their detection from the
// first bytes of the encoded data (never from a file name, which may lie).
#pragma once

#include <QByteArray>
#include <QString>

namespace kavro {

enum class TPictureFormat {
    Unknown,
    Jpeg,
    Png,
    Gif,
    Bmp,
    Jpeg2000,          // JP2 file with its box structure
    Jpeg2000Codestream // bare J2K codestream
};

// Signatures at the start of the encoded data.
namespace picturesig {
inline constexpr unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};
inline constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr char kGif87[] = "GIF87a";
inline constexpr char kGif89[] = "GIF89a";
inline constexpr char kBmp[] = "BM";
inline constexpr unsigned char kJp2[] = {0x00, 0x00, 0x00, 0x0C, 'j',  'P',
                                         ' ',  ' ',  0x0D, 0x0A, 0x87, 0x0A};
inline constexpr unsigned char kJ2k[] = {0xFF, 0x4F, 0xFF, 0x51};
} // namespace picturesig

TPictureFormat DetectPictureFormat(const char* data, qsizetype size);
inline TPictureFormat DetectPictureFormat(const QByteArray& data)
{
    return DetectPictureFormat(data.constData(), data.size());
}

// Usual file extension with its dot (".jpg", ".png", ".gif", ".bmp",
// ".jp2", ".j2k"); empty for Unknown.
QString PictureFormatExtension(TPictureFormat format);

} // namespace kavro
