// Crop, rotation, canvas, frame, alpha and soft shadow on small pictures
// whose right result is known pixel by pixel.
#include "platform/picture/PictureOps.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// A 4 x 3 picture with a distinct colour in every pixel.
QImage numbered()
{
    QImage img(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            img.setPixel(x, y, qRgb(x * 60, y * 100, 7));
    return img;
}

TEST(PictureOps, CropIsClampedToThePicture)
{
    const QSize size(100, 50);
    struct Case {
        const char* name;
        QRect crop, expected;
    } cases[] = {
        {"inside", QRect(10, 5, 20, 10), QRect(10, 5, 20, 10)},
        {"over the right and bottom edges", QRect(90, 40, 30, 30), QRect(90, 40, 10, 10)},
        {"from a negative corner", QRect(-5, -5, 20, 20), QRect(0, 0, 15, 15)},
        {"entirely outside", QRect(200, 200, 10, 10), QRect(0, 0, 100, 50)},
        {"empty", QRect(10, 10, 0, 0), QRect(0, 0, 100, 50)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampCrop(c.crop, size), c.expected) << c.name;

    const QImage cut = CropPicture(numbered(), QRect(1, 1, 2, 5));
    ASSERT_EQ(cut.size(), QSize(2, 2));
    EXPECT_EQ(cut.pixel(0, 0), numbered().pixel(1, 1));
}

TEST(PictureOps, QuarterTurnsMovePixelsExactly)
{
    const QImage src = numbered();
    // Where the source's top-left pixel lands, and the turned size.
    struct Case {
        double degrees;
        QPoint topLeftGoesTo;
        QPoint topRightGoesTo;
        QSize size;
    } cases[] = {
        {90, {0, 3}, {0, 0}, {3, 4}},    // counter-clockwise
        {-90, {2, 0}, {2, 3}, {3, 4}},   // clockwise
        {270, {2, 0}, {2, 3}, {3, 4}},
        {180, {3, 2}, {0, 2}, {4, 3}},
        {360, {0, 0}, {3, 0}, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const QImage out = RotatePicture(src, c.degrees, true, Qt::white);
        ASSERT_EQ(out.size(), c.size);
        EXPECT_EQ(out.pixel(c.topLeftGoesTo), src.pixel(0, 0));
        EXPECT_EQ(out.pixel(c.topRightGoesTo), src.pixel(3, 0));
    }
}

TEST(PictureOps, FreeAngleRotationFillsCornersWithTheBackground)
{
    QImage black(40, 20, QImage::Format_RGB32);
    black.fill(Qt::black);
    const QImage out = RotatePicture(black, 30, true, Qt::white);
    // 40 cos 30 + 20 sin 30 = 44.6; 40 sin 30 + 20 cos 30 = 37.3
    EXPECT_EQ(out.size(), QSize(45, 37));
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(44, 36), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(22, 18), qRgb(0, 0, 0));
    // Antialiased: the edge has shades between black and white.
    bool shaded = false;
    for (int x = 0; x < out.width(); ++x) {
        const int g = qGray(out.pixel(x, 18));
        shaded = shaded || (g > 20 && g < 235);
    }
    EXPECT_TRUE(shaded);
}

TEST(PictureOps, CanvasFrameAndAlpha)
{
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QImage canvas = ResizeCanvas(red, 8, 6, Qt::white);
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(5, 3), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(1, 2), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(2, 1), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(6, 4), qRgb(255, 255, 255));

    QImage framed = canvas;
    DrawFrame(framed, 2, Qt::blue);
    for (QPoint p : {QPoint(0, 3), QPoint(1, 3), QPoint(7, 3), QPoint(6, 3), QPoint(4, 0),
                     QPoint(4, 1), QPoint(4, 5), QPoint(4, 4)})
        EXPECT_EQ(framed.pixel(p), qRgb(0, 0, 255)) << p.x() << "," << p.y();
    EXPECT_EQ(framed.pixel(2, 2), qRgb(255, 0, 0));

    QImage half(2, 1, QImage::Format_ARGB32);
    half.setPixel(0, 0, qRgba(0, 0, 0, 128));
    half.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const QImage merged = RemoveAlpha(half, Qt::white);
    EXPECT_FALSE(merged.hasAlphaChannel());
    EXPECT_NEAR(qRed(merged.pixel(0, 0)), 127, 1);
    EXPECT_EQ(merged.pixel(1, 0), qRgb(255, 255, 255));

    const QImage cleared = ClearOutside(red, QRect(1, 0, 2, 2));
    EXPECT_EQ(qAlpha(cleared.pixel(0, 0)), 0);
    EXPECT_EQ(cleared.pixel(1, 1), qRgba(255, 0, 0, 255));
}

TEST(PictureOps, SoftShadowFallsBehindAtItsOffset)
{
    // An opaque 20 x 20 square in the middle of a transparent 40 x 40 canvas.
    QImage square(20, 20, QImage::Format_RGB32);
    square.fill(Qt::red);
    const QImage canvas = ClearOutside(ResizeCanvas(square, 40, 40, Qt::transparent),
                                       QRect(10, 10, 20, 20));
    struct Case {
        double radius;
    } cases[] = {{0}, {3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const QImage out = AddSoftShadow(canvas, c.radius, 5, 5, Qt::black);
        // The picture stays on top, untouched.
        EXPECT_EQ(out.pixel(15, 15), qRgba(255, 0, 0, 255));
        EXPECT_EQ(out.pixel(29, 29), qRgba(255, 0, 0, 255));
        // Below and right of it, inside the moved square: shadow.
        EXPECT_GT(qAlpha(out.pixel(32, 32)), 150);
        EXPECT_EQ(qRed(out.pixel(32, 32)), 0);
        // Above and left, away from the offset: nothing.
        EXPECT_EQ(qAlpha(out.pixel(5, 5)), 0);
        EXPECT_EQ(qAlpha(out.pixel(12, 8)), 0);
    }
    // A hard shadow ends sharply, a soft one fades out past the edge.
    const QImage hard = AddSoftShadow(canvas, 0, 5, 5, Qt::black);
    const QImage soft = AddSoftShadow(canvas, 3, 5, 5, Qt::black);
    EXPECT_EQ(qAlpha(hard.pixel(36, 20)), 0);
    EXPECT_GT(qAlpha(soft.pixel(35, 20)), 0);
    EXPECT_LT(qAlpha(soft.pixel(35, 20)), 255);
}

} // namespace
} // namespace kavro
