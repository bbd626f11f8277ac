#include "model/ThemeImport.h"

#include "base/Stream.h"
#include "model/ThemeLimits.h"
#include "model/ThemeSummary.h"
#include "store/IFileManager.h"

namespace kavro {

namespace {

const QString kFailed = QStringLiteral("-1");

// The last name of a store path: "\ClipartThemes\TH1\" -> "TH1".
QString lastName(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString withSeparator(QString folder)
{
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\');
}

QString save(TIFileManager& files, const QString& path, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    const TIFileMessage saved = files.Save(stream, path);
    if (saved.Status == fmsDone)
        return {};
    return QStringLiteral("it can't be written into the website")
        + (saved.Text.isEmpty() ? QString() : QStringLiteral(" (") + saved.Text + QLatin1Char(')'));
}

} // namespace

QString CopyThemeFiles(TIFileManager& source, const QString& folder, TIFileManager& destination,
                       const QString& target, const QString& number)
{
    const QString from = withSeparator(folder), to = withSeparator(target);
    const QString oldName = lastName(folder), newName = QStringLiteral("TH") + number;
    if (!oldName.startsWith(QLatin1String("TH")) || !IsThemeNumber(oldName.mid(2)) || !source.DirExists(from))
        return QStringLiteral("it holds no theme");
    QByteArray document, banner;
    if (QString why = LoadThemeFile(source, from + oldName + QStringLiteral(".xml"), kMaxThemeDocumentBytes, document,
                                    ThemeDocumentWords());
        !why.isEmpty())
        return why;
    const TThemeSummary summary = ReadThemeSummary(document);
    if (summary.Check != TThemeCheck::Usable)
        return summary.Reason;
    // The banner is what the theme looks like: one that can't be shown is
    // no theme.
    QImage picture;
    if (QString why = LoadThemeBanner(source, from + oldName + QStringLiteral(".jpg"), banner, picture); !why.isEmpty())
        return why;
    if (QString why = save(destination, to + newName + QStringLiteral(".xml"), document); !why.isEmpty())
        return why;
    if (QString why = save(destination, to + newName + QStringLiteral(".jpg"), banner); !why.isEmpty())
        return why;
    // The pictures' saves make the folder too, and report their failure.
    (void)destination.CreateDir(to + QStringLiteral("OrigPics"));
    // A picture that is missing shows the "Not Found" placeholder; one that
    // is there must be whole.
    for (const TThemePictureRef& picture : summary.Pictures) {
        for (const QString& name : {QStringLiteral("pic") + picture.PictureID + picture.PicFormat,
                                    QStringLiteral("OrigPics\\pic") + picture.PictureID + picture.OriginalPicFormat}) {
            if (!source.FileExists(from + name))
                continue;
            QByteArray bytes;
            if (QString why = LoadThemeFile(source, from + name, kMaxThemePictureBytes, bytes); !why.isEmpty())
                return why;
            if (QString why = save(destination, to + name, bytes); !why.isEmpty())
                return why;
        }
    }
    return {};
}

QString ImportTheme(TIFileManager* source, const QString& folder, TIFileManager& website,
                    const QString& websiteID, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return kFailed;
    };
    if (!source || folder.isEmpty() || !source->DirExists(folder))
        return fail(QStringLiteral("it holds no theme"));
    if (!IsThemeNumber(websiteID))
        return fail(QStringLiteral("no website is open"));
    const QString themes = QStringLiteral("\\Website") + websiteID + QStringLiteral("\\Themes");
    const TIFileMessage reserved = website.ReserveDir(themes + QStringLiteral("\\TH"), 9999);
    if (reserved.Status != fmsDone || !IsThemeNumber(reserved.Text))
        return fail(QStringLiteral("the website has no room for another theme")
                    + (reserved.Text.isEmpty() || reserved.Status == fmsDone
                           ? QString()
                           : QStringLiteral(" (") + reserved.Text + QLatin1Char(')')));
    const QString number = reserved.Text;
    const QString target = themes + QStringLiteral("\\TH") + number;
    if (const QString reason = CopyThemeFiles(*source, folder, website, target, number); !reason.isEmpty()) {
        // A half-copied theme is taken back rather than left to be worn.
        website.DeleteDir(target, true);
        return fail(reason);
    }
    return number;
}

} // namespace kavro
