// The picture effect record, its sizes and the renderer.
#include "model/PictureEffect.h"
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

TEST(PictureEffect, NewRecordAndShadowStyles)
{
    const TIPictureEffectInfo info;
    EXPECT_EQ(info.EffectType, 800);
    EXPECT_EQ(info.CropX2, -1);
    EXPECT_EQ(info.CurrentW, -1);
    EXPECT_EQ(info.DropShadowStyle, 900);
    EXPECT_EQ(info.BorderSize, 1);
    EXPECT_EQ(info.PictureAlign, 700);
    EXPECT_FLOAT_EQ(info.ZoomRatio, 1.0f);

    struct Case {
        TIDropShadowStyle style;
        float width;
        int intensity;
    } cases[] = {
        {dssNone, 0.0f, 0},          {dssDiscreetSoft, 2.5f, 20}, {dssDiscreetMedium, 2.5f, 60},
        {dssDiscreetHard, 2.5f, 100}, {dssSoft, 6.0f, 20},        {dssMedium, 6.0f, 60},
        {dssHard, 6.0f, 100},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(DropShadowParams(c.style).Width, c.width) << c.style;
        EXPECT_EQ(DropShadowParams(c.style).Intensity, c.intensity) << c.style;
    }

    TIPictureEffectInfo copy;
    TIPictureEffectInfo changed;
    changed.CropX = 5;
    changed.BorderColor = 0x123456;
    copy.Assign(&changed);
    EXPECT_EQ(copy.CropX, 5);
    EXPECT_EQ(copy.BorderColor, 0x123456u);
    copy.Assign(nullptr);
    EXPECT_EQ(copy.CropX, 5);
}

TEST(PictureEffect, BaseSizeSwapsForQuarterTurns)
{
    struct Case {
        int degrees, baseW, baseH;
    } cases[] = {{0, 300, 100}, {90, 100, 300}, {180, 300, 100}, {270, 100, 300}};
    for (const Case& c : cases) {
        TIPictureEffectInfo info;
        info.CropX = 50;
        info.CropY = 20;
        info.CropX2 = 350;
        info.CropY2 = 120;
        info.RotateDegree = c.degrees;
        EXPECT_EQ(info.BaseW(), c.baseW) << c.degrees;
        EXPECT_EQ(info.BaseH(), c.baseH) << c.degrees;
    }
}

TEST(PictureEffect, DecorationSize)
{
    struct Case {
        const char* name;
        TIEffectType effect;
        float shadow;
        int border;
        int size;
    } cases[] = {
        {"discreet shadow and square border 3", effectSquareBorder, 2.5f, 3, 17},
        {"shadow 6 without border", effectPlain, 6.0f, 3, 18},
        {"square border only", effectSquareBorder, 0.0f, 1, 2},
        {"curved border adds nothing", effectCurvedBorder, 0.0f, 4, 0},
        {"nothing", effectPlain, 0.0f, 1, 0},
        // Numbers no dialog gives, as a crafted document holds them.
        {"border beyond the largest", effectSquareBorder, 0.0f, INT_MAX, 2 * kMaxBorderSize},
        {"shadow beyond the largest", effectPlain, 1e30f, 1, int((kMaxDropShadowWidth + 3) * 2)},
        {"shadow that is no number", effectPlain, NAN, 1, 0},
    };
    for (const Case& c : cases) {
        TIPictureEffectInfo info;
        info.EffectType = c.effect;
        info.DropShadowWidth = c.shadow;
        info.BorderSize = c.border;
        EXPECT_EQ(GetDecorationSize(info), c.size) << c.name;
    }
}

