// How a stored picture is shown: the effect record kept with every picture
// (crop, rotation, size, border, drop shadow, alignment) and the renderer
// that turns the encoded original plus the record into the bitmap shown in
// the page or the banner.
#pragma once

#include "base/Stream.h"
#include "platform/Color.h"

#include <QImage>

#include <cstdint>

namespace kavro {

// Stored by number; only effectSquareBorder changes the rendering.
enum TIEffectType : uint16_t {
    effectPlain = 800,
    effectSquareBorder = 801,
    effectCurvedBorder = 802,
    effectInsert = 803,
    effectInsertReverse = 804,
    effectInsertRedux = 805,
    effectInsertReduxReverse = 806,
    effectVelmorix = 807,
    effectVelmorixRedux = 808,
    effectHunkabutta = 809,
};

enum TIDropShadowStyle : uint16_t {
    dssNone = 900,
    dssDiscreetSoft = 901,
    dssDiscreetMedium = 902,
    dssDiscreetHard = 903,
    dssSoft = 904,
    dssMedium = 905,
    dssHard = 906,
};

enum TIPictureAlign : uint16_t { palCenter = 700, palLeft = 701, palRight = 702 };

// Shadow intensities the renderer knows.
inline constexpr int kShadowIntensitySoft = 20;
inline constexpr int kShadowIntensityMedium = 60;
inline constexpr int kShadowIntensityHard = 100;

// The width and intensity that go with a shadow style when the user picks
// it; the renderer reads only those two.
struct TDropShadowParams {
    float Width;
    int Intensity;
};
TDropShadowParams DropShadowParams(TIDropShadowStyle style);

class TIPictureEffectInfo {
public:
    TIEffectType EffectType = effectPlain;
    int CropX = 0;
    int CropY = 0;
    int CropX2 = -1; // exclusive; -1 = the whole picture
    int CropY2 = -1;
    int OriginalW = -1;
    int OriginalH = -1;
    int CurrentW = -1; // rendered size without decoration; -1 = not yet known
    int CurrentH = -1;
    int RotateDegree = 0; // 0..359
    TIDropShadowStyle DropShadowStyle = dssNone;
    float DropShadowWidth = 0.0f;
    int DropShadowIntensity = 0;
    float ZoomRatio = 1.0f; // not stored in documents
    TColor BorderColor = 0;
    int BorderSize = 1;
    TIPictureAlign PictureAlign = palCenter;

    // The crop rectangle's size as it stands after rotation.
    int BaseW() const;
    int BaseH() const;

    // Copies every field from another record; none is ignored.
    void Assign(const TIPictureEffectInfo* source);
};

// The widest border and drop shadow a picture takes, in pixels. Numbers
// read from a document are held to them, so that none can overflow the
// picture's size or ask for a canvas larger than any page.
inline constexpr int kMaxBorderSize = 200;
inline constexpr float kMaxDropShadowWidth = 200.0f;

// Holds the border size and the drop-shadow width to 0 up to their largest
// (a shadow width that is no number becomes 0).
void ClampDecoration(TIPictureEffectInfo& info);

// Pixels the effects add to each dimension of the picture.
int GetDecorationSize(const TIPictureEffectInfo& info);

// Turns the record by `degrees` (any sign) and fits it into `maxWidth`.
void RotatePictureEffect(TIPictureEffectInfo& info, int degrees, int maxWidth);

// Renders the encoded picture in the stream (read from its start) into
// `target` by the record: crop, rotation, size within maxWidth, border and
// shadow. Updates OriginalW/H, the crop (to the picture) and CurrentW/H.
// False, with target and record untouched, when the picture cannot be
// decoded.
bool RenderPictureEffect(QImage& target, TIPictureEffectInfo& info, TStream* picture,
                         int maxWidth);

} // namespace kavro
