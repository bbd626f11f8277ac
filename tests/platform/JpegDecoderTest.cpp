// JPEG read through libjpeg-turbo with its work bounded: what it shows is
// what Qt's reader shows, a picture of far too many scans or pixels is
// refused with its reason before it costs more than an ordinary one, and a
// picture decodes at a reduced scale when asked.
#include "platform/picture/PictureCodec.h"
#include "tests/support/ManyScanJpeg.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace kavro {
namespace {

struct JpegKind {
    bool progressive = false;
    J_COLOR_SPACE space = JCS_RGB; // JCS_GRAYSCALE or JCS_CMYK as well
    int orientation = 0;           // an EXIF orientation tag when 1..8
};

// An APP1 "Exif" marker holding only the orientation tag, little-endian.
std::vector<JOCTET> exifOrientation(int orientation)
{
    return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, // TIFF header, IFD0 at 8
            1, 0,                                                // one entry
            0x12, 0x01, 3, 0, 1, 0, 0, 0, JOCTET(orientation), 0, 0, 0, // SHORT orientation
            0, 0, 0, 0};                                         // no next IFD
}

// A picture with detail in both directions, so that a turn or a mirror shows.
QImage pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * 7 + y * 3) % 256));
    return img;
}

QByteArray encode(const QImage& img, const JpegKind& kind)
{
    test::JpegWriter writer(img.width(), img.height(), kind.space);
    jpeg_compress_struct& c = writer.c;
    jpeg_set_quality(&c, 95, TRUE);
    if (kind.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (kind.orientation > 0) {
        const std::vector<JOCTET> exif = exifOrientation(kind.orientation);
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }
    std::vector<JSAMPLE> row(size_t(img.width()) * c.input_components);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, int(c.next_scanline));
            JSAMPLE* s = &row[size_t(x) * c.input_components];
            if (kind.space == JCS_GRAYSCALE) {
                s[0] = JSAMPLE(qGray(p));
            } else if (kind.space == JCS_CMYK) { // inverted, as Adobe writes it
                s[0] = JSAMPLE(qRed(p)), s[1] = JSAMPLE(qGreen(p)), s[2] = JSAMPLE(qBlue(p)), s[3] = 200;
            } else {
                s[0] = JSAMPLE(qRed(p)), s[1] = JSAMPLE(qGreen(p)), s[2] = JSAMPLE(qBlue(p));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    return writer.Finish();
}

QImage readWithQt(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

TEST(JpegDecoder, ShowsWhatQtsReaderShows)
{
    const QImage source = pattern(40, 24);
    struct Case {
        const char* name;
        JpegKind kind;
    } cases[] = {
        {"baseline", {}},
        {"progressive", {true}},
        {"grey", {false, JCS_GRAYSCALE}},
        {"progressive grey", {true, JCS_GRAYSCALE}},
        {"CMYK", {false, JCS_CMYK}},
        {"orientation 1", {false, JCS_RGB, 1}},
        {"mirrored", {false, JCS_RGB, 2}},
        {"upside down", {false, JCS_RGB, 3}},
        {"flipped", {false, JCS_RGB, 4}},
        {"transposed", {false, JCS_RGB, 5}},
        {"turned right", {true, JCS_RGB, 6}},
        {"transversed", {false, JCS_RGB, 7}},
        {"turned left", {false, JCS_RGB, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = encode(source, c.kind);
        const QImage want = readWithQt(jpeg);
        ASSERT_FALSE(want.isNull());
        const TDecodedPicture got = DecodePicture(jpeg);
        EXPECT_EQ(got.Refusal, TPictureRefusal::None);
        EXPECT_EQ(got.FullSize, want.size());
        EXPECT_EQ(ReadPictureHeader(jpeg).Size, want.size());
        ASSERT_EQ(got.Picture.format(), QImage::Format_RGB32);
        EXPECT_TRUE(got.Picture == want);
    }
}

// A hostile file: thousands of scans that each make the decoder
// pass over every block, for a few dozen bytes each. It is refused once its
// passes are more than any real picture has, whatever its size, while a
// picture of the same size and an ordinary scan script decodes.
TEST(JpegDecoder, APictureOfTooManyPassesIsRefused)
{
    struct Case {
        const char* name;
        QByteArray jpeg;
        TPictureRefusal refusal;
    } cases[] = {
        {"thousands of scans", test::ManyScanJpeg(256, 256, 3000), TPictureRefusal::TooManyPasses},
        {"a few dozen scans of single coefficients", test::ManyScanJpeg(256, 256, 60), TPictureRefusal::TooManyPasses},
        {"a small picture of many scans", test::ManyScanJpeg(16, 16, 600), TPictureRefusal::TooManyPasses},
        {"an ordinary progressive picture", encode(pattern(256, 256), {true}), TPictureRefusal::None},
        {"a progressive picture of few scans", test::ManyScanJpeg(256, 256, 20), TPictureRefusal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDecodedPicture decoded = DecodePicture(c.jpeg);
        EXPECT_EQ(decoded.Refusal, c.refusal);
        EXPECT_EQ(decoded.Picture.isNull(), c.refusal != TPictureRefusal::None);
        // The header alone says nothing against it.
        const TPictureHeader header = ReadPictureHeader(c.jpeg);
        EXPECT_EQ(header.Refusal, TPictureRefusal::None);
        EXPECT_TRUE(header.Size.isValid());
        EXPECT_EQ(decoded.FullSize, header.Size);
        EXPECT_EQ(LoadPicture(c.jpeg).isNull(), c.refusal != TPictureRefusal::None);
    }
}

// A header's size is checked before any pixel is made: a picture claiming
// more pixels than any the program takes is refused as too large.
TEST(JpegDecoder, AHeaderClaimingTooManyPixelsIsRefused)
{
    QByteArray jpeg = encode(pattern(16, 8), {});
    // The frame header (SOF0): height and width follow its length and precision.
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    for (int i : {5, 7}) { // 60000 x 60000
        jpeg[sof + i] = char(0xEA);
        jpeg[sof + i + 1] = char(0x60);
    }
    EXPECT_EQ(ReadPictureHeader(jpeg).Refusal, TPictureRefusal::TooLarge);
    EXPECT_EQ(ReadPictureHeader(jpeg).Size, QSize(60000, 60000));
    const TDecodedPicture decoded = DecodePicture(jpeg);
    EXPECT_EQ(decoded.Refusal, TPictureRefusal::TooLarge);
    EXPECT_TRUE(decoded.Picture.isNull());
    TDecodeLimits within;
    within.MaxSize = QSize(15, 8);
    EXPECT_EQ(DecodePicture(encode(pattern(16, 8), {}), within).Refusal, TPictureRefusal::TooLarge);
    within.MaxSize = QSize(8, 16); // either way round
    EXPECT_EQ(DecodePicture(encode(pattern(16, 8), {}), within).Refusal, TPictureRefusal::None);
}

TEST(JpegDecoder, DecodesAtAReducedScaleWhenAsked)
{
    struct Case {
        const char* name;
        QSize size;
        JpegKind kind;
        int eighths;
        QSize scaled;
    } cases[] = {
        {"a quarter", {64, 48}, {}, 2, {16, 12}},
        {"three eighths, rounded up", {65, 49}, {}, 3, {25, 19}},
        {"an eighth of a progressive picture", {64, 48}, {true}, 1, {8, 6}},
        {"half of a turned picture", {64, 48}, {false, JCS_RGB, 6}, 4, {24, 32}},
        {"full size", {64, 48}, {}, 8, {64, 48}},
        {"beyond full size is full size", {64, 48}, {}, 12, {64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDecodeLimits limits;
        limits.Eighths = c.eighths;
        const TDecodedPicture decoded = DecodePicture(encode(pattern(c.size.width(), c.size.height()), c.kind), limits);
        ASSERT_EQ(decoded.Refusal, TPictureRefusal::None);
        EXPECT_EQ(decoded.Picture.size(), c.scaled);
        EXPECT_EQ(decoded.FullSize, c.kind.orientation >= 5 ? c.size.transposed() : c.size);
    }
}

TEST(JpegDecoder, DamagedOrCancelledGivesNoPicture)
{
    const QByteArray jpeg = encode(pattern(64, 64), {true});
    std::atomic<bool> cancelled{true};
    TDecodeLimits limits;
    limits.Cancel = &cancelled;
    EXPECT_EQ(DecodePicture(jpeg, limits).Refusal, TPictureRefusal::Cancelled);
    struct Case {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"signature only", QByteArray("\xFF\xD8\xFF", 3)},
        {"header cut short", jpeg.left(100)},
        {"no frame", QByteArray("\xFF\xD8\xFF\xD9", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodePicture(c.data).Refusal, TPictureRefusal::Unreadable);
        EXPECT_EQ(ReadPictureHeader(c.data).Refusal, TPictureRefusal::Unreadable);
    }
    // Cut inside its scans, a picture shows what was read, as other readers do.
    EXPECT_EQ(DecodePicture(jpeg.left(jpeg.size() * 2 / 3)).Refusal, TPictureRefusal::None);
}

} // namespace
} // namespace kavro