TEST(PictureEffect, RotatingTheRecord)
{
    struct Case {
        const char* name;
        int startDegree, currentW, currentH;
        int cropW, cropH; // -1: not yet rendered
        int degrees, maxWidth;
        int endDegree, endW, endH;
    } cases[] = {
        {"quarter turn", 0, 400, 300, -1, -1, 90, 500, 90, 300, 400},
        {"second quarter turn", 90, 300, 400, -1, -1, 90, 500, 180, 400, 300},
        {"back a quarter", 0, 400, 300, -1, -1, -90, 500, 270, 300, 400},
        {"more than a full turn", 270, 400, 300, -1, -1, 450, 500, 0, 300, 400},
        // Fitting keeps the proportions of the cropped picture, not the original's.
        {"half turn fitted", 0, 400, 100, 800, 200, 180, 200, 180, 200, 50},
        {"quarter turn fitted", 0, 400, 100, 800, 200, 90, 60, 90, 60, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIPictureEffectInfo info;
        info.OriginalW = 1000;
        info.OriginalH = 1000;
        info.RotateDegree = c.startDegree;
        info.CurrentW = c.currentW;
        info.CurrentH = c.currentH;
        if (c.cropW > 0) {
            info.CropX2 = c.cropW;
            info.CropY2 = c.cropH;
        }
        RotatePictureEffect(info, c.degrees, c.maxWidth);
        EXPECT_EQ(info.RotateDegree, c.endDegree);
        EXPECT_EQ(info.CurrentW, c.endW);
        EXPECT_EQ(info.CurrentH, c.endH);
    }
}

struct Rendered {
    bool ok;
    QImage image;
    TIPictureEffectInfo info;
};

Rendered render(const QImage& picture, TIPictureEffectInfo info, int maxWidth)
{
    TMemoryStream s = StreamOf(SavePng(picture, 1));
    s.SetPosition(s.GetSize()); // the renderer reads from the start itself
    Rendered r{false, {}, info};
    r.ok = RenderPictureEffect(r.image, r.info, &s, maxWidth);
    return r;
}

TEST(PictureEffect, RenderedSizes)
{
    struct Case {
        const char* name;
        int w, h;
        int maxWidth;
        TIDropShadowStyle shadow;
        TIEffectType effect;
        int border;
        int rotate;
        int currentW, currentH;   // of the picture without decoration
        int canvasW, canvasH;
    } cases[] = {
        {"soft shadow", 1000, 500, 400, dssSoft, effectPlain, 1, 0, 382, 191, 400, 209},
        {"no decoration", 1000, 500, 400, dssNone, effectPlain, 1, 0, 400, 200, 400, 200},
        {"hard discreet shadow", 1000, 500, 400, dssDiscreetHard, effectPlain, 1, 0, 389, 195,
         399, 205},
        {"never upscaled", 300, 200, 1000, dssNone, effectPlain, 1, 0, 300, 200, 300, 200},
        {"square border", 300, 200, 1000, dssNone, effectSquareBorder, 3, 0, 300, 200, 306, 206},
        {"square border at the limit", 300, 200, 300, dssNone, effectSquareBorder, 3, 0, 294,
         196, 300, 202},
        {"border and shadow", 1000, 500, 400, dssMedium, effectSquareBorder, 2, 0, 378, 189, 400,
         211},
        {"quarter turn", 300, 200, 1000, dssNone, effectPlain, 1, 90, 200, 300, 200, 300},
        {"quarter turn fitted", 600, 200, 100, dssNone, effectPlain, 1, 270, 100, 300, 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIPictureEffectInfo info;
        info.DropShadowWidth = DropShadowParams(c.shadow).Width;
        info.DropShadowIntensity = DropShadowParams(c.shadow).Intensity;
        info.EffectType = c.effect;
        info.BorderSize = c.border;
        info.RotateDegree = c.rotate;
        const Rendered r = render(Solid(c.w, c.h, qRgb(0, 128, 0)), info, c.maxWidth);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.info.OriginalW, c.w);
        EXPECT_EQ(r.info.OriginalH, c.h);
        EXPECT_EQ(r.info.CropX2, c.w);
        EXPECT_EQ(r.info.CropY2, c.h);
        EXPECT_EQ(r.info.CurrentW, c.currentW);
        EXPECT_EQ(r.info.CurrentH, c.currentH);
        EXPECT_EQ(r.image.size(), QSize(c.canvasW, c.canvasH));
        EXPECT_EQ(r.image.hasAlphaChannel(), c.shadow != dssNone);
    }
}

// A large JPEG shown much smaller decodes at a reduced scale: it renders as
// its full decode does (the same record, within 45 dB), whatever the crop,
// turn and shadow, and at full scale where a reduced one would not fall on
// whole pixels.
TEST(PictureEffect, ALargeJpegRendersAsItsFullDecodeDoes)
{
    const QByteArray jpeg = SaveJpeg(test::PhotographLike(1600, 1200), 90);
    // The same pixels, decoded at full size and kept losslessly.
    const QByteArray full = SavePng(LoadPicture(jpeg), 1);
    struct Case {
        const char* name;
        QRect crop; // empty: the whole picture
        int rotate;
        int maxWidth;
        TIDropShadowStyle shadow;
    } cases[] = {
        {"whole, small", {}, 0, 100, dssNone},
        {"whole, with a shadow", {}, 0, 213, dssSoft},
        {"crop on whole blocks", QRect(QPoint(16, 8), QPoint(1215, 907)), 0, 150, dssNone},
        {"crop off the blocks", QRect(QPoint(3, 5), QPoint(1202, 904)), 0, 150, dssNone},
        {"quarter turn", {}, 90, 150, dssNone},
        {"turned a third of a quarter", {}, 30, 150, dssNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIPictureEffectInfo info;
        if (!c.crop.isEmpty()) {
            info.CropX = c.crop.left();
            info.CropY = c.crop.top();
            info.CropX2 = c.crop.right() + 1;
            info.CropY2 = c.crop.bottom() + 1;
        }
        info.RotateDegree = c.rotate;
        info.DropShadowWidth = DropShadowParams(c.shadow).Width;
        info.DropShadowIntensity = DropShadowParams(c.shadow).Intensity;
        TIPictureEffectInfo fromJpeg = info, fromFull = info;
        QImage ours, reference;
        TMemoryStream jpegStream = StreamOf(jpeg), fullStream = StreamOf(full);
        ASSERT_TRUE(RenderPictureEffect(ours, fromJpeg, &jpegStream, c.maxWidth));
        ASSERT_TRUE(RenderPictureEffect(reference, fromFull, &fullStream, c.maxWidth));
        for (auto field : {&TIPictureEffectInfo::OriginalW, &TIPictureEffectInfo::OriginalH,
                           &TIPictureEffectInfo::CropX, &TIPictureEffectInfo::CropY, &TIPictureEffectInfo::CropX2,
                           &TIPictureEffectInfo::CropY2, &TIPictureEffectInfo::CurrentW,
                           &TIPictureEffectInfo::CurrentH, &TIPictureEffectInfo::RotateDegree})
            EXPECT_EQ(fromJpeg.*field, fromFull.*field);
        ASSERT_EQ(ours.size(), reference.size());
        EXPECT_GE(test::Psnr(ours, reference), 45.0);
    }
}

TEST(PictureEffect, CropIsTakenFromThePictureAndClamped)
{
    // Left half red, right half blue.
    QImage img(400, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            img.setPixel(x, y, x < 200 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    struct Case {
        const char* name;
        int x, y, x2, y2;
        int endX, endY, endX2, endY2;
        QRgb colour; // of the rendered middle
    } cases[] = {
        {"right half", 200, 0, 400, 200, 200, 0, 400, 200, qRgb(0, 0, 255)},
        {"over the edge", 250, 50, 5000, 5000, 250, 50, 400, 200, qRgb(0, 0, 255)},
        {"outside", 900, 900, 1000, 1000, 0, 0, 400, 200, qRgb(255, 0, 255)},
        {"empty", 30, 30, 30, 30, 0, 0, 400, 200, qRgb(255, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIPictureEffectInfo info;
        info.CropX = c.x;
        info.CropY = c.y;
        info.CropX2 = c.x2;
        info.CropY2 = c.y2;
        const Rendered r = render(img, info, 1000);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.info.CropX, c.endX);
        EXPECT_EQ(r.info.CropY, c.endY);
        EXPECT_EQ(r.info.CropX2, c.endX2);
        EXPECT_EQ(r.info.CropY2, c.endY2);
        EXPECT_EQ(r.image.size(), QSize(c.endX2 - c.endX, c.endY2 - c.endY));
        if (c.colour != qRgb(255, 0, 255)) { // whole picture: both halves
            EXPECT_EQ(r.image.pixel(r.image.width() / 2, r.image.height() / 2), c.colour);
        }
    }
}

TEST(PictureEffect, BorderColourRunsAlongEveryEdge)
{
    TIPictureEffectInfo info;
    info.EffectType = effectSquareBorder;
    info.BorderSize = 3;
    info.BorderColor = 0x0000FF; // stored as 0x00BBGGRR: red
    const Rendered r = render(Solid(60, 40, qRgb(0, 128, 0)), info, 1000);
    ASSERT_TRUE(r.ok);
    const QImage& img = r.image;
    ASSERT_EQ(img.size(), QSize(66, 46));
    for (int i = 0; i < 3; ++i) {
        for (int x = 0; x < 66; ++x) {
            ASSERT_EQ(img.pixel(x, i), qRgb(255, 0, 0)) << "top " << x;
            ASSERT_EQ(img.pixel(x, 45 - i), qRgb(255, 0, 0)) << "bottom " << x;
        }
        for (int y = 0; y < 46; ++y) {
            ASSERT_EQ(img.pixel(i, y), qRgb(255, 0, 0)) << "left " << y;
            ASSERT_EQ(img.pixel(65 - i, y), qRgb(255, 0, 0)) << "right " << y;
        }
    }
    EXPECT_EQ(img.pixel(3, 3), qRgb(0, 128, 0));
    EXPECT_EQ(img.pixel(62, 42), qRgb(0, 128, 0));
}

TEST(PictureEffect, ShadowFallsBelowAndRight)
{
    struct Case {
        TIDropShadowStyle style;
        int grey; // colour of the shadow where it is dense
    } cases[] = {{dssSoft, 192}, {dssMedium, 128}, {dssHard, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        TIPictureEffectInfo info;
        info.DropShadowWidth = DropShadowParams(c.style).Width;
        info.DropShadowIntensity = DropShadowParams(c.style).Intensity;
        const Rendered r = render(Solid(100, 50, qRgb(0, 0, 255)), info, 1000);
        ASSERT_TRUE(r.ok);
        const QImage& img = r.image;
        const int t = 9; // 6 + 3: the picture's place on the canvas
        ASSERT_EQ(img.size(), QSize(100 + 2 * t, 50 + 2 * t));
        // The picture, opaque, in its place.
        EXPECT_EQ(img.pixel(t, t), qRgba(0, 0, 255, 255));
        EXPECT_EQ(img.pixel(t + 99, t + 49), qRgba(0, 0, 255, 255));
        // Right of and below the picture, within the offset of 6: shadow.
        for (QPoint p : {QPoint(t + 102, t + 25), QPoint(t + 50, t + 52)}) {
            const QRgb s = img.pixel(p);
            EXPECT_GT(qAlpha(s), 100) << p.x() << "," << p.y();
            EXPECT_NEAR(qRed(s), c.grey, 2);
            EXPECT_EQ(qRed(s), qBlue(s));
        }
        // Above and left of the picture: clear.
        EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0);
        EXPECT_EQ(qAlpha(img.pixel(t + 50, 3)), 0);
        EXPECT_EQ(qAlpha(img.pixel(3, t + 25)), 0);
    }
}

TEST(PictureEffect, UndecodableOrEmptyPicturesAreReportedAndChangeNothing)
{
    const QByteArray png = SavePng(Solid(10, 10, qRgb(1, 2, 3)), 6);
    struct Case {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"text", QByteArray("not a picture")},
        {"damaged png", png.left(png.size() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s = StreamOf(c.data);
        TIPictureEffectInfo info;
        QImage target = Solid(3, 3, qRgb(9, 9, 9));
        EXPECT_FALSE(RenderPictureEffect(target, info, &s, 400));
        EXPECT_EQ(target.size(), QSize(3, 3));
        EXPECT_EQ(info.OriginalW, -1);
        EXPECT_EQ(info.CropX2, -1);
    }
    QImage target;
    TIPictureEffectInfo info;
    EXPECT_FALSE(RenderPictureEffect(target, info, nullptr, 400));
}

TEST(PictureEffect, DegenerateSizesGiveAtLeastOnePixel)
{
    struct Case {
        const char* name;
        int maxWidth;
        int currentW;
    } cases[] = {{"no room", 0, -1}, {"smaller than the decoration", 5, -1},
                 {"zero current width", 400, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIPictureEffectInfo info;
        info.CurrentW = c.currentW;
        info.CurrentH = c.currentW;
        info.DropShadowWidth = 6.0f;
        info.DropShadowIntensity = 20;
        const Rendered r = render(Solid(50, 1, qRgb(0, 0, 0)), info, c.maxWidth);
        ASSERT_TRUE(r.ok);
        EXPECT_GE(r.info.CurrentW, 1);
        EXPECT_GE(r.info.CurrentH, 1);
    }
}

} // namespace
} // namespace kavro
