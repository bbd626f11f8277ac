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

bool RenderPictureEffect(QImage& target, TIPictureEffectInfo& info, TStream* picture,
                         int maxWidth)
{
    if (!picture || picture->GetSize() <= 0)
        return false;
    QByteArray bytes(qsizetype(picture->GetSize()), Qt::Uninitialized);
    picture->SetPosition(0);
    if (picture->Read(bytes.data(), bytes.size()) != bytes.size())
        return false;
    QImage img = LoadPicture(bytes);
    if (img.isNull())
        return false;

    info.OriginalW = img.width();
    info.OriginalH = img.height();
    if (info.CropX2 == -1 || info.CropY2 == -1) {
        info.CropX2 = img.width();
        info.CropY2 = img.height();
    }
    // A crop from another picture or a damaged record: keep what lies inside
    // this one, the whole picture when nothing does.
    const QRect crop = ClampCrop(QRect(QPoint(info.CropX, info.CropY),
                                       QPoint(info.CropX2 - 1, info.CropY2 - 1)),
                                 img.size());
    info.CropX = crop.left();
    info.CropY = crop.top();
    info.CropX2 = crop.left() + crop.width();
    info.CropY2 = crop.top() + crop.height();
    img = CropPicture(img, crop);

    info.RotateDegree = normalisedDegrees(info.RotateDegree);
    if (info.RotateDegree != 0)
        img = RotatePicture(img, -info.RotateDegree, true, Qt::white);

    if (info.CurrentW <= 0 || info.CurrentH <= 0) {
        info.CurrentW = img.width();
        info.CurrentH = img.height();
    }

    // The turned crop gives the proportions (for quarter turns BaseW x BaseH).
    const int baseW = img.width(), baseH = img.height();
    const int d = GetDecorationSize(info);
    int w = std::min(info.CurrentW, maxWidth);
    int h = MulDiv(baseH, w, baseW);
    if (w + d > maxWidth) {
        w = maxWidth - d;
        h = MulDiv(w, baseH, baseW);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    img = ResamplePicture(img, w, h, TResampleFilter::Lanczos3);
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
