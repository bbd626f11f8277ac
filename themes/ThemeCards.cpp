/*
 * Lists theme folders and theme packages into a picture grid as cards built only from directory
 * listings, then hands the grid to the one TThemeCardReader kept as its direct child so the cards'
 * contents are read later. A card's drawing depends on the Read, Refusal, Preview and Thumbnail
 * fields of its TIThemePictureItem, and on the layout that LayoutThemeCard computes from the bold
 * font's metrics. The file also checks web link addresses and takes theme numbers from document
 * paths. It exports a theme folder into a package that is written under a hidden temporary name,
 * flushed to disk and only then renamed, never over an existing file.
 */
#include "themes/ThemeCards.h"

#include "model/ThemeImport.h"
#include "model/ThemeSummary.h"
#include "model/WebsiteLayout.h"
#include "platform/app/ScratchFolder.h"
#include "store/FileTime.h"
#include "store/IFileManager.h"
#include "themes/ThemeCardReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QRandomGenerator>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace kavro {

namespace {

// Times at or before the Unix epoch, zero included, give an invalid QDateTime. FILETIME counts
// 100-nanosecond ticks, so dividing the difference by 10,000 gives milliseconds: epoch +
// 10,000,000 is one second past the Unix epoch, shown in local time.
QDateTime fromFileTime(FILETIME time)
{
    if (time <= kFileTimeUnixEpoch)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64((time - kFileTimeUnixEpoch) / 10'000), Qt::UTC).toLocalTime();
}

// The high 16 bits hold the date and the low 16 bits hold the time, with seconds stored halved.
// For example t = (13 << 11) | (30 << 5) | 10 decodes to 13:30:20.
QDateTime fromDos(int32_t packed)
{
    const uint32_t d = uint32_t(packed) >> 16, t = uint32_t(packed) & 0xFFFF;
    return QDateTime(QDate(int(d >> 9) + 1980, int((d >> 5) & 15), int(d & 31)),
                     QTime(int(t >> 11), int((t >> 5) & 63), int(t & 31) * 2));
}

// The modification time of one stored file, from a search on its path.
QDateTime fileDate(TIFileManager& files, const QString& path)
{
    TIFileSearchRec rec;
    QDateTime date;
    // The date stays invalid unless the search returns 0; FindClose runs whether or not the file
    // was found.
    if (files.FindFirst(path, 0x3F, rec) == 0)
        date = fromDos(rec.Time);
    files.FindClose(rec);
    return date;
}

void insertCard(TIPictureGrid::Items& items, int index, std::unique_ptr<TIThemePictureItem> item)
{
    // The index is clamped into [0, size], so 9 on a list of 3 inserts at the end (position 3)
    // rather than past it.
    items.insert(items.begin() + std::clamp(index, 0, int(items.size())), std::move(item));
}

TThemeCardReader& readerOf(TIPictureGrid& grid, TThemeCardReader::TSource source)
{
    // Each grid keeps a single reader, found again on later listings. The source is only used when
    // the reader is first created, so a later call with another source keeps the first one.
    auto* reader = grid.findChild<TThemeCardReader*>(QString(), Qt::FindDirectChildrenOnly);
    return reader ? *reader : *new TThemeCardReader(grid, source);
}

// A box from its left, top, right and bottom edges, the right and bottom
// ones outside it.
QRect box(int left, int top, int right, int bottom)
{
    // An inverted edge pair gives width or height 0, e.g. box(10, 0, 5, 14) has width 0, and the
    // card's text drawing skips such boxes.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// The last path component, whatever separator the path uses.
QString lastComponent(const QString& path)
{
    // With no separator both searches give -1 and the whole path is kept; "a/b\\c.qrt" gives
    // "c.qrt".
    return path.mid(std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))) + 1);
}

} // namespace

