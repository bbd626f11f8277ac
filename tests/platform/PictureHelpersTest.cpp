// Normalising inserted pictures, alpha loading and the size arithmetic.
#include "platform/picture/PictureHelpers.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/PictureFormat.h"

#include "tests/support/PictureBytes.h"

#include <gtest/gtest.h>

#include <climits>

namespace kavro {
namespace {

using test::BytesOf;
using test::Solid;
using test::StreamOf;

// MulDiv computes a times b over c rounded to the nearest integer, with halves rounded away from
// zero. For example, 389*500/1000 is 194.5 and gives 195, 3*1/2 gives 2, and -3*1/2 gives -2. A
// zero divisor gives -1, and so does a quotient that does not fit in int (INT_MAX*2/1).
// INT_MAX*2/2 still comes back exact, so the product is held wider than int.
TEST(PictureHelpers, MulDivRoundsToNearest)
{
    struct Case {
        int a, b, c, result;
    } cases[] = {
        {382, 500, 1000, 191}, {389, 500, 1000, 195}, {3, 1, 2, 2},      {-3, 1, 2, -2},
        {1, 1, 3, 0},          {2, 1, 3, 1},          {7, 1, 0, -1},     {INT_MAX, 2, 1, -1},
        {INT_MAX, 2, 2, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(PictureHelpers, NormalizePicture)
{
    const QByteArray jpeg600 = SaveJpeg(Solid(600, 300, qRgb(20, 90, 200)), 98);
    // This picture is 2000 pixels wide, over the 1024 limit passed below; scaled to 1024 wide, its
    // height is 100*1024/2000 = 51.2, which becomes 51.
    const QByteArray png2000 = SavePng(Solid(2000, 100, qRgb(20, 90, 200)), 1);
    const QByteArray png300 = SavePng(Solid(300, 30, qRgb(20, 90, 200)), 0);
    struct Case {
        const char* name;
        QByteArray data;
        const char* sourceFormat;
        const char* format;
        QString endFormat;
        TPictureFormat endContent;
        bool bytesKept;
        int w, h;
    } cases[] = {
        {"narrow JPEG re-encoded", jpeg600, ".JPG", ".jpg", ".jpg", TPictureFormat::Jpeg, false,
         600, 300},
        {"wide PNG resampled and kept PNG", png2000, ".png", ".PNG", ".png", TPictureFormat::Png,
         false, 1024, 51},
        {"narrow PNG kept as it is", png300, ".png", ".png", ".png", TPictureFormat::Png, true,
         300, 30},
        {"JPEG named .png saved as a real PNG", jpeg600, ".png", ".png", ".png",
         TPictureFormat::Png, false, 600, 300},
        {"PNG into a JPEG page", png300, ".png", ".jpg", ".jpg", TPictureFormat::Jpeg, false,
         300, 30},
        {"other formats become JPEG", png300, ".gif", ".gif", ".jpg", TPictureFormat::Jpeg,
         false, 300, 30},
    };
    // Every case succeeds. Only the narrow PNG whose name and content agree comes out byte for
    // byte as it went in; every other result is re-encoded so its content matches the returned
    // format.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s = StreamOf(c.data);
        QString format = QString::fromLatin1(c.format);
        int w = 0, h = 0;
        ASSERT_TRUE(NormalizePicture(&s, QString::fromLatin1(c.sourceFormat), format, 1024, 90,
                                     w, h));
        EXPECT_EQ(format, c.endFormat);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        const QByteArray out = BytesOf(s);
        EXPECT_EQ(out == c.data, c.bytesKept);
        EXPECT_EQ(DetectPictureFormat(out), c.endContent);
        EXPECT_EQ(LoadPicture(out).size(), QSize(c.w, c.h));
    }

    TMemoryStream garbage = StreamOf(QByteArray("no picture here"));
    QString format = QStringLiteral(".jpg");
    int w = -7, h = -7;
    // A failed normalisation leaves the stream's bytes and the size outputs untouched, which the
    // -7 values show.
    EXPECT_FALSE(NormalizePicture(&garbage, ".jpg", format, 1024, 90, w, h));
    EXPECT_EQ(BytesOf(garbage), QByteArray("no picture here"));
    EXPECT_EQ(w, -7);
    TMemoryStream empty;
    // An empty stream and a null stream both fail, like an unreadable one.
    EXPECT_FALSE(NormalizePicture(&empty, ".jpg", format, 1024, 90, w, h));
    EXPECT_FALSE(NormalizePicture(nullptr, ".jpg", format, 1024, 90, w, h));
}

TEST(PictureHelpers, LoadBitmapWithAlphaKeepsTransparency)
{
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(qRgba(10, 20, 30, 77));
    // Alpha 77 must survive saving as PNG and loading back, pixel for pixel.
    TMemoryStream s = StreamOf(SavePng(img, 6));
    QImage bitmap;
    ASSERT_TRUE(LoadBitmapWithAlpha(bitmap, &s));
    EXPECT_EQ(bitmap.size(), QSize(4, 4));
    EXPECT_EQ(bitmap.pixel(2, 2), qRgba(10, 20, 30, 77));
    TMemoryStream empty;
    EXPECT_FALSE(LoadBitmapWithAlpha(bitmap, &empty));
    EXPECT_FALSE(LoadBitmapWithAlpha(bitmap, nullptr));
}

} // namespace
} // namespace kavro
