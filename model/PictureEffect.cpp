#include "model/PictureEffect.h"

#include "platform/picture/PictureHelpers.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/PictureOps.h"
#include "platform/picture/Resample.h"

#include <algorithm>

namespace kavro {

namespace {

// Grey levels of the soft and medium shadows.
constexpr int kSoftShadowGrey = 192;
constexpr int kMediumShadowGrey = 128;

int normalisedDegrees(int degrees)
{
    return ((degrees % 360) + 360) % 360;
}

} // namespace

TDropShadowParams DropShadowParams(TIDropShadowStyle style)
{
    switch (style) {
    case dssDiscreetSoft: return {2.5f, kShadowIntensitySoft};
    case dssDiscreetMedium: return {2.5f, kShadowIntensityMedium};
    case dssDiscreetHard: return {2.5f, kShadowIntensityHard};
    case dssSoft: return {6.0f, kShadowIntensitySoft};
    case dssMedium: return {6.0f, kShadowIntensityMedium};
    case dssHard: return {6.0f, kShadowIntensityHard};
    case dssNone: break;
    }
    return {0.0f, 0};
}

int TIPictureEffectInfo::BaseW() const
{
    return RotateDegree % 180 != 0 ? CropY2 - CropY : CropX2 - CropX;
}

int TIPictureEffectInfo::BaseH() const
{
    return RotateDegree % 180 != 0 ? CropX2 - CropX : CropY2 - CropY;
}

void TIPictureEffectInfo::Assign(const TIPictureEffectInfo* source)
{
    if (source && source != this)
        *this = *source;
}

namespace {

int borderSizeOf(const TIPictureEffectInfo& info) { return std::clamp(info.BorderSize, 0, kMaxBorderSize); }

float shadowWidthOf(const TIPictureEffectInfo& info)
{
    return info.DropShadowWidth > 0 ? std::min(info.DropShadowWidth, kMaxDropShadowWidth) : 0.0f;
}

} // namespace

void ClampDecoration(TIPictureEffectInfo& info)
{
    info.BorderSize = borderSizeOf(info);
    info.DropShadowWidth = shadowWidthOf(info);
}

int GetDecorationSize(const TIPictureEffectInfo& info)
{
    int size = 0;
    if (shadowWidthOf(info) > 0)
        size = int((shadowWidthOf(info) + 3) * 2);
    if (info.EffectType == effectSquareBorder)
        size += 2 * borderSizeOf(info);
    return size;
}

void RotatePictureEffect(TIPictureEffectInfo& info, int degrees, int maxWidth)
{
    // Quarter turns either way exchange width and height.
    if (normalisedDegrees(degrees) % 180 == 90)
        std::swap(info.CurrentW, info.CurrentH);
    info.RotateDegree = normalisedDegrees(info.RotateDegree + degrees);
    if (maxWidth < info.CurrentW) {
        // Keep the proportions of the picture as now shown: the crop, turned.
        int baseW = info.BaseW(), baseH = info.BaseH();
        if (info.CropX2 < 0 || info.CropY2 < 0 || baseW <= 0 || baseH <= 0) {
            baseW = info.CurrentW; // crop not known yet: the shown size has it
            baseH = info.CurrentH;
        }
        info.CurrentW = std::max(maxWidth, 1);
        info.CurrentH = std::max(MulDiv(info.CurrentW, baseH, std::max(baseW, 1)), 1);
    }
}

namespace {

// A JPEG much larger than where it is shown decodes at a reduced scale (its
// DCT scaling) when the reduced picture still holds this many times the
// pixels shown each way: the resampler then does the shaping, and a
// photograph's render stays above 50 dB (PSNR) of the full decode's.
constexpr int kScaleMargin = 3;

// The smallest of 1/8, 1/4 and 1/2 (the scales libjpeg-turbo has its fast
// code for) that keeps kScaleMargin times the shown size of the crop, and
// on whose pixels the picture's and the crop's edges fall exactly (a turned
// or mirrored photograph counts from its other edges); 8 when none does.
int reducedEighths(QSize full, const QRect& crop, QSize shown)
{
    for (int eighths : {1, 2, 4}) {
        bool exact = true;
        for (int edge : {full.width(), full.height(), crop.left(), crop.top(), crop.right() + 1, crop.bottom() + 1})
            exact = exact && (edge * eighths) % 8 == 0;
        if (exact && int64_t(crop.width()) * eighths >= int64_t(8) * kScaleMargin * shown.width()
            && int64_t(crop.height()) * eighths >= int64_t(8) * kScaleMargin * shown.height())
            return eighths;
    }
    return 8;
}

// The rendered size without decoration, from the size of the turned crop.
QSize shownSize(const TIPictureEffectInfo& info, QSize turned, int maxWidth)
{
    const int baseW = turned.width(), baseH = turned.height();
    const int d = GetDecorationSize(info);
    int w = std::min(info.CurrentW, maxWidth);
    int h = MulDiv(baseH, w, baseW);
    if (w + d > maxWidth) {
        w = maxWidth - d;
        h = MulDiv(w, baseH, baseW);
    }
    return {std::max(w, 1), std::max(h, 1)};
}

} // namespace

bool RenderPictureEffect(QImage& target, TIPictureEffectInfo& info, TStream* picture,
                         int maxWidth)
{
    if (!picture || picture->GetSize() <= 0)
        return false;
    QByteArray bytes(qsizetype(picture->GetSize()), Qt::Uninitialized);
    picture->SetPosition(0);
    if (picture->Read(bytes.data(), bytes.size()) != bytes.size())
        return false;
    // A JPEG's size is read from its header, so that it can be decoded at
    // the scale it is shown at; other pictures are decoded first.
    const TPictureHeader header = ReadPictureHeader(bytes);
    const bool jpeg = header.Format == TPictureFormat::Jpeg;
    TDecodedPicture decoded;
    if (!jpeg)
        decoded = DecodePicture(bytes);
    if (jpeg ? header.Refusal != TPictureRefusal::None : decoded.Picture.isNull())
        return false;
    const QSize full = jpeg ? header.Size : decoded.Picture.size();

    // The record as it will be: the original's size, and a crop from another
    // picture or a damaged record held to what lies inside this one (the
    // whole picture when nothing does).
    TIPictureEffectInfo next = info;
    next.OriginalW = full.width();
    next.OriginalH = full.height();
    if (next.CropX2 == -1 || next.CropY2 == -1) {
        next.CropX2 = full.width();
        next.CropY2 = full.height();
    }
    const QRect crop = ClampCrop(QRect(QPoint(next.CropX, next.CropY), QPoint(next.CropX2 - 1, next.CropY2 - 1)),
                                 full);
    next.CropX = crop.left();
    next.CropY = crop.top();
    next.CropX2 = crop.left() + crop.width();
    next.CropY2 = crop.top() + crop.height();
    next.RotateDegree = normalisedDegrees(next.RotateDegree);

    // Quarter turns keep every pixel, so the shown size is known before
    // decoding and a large picture may decode at a reduced scale; other
    // angles are turned at full size.
    const bool quarter = next.RotateDegree % 90 == 0;
    const QSize turned = next.RotateDegree % 180 != 0 ? crop.size().transposed() : crop.size();
    if (quarter && (next.CurrentW <= 0 || next.CurrentH <= 0)) {
        next.CurrentW = turned.width();
        next.CurrentH = turned.height();
    }
    TDecodeLimits limits;
    if (jpeg) {
        if (quarter) {
            const QSize shown = shownSize(next, turned, maxWidth);
            limits.Eighths = reducedEighths(full, crop, next.RotateDegree % 180 != 0 ? shown.transposed() : shown);
        }
        decoded = DecodePicture(bytes, limits);
        if (decoded.Picture.isNull() || decoded.FullSize != full)
            return false;
    }
    QImage img = std::move(decoded.Picture);
    const int eighths = limits.Eighths;
    img = CropPicture(img, QRect(crop.left() * eighths / 8, crop.top() * eighths / 8, crop.width() * eighths / 8,
                                 crop.height() * eighths / 8));
    if (next.RotateDegree != 0)
        img = RotatePicture(img, -next.RotateDegree, true, Qt::white);

    if (next.CurrentW <= 0 || next.CurrentH <= 0) {
        next.CurrentW = img.width();
        next.CurrentH = img.height();
    }
    // The turned crop gives the proportions (for quarter turns BaseW x BaseH).
    const QSize shown = shownSize(next, quarter ? turned : img.size(), maxWidth);
    img = ResamplePicture(img, shown.width(), shown.height(), TResampleFilter::Lanczos3);
    info = next;
    info.CurrentW = img.width();
    info.CurrentH = img.height();

    if (info.EffectType == effectSquareBorder) {
        const int b = borderSizeOf(info);
        img = RemoveAlpha(img, Qt::white);
        img = ResizeCanvas(img, img.width() + 2 * b, img.height() + 2 * b, Qt::white);
        DrawFrame(img, b, TColorToQColor(info.BorderColor));
    }

    if (shadowWidthOf(info) > 0) {
        const float s = shadowWidthOf(info);
        const int t = int(s + 3);
        const int pw = img.width(), ph = img.height();
        img = ResizeCanvas(img, pw + 2 * t, ph + 2 * t, Qt::transparent);
        img = ClearOutside(img, QRect(t, t, pw, ph));
        const int offset = int(s);
        switch (info.DropShadowIntensity) {
        case kShadowIntensitySoft:
            img = AddSoftShadow(img, s * 0.5, offset, offset,
                                QColor(kSoftShadowGrey, kSoftShadowGrey, kSoftShadowGrey));
            break;
        case kShadowIntensityMedium:
            img = AddSoftShadow(img, s * 0.5, offset, offset,
                                QColor(kMediumShadowGrey, kMediumShadowGrey, kMediumShadowGrey));
            break;
        case kShadowIntensityHard:
            img = AddSoftShadow(img, 0, offset, offset, Qt::black);
            break;
        default:
            break;
        }
    }

    target = img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_ARGB32)
                                   : img.convertToFormat(QImage::Format_RGB32);
    return !target.isNull();
}

} // namespace kavro
