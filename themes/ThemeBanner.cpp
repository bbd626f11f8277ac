/*
 * Renders banner layers and reads and writes the theme document. Every loop here skips layer 0.
 * Layers from 1 on are text or picture layers, and RefreshLayer renders their Bitmap and Size to
 * fit the banner area, which is kFrameWidth wide starting at kFrameLeft and FrameTop high.
 * ParseThemeDocument fills a banner from XML and appends layers through loadPicture and loadText,
 * each of which ends in RefreshLayer. WriteThemeDocument writes the same elements back, and
 * FlattenBanner paints the layers over the outer border colour into one image.
 */
#include "themes/ThemeBanner.h"

#include "model/ThemeLimits.h"
#include "model/ValueText.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/PictureHelpers.h"
#include "platform/picture/Resample.h"
#include "platform/xml/XmlDocument.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace kavro {

// The banner the editor flattens fits what every reader of a theme takes.
static_assert(kFrameWidth <= kMaxBannerImageWidth && kMaxBannerHeight <= kMaxBannerImageHeight);

int TThemeBanner::LowestBottom() const
{
    // With no layers after layer 0 the result is 0; otherwise it is the greatest y plus height.
    int bottom = 0;
    for (int i = 1; i < LayerCount(); ++i)
        bottom = std::max(bottom, Layers[i].Pos.y() + Layers[i].Size.height());
    return bottom;
}

QString RemovedCharsMessage(const QString& report)
{
    return QStringLiteral("Following characters were removed.\n\n") + report;
}

QImage RenderTextLayer(TThemeTextItem& item, int height, int maxHeight)
{
    // The target height is limited to maxHeight and is never less than 1, even when there is no
    // room left.
    const int h = std::max(1, std::min(height, maxHeight));
    QFont font = item.Font;
    // A character cell of max(h, 100) points at 96 pixels per inch.
    font.setPixelSize(MulDiv(std::max(h, kTextDrawHeight), 96, 72));
    const QFontMetrics metrics(font);
    // The bitmap is at least 9 by 14. For italic text, half the width of the last character is
    // added so its slant is not cut off.
    int width = std::max(metrics.horizontalAdvance(item.Text), 9);
    if (font.italic() && !item.Text.isEmpty())
        width += metrics.horizontalAdvance(item.Text.back()) / 2;
    const int bitmapHeight = std::max(metrics.height(), 14);
    QImage bitmap(width, bitmapHeight, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(TColorToQColor(item.FontColor));
        p.drawText(0, metrics.ascent(), item.Text);
    }
    // The size recorded is that of the large render, before scaling.
    item.BitmapWidth = width;
    item.BitmapHeight = bitmapHeight;
    // The text is scaled down to height h keeping its proportions. A 600 by 160 render with h = 40
    // becomes 150 by 40.
    return ResamplePicture(bitmap.convertToFormat(QImage::Format_ARGB32),
                           std::max(1, MulDiv(width, h, bitmapHeight)), h, TResampleFilter::Bilinear);
}

QImage RenderBannerPicture(TThemePictureItem& item, int maxWidth, int maxHeight)
{
    QImage original = LoadPicture(item.OriginalPicture);
    // An undecodable original returns a null image and leaves the effect info untouched.
    if (original.isNull())
        return {};
    TIPictureEffectInfo& e = item.EffectInfo;
    e.OriginalW = original.width();
    e.OriginalH = original.height();
    // A right or bottom crop edge of -1 means the whole picture.
    if (e.CropX2 == -1 || e.CropY2 == -1) {
        e.CropX2 = original.width();
        e.CropY2 = original.height();
    }
    // A crop from a document is clipped to the picture and never empty.
    e.CropX = std::clamp(e.CropX, 0, original.width() - 1);
    e.CropY = std::clamp(e.CropY, 0, original.height() - 1);
    e.CropX2 = std::clamp(e.CropX2, e.CropX + 1, original.width());
    e.CropY2 = std::clamp(e.CropY2, e.CropY + 1, original.height());
    const QImage cropped = original.copy(e.CropX, e.CropY, e.CropX2 - e.CropX, e.CropY2 - e.CropY);
    // With no current size yet, the cropped size is used.
    if (e.CurrentW <= 0 || e.CurrentH <= 0) {
        e.CurrentW = cropped.width();
        e.CurrentH = cropped.height();
    }
    maxWidth = std::max(1, maxWidth);
    maxHeight = std::max(1, maxHeight);
    const int baseW = cropped.width(), baseH = cropped.height();
    // The width is CurrentW capped at maxWidth, and the height follows the crop's proportions. If
    // the height is too large, it is capped and the width is worked out again. A 400 by 200 crop
    // with CurrentW 500 in a 300 by 100 area gives 300 by 150 and then 200 by 100.
    int w = std::min(e.CurrentW, maxWidth);
    int h = std::max(1, MulDiv(baseH, w, baseW));
    if (h > maxHeight) {
        h = maxHeight;
        w = std::max(1, MulDiv(baseW, h, baseH));
    }
    const QImage result = ResamplePicture(cropped, w, h, TResampleFilter::Lanczos3);
    // The rendered size becomes the current size for the next refresh.
    e.CurrentW = result.width();
    e.CurrentH = result.height();
    return result;
}

