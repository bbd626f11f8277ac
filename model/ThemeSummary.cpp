/*
 * Checks a theme document against the theme limits, and loads a theme's files through the file
 * manager under a read ceiling. ReadThemeSummary parses the document as far as it goes and
 * collects its cleaned texts and the banner pictures it names. On the first limit exceeded, it
 * discards all of that for a TooLarge verdict with a reason. LoadThemeFile reads a file only up to
 * its limit and turns the store's refusal into a reason. LoadThemeBanner builds on it and also
 * decodes the picture within the banner size. Reasons are phrases about the theme, such as "its
 * banner picture is missing".
 */
#include "model/ThemeSummary.h"

#include "base/Stream.h"
#include "model/ThemeLimits.h"
#include "platform/picture/PictureCodec.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"

#include <algorithm>

namespace kavro {

// The characters RemoveInvalidChars strips from a theme's name; the list is built once.
const QStringList& InvalidNameChars()
{
    static const QStringList chars = {"/", "?", "\\", ":", "*", "\"", "<", ">", "|"};
    return chars;
}

// Removes every occurrence of each listed string and returns those found, quoted and joined in the
// list's order: "a:b?c" becomes "abc" and returns "'?', ':'".
QString RemoveInvalidChars(QString& text, const QStringList& invalid)
{
    QStringList removed;
    for (const QString& c : invalid)
        if (text.contains(c)) {
            text.remove(c);
            removed << QLatin1Char('\'') + c + QLatin1Char('\'');
        }
    return removed.join(QStringLiteral(", "));
}

QString CleanThemeText(QString text)
{
    // Control characters below 32 go, except tab, so line breaks in a text are dropped.
    text.removeIf([](QChar c) { return c.unicode() < 32 && c != u'\t'; });
    return text;
}

bool IsThemeNumber(const QString& text)
{
    // At most nine digits, so every accepted number fits in a 32-bit int; a sign or a space is
    // refused.
    if (text.isEmpty() || text.size() > 9)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool IsBannerPictureFormat(const QString& format)
{
    static const QStringList formats = {".jpg", ".jpeg", ".png", ".gif", ".bmp"};
    // The comparison is exact and case-sensitive; ReadThemeSummary lowers a format before asking.
    return formats.contains(format);
}

QString ByteSizeText(int64_t bytes)
{
    // Whole megabytes rounded down from 1 MB up, below that whole kilobytes but at least 1:
    // 1,572,864 bytes give "1 MB", 500 bytes give "1 KB".
    if (bytes >= 1024 * 1024)
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MB");
    return QString::number(std::max<int64_t>(1, bytes / 1024)) + QStringLiteral(" KB");
}

namespace {

// For example: "its name has 120 characters; a theme's name may have at most 100".
QString tooLong(const QString& what, qsizetype length, const QString& rule, int limit)
{
    return what + QStringLiteral(" has ") + QString::number(length) + QStringLiteral(" characters; ") + rule
        + QStringLiteral(" may have at most ") + QString::number(limit);
}

// Ties a child element of the root to its reason phrase and to the TThemeTexts member that
// receives its cleaned text.
struct TextElement {
    const char* element;
    const char* what;
    QString TThemeTexts::*field;
};

const TextElement kTextElements[] = {
    {"Name", "its name", &TThemeTexts::Name},
    {"Author", "its author", &TThemeTexts::Author},
    {"Copyright", "its copyright", &TThemeTexts::Copyright},
    {"Website", "its web address", &TThemeTexts::Website},
    {"Comment", "its comment", &TThemeTexts::Comment},
    {"KeyWords", "its key words", &TThemeTexts::KeyWords},
};

// Why a banner item is beyond the limits; empty when it is not.
QString checkItem(const TXmlElement& item)
{
    const QString font = item.GetAttribute(QStringLiteral("Name"));
    if (font.size() > kMaxThemeTextLength)
        return tooLong(QStringLiteral("a font name of its banner"), font.size(), QStringLiteral("a font name"),
                       kMaxThemeTextLength);
    if (item.Text().size() > kMaxBannerTextLength)
        return tooLong(QStringLiteral("a text of its banner"), item.Text().size(), QStringLiteral("a banner text"),
                       kMaxBannerTextLength);
    return {};
}

} // namespace

TThemeSummary ReadThemeSummary(const QByteArray& document)
{
    TThemeSummary summary;
    // Resetting drops the texts and pictures gathered so far, and any Damaged verdict, so a
    // refused theme carries only its check and reason.
    auto refuse = [&](TThemeCheck check, const QString& reason) {
        summary = TThemeSummary();
        summary.Check = check;
        summary.Reason = reason;
        return summary;
    };
    // The size is checked before parsing, so an oversized document is never parsed.
    if (document.size() > kMaxThemeDocumentBytes)
        return refuse(TThemeCheck::TooLarge,
                      ThemeDocumentWords() + QStringLiteral(" is larger than ") + ByteSizeText(kMaxThemeDocumentBytes));
    TXmlDocument doc;
    // A damaged document is read as far as it goes.
    if (!doc.LoadReadSoFar(document)) {
        // Reading goes on after this: texts and pictures before the break are still collected, and
        // a later limit can still turn the verdict into TooLarge.
        summary.Check = TThemeCheck::Damaged;
        summary.Reason = ThemeDocumentWords() + QStringLiteral(" is damaged");
    }
    const TXmlElement* root = doc.DocumentElement();
    // A missing root, or one not named Theme, returns with nothing gathered and keeps the check
    // that parsing gave.
    if (!root || root->Name() != QLatin1String("Theme"))
        return summary;
    int items = 0, pictures = 0;
    for (int i = 0; i < root->ChildCount(); ++i) {
        const TXmlElement& child = *root->Child(i);
        // A text element without text leaves its field as it was; a repeated one overwrites the
        // earlier value.
        for (const TextElement& t : kTextElements) {
            if (child.Name() != QLatin1String(t.element) || !child.HasText())
                continue;
            QString text = CleanThemeText(child.Text());
            const bool name = t.field == &TThemeTexts::Name;
            const int limit = name ? kMaxThemeNameLength : kMaxThemeTextLength;
            // The length is measured after control characters go, and before the name loses its
            // invalid characters.
            if (text.size() > limit)
                return refuse(TThemeCheck::TooLarge,
                              tooLong(QLatin1String(t.what), text.size(),
                                      name ? QStringLiteral("a theme's name") : QStringLiteral("a theme's texts"),
                                      limit));
            if (name)
                RemoveInvalidChars(text, InvalidNameChars());
            summary.Texts.*t.field = text;
        }
        if (child.Name() != QLatin1String("BannerItems"))
            continue;
        for (int j = 0; j < child.ChildCount(); ++j) {
            const TXmlElement& item = *child.Child(j);
            const bool picture = item.Name() == QLatin1String("Picture");
            if (!picture && item.Name() != QLatin1String("Text"))
                continue;
            // Items are counted across every BannerItems element, so two lists of 20 items each
            // fail at the 33rd.
            if (++items > kMaxBannerItems)
                return refuse(TThemeCheck::TooLarge, QStringLiteral("its banner has more than ")
                                                         + QString::number(kMaxBannerItems)
                                                         + QStringLiteral(" items, the most a banner may have"));
            if (const QString why = checkItem(item); !why.isEmpty())
                return refuse(TThemeCheck::TooLarge, why);
            if (!picture)
                continue;
            // A picture counts toward the limit even when its PictureID is no number and it is
            // left out of Pictures.
            if (++pictures > kMaxBannerPictures)
                return refuse(TThemeCheck::TooLarge, QStringLiteral("its banner has more than ")
                                                         + QString::number(kMaxBannerPictures)
                                                         + QStringLiteral(" pictures, the most a banner may have"));
            const QString id = item.GetAttribute(QStringLiteral("PictureID"));
            if (!IsThemeNumber(id))
                continue;
            // Unknown or missing formats read as ".jpg": ".PNG" becomes ".png", but "png" without
            // its dot becomes ".jpg".
            auto format = [&](const char* name) {
                const QString f = item.GetAttribute(QLatin1String(name)).toLower();
                return IsBannerPictureFormat(f) ? f : QStringLiteral(".jpg");
            };
            summary.Pictures.push_back({id, format("PicFormat"), format("OriginalPicFormat")});
        }
    }
    return summary;
}

QString ThemeDocumentWords()
{
    return QStringLiteral("its theme document");
}

QString LoadThemeBanner(TIFileManager& files, const QString& path, QByteArray& bytes, QImage& picture)
{
    // The picture is cleared first, so the caller sees a null image on every failure.
    picture = QImage();
    if (QString why = LoadThemeFile(files, path, kMaxBannerImageBytes, bytes, QStringLiteral("its banner picture"));
        !why.isEmpty())
        return why;
    // A null picture gives one reason that covers both an unreadable banner and an oversized one.
    picture = LoadPictureWithin(bytes, QSize(kMaxBannerImageWidth, kMaxBannerImageHeight));
    if (picture.isNull())
        return QStringLiteral("its banner picture can't be read, or it is larger than ")
            + QString::number(kMaxBannerImageWidth) + QStringLiteral(" x ") + QString::number(kMaxBannerImageHeight)
            + QStringLiteral(" pixels");
    return {};
}

QString LoadThemeFile(TIFileManager& files, const QString& path, int64_t limit, QByteArray& bytes,
                      const QString& what)
{
    // Clearing first means a failed load never leaves earlier content in bytes.
    bytes.clear();
    // The name is what follows the later of the last backslash and the last slash; a path with
    // neither is the name itself.
    const QString name = path.mid(std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))) + 1);
    const QString file = what.isEmpty() ? QStringLiteral("its file \"") + name + QStringLiteral("\"") : what;
    if (!files.FileExists(path))
        return file + QStringLiteral(" is missing");
    TMemoryStream stream;
    // Nothing beyond the limit is unpacked or read.
    const TReadCeiling ceiling{limit, "theme file"};
    const TIFileMessage loaded = files.Load(stream, path, ceiling);
    // A ceiling refusal is recognised by the failure text ending in CeilingRefusal's words and a
    // full stop; any other failure falls through to "can't be read".
    if (loaded.Status == fmsFailed
        && loaded.Text.endsWith(QString::fromStdString(CeilingRefusal(ceiling)) + QLatin1Char('.')))
        return file + QStringLiteral(" is larger than ") + ByteSizeText(limit);
    // A disk read reports no status: the bytes tell.
    if (loaded.Status == fmsFailed || loaded.Status == fmsNotFound)
        return file + QStringLiteral(" can't be read")
            + (loaded.Text.isEmpty() ? QString() : QStringLiteral(" (") + loaded.Text + QStringLiteral(")"));
    // The stream's contents are copied, so bytes stays valid after the stream is gone.
    bytes = QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
    return {};
}

} // namespace kavro