bool AddThemeFolderCard(TIPictureGrid& grid, const TIFileSearchRec& rec, TIPictureGrid::Items& items, int index)
{
    // Only a folder whose document is missing returns false; entries that are not theme folders
    // return true without adding a card.
    if (!grid.FileManager || !IsThemeNumber(rec.Name.mid(2)))
        return true;  // no theme folder: nothing to list
    TIFileManager& files = *grid.FileManager;
    const bool container = grid.OnContainer();
    // On a container the grid's folder is put in front: folder "ClipartThemes\\" and name "TH12"
    // give "ClipartThemes\\TH12\\TH12", then ".xml" and ".jpg".
    const QString base = (container ? grid.Folder : QString()) + rec.Name + QLatin1Char('\\') + rec.Name;
    const QString document = base + QStringLiteral(".xml");
    if (!files.FileExists(document))
        return false;
    auto item = std::make_unique<TIThemePictureItem>();
    item->Date = fileDate(files, document);
    item->FileName = item->Path = document;
    item->PictureFileName = base + QStringLiteral(".jpg");
    // Only a container's search record carries a creation time; elsewhere the document's
    // modification date stands in.
    item->CreationDate = container ? fromFileTime(rec.Container.FindData.CreationTime) : item->Date;
    insertCard(items, index, std::move(item));
    return true;
}

bool AddThemePackageCard(TIPictureGrid& grid, const TIFileSearchRec& rec, TIPictureGrid::Items& items, int index)
{
    // Entries with attribute bit 16 set are skipped, as are names not ending in ".qrt" in any
    // letter case.
    if (!grid.FileManager || !rec.Name.toLower().endsWith(QStringLiteral(".qrt")) || (rec.Attr & 16))
        return true;
    const QString dir = grid.FileManager->WorkingDir();
    // Without a usable working directory (empty or "-") no package card is made.
    if (dir.isEmpty() || dir == QStringLiteral("-"))
        return true;
    const QFileInfo package(dir + rec.Name);
    auto item = std::make_unique<TIThemePictureItem>();
    item->FileName = rec.Name;
    item->Path = package.absoluteFilePath();
    // Packages are ordered by their files' dates: the theme documents inside
    // are read afterwards, and cards don't move once listed.
    item->Date = package.lastModified();
    // Where the file system records no birth time, the modification time is used.
    item->CreationDate = package.birthTime().isValid() ? package.birthTime() : package.lastModified();
    insertCard(items, index, std::move(item));
    return true;
}

void ListThemeFolders(TIPictureGrid& grid, TIFileManager* files, const QString& folder)
{
    // The file layer and folder are set before populating because AddThemeFolderCard reads them
    // for every entry. Start comes after, so the reader sees the new cards.
    grid.FileManager = files;
    grid.Folder = folder;
    grid.PopulatePictures();
    readerOf(grid, TThemeCardReader::TSource::Folders).Start();
}

void ListClipartThemes(TIPictureGrid& grid, TIFileManager* files)
{
    ListThemeFolders(grid, files, QStringLiteral("ClipartThemes\\"));
}

void ListWebsiteThemes(TIPictureGrid& grid, TIFileManager* files, const QString& websiteID)
{
    ListThemeFolders(grid, files, website::ThemesFolder(websiteID) + u'\\');
}

void ListThemePackages(TIPictureGrid& grid)
{
    grid.PopulatePictures();
    readerOf(grid, TThemeCardReader::TSource::Packages).Start();
}

bool ThemeCardsRead(const TIPictureGrid& grid)
{
    auto* reader = grid.findChild<TThemeCardReader*>(QString(), Qt::FindDirectChildrenOnly);
    // A grid that was never listed has no reader and counts as read.
    return !reader || !reader->Reading();
}

QFont ThemeCardFont(QFont base, bool bold)
{
    base.setBold(bold);
    base.setPixelSize(11);
    return base;
}

QString CardAuthorText(const TIThemePictureItem& item)
{
    return QStringLiteral("Author: ") + item.Author;
}

QString CardCreatedText(const TIThemePictureItem& item)
{
    return QStringLiteral("Created: ")
        + QLocale(QLocale::English).toString(item.CreationDate.date(), QStringLiteral("dd MMMM yyyy"));
}

