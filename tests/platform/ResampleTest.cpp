// Our resampling filters, checked against ImageMagick's and on pictures
// whose right result is known.
#include "platform/picture/PictureCodec.h"
#include "platform/picture/Resample.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <cstdio>

namespace kavro {
namespace {

// Tests that need ImageMagick look for it only at this path and are skipped, not failed, when it
// is missing.
const char* const kImageMagick = "/usr/bin/convert";

TEST(Resample, Lanczos3ReductionMatchesImageMagick)
{
    if (!QFile::exists(QString::fromLatin1(kImageMagick)))
        GTEST_SKIP() << "ImageMagick is not installed";
    test::TempDir dir;
    const QString in = QString::fromStdString(dir.file("photo.png"));
    const QImage source = test::PhotographLike(640, 480);
    ASSERT_TRUE(source.save(in, "PNG"));
    struct Case {
        int w, h;
    } cases[] = {{510, 383}, {213, 160}, {97, 71}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const QString out = QString::fromStdString(dir.file("im.png"));
        QProcess im;
        // In the geometry, "!" makes ImageMagick take exactly w by h and ignore the aspect ratio;
        // the PNG24: prefix makes it write plain 8-bit RGB.
        im.start(QString::fromLatin1(kImageMagick),
                 {in, QStringLiteral("-filter"), QStringLiteral("Lanczos"),
                  QStringLiteral("-resize"), QStringLiteral("%1x%2!").arg(c.w).arg(c.h),
                  QStringLiteral("PNG24:") + out});
        // A run longer than 60 seconds makes waitForFinished return false and fails this size.
        ASSERT_TRUE(im.waitForFinished(60000));
        ASSERT_EQ(im.exitCode(), 0) << im.readAllStandardError().toStdString();
        const QImage reference(out);
        ASSERT_EQ(reference.size(), QSize(c.w, c.h));
        const QImage ours = ResamplePicture(source, c.w, c.h, TResampleFilter::Lanczos3);
        const double db = test::Psnr(ours, reference);
        // The PSNR is also recorded as a test property and printed, so it can be followed even
        // when it passes.
        EXPECT_GE(db, 35.0);
        RecordProperty("psnr_" + std::to_string(c.w), std::to_string(db));
        std::printf("PSNR at %dx%d: %.1f dB\n", c.w, c.h, db);
    }
}

TEST(Resample, FlatPicturesStayFlatWithEveryFilter)
{
    QImage flat(37, 23, QImage::Format_RGB32);
    // On a flat picture, any filter whose weights sum to one gives back the same colour; weights
    // that do not, or bad rounding, shift a channel.
    flat.fill(qRgb(200, 100, 3));
    struct Case {
        TResampleFilter filter;
        int w, h;
    } cases[] = {
        {TResampleFilter::Lanczos3, 10, 7},   {TResampleFilter::Lanczos3, 90, 50},
        {TResampleFilter::Bilinear, 5, 40},   {TResampleFilter::Bilinear, 74, 3},
        {TResampleFilter::Nearest, 11, 11},   {TResampleFilter::Nearest, 100, 1},
        {TResampleFilter::Lanczos3, 1, 1},
    };
    for (const Case& c : cases) {
        const QImage out = ResamplePicture(flat, c.w, c.h, c.filter);
        ASSERT_EQ(out.size(), QSize(c.w, c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(out.pixel(x, y), qRgb(200, 100, 3))
                    << int(c.filter) << " " << c.w << "x" << c.h << " at " << x << "," << y;
    }
}

TEST(Resample, SizesAreAtLeastOnePixel)
{
    const QImage src = test::PhotographLike(8, 8);
    // A width of 0 and a height of -5 are both raised to 1, while a null source gives a null
    // picture.
    EXPECT_EQ(ResamplePicture(src, 0, -5, TResampleFilter::Lanczos3).size(), QSize(1, 1));
    EXPECT_TRUE(ResamplePicture(QImage(), 5, 5, TResampleFilter::Bilinear).isNull());
}

TEST(Resample, NearestAndBilinearPickTheRightSourcePixels)
{
    // Columns 0..7 of distinct greys.
    QImage ramp(8, 1, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x)
        ramp.setPixel(x, 0, qRgb(x * 30, x * 30, x * 30));
    // Halving: nearest takes the right pixel of each pair (centre 2x + 1
    // falls on its left edge); bilinear, its triangle widened to two source
    // pixels, weighs the pair 3:3 and their outer neighbours 1:1, which away
    // from the edges is the pair's mean.
    const QImage nearest = ResamplePicture(ramp, 4, 1, TResampleFilter::Nearest);
    const QImage bilinear = ResamplePicture(ramp, 4, 1, TResampleFilter::Bilinear);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(qRed(nearest.pixel(x, 0)), (2 * x + 1) * 30) << x;
    // At column 0 the left outer neighbour lies outside the picture, so only weights 3, 3 and 1
    // remain over 0, 30 and 60: 150 / 7, about 21.4.
    EXPECT_NEAR(qRed(bilinear.pixel(0, 0)), (0 * 3 + 30 * 3 + 60) / 7.0, 1);
    // Column 1 weighs source pixels 1 to 4 (30, 60, 90, 120) by 1, 3, 3 and 1: 600 / 8 = 75.
    EXPECT_NEAR(qRed(bilinear.pixel(1, 0)), 75, 1);
    EXPECT_NEAR(qRed(bilinear.pixel(2, 0)), 135, 1);
    // Doubling with nearest repeats every pixel.
    const QImage doubled = ResamplePicture(ramp, 16, 2, TResampleFilter::Nearest);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(doubled.pixel(x, 1), ramp.pixel(x / 2, 0)) << x;
}

TEST(Resample, TransparentPixelsLendNoColour)
{
    // Left half transparent red, right half opaque blue.
    QImage img(40, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            img.setPixel(x, y, x < 20 ? qRgba(255, 0, 0, 0) : qRgba(0, 0, 255, 255));
    for (TResampleFilter f : {TResampleFilter::Lanczos3, TResampleFilter::Bilinear}) {
        const QImage out = ResamplePicture(img, 13, 4, f);
        ASSERT_TRUE(out.hasAlphaChannel());
        for (int x = 0; x < 13; ++x) {
            const QRgb p = out.pixel(x, 2);
            // Nearly transparent pixels are skipped, since their colour barely shows.
            if (qAlpha(p) > 8) {
                EXPECT_LE(qRed(p), 8) << "filter " << int(f) << " x " << x;
            }
        }
        // Lanczos3 stretched by 40/13 reaches about 9.2 source pixels each side. Column 0 centres
        // at 1.5 and column 12 at 38.5, so each reads only its own half.
        EXPECT_EQ(qAlpha(out.pixel(0, 2)), 0);
        EXPECT_EQ(out.pixel(12, 2), qRgba(0, 0, 255, 255));
    }
}

} // namespace
} // namespace kavro
