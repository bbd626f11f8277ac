// Loading with format detection (Qt formats and JPEG 2000) and saving JPEG
// and PNG at the levels asked for.
#include "platform/picture/PictureCodec.h"
#include "platform/picture/PictureFormat.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>

#include <string>

namespace kavro {
namespace {

// Each int is cut to one char, so signature bytes above 0x7F can be written as plain numbers.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// KAVRO_SOURCE_DIR is joined to the folder as a string literal. If the file will not open, the
// test fails but the case still runs, with empty data.
QByteArray fixture(const char* name)
{
    QFile file(QString::fromUtf8(KAVRO_SOURCE_DIR "/tests/platform/data/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Writing through Qt's own encoder checks the loader against files it did not produce. A failed
// write fails the test and returns whatever the buffer holds.
QByteArray encodeWithQt(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(img)) << format;
    return bytes;
}

// The pattern the fixtures in data/ were made from (12 x 8, lossless); the
// one with alpha is opaque in its left half and 40 in its right.
QRgb fixturePixel(int x, int y, bool alpha)
{
    // Over the 12 x 8 pattern every channel stays within a byte: red reaches 11 * 20 = 220, green
    // 7 * 30 = 210, and blue (11 + 7) * 10 = 180.
    return qRgba(x * 20, y * 30, (x + y) * 10, alpha && x >= 6 ? 40 : 255);
}

TEST(PictureFormat, DetectedFromContentOnly)
{
    // Two letters followed by 24 zero bytes count as a BMP, while the bare "BM" case below does
    // not, so a BMP needs more than its signature.
    const QByteArray bmpHeader = QByteArray("BM") + QByteArray(24, '\0');
    struct Case {
        const char* name;
        QByteArray data;
        TPictureFormat format;
    } cases[] = {
        {"jpeg", bytesOf({0xFF, 0xD8, 0xFF, 0xE0}), TPictureFormat::Jpeg},
        {"png", bytesOf({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), TPictureFormat::Png},
        {"png cut short", bytesOf({0x89, 'P', 'N', 'G'}), TPictureFormat::Unknown},
        {"gif87", QByteArray("GIF87a..."), TPictureFormat::Gif},
        {"gif89", QByteArray("GIF89a..."), TPictureFormat::Gif},
        {"gif other", QByteArray("GIF90a..."), TPictureFormat::Unknown},
        {"bmp", bmpHeader, TPictureFormat::Bmp},
        {"two letters BM only", QByteArray("BM"), TPictureFormat::Unknown},
        {"jp2", fixture("rgb.jp2"), TPictureFormat::Jpeg2000},
        {"j2k", fixture("rgba.j2k"), TPictureFormat::Jpeg2000Codestream},
        {"text", QByteArray("hello"), TPictureFormat::Unknown},
        {"empty", QByteArray(), TPictureFormat::Unknown},
    };
    // Detection never guesses: a cut PNG signature, an unknown GIF version, plain text and empty
    // data all give Unknown.
    for (const Case& c : cases)
        EXPECT_EQ(DetectPictureFormat(c.data), c.format) << c.name;
}

TEST(PictureCodec, LoadsEveryFormatWhateverItIsCalled)
{
    // The source matches the fixtures without alpha, so Qt-encoded data and stored files are
    // compared against the same fixturePixel values.
    QImage source(12, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            source.setPixel(x, y, fixturePixel(x, y, false));
    struct Case {
        const char* name;
        QByteArray data;
        TPictureFormat format;
        bool alpha;
        int tolerance; // JPEG is lossy
    } cases[] = {
        {"png", encodeWithQt(source, "png"), TPictureFormat::Png, false, 0},
        {"bmp", encodeWithQt(source, "bmp"), TPictureFormat::Bmp, false, 0},
        {"jpeg", encodeWithQt(source, "jpeg"), TPictureFormat::Jpeg, false, 40},
        {"gif", fixture("rgb.gif"), TPictureFormat::Gif, false, 0},
        {"jp2", fixture("rgb.jp2"), TPictureFormat::Jpeg2000, false, 0},
        {"j2k codestream with alpha", fixture("rgba.j2k"), TPictureFormat::Jpeg2000Codestream,
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictureFormat detected = TPictureFormat::Unknown;
        const QImage img = LoadPicture(c.data, &detected);
        EXPECT_EQ(detected, c.format);
        // A size mismatch ends the test here, before the pixel loop can read outside the picture.
        ASSERT_EQ(img.size(), source.size());
        EXPECT_EQ(img.hasAlphaChannel(), c.alpha);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                // For the j2k case, the expected pixel carries alpha 40 in the right half. Alpha
                // is compared exactly even for JPEG, where the colour channels only need to be
                // near.
                const QRgb got = img.pixel(x, y), want = fixturePixel(x, y, c.alpha);
                ASSERT_NEAR(qRed(got), qRed(want), c.tolerance) << x << "," << y;
                ASSERT_NEAR(qGreen(got), qGreen(want), c.tolerance) << x << "," << y;
                ASSERT_NEAR(qBlue(got), qBlue(want), c.tolerance) << x << "," << y;
                ASSERT_EQ(qAlpha(got), qAlpha(want)) << x << "," << y;
            }
    }
}

TEST(PictureCodec, DamagedOrUnknownDataGivesNoPicture)
{
    const QByteArray jp2 = fixture("rgb.jp2");
    const QByteArray png = encodeWithQt(QImage(4, 4, QImage::Format_RGB32), "png");
    struct Case {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"unknown", QByteArray("not a picture at all")},
        {"jp2 cut in half", jp2.left(jp2.size() / 2)},
        {"jp2 header only", jp2.left(40)},
        {"png cut short", png.left(30)},
    };
    // Truncated JPEG 2000 and PNG data must give a null image rather than a partly filled picture.
    for (const Case& c : cases)
        EXPECT_TRUE(LoadPicture(c.data).isNull()) << c.name;
}

// A picture read within a size is not decoded at all when its header
// claims more, whatever its format, either way round.
TEST(PictureCodec, WithinASizeOnlyWhatFitsIsDecoded)
{
    // The bound is accepted either way round. The 16 x 24 JPEG fits as 24 x 16, while 25 wide or
    // 17 x 17 exceeds it in any orientation.
    const QSize bound(24, 16);
    QByteArray claimsHuge = encodeWithQt(QImage(4, 4, QImage::Format_RGB32), "bmp");
    // A BMP's info header holds its width at offset 18 and its height at offset 22, as
    // little-endian 32-bit values. Writing 60000 into both makes a 4 x 4 file claim 60000 x 60000.
    qToLittleEndian(qint32(60000), claimsHuge.data() + 18);
    qToLittleEndian(qint32(60000), claimsHuge.data() + 22);
    struct Case {
        const char* name;
        QByteArray data;
        QSize loaded;
    } cases[] = {
        {"png that fits", encodeWithQt(QImage(24, 16, QImage::Format_RGB32), "png"), {24, 16}},
        {"jpeg turned", encodeWithQt(QImage(16, 24, QImage::Format_RGB32), "jpeg"), {16, 24}},
        {"jp2 that fits", fixture("rgb.jp2"), {12, 8}},
        {"png too wide", encodeWithQt(QImage(25, 4, QImage::Format_RGB32), "png"), {}},
        {"bmp too tall", encodeWithQt(QImage(17, 17, QImage::Format_RGB32), "bmp"), {}},
        {"bmp claiming more than it holds", claimsHuge, {}},
    };
    for (const Case& c : cases) {
        const QImage picture = LoadPictureWithin(c.data, bound);
        // A null picture maps to an invalid QSize, which equals the empty expectation of the
        // refused cases.
        EXPECT_EQ(picture.isNull() ? QSize() : picture.size(), c.loaded) << c.name;
    }
    // The 12 x 8 fixture fits 11 x 8 neither way round, so it is refused.
    EXPECT_TRUE(LoadPictureWithin(fixture("rgb.jp2"), QSize(11, 8)).isNull());
}

// FLEVEL of the zlib stream in the first IDAT chunk: 0 fastest (levels
// 0-1), 1 fast (2-5), 2 default (6), 3 best (7-9).
int pngZlibLevelClass(const QByteArray& png)
{
    const int at = png.indexOf("IDAT");
    // "IDAT" is followed by the CMF byte and then the FLG byte, whose top two bits hold FLEVEL.
    // The result is -1 when no IDAT is found.
    return at < 0 ? -1 : (uchar(png.at(at + 5)) >> 6);
}

TEST(PictureCodec, PngIsWrittenAtTheCompressionLevelAskedFor)
{
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(qRgba(10, 200, 30, 100));
    struct Case {
        int level, flevel;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 1}, {6, 2}, {7, 3}, {9, 3}, {15, 3}, {-4, 0}};
    for (const Case& c : cases) {
        const QByteArray png = SavePng(img, c.level);
        EXPECT_EQ(pngZlibLevelClass(png), c.flevel) << c.level;
        const QImage back = LoadPicture(png);
        // PNG is lossless at every level, so alpha and the exact pixel survive.
        ASSERT_TRUE(back.hasAlphaChannel());
        EXPECT_EQ(back.pixel(3, 3), qRgba(10, 200, 30, 100));
    }
}

TEST(PictureCodec, JpegFollowsQualityAndFlattensAlphaOntoWhite)
{
    QImage img(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, x < 32 ? qRgba(0, 0, 0, 0) : qRgba((x * 7) & 255, y * 4, 90, 255));
    const QByteArray low = SaveJpeg(img, 20);
    const QByteArray high = SaveJpeg(img, 95);
    ASSERT_FALSE(low.isEmpty());
    // For the same picture, quality 20 must give fewer bytes than quality 95.
    EXPECT_LT(low.size(), high.size());
    const QImage back = LoadPicture(high);
    EXPECT_EQ(DetectPictureFormat(high), TPictureFormat::Jpeg);
    // A transparent pixel shows the white it was merged onto, not black.
    EXPECT_GT(qGray(back.pixel(4, 4)), 245);
    // An empty image gives empty output rather than an error.
    EXPECT_TRUE(SaveJpeg(QImage(), 90).isEmpty());
}

} // namespace
} // namespace kavro
