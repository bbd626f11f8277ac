// The banner of a theme as the theme editor keeps it: layers of pictures and
// texts placed over the page's outer colour above the page frame, the rules
// they are drawn by, and the theme document that stores them.
#pragma once

#include "model/PictureEffect.h"
#include "model/ThemeSummary.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kavro {

inline constexpr int kFrameLeft = 8;
inline constexpr int kFrameWidth = 762;
inline constexpr int kMinBannerHeight = 20;
inline constexpr int kMaxBannerHeight = 250;
// Layers are drawn at least this large and then scaled down, so small text
// keeps its shape.
inline constexpr int kTextDrawHeight = 100;

class TThemeTextItem {
public:
    QString Text;
    QFont Font;
    TColor FontColor = 0;
    int Height = 100;
    int BitmapWidth = 0;
    int BitmapHeight = 0;
};

class TThemePictureItem {
public:
    QString PictureID;  // empty until the first save
    QString PicFormat = QStringLiteral(".jpg");
    QString OriginalPicFormat = QStringLiteral(".jpg");
    QByteArray OriginalPicture;
    TIPictureEffectInfo EffectInfo;
};

// One layer of the banner: layer 0 is the background; each further layer
// holds one item (text or picture), its position, display size and bitmap.
struct TBannerLayer {
    QPoint Pos;
    QSize Size;
    QImage Bitmap;
    std::unique_ptr<TThemeTextItem> Text;
    std::unique_ptr<TThemePictureItem> Picture;
};

// The colours a theme gives the page.
struct TThemeColors {
    TColor OuterBorder = 0x00FFFFFF;
    TColor InnerBorder = 0;
    TColor HeadingSeparator = 0;
    TColor ColumnSeparator = 0;
    TColor RegularHeading = 0;
    TColor SmallHeading = 0;
    TColor ESmallHeading = 0;
};

// Everything a theme folder holds, in memory.
struct TThemeBanner {
    TThemeColors Colors;
    TThemeTexts Texts;
    int FrameTop = kMaxBannerHeight;  // the banner height
    std::vector<TBannerLayer> Layers; // [0] the background

    TThemeBanner() { Layers.emplace_back(); }
    int LayerCount() const { return int(Layers.size()); }
    // The lowest bottom edge over the banner layers, 0 without layers.
    int LowestBottom() const;
};

// "Following characters were removed.\n\n" + report.
QString RemovedCharsMessage(const QString& report);

// Draws a text item at `height` pixels (at most `maxHeight`): bitmap with
// alpha, and the item's BitmapWidth/BitmapHeight set to its size before
// scaling.
QImage RenderTextLayer(TThemeTextItem& item, int height, int maxHeight);
// Renders a picture item from its original: cropped (the crop clipped to the
// picture), scaled to the effect info's current width within maxWidth x
// maxHeight keeping the crop's proportions, Lanczos3. Updates the effect
// info's original and current sizes; a null image when the original can't
// be read.
QImage RenderBannerPicture(TThemePictureItem& item, int maxWidth, int maxHeight);
// The 200 x 80 BMP shown for a picture whose file is missing.
QByteArray MakeNotFoundPicture();

// The banner flattened: the frame's extent and the area above it, exactly
// kFrameWidth x FrameTop pixels.
QImage FlattenBanner(const TThemeBanner& banner);

// Reading and writing a theme document. Parse returns false when the bytes
// are no whole XML document; what was read before the break (colours,
// texts, banner layers) is in the banner then. A document whose root is not
// "Theme" reads nothing. Values that can't be read are treated as missing;
// geometry is clamped to the banner.
struct TThemeFolderReader {
    // Loads a file of the theme folder by its name inside the folder
    // ("pic12.png", "OrigPics\\pic12.png"); empty when missing.
    virtual QByteArray LoadThemeFile(const QString& name) = 0;
    virtual ~TThemeFolderReader() = default;
};
bool ParseThemeDocument(const QByteArray& document, TThemeBanner& banner, TThemeFolderReader& folder);
QByteArray WriteThemeDocument(const TThemeBanner& banner);

// Draws the layer of index i again from its item.
void RefreshLayer(TThemeBanner& banner, int index);

} // namespace kavro