// Returns BMP bytes, which loadPicture uses in place of a picture file it cannot find.
QByteArray MakeNotFoundPicture()
{
    QImage bitmap(200, 80, QImage::Format_RGB888);
    bitmap.fill(Qt::white);
    {
        QPainter p(&bitmap);
        QFont font = p.font();
        font.setPixelSize(30);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(20, 20, 180, 60), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Not Found"));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bitmap.save(&buffer, "BMP");
    return bytes;
}

QImage FlattenBanner(const TThemeBanner& banner)
{
    const int height = std::max(1, banner.FrameTop);
    QImage image(kFrameWidth, height, QImage::Format_RGB32);
    image.fill(TColorToQColor(banner.Colors.OuterBorder));
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Layer positions are in banner coordinates starting at kFrameLeft, so shifting them by
    // -kFrameLeft maps that edge to image x 0.
    p.translate(-kFrameLeft, 0);
    // Layers are painted in order, so later layers cover earlier ones. Each bitmap is drawn scaled
    // into its layer's Size.
    for (int i = 1; i < banner.LayerCount(); ++i) {
        const TBannerLayer& layer = banner.Layers[i];
        if (!layer.Bitmap.isNull())
            p.drawImage(QRect(layer.Pos, layer.Size), layer.Bitmap);
    }
    return image;
}

void RefreshLayer(TThemeBanner& banner, int index)
{
    // Layer 0 and any out-of-range index are ignored.
    if (index < 1 || index >= banner.LayerCount())
        return;
    TBannerLayer& layer = banner.Layers[index];
    if (layer.Text) {
        // The text height comes from the layer's Size if it has one, else from the item's Height.
        // It is capped at the room between Pos.y and FrameTop.
        layer.Bitmap = RenderTextLayer(*layer.Text, layer.Size.height() > 0 ? layer.Size.height() : layer.Text->Height,
                                       banner.FrameTop - layer.Pos.y());
        layer.Size = layer.Bitmap.size();
        // The item's Height follows the rendered height, which is what WriteThemeDocument stores.
        layer.Text->Height = layer.Size.height();
    } else if (layer.Picture) {
        // A picture may reach from its x to the banner's right edge and from its y to FrameTop.
        const QImage shown = RenderBannerPicture(*layer.Picture, kFrameLeft + kFrameWidth - layer.Pos.x(),
                                                 banner.FrameTop - layer.Pos.y());
        // If the original cannot be decoded, the previous bitmap and size stay.
        if (!shown.isNull()) {
            layer.Bitmap = shown;
            layer.Size = shown.size();
        }
    }
}

// ---- the theme document ----

namespace {

// A number attribute, or nothing when missing or not plain decimal digits.
std::optional<int> number(const TXmlElement& e, const char* name)
{
    const QString text = e.GetAttribute(QLatin1String(name));
    // Only decimal digits pass. A text that passes but still fails to convert also gives nothing.
    if (!IsDecimalNumber(text))
        return std::nullopt;
    try {
        return StrToInt(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// Returns false and leaves out unchanged when the attribute is empty or is not a colour.
bool colour(const TXmlElement& e, const char* name, TColor& out)
{
    const QString text = e.GetAttribute(QLatin1String(name));
    if (text.isEmpty())
        return false;
    try {
        out = StringToColor(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

void place(const TThemeBanner& banner, const TXmlElement& e, TBannerLayer& layer)
{
    // A position is used only when both X and Y are numbers. Otherwise the layer starts at
    // kFrameLeft, 0.
    const auto x = number(e, "X"), y = number(e, "Y");
    if (x && y)
        layer.Pos = QPoint(*x, *y);
    else
        layer.Pos = QPoint(kFrameLeft, 0);
    // Inside the banner area, so the layer stays reachable.
    layer.Pos.setX(std::clamp(layer.Pos.x(), kFrameLeft, kFrameLeft + kFrameWidth - 1));
    layer.Pos.setY(std::clamp(layer.Pos.y(), 0, banner.FrameTop - 1));
}

void loadPicture(TThemeBanner& banner, const TXmlElement& e, TThemeFolderReader& folder)
{
    TBannerLayer layer;
    auto item = std::make_unique<TThemePictureItem>();
    const QString id = e.GetAttribute(QStringLiteral("PictureID"));
    // A PictureID that is not a theme number is dropped, and then no file is loaded for this
    // layer.
    item->PictureID = IsThemeNumber(id) ? id : QString();
    auto format = [&](const char* name) {
        const QString f = e.GetAttribute(QLatin1String(name)).toLower();
        // Any format not allowed for banner pictures falls back to ".jpg".
        return IsBannerPictureFormat(f) ? f : QStringLiteral(".jpg");
    };
    item->PicFormat = format("PicFormat");
    item->OriginalPicFormat = format("OriginalPicFormat");
    QByteArray shown;
    if (!item->PictureID.isEmpty())
        shown = folder.LoadThemeFile(QStringLiteral("pic") + item->PictureID + item->PicFormat);
    QImage shownImage = LoadPicture(shown);
    const bool shownFound = !shownImage.isNull();
    if (!shownFound) {
        shown = MakeNotFoundPicture();
        shownImage = LoadPicture(shown);
    }
    place(banner, e, layer);
    layer.Bitmap = shownImage;
    layer.Size = shownImage.size();
    // The current size starts at the shown picture's size, so RefreshLayer scales the original to
    // that width.
    item->EffectInfo.CurrentW = layer.Size.width();
    item->EffectInfo.CurrentH = layer.Size.height();
    if (!item->PictureID.isEmpty())
        item->OriginalPicture = folder.LoadThemeFile(QStringLiteral("OrigPics\\pic") + item->PictureID
                                                     + item->OriginalPicFormat);
    if (LoadPicture(item->OriginalPicture).isNull()) {
        // The shown picture stands in for a missing original.
        item->OriginalPicture = shown;
        item->OriginalPicFormat = shownFound ? item->PicFormat : QStringLiteral(".bmp");
    }
    // Every Effect child is read in order, so a later crop value overrides an earlier one.
    for (const TXmlElement* effect : e.FindChildren(QStringLiteral("Effect"))) {
        TIPictureEffectInfo& info = item->EffectInfo;
        if (auto v = number(*effect, "CropX")) info.CropX = *v;
        if (auto v = number(*effect, "CropY")) info.CropY = *v;
        if (auto v = number(*effect, "CropX2")) info.CropX2 = *v;
        if (auto v = number(*effect, "CropY2")) info.CropY2 = *v;
    }
    layer.Picture = std::move(item);
    banner.Layers.push_back(std::move(layer));
    // The layer is rendered again from the original with its crop, and this replaces the shown
    // bitmap set above.
    RefreshLayer(banner, banner.LayerCount() - 1);
}

void loadText(TThemeBanner& banner, const TXmlElement& e)
{
    TBannerLayer layer;
    auto item = std::make_unique<TThemeTextItem>();
    item->Text = CleanThemeText(e.Text());
    const QString face = CleanThemeText(e.GetAttribute(QStringLiteral("Name")));
    if (!face.isEmpty())
        item->Font.setFamily(face);
    colour(e, "Color", item->FontColor);
    item->Font.setBold(e.GetAttribute(QStringLiteral("Bold")) == QLatin1String("y"));
    item->Font.setItalic(e.GetAttribute(QStringLiteral("Italic")) == QLatin1String("y"));
    const auto height = number(e, "Height");
    // A missing or bad height becomes 100, and any height is kept within 1 to kMaxBannerHeight.
    item->Height = std::clamp(height.value_or(100), 1, kMaxBannerHeight);
    place(banner, e, layer);
    // A zero width with this height makes RefreshLayer render at Height and then set the real
    // size.
    layer.Size = QSize(0, item->Height);
    layer.Text = std::move(item);
    banner.Layers.push_back(std::move(layer));
    RefreshLayer(banner, banner.LayerCount() - 1);
}

void addText(TXmlElement& root, const char* name, const QString& text)
{
    // The element is always written. Its text is written only when it is not blank.
    TXmlElement* e = root.AddChild(QLatin1String(name));
    if (!text.trimmed().isEmpty())
        e->SetText(text);
}

QString flag(bool on)
{
    return on ? QStringLiteral("y") : QStringLiteral("n");
}

} // namespace

bool ParseThemeDocument(const QByteArray& document, TThemeBanner& banner, TThemeFolderReader& folder)
{
    // Nothing is drawn of a theme beyond the limits.
    const TThemeSummary summary = ReadThemeSummary(document);
    // A theme past the limits is refused before any parsing, and the banner is left untouched.
    if (summary.Check == TThemeCheck::TooLarge)
        return false;
    TXmlDocument doc;
    // whole tells whether the entire document was read. What was read before any error is still
    // applied, and whole is returned as the result.
    const bool whole = doc.LoadReadSoFar(document);
    const TXmlElement* root = doc.DocumentElement();
    // Without a Theme root nothing is applied.
    if (!root || root->Name() != QLatin1String("Theme"))
        return whole;
    // Texts the document doesn't hold keep theirs.
    const TThemeTexts& read = summary.Texts;
    TThemeTexts& t = banner.Texts;
    for (auto field : {&TThemeTexts::Name, &TThemeTexts::Author, &TThemeTexts::Copyright, &TThemeTexts::Website,
                       &TThemeTexts::Comment, &TThemeTexts::KeyWords})
        if (!(read.*field).isEmpty())
            t.*field = read.*field;
    for (int i = 0; i < root->ChildCount(); ++i) {
        const TXmlElement& child = *root->Child(i);
        const QString& name = child.Name();
        TThemeColors& c = banner.Colors;
        if (name == QLatin1String("BorderColor")) {
            TColor outer, inner;
            // Each colour group is applied only when all of its attributes parse, so a group is
            // never half changed.
            if (colour(child, "Outer", outer) && colour(child, "Inner", inner)) {
                c.OuterBorder = outer;
                c.InnerBorder = inner;
            }
        } else if (name == QLatin1String("SeparatorColor")) {
            TColor heading, column;
            if (colour(child, "Heading", heading) && colour(child, "Column", column)) {
                c.HeadingSeparator = heading;
                c.ColumnSeparator = column;
            }
        } else if (name == QLatin1String("HeadingColor")) {
            TColor r, s, e;
            if (colour(child, "Regular", r) && colour(child, "Small", s) && colour(child, "ESmall", e)) {
                c.RegularHeading = r;
                c.SmallHeading = s;
                c.ESmallHeading = e;
            }
        } else if (name == QLatin1String("Banner")) {
            // The banner height is read in document order, and layers placed before it are fitted
            // to the old FrameTop. WriteThemeDocument writes Banner before BannerItems.
            if (const auto h = number(child, "Height"))
                banner.FrameTop = std::clamp(*h, kMinBannerHeight, kMaxBannerHeight);
        } else if (name == QLatin1String("BannerItems")) {
            // Items are appended after the banner's existing layers, in document order, and
            // elements that are neither Picture nor Text are skipped.
            for (int j = 0; j < child.ChildCount(); ++j) {
                const TXmlElement& item = *child.Child(j);
                if (item.Name() == QLatin1String("Picture"))
                    loadPicture(banner, item, folder);
                else if (item.Name() == QLatin1String("Text"))
                    loadText(banner, item);
            }
        }
    }
    return whole;
}

QByteArray WriteThemeDocument(const TThemeBanner& banner)
{
    TXmlDocument doc;
    TXmlElement* root = doc.CreateDocumentElement(QStringLiteral("Theme"));
    root->SetAttribute(QStringLiteral("Modified"), "y");
    const TThemeTexts& t = banner.Texts;
    addText(*root, "Name", t.Name);
    addText(*root, "Author", t.Author);
    addText(*root, "Copyright", t.Copyright);
    addText(*root, "Website", t.Website);
    addText(*root, "Comment", t.Comment);
    addText(*root, "KeyWords", t.KeyWords);
    TXmlElement* size = root->AddChild(QStringLiteral("Banner"));
    // Width is always written as kFrameWidth, and ParseThemeDocument does not read it back.
    size->SetIntAttribute(QStringLiteral("Width"), kFrameWidth);
    size->SetIntAttribute(QStringLiteral("Height"), banner.FrameTop);
    const TThemeColors& c = banner.Colors;
    TXmlElement* border = root->AddChild(QStringLiteral("BorderColor"));
    border->SetAttribute(QStringLiteral("Outer"), ColorToString(c.OuterBorder));
    border->SetAttribute(QStringLiteral("Inner"), ColorToString(c.InnerBorder));
    TXmlElement* separator = root->AddChild(QStringLiteral("SeparatorColor"));
    separator->SetAttribute(QStringLiteral("Heading"), ColorToString(c.HeadingSeparator));
    separator->SetAttribute(QStringLiteral("Column"), ColorToString(c.ColumnSeparator));
    TXmlElement* heading = root->AddChild(QStringLiteral("HeadingColor"));
    heading->SetAttribute(QStringLiteral("Regular"), ColorToString(c.RegularHeading));
    heading->SetAttribute(QStringLiteral("Small"), ColorToString(c.SmallHeading));
    heading->SetAttribute(QStringLiteral("ESmall"), ColorToString(c.ESmallHeading));
    TXmlElement* items = root->AddChild(QStringLiteral("BannerItems"));
    for (int i = 1; i < banner.LayerCount(); ++i) {
        const TBannerLayer& layer = banner.Layers[i];
        if (layer.Text) {
            TXmlElement* e = items->AddChild(QStringLiteral("Text"));
            e->SetIntAttribute(QStringLiteral("X"), layer.Pos.x());
            e->SetIntAttribute(QStringLiteral("Y"), layer.Pos.y());
            // A text layer's height is written from its Size, and loadText reads it back as the
            // item's Height.
            e->SetIntAttribute(QStringLiteral("Height"), layer.Size.height());
            e->SetAttribute(QStringLiteral("Name"), layer.Text->Font.family());
            e->SetAttribute(QStringLiteral("Color"), ColorToString(layer.Text->FontColor));
            e->SetAttribute(QStringLiteral("Bold"), flag(layer.Text->Font.bold()));
            e->SetAttribute(QStringLiteral("Italic"), flag(layer.Text->Font.italic()));
            e->SetText(layer.Text->Text);
        } else if (layer.Picture) {
            const TThemePictureItem& p = *layer.Picture;
            TXmlElement* e = items->AddChild(QStringLiteral("Picture"));
            e->SetIntAttribute(QStringLiteral("X"), layer.Pos.x());
            e->SetIntAttribute(QStringLiteral("Y"), layer.Pos.y());
            e->SetIntAttribute(QStringLiteral("OriginalWidth"), p.EffectInfo.OriginalW);
            e->SetIntAttribute(QStringLiteral("OriginalHeight"), p.EffectInfo.OriginalH);
            e->SetAttribute(QStringLiteral("PictureID"), p.PictureID);
            e->SetAttribute(QStringLiteral("PicFormat"), p.PicFormat);
            e->SetAttribute(QStringLiteral("OriginalPicFormat"), p.OriginalPicFormat);
            // The crop is always written as one Effect element, which loadPicture reads back.
            TXmlElement* effect = e->AddChild(QStringLiteral("Effect"));
            effect->SetIntAttribute(QStringLiteral("CropX"), p.EffectInfo.CropX);
            effect->SetIntAttribute(QStringLiteral("CropY"), p.EffectInfo.CropY);
            effect->SetIntAttribute(QStringLiteral("CropX2"), p.EffectInfo.CropX2);
            effect->SetIntAttribute(QStringLiteral("CropY2"), p.EffectInfo.CropY2);
        }
    }
    return doc.SaveToBytes();
}

} // namespace kavro
