/*
 * Builds the store paths of a theme's folder, document and banner, reads the page editor's colours
 * from a theme document, and sets that document's Modified mark. ReadThemeLook and
 * MarkThemeDocumentModified each parse the bytes they are given and share no state. ReadThemeLook
 * only overwrites the fields whose attributes it finds, so the caller presets the look, with the
 * struct's defaults or with colours read earlier.
 */
#include "model/ThemeLook.h"

#include "model/ValueText.h"
#include "model/WebsiteLayout.h"
#include "platform/xml/XmlDocument.h"

namespace kavro {

QString ThemeFolderPath(const QString& websiteID, const QString& themeID)
{
    // The folder path ends in a backslash, so the document and banner paths are made by appending
    // a file name.
    return website::ThemePrefix(websiteID) + themeID + u'\\';
}

QString ThemeDocumentPath(const QString& websiteID, const QString& themeID)
{
    return ThemeFolderPath(websiteID, themeID) + QStringLiteral("TH") + themeID + QStringLiteral(".xml");
}

QString ThemeBannerPath(const QString& websiteID, const QString& themeID)
{
    return ThemeFolderPath(websiteID, themeID) + QStringLiteral("TH") + themeID + QStringLiteral(".jpg");
}

namespace {

// An empty or missing attribute returns before conversion, so it never overwrites the field.
void readColour(const TXmlElement& element, const char* attribute, TColor& field)
{
    const QString text = element.GetAttribute(QLatin1String(attribute));
    if (text.isEmpty())
        return;
    try {
        field = StringToColor(text);
    } catch (const EConvertError&) {
        // A colour the program cannot read keeps the one shown so far.
    }
}

} // namespace

bool ReadThemeLook(const QByteArray& document, TThemeLook& look)
{
    TXmlDocument doc;
    const bool whole = doc.LoadReadSoFar(document);
    const TXmlElement* root = doc.DocumentElement();
    // With no root element nothing is read, and the parse result is returned as it is.
    if (!root)
        return whole;
    // Children are read in order, so when an element such as BorderColor appears twice, the later
    // one's attributes win.
    for (int i = 0; i < root->ChildCount(); ++i) {
        const TXmlElement& child = *root->Child(i);
        if (child.Name() == QLatin1String("BorderColor")) {
            readColour(child, "Outer", look.PageAreaColor);
            readColour(child, "Inner", look.InnerBorderColor);
        } else if (child.Name() == QLatin1String("SeparatorColor")) {
            readColour(child, "Heading", look.HeadingSeparatorColor);
            readColour(child, "Column", look.ColumnSeparatorColor);
        } else if (child.Name() == QLatin1String("HeadingColor")) {
            readColour(child, "Regular", look.HeadingColors[0]);
            readColour(child, "Small", look.HeadingColors[1]);
            readColour(child, "ESmall", look.HeadingColors[2]);
        }
    }
    return whole;
}

std::optional<QByteArray> MarkThemeDocumentModified(const QByteArray& document)
{
    if (document.isEmpty())
        return std::nullopt;
    TXmlDocument doc;
    // The document is parsed strictly here, unlike ReadThemeLook: a damaged document gets no mark
    // rather than being saved as far as it parsed.
    if (!doc.LoadFromBytes(document) || !doc.DocumentElement() || doc.DocumentElement()->ChildCount() == 0)
        return std::nullopt;
    doc.DocumentElement()->SetAttribute(QStringLiteral("Modified"), QStringLiteral("y"));
    return doc.SaveToBytes();
}

} // namespace kavro
