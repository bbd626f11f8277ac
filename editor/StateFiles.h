// The two state files of the program: "ApplicationData.xml" in the data
// container remembers the last website; "Profile.xml" in each website
// remembers where the user was and what is unpublished.
//
//   <ApplicationData>
//      <LastAccessedWebsite WebsiteID = "1">/home/u/Club.qrz</LastAccessedWebsite>
//   </ApplicationData>
//
//   <Profile>
//      <State PageID = "1" ThemeID = "1" PicMyComputerDir = "..." ThemeMyComputerDir = "..."
//             WebsiteModified = "y" FTPModified = "n" ThemeModified = "n" HideKavroLink = "n"
//             Language = "en" WebsiteName = "The Club"/>
//   </Profile>
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavro {

inline constexpr const char* ApplicationDataPath = "\\ApplicationData.xml";

// The document with the open website's number and file path (both empty
// when no website is open).
QByteArray WriteApplicationData(const QString& websiteID, const QString& websitePath);
// The path in the first LastAccessedWebsite child of the root; nullopt for
// an empty or unparsable document, a missing element or an element without
// character data. The WebsiteID attribute is not read.
std::optional<QString> ReadLastAccessedWebsite(const QByteArray& document);

struct TProfileState {
    QString PageID;
    QString ThemeID;
    QString PicMyComputerDir;
    QString ThemeMyComputerDir;
    bool WebsiteModified = false;
    bool FTPModified = false;
    bool ThemeModified = false;
    bool HideKavroLink = false;
    // Written only when set; a profile from before has neither.
    QString Language;
    QString WebsiteName;
};

// The language of a website that has none set: the user's own, as a
// language tag ("en", "de-CH"); English when the locale names none.
QString DefaultWebsiteLanguage();

QByteArray WriteProfile(const TProfileState& state);
// The State element's values over `state` (an attribute that is missing
// leaves the field as it was; a flag is true only for "y"). False for an
// empty or unparsable document; a document without a State element is
// read as nothing and gives true.
bool ReadProfile(const QByteArray& document, TProfileState& state);

} // namespace kavro
