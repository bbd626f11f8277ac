#include "model/ThemeImport.h"

#include "base/Stream.h"
#include "model/ThemeLimits.h"
#include "model/ThemeSummary.h"
#include "model/WebsiteLayout.h"
#include "store/DirectoryElement.h"
#include "store/IFileManager.h"

namespace kavro {

namespace {

const QString kFailed = QStringLiteral("-1");
// A theme being imported is made under "~TH<m>": no reader of theme folders
// (they look for "TH*") takes it for a theme.
const QString kUnfinishedPrefix = QStringLiteral("~TH");
const QString kStopped = QStringLiteral("it was stopped");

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

const QString kCantWrite = QStringLiteral("it can't be written into the website");

// Why a step that writes into the website failed, with the file layer's own
// words when it has some.
QString cantWrite(const TIFileMessage& failed)
{
    return kCantWrite + (failed.Text.isEmpty() ? QString() : QStringLiteral(" (") + failed.Text + QLatin1Char(')'));
}

QString save(TIFileManager& files, const QString& path, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    const TIFileMessage saved = files.Save(stream, path);
    return saved.Status == fmsDone ? QString() : cantWrite(saved);
}

// The pictures and originals a theme's document names that its folder
// `from` (with a separator at its end) holds, by their names in it.
QStringList namedPictureFiles(TIFileManager& files, const QString& from, const TThemeSummary& summary)
{
    QStringList names;
    for (const TThemePictureRef& ref : summary.Pictures)
        for (const QString& name : {QStringLiteral("pic") + ref.PictureID + ref.PicFormat,
                                    QStringLiteral("OrigPics\\pic") + ref.PictureID + ref.OriginalPicFormat})
            if (files.FileExists(from + name))
                names << name;
    return names;
}

} // namespace

QString CopyThemeFiles(TIFileManager& source, const QString& folder, TIFileManager& destination,
                       const QString& target, const QString& number, const TThemeCopyProgress& progress)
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
    // The files to copy, counted for the progress: the document, the
    // banner, and each picture and original that is there.
    const QStringList pictureFiles = namedPictureFiles(source, from, summary);
    const int total = 2 + int(pictureFiles.size());
    int done = 0;
    auto goOn = [&] { return !progress || progress(done++, total); };
    if (!goOn())
        return kStopped;
    // The banner is what the theme looks like: one that can't be shown is
    // no theme.
    QImage picture;
    if (QString why = LoadThemeBanner(source, from + oldName + QStringLiteral(".jpg"), banner, picture); !why.isEmpty())
        return why;
    if (QString why = save(destination, to + newName + QStringLiteral(".xml"), document); !why.isEmpty())
        return why;
    if (!goOn())
        return kStopped;
    if (QString why = save(destination, to + newName + QStringLiteral(".jpg"), banner); !why.isEmpty())
        return why;
    // The folder of the originals is there even when the theme has none.
    // Its failure needs no word of its own: the originals' saves make the
    // folder too and report their failure, and a theme without originals
    // reads as whole without it.
    (void)destination.CreateDir(to + QStringLiteral("OrigPics"));
    // A picture that is missing shows the "Not Found" placeholder; one that
    // is there must be whole.
    for (const QString& name : pictureFiles) {
        if (!goOn())
            return kStopped;
        QByteArray bytes;
        if (QString why = LoadThemeFile(source, from + name, kMaxThemePictureBytes, bytes); !why.isEmpty())
            return why;
        // A picture takes a while to read and to write: a copy stopped
        // meanwhile writes nothing more.
        if (progress && !progress(done - 1, total))
            return kStopped;
        if (QString why = save(destination, to + name, bytes); !why.isEmpty())
            return why;
    }
    if (progress)
        progress(done, total);
    return {};
}