TThemeCardLayout LayoutThemeCard(const QRect& card, QSize banner, const QFontMetrics& bold, const QString& name,
                                 const QString& author, const QString& created, int copyrightLeft)
{
    constexpr int kMargin = 7, kGap = 10;
    // Right and bottom are one past the card, matching box().
    const int left = card.left(), top = card.top(), right = card.left() + card.width(),
              bottom = card.top() + card.height();
    TThemeCardLayout layout;
    layout.Banner = QRect(QPoint(left + kMargin, top + kMargin), banner);
    // The widths a full-width card gives each text, or less when the text
    // is shorter.
    const int n = std::min(bold.horizontalAdvance(name) + 1, 200);
    const int a = std::min(bold.horizontalAdvance(author) + 1, 190);
    const int c = std::min(bold.horizontalAdvance(created) + 1, 180);
    const int room = right - left - 2 * kMargin;
    const int line = bottom - 57, lineEnd = bottom - 43;
    if (n + a + c + 2 * kGap <= room) {
        layout.Created = box(right - kMargin - c, line, right - kMargin, lineEnd);
        layout.Name = box(left + kMargin, line, left + kMargin + n, lineEnd);
        const int authorLeft = std::max(right - 387, layout.Name.right() + 1 + kGap);
        layout.Author = box(authorLeft, line, std::min(authorLeft + 190, layout.Created.left() - kGap), lineEnd);
    } else {
        // Too narrow for all three: each gets its share, shortened.
        const int shared = std::max(0, room - 2 * kGap);
        // With room 200 and the same widths, shared is 180, nw = 180·101/273 = 66 and aw = 53.
        // Name becomes [7,73), Author [83,136), and Created takes what is left, [146,193).
        const int nw = shared * n / std::max(1, n + a + c), aw = shared * a / std::max(1, n + a + c);
        layout.Name = box(left + kMargin, line, left + kMargin + nw, lineEnd);
        layout.Author = box(layout.Name.left() + nw + kGap, line, layout.Name.left() + nw + kGap + aw, lineEnd);
        layout.Created = box(layout.Author.left() + aw + kGap, line, right - kMargin, lineEnd);
    }
    layout.Comment = box(left + kMargin, bottom - 40, right - kMargin, bottom - 26);
    layout.Copyright = box(left + copyrightLeft, bottom - 23, right - kMargin, bottom - 9);
    return layout;
}

QString CardRefusalMessage(const TICustomPictureItem* base)
{
    // Items that are not theme items, a null pointer included, and unrefused ones give an empty
    // message.
    auto* item = dynamic_cast<const TIThemePictureItem*>(base);
    if (!item || item->Refusal.isEmpty())
        return {};
    // Folder cards carry their document path as FileName, so only ".qrt" names (any case) are
    // named as packages.
    const QString what = item->FileName.endsWith(QStringLiteral(".qrt"), Qt::CaseInsensitive)
        ? QStringLiteral("The theme package \"") + lastComponent(item->FileName) + QLatin1Char('"')
        : QStringLiteral("This theme");
    return what + QStringLiteral(" can't be used: ") + item->Refusal + QLatin1Char('.');
}

