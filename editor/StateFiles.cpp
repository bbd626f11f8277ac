/*
 * Builds and parses the program's two small XML state documents: one naming the last opened
 * website, one holding a website's profile state. Each writer makes a root with one child element
 * and serializes it. The readers return nullopt or false for empty or unparsable bytes. The
 * profile reader overwrites only the fields whose attributes are present, so the caller fills
 * `state` with defaults before reading.
 */
#include "editor/StateFiles.h"

#include "platform/xml/XmlDocument.h"

#include <QLocale>

namespace kavro {

QByteArray WriteApplicationData(const QString& websiteID, const QString& websitePath)
{
    TXmlDocument doc;
    TXmlElement* root = doc.CreateDocumentElement(QStringLiteral("ApplicationData"));
    TXmlElement* last = root->AddChild(QStringLiteral("LastAccessedWebsite"));
    last->SetAttribute(QStringLiteral("WebsiteID"), websiteID);
    last->SetText(websitePath);
    return doc.SaveToBytes();
}

std::optional<QString> ReadLastAccessedWebsite(const QByteArray& document)
{
    // Empty bytes are turned away before any parse is attempted, giving the same nullopt as a
    // broken document.
    if (document.isEmpty())
        return std::nullopt;
    TXmlDocument doc;
    if (!doc.LoadFromBytes(document) || !doc.DocumentElement())
        return std::nullopt;
    const TXmlElement* last = doc.DocumentElement()->FindChild(QStringLiteral("LastAccessedWebsite"));
    if (!last || !last->HasText())
        return std::nullopt;
    return last->Text();
}

QByteArray WriteProfile(const TProfileState& state)
{
    TXmlDocument doc;
    TXmlElement* root = doc.CreateDocumentElement(QStringLiteral("Profile"));
    TXmlElement* s = root->AddChild(QStringLiteral("State"));
    s->SetAttribute(QStringLiteral("PageID"), state.PageID);
    s->SetAttribute(QStringLiteral("ThemeID"), state.ThemeID);
    s->SetAttribute(QStringLiteral("PicMyComputerDir"), state.PicMyComputerDir);
    s->SetAttribute(QStringLiteral("ThemeMyComputerDir"), state.ThemeMyComputerDir);
    s->SetFlag(QStringLiteral("WebsiteModified"), state.WebsiteModified);
    s->SetFlag(QStringLiteral("FTPModified"), state.FTPModified);
    s->SetFlag(QStringLiteral("ThemeModified"), state.ThemeModified);
    s->SetFlag(QStringLiteral("HideKavroLink"), state.HideKavroLink);
    // An empty Language or WebsiteName is left out of the document, so reading it back keeps
    // whatever the caller's state already held.
    if (!state.Language.isEmpty())
        s->SetAttribute(QStringLiteral("Language"), state.Language);
    if (!state.WebsiteName.isEmpty())
        s->SetAttribute(QStringLiteral("WebsiteName"), state.WebsiteName);
    return doc.SaveToBytes();
}

QString DefaultWebsiteLanguage()
{
    const QLocale locale;
    // The C locale or one naming no language falls back to "en"; otherwise a locale for German in
    // Switzerland gives "de-CH", and an empty tag also falls back.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    const QString tag = locale.bcp47Name();
    return tag.isEmpty() ? QStringLiteral("en") : tag;
}

bool ReadProfile(const QByteArray& document, TProfileState& state)
{
    if (document.isEmpty())
        return false;
    TXmlDocument doc;
    if (!doc.LoadFromBytes(document) || !doc.DocumentElement())
        return false;
    const TXmlElement* s = doc.DocumentElement()->FindChild(QStringLiteral("State"));
    // A parsed document without State is not an error: `state` is left untouched and true is
    // returned.
    if (!s)
        return true;
    auto text = [s](const char* name, QString& field) {
        if (s->HasAttribute(QLatin1String(name)))
            field = s->GetAttribute(QLatin1String(name));
    };
    // Only the exact text "y" counts as set, so "Y", "yes" or "1" read as false.
    auto flag = [s](const char* name, bool& field) {
        if (s->HasAttribute(QLatin1String(name)))
            field = s->GetAttribute(QLatin1String(name)) == QLatin1String("y");
    };
    text("PageID", state.PageID);
    text("ThemeID", state.ThemeID);
    text("PicMyComputerDir", state.PicMyComputerDir);
    text("ThemeMyComputerDir", state.ThemeMyComputerDir);
    flag("WebsiteModified", state.WebsiteModified);
    flag("FTPModified", state.FTPModified);
    flag("ThemeModified", state.ThemeModified);
    flag("HideKavroLink", state.HideKavroLink);
    text("Language", state.Language);
    text("WebsiteName", state.WebsiteName);
    return true;
}

} // namespace kavro