QString ImportTheme(TIFileManager* source, const QString& folder, TIFileManager& website,
                    const QString& websiteID, QString* why, const TThemeCopyProgress& progress)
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
    const QString themes = website::ThemesFolder(websiteID);
    const TIFileMessage reserved = website.ReserveDir(themes + QStringLiteral("\\TH"), 9999);
    if (reserved.Status != fmsDone || !IsThemeNumber(reserved.Text))
        return fail(QStringLiteral("the website has no room for another theme")
                    + (reserved.Text.isEmpty() || reserved.Status == fmsDone
                           ? QString()
                           : QStringLiteral(" (") + reserved.Text + QLatin1Char(')')));
    const QString number = reserved.Text;
    const QString target = themes + QStringLiteral("\\TH") + number;
    // The reserved folder steps aside under the scratch name at once, and
    // comes back whole.
    const QString scratch = themes + QLatin1Char('\\') + kUnfinishedPrefix + number;
    // Taking back the reserved folder may fail in turn; it holds nothing
    // then, no reader takes it for a theme, and RemoveUnfinishedThemes
    // takes it at the next open, so the failure the user hears of is the
    // one that stopped the copy.
    auto giveBack = [&](const QString& folderToGo, const QString& reason) {
        (void)website.DeleteDir(folderToGo, true);
        return fail(reason);
    };
    // A scratch folder of that name is what a copy cut short left: one that
    // can't go would take the new theme's files among its own.
    if (website.DirExists(scratch) && !website.DeleteDir(scratch, true).Done())
        return giveBack(target, kCantWrite + QStringLiteral(" (what an unfinished copy left can't be removed)"));
    if (const TIFileMessage moved = website.Rename(target, scratch); moved.Status != fmsDone)
        return giveBack(target, cantWrite(moved));
    QString reason = CopyThemeFiles(*source, folder, website, scratch, number, progress);
    if (reason.isEmpty())
        if (const TIFileMessage named = website.Rename(scratch, target); named.Status != fmsDone)
            reason = cantWrite(named);
    // A half-copied theme is taken back rather than left to be worn; what
    // can't be taken back stays under the scratch name, no theme.
    if (!reason.isEmpty())
        return giveBack(scratch, reason);
    return number;
}

QString FindSameTheme(TIFileManager& source, const QString& folder, TIFileManager& website,
                      const QString& websiteID, const std::function<bool()>& stopped)
{
    const QString from = withSeparator(folder), oldName = lastName(folder);
    const auto stop = [&stopped] { return stopped && stopped(); };
    QByteArray document, banner;
    if (!oldName.startsWith(QLatin1String("TH")) || !IsThemeNumber(oldName.mid(2)) || !IsThemeNumber(websiteID)
        || !LoadThemeFile(source, from + oldName + QStringLiteral(".xml"), kMaxThemeDocumentBytes, document).isEmpty()
        || !LoadThemeFile(source, from + oldName + QStringLiteral(".jpg"), kMaxBannerImageBytes, banner).isEmpty())
        return {};
    const TThemeSummary summary = ReadThemeSummary(document);
    if (summary.Check != TThemeCheck::Usable)
        return {};
    const QStringList pictures = namedPictureFiles(source, from, summary);
    // The same bytes at a path of each, read within the limits of a theme.
    auto same = [&](const QString& inSource, const QString& inWebsite, int64_t limit, const QByteArray* known) {
        QByteArray mine, theirs;
        if (!LoadThemeFile(website, inWebsite, limit, theirs).isEmpty())
            return false;
        if (known)
            return theirs == *known;
        return LoadThemeFile(source, inSource, limit, mine).isEmpty() && mine == theirs;
    };
    const QString themes = website::ThemesFolder(websiteID) + QLatin1Char('\\');
    QStringList folders;
    website.FindFolders(themes + QStringLiteral("TH*"), QString(), folders);
    for (const QString& found : folders) {
        const QString name = lastName(found);
        if (stop())
            return {};
        if (!name.startsWith(QLatin1String("TH"), Qt::CaseInsensitive) || !IsThemeNumber(name.mid(2)))
            continue;
        const QString to = themes + name + QLatin1Char('\\');
        if (!same({}, to + name + QStringLiteral(".xml"), kMaxThemeDocumentBytes, &document)
            || !same({}, to + name + QStringLiteral(".jpg"), kMaxBannerImageBytes, &banner)
            || namedPictureFiles(website, to, summary) != pictures)
            continue;
        bool all = true;
        for (const QString& picture : pictures) {
            if (stop())
                return {};
            if (!same(from + picture, to + picture, kMaxThemePictureBytes, nullptr)) {
                all = false;
                break;
            }
        }
        if (all)
            return name.mid(2);
    }
    return {};
}

int RemoveUnfinishedThemes(TIFileManager& website, const QString& websiteID)
{
    if (!IsThemeNumber(websiteID))
        return 0;
    const QString themes = website::ThemesFolder(websiteID) + QLatin1Char('\\');
    QStringList folders;
    website.FindFolders(themes + QLatin1Char('*'), QString(), folders);
    int removed = 0;
    for (const QString& folder : folders) {
        const QString name = lastName(folder);
        bool unfinished = name.startsWith(kUnfinishedPrefix, Qt::CaseInsensitive);
        if (!unfinished && name.startsWith(QStringLiteral("TH"), Qt::CaseInsensitive) && IsThemeNumber(name.mid(2))) {
            // A number reserved by an import killed before it could step
            // aside: an empty folder, no theme.
            TIFileSearchRec rec;
            unfinished = website.FindFirst(themes + name + QStringLiteral("\\*"), faAnyFile, rec) != 0;
            website.FindClose(rec);
        }
        if (unfinished && website.DeleteDir(themes + name, true).Done())
            ++removed;
    }
    return removed;
}

} // namespace kavro