void DrawThemeCard(TIPictureGrid& grid, TICustomPictureItem& base, QPainter& canvas, const QRect& rect,
                   bool selected, int copyrightLeft)
{
    auto* item = dynamic_cast<TIThemePictureItem*>(&base);
    if (!item)
        return;
    // The preview bytes are decoded once, on the first draw; a null result is retried on each
    // later draw.
    if (item->Thumbnail.isNull() && !item->Preview.isEmpty())
        item->Thumbnail.loadFromData(item->Preview, "BMP");
    // Both fonts derive from the canvas's current font before save(), and restore() hands the
    // caller's font back.
    const QFont bold = ThemeCardFont(canvas.font(), true), regular = ThemeCardFont(canvas.font(), false);
    canvas.save();
    canvas.setFont(bold);
    const QString author = CardAuthorText(*item), created = CardCreatedText(*item);
    // A card that is unread or refused shows its file name, and keeps a banner box of the grid's
    // maximum preview size so its layout matches a read card.
    const bool shown = item->Read && item->Refusal.isEmpty();
    const QString name = shown ? item->Name : lastComponent(item->FileName);
    const QSize banner = shown ? item->Thumbnail.size()
                               : QSize(std::max(0, grid.MaxPreviewWidth), std::max(0, grid.MaxPreviewHeight));
    const TThemeCardLayout layout =
        LayoutThemeCard(rect, banner, canvas.fontMetrics(), name, author, created, copyrightLeft);
    // Texts are cut with an ellipsis to their box; empty boxes are skipped.
    auto text = [&](const QRect& place, const QString& s, Qt::Alignment align = Qt::AlignLeft) {
        if (place.width() <= 0)
            return;
        const QString fitted = canvas.fontMetrics().elidedText(s, Qt::ElideRight, place.width());
        canvas.drawText(place, int(align | Qt::AlignVCenter | Qt::TextSingleLine), fitted);
    };
    if (!shown) {
        // A card still being read, or one that can't be worn, says so where
        // its banner would be.
        canvas.fillRect(layout.Banner, QColor(0xF2, 0xF2, 0xF2));
        canvas.setFont(regular);
        // Read cards reach this branch only when refused, so their message comes from
        // CardRefusalMessage; unread cards say they are being read.
        const QString note = item->Read ? CardRefusalMessage(item) : QStringLiteral("Reading the theme...");
        canvas.drawText(layout.Banner.adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, note);
        canvas.setFont(bold);
        text(layout.Name, name);
    } else if (!item->Thumbnail.isNull()) {
        canvas.drawImage(layout.Banner.topLeft(), item->Thumbnail);
        text(layout.Name, item->Name);
        text(layout.Author, author);
        text(layout.Created, created, Qt::AlignRight);
        canvas.setFont(regular);
        text(layout.Comment, item->Comment);
        if (selected)
            text(layout.Copyright, QStringLiteral("Copyright: ") + item->Copyright);
    }
    canvas.restore();
}

QString WebLinkAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString lower = trimmed.toLower();
    const bool hasScheme = lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://"));
    // Any other scheme ("file:", "javascript:") is refused rather than
    // turned into a web address; "host:8080" is a host with its port.
    const int colon = trimmed.indexOf(QLatin1Char(':'));
    if (!hasScheme && colon > 0 && (colon + 1 >= trimmed.size() || !trimmed.at(colon + 1).isDigit()))
        return {};
    const QString full = hasScheme ? trimmed : QStringLiteral("http://") + trimmed;
    const QUrl url(full, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))
        || url.host().isEmpty())
        return {};
    return full;
}

QString ThemeNumberFromDocument(const QString& documentPath)
{
    QString name = documentPath;
    const int cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    name = name.mid(cut + 1);
    if (!name.startsWith(QStringLiteral("TH")) || !name.toLower().endsWith(QStringLiteral(".xml")))
        return {};
    // "a\\TH12.xml" gives the name "TH12.xml" and mid(2, 2) gives "12". "TH" must match exactly,
    // while ".xml" is matched in any case.
    const QString number = name.mid(2, name.size() - 6);
    return IsThemeNumber(number) ? number : QString();
}

