// What the theme windows and the import of a theme read of a theme folder
// without drawing anything: the theme's texts, the pictures its document
// names, and whether the theme keeps within the limits of ThemeLimits.h.
// Every stored file of a theme is read through LoadThemeFile, bounded.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kavro {

class TIFileManager;

struct TThemeTexts {
    QString Name, Author, Copyright, Website, Comment, KeyWords;
};

// The characters a theme name may not hold (they would break the names of
// files made from it): / ? \ : * " < > |
const QStringList& InvalidNameChars();
// Removes every character of `invalid` from `text`, in list order; returns
// the report "'/', ':'" of those present, empty when nothing was removed.
QString RemoveInvalidChars(QString& text, const QStringList& invalid);
// A text of a theme document as it is shown: no control characters but the
// tab (they would break the document's lines and the labels showing it).
QString CleanThemeText(QString text);

// A picture number or theme number: one to nine decimal digits.
bool IsThemeNumber(const QString& text);
// ".jpg", ".jpeg", ".png", ".gif" or ".bmp".
bool IsBannerPictureFormat(const QString& format);

// A banner picture as the document names it: its shown picture is
// "pic<PictureID><PicFormat>", its original "OrigPics\pic<PictureID><OriginalPicFormat>".
struct TThemePictureRef {
    QString PictureID, PicFormat, OriginalPicFormat;
};

enum class TThemeCheck {
    Usable,
    Damaged,  // no whole XML document: what was read before the break is kept
    TooLarge, // beyond the limits: nothing is kept
};

struct TThemeSummary {
    TThemeCheck Check = TThemeCheck::Usable;
    // Why the theme can't be used, to follow "can't be used: "; empty when
    // it can.
    QString Reason;
    TThemeTexts Texts;
    std::vector<TThemePictureRef> Pictures;  // those with a picture number
};

// Reads a theme document's texts and picture names and checks it against
// the limits. A document whose root is not "Theme" is usable and empty.
TThemeSummary ReadThemeSummary(const QByteArray& document);

// Loads a stored file of a theme, at most `limit` bytes. Returns an empty
// text and fills `bytes`, or says why not: `what` (by default "its file" and
// the file's name) "is missing", "can't be read" or "is larger than ...".
QString LoadThemeFile(TIFileManager& files, const QString& path, int64_t limit, QByteArray& bytes,
                      const QString& what = QString());
// What LoadThemeFile calls a theme's document.
QString ThemeDocumentWords();
// Loads a theme's banner "TH<n>.jpg" and decodes it, within the limits of
// a banner. Returns an empty text, or why not.
QString LoadThemeBanner(TIFileManager& files, const QString& path, QByteArray& bytes, QImage& picture);

// "256 KB", "16 MB".
QString ByteSizeText(int64_t bytes);

} // namespace kavro
