// What the page editor takes from a theme document: the colours of the page
// area, the page frame, the two separators and the three heading sizes, and
// the "Modified" mark that tells the site generator to rebuild the style
// sheet. The whole theme document belongs to the theme editor.
#pragma once

#include "model/PictureEffect.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavro {

struct TThemeLook {
    TColor PageAreaColor = 0x00FFFFFF;          // BorderColor Outer
    TColor InnerBorderColor = 0x00C0C0C0;       // BorderColor Inner
    TColor HeadingSeparatorColor = 0x00C0C0C0;  // SeparatorColor Heading
    TColor ColumnSeparatorColor = 0x00C0C0C0;   // SeparatorColor Column
    TColor HeadingColors[3] = {0x00800000, 0x00800000, 0x00800000};  // HeadingColor Regular, Small, ESmall
};

// "\Website<w>\Themes\TH<t>\TH<t>.xml" and ".jpg".
QString ThemeFolderPath(const QString& websiteID, const QString& themeID);
QString ThemeDocumentPath(const QString& websiteID, const QString& themeID);
QString ThemeBannerPath(const QString& websiteID, const QString& themeID);

// Reads the colour attributes of every child of the root over `look`; an
// attribute that is missing, empty or not a colour text leaves its field as
// it was. False when the document cannot be parsed; the colours read before
// the break are kept then.
bool ReadThemeLook(const QByteArray& document, TThemeLook& look);

// The document with the root's "Modified" set to "y"; nullopt when it is
// empty, cannot be parsed or its root has no child.
std::optional<QByteArray> MarkThemeDocumentModified(const QByteArray& document);

} // namespace kavro