namespace {

// Only plain characters are kept of a theme name that becomes a file name,
// and no more than leaves room for " (k).qrt" within a file name's 255
// bytes.
QString safeFileName(QString name)
{
    RemoveInvalidChars(name, InvalidNameChars());
    QString kept;
    for (QChar c : name)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            kept += c;
    kept = kept.trimmed();
    // Leading dots are removed so the package is not hidden like the temporary ones, e.g. " ..Sun
    // " becomes "Sun".
    while (kept.startsWith(QLatin1Char('.')))
        kept.remove(0, 1);
    // Chopping one UTF-16 unit can leave a lone high surrogate, so the loop goes on until the name
    // both fits in 200 UTF-8 bytes and ends on a whole character.
    while (kept.toUtf8().size() > 200 || (!kept.isEmpty() && kept.back().isHighSurrogate()))
        kept.chop(1);
    return kept.isEmpty() ? QStringLiteral("Theme") : kept;
}

// The temporary packages of exports, hidden beside their targets.
const QString kPartialPattern = QStringLiteral(".kavro-*.qrt-part");

QString partialName()
{
    // The random part is below 10^12, so in base 36 it has at most 8 digits; the process id goes
    // into the prefix.
    return QLatin1Char('.') + ScratchPrefix(::getpid())
        + QString::number(QRandomGenerator::global()->generate64() % 1'000'000'000'000ULL, 36)
        + QStringLiteral(".qrt-part");
}

// The file and its folder on the disk, so a renamed package is never found
// empty after a power cut.
void syncFile(const QString& path)
{
    // The folder is flushed after the file so that the directory entry made by the rename reaches
    // the disk as well. Paths that fail to open are skipped silently.
    for (const QString& p : {path, QFileInfo(path).absolutePath()}) {
        const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

} // namespace

QString ExportThemePackage(const QString& targetFolder, const QString& themeName, TIFileManager& source,
                           const QString& folderName, const QString& sourceFolder, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return QString();
    };
    // Only "TH" followed by a theme number is exported.
    if (!folderName.startsWith(QStringLiteral("TH")) || !IsThemeNumber(folderName.mid(2)))
        return fail(QStringLiteral("There is no theme to export."));
    const QDir target(targetFolder);
    if (!target.exists())
        return fail(QStringLiteral("The folder \"") + targetFolder + QStringLiteral("\" can't be found."));
    // Leftovers are cleared before this export's temporary file exists, so it is never among them.
    RemoveLeftScratch(target.absolutePath(), kPartialPattern);

    // The package is written whole under a name of its own first.
    QString partial;
    do
        partial = target.absoluteFilePath(partialName());
    while (QFileInfo::exists(partial));
    QString reason;
    {
        // The package's file layer lives only in this block, so it is closed before the file is
        // removed or renamed.
        TIFileManager package;
        const TIFileMessage opened = package.SetWorkingSFS(partial);
        if (opened.Status != fmsDone)
            reason = QStringLiteral("The package can't be written in \"") + target.absolutePath()
                + QStringLiteral("\"") + (opened.Text.isEmpty() ? QString() : QStringLiteral(" (") + opened.Text + QLatin1Char(')'));
        else if (QString copied = CopyThemeFiles(source, sourceFolder, package, QStringLiteral("\\") + folderName,
                                                 folderName.mid(2));
                 !copied.isEmpty())
            reason = QStringLiteral("The theme can't be used: ") + copied;
        (void)package.SetWorkingSFS(QString());  // closing writes access times only
    }
    if (!reason.isEmpty()) {
        // On failure the temporary file is removed, so nothing of the export remains.
        QFile::remove(partial);
        return fail(reason + QLatin1Char('.'));
    }
    syncFile(partial);

    // Then it takes the first free name; an existing package is never
    // overwritten, even one another program made meanwhile.
    const QString base = target.absoluteFilePath(safeFileName(themeName));
    // k = 0 tries "Name.qrt", then "Name (1).qrt" and so on. The existence check skips names
    // already known to be taken.
    for (int k = 0;; ++k) {
        const QString name = base + (k == 0 ? QString() : QStringLiteral(" (") + QString::number(k) + QLatin1Char(')'))
            + QStringLiteral(".qrt");
        if (QFileInfo::exists(name))
            continue;
        // RENAME_NOREPLACE fails with EEXIST when a file took the name after the check, and the
        // loop then tries the next k.
        if (::renameat2(AT_FDCWD, QFile::encodeName(partial).constData(), AT_FDCWD,
                        QFile::encodeName(name).constData(), RENAME_NOREPLACE) == 0) {
            syncFile(name);
            return name;
        }
        if (errno != EEXIST) {
            // errno is read before QFile::remove, which could change it.
            const QString error = QString::fromLocal8Bit(std::strerror(errno));
            QFile::remove(partial);
            return fail(QStringLiteral("The package can't be named \"") + QFileInfo(name).fileName()
                        + QStringLiteral("\" (") + error + QStringLiteral(")."));
        }
    }
}

} // namespace kavro
