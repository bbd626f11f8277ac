#include "themes/ThemeCards.h"

#include "base/Stream.h"
#include "platform/picture/PictureCodec.h"
#include "store/FileTime.h"
#include "store/IFileManager.h"
#include "themes/ThemeBanner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTimeZone>
#include <QUrl>

namespace kavro {

namespace {

class TNoFolder : public TThemeFolderReader {
public:
    QByteArray LoadThemeFile(const QString&) override { return {}; }
};

QByteArray loadBytes(TIFileManager& files, const QString& path)
{
    TMemoryStream stream;
    // A disk read reports no status: the bytes tell.
    if (files.Load(stream, path).Status == fmsFailed || stream.GetSize() == 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), int(stream.GetSize()));
}

QDateTime fromFileTime(FILETIME time)
{
    if (time <= kFileTimeUnixEpoch)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64((time - kFileTimeUnixEpoch) / 10'000), Qt::UTC).toLocalTime();
}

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
    if (files.FindFirst(path, 0x3F, rec) == 0)
        date = fromDos(rec.Time);
    files.FindClose(rec);
    return date;
}

// Reads the theme's texts; a document that can't be parsed leaves them empty.
void readTexts(const QByteArray& document, TIThemePictureItem& item)
{
    TThemeBanner banner;
    TNoFolder none;
    ParseThemeDocument(document, banner, none);
    const TThemeTexts& t = banner.Texts;
    item.Name = t.Name;
    item.Author = t.Author;
    item.Copyright = t.Copyright;
    item.Website = t.Website;
    item.Comment = t.Comment;
    item.KeyWords = t.KeyWords;
}

QByteArray previewOf(const QByteArray& bytes, TIPictureGrid& grid, TICustomPictureItem& item)
{
    QImage picture = LoadPicture(bytes);
    if (picture.isNull())
        return {};
    item.PictureWidth = picture.width();
    item.PictureHeight = picture.height();
    if (grid.MaxPreviewWidth > 0 && picture.width() > grid.MaxPreviewWidth)
        picture = picture.scaledToWidth(grid.MaxPreviewWidth);
    if (grid.MaxPreviewHeight > 0 && picture.height() > grid.MaxPreviewHeight)
        picture = picture.scaledToHeight(grid.MaxPreviewHeight);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bmp;
}

// Only plain characters are kept of a theme name that becomes a file name.
QString safeFileName(QString name)
{
    RemoveInvalidChars(name, InvalidNameChars());
    QString kept;
    for (QChar c : name)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            kept += c;
    kept = kept.trimmed();
    while (kept.startsWith(QLatin1Char('.')))
        kept.remove(0, 1);
    return kept.isEmpty() ? QStringLiteral("Theme") : kept.left(120);
}

} // namespace

bool AddThemeFolderCard(TIPictureGrid& grid, const TIFileSearchRec& rec, TIPictureGrid::Items& items, int index)
{
    if (!grid.FileManager || !IsThemeNumber(rec.Name.mid(2)))
        return true;  // no theme folder: nothing to list
    TIFileManager& files = *grid.FileManager;
    const bool container = grid.OnContainer();
    const QString base = (container ? grid.Folder : QString()) + rec.Name + QLatin1Char('\\') + rec.Name;
    const QString document = base + QStringLiteral(".xml");
    if (!files.FileExists(document))
        return false;
    auto item = std::make_unique<TIThemePictureItem>();
    item->Date = fileDate(files, document);
    const QByteArray bytes = loadBytes(files, document);
    if (!bytes.isEmpty()) {
        item->FileName = item->Path = document;
        item->PictureFileName = base + QStringLiteral(".jpg");
        item->CreationDate = container ? fromFileTime(rec.Container.FindData.CreationTime) : item->Date;
        readTexts(bytes, *item);
    }
    items.insert(items.begin() + std::clamp(index, 0, int(items.size())), std::move(item));
    return true;
}

bool AddThemePackageCard(TIPictureGrid& grid, const TIFileSearchRec& rec, TIPictureGrid::Items& items, int index)
{
    if (!grid.FileManager || !rec.Name.toLower().endsWith(QStringLiteral(".qrt")))
        return true;
    const QString dir = grid.FileManager->WorkingDir();
    if (dir.isEmpty() || dir == QStringLiteral("-"))
        return true;
    const QString packageFile = dir + rec.Name;
    TThemePackage package;
    // A file that is no readable package gets no card.
    if (!package.Open(packageFile))
        return true;
    const QString th = QStringLiteral("TH") + package.ThemeNumber();
    const QString document = th + QLatin1Char('\\') + th + QStringLiteral(".xml");
    const QString picture = th + QLatin1Char('\\') + th + QStringLiteral(".jpg");
    TIFileManager& files = package.Files();
    if (!files.FileExists(document))
        return true;
    auto item = std::make_unique<TIThemePictureItem>();
    item->Date = fileDate(files, document);
    const QByteArray bytes = loadBytes(files, document);
    if (bytes.isEmpty())
        return true;
    item->FileName = item->Path = rec.Name;
    item->PictureFileName = picture;
    item->CreationDate = QFileInfo(packageFile).birthTime().isValid() ? QFileInfo(packageFile).birthTime()
                                                                       : QFileInfo(packageFile).lastModified();
    readTexts(bytes, *item);
    // The preview is made now, so drawing never needs the package again.
    if (files.FileExists(picture))
        item->Preview = previewOf(loadBytes(files, picture), grid, *item);
    items.insert(items.begin() + std::clamp(index, 0, int(items.size())), std::move(item));
    return true;
}

void DrawThemeCard(TIPictureGrid& grid, TICustomPictureItem& base, QPainter& canvas, const QRect& rect,
                   bool selected, int copyrightLeft)
{
    auto* item = dynamic_cast<TIThemePictureItem*>(&base);
    if (!item)
        return;
    if (item->Preview.isEmpty() && !item->ThumbnailMade && grid.FileManager && !item->PictureFileName.isEmpty()) {
        item->ThumbnailMade = true;  // tried once
        item->Preview = previewOf(loadBytes(*grid.FileManager, item->PictureFileName), grid, *item);
    }
    QImage banner;
    if (!item->Preview.isEmpty())
        banner.loadFromData(item->Preview, "BMP");
    if (banner.isNull())
        return;
    const int left = rect.left(), right = rect.right() + 1, bottom = rect.bottom() + 1;
    canvas.drawImage(QPoint(left + 7, rect.top() + 7), banner);
    auto text = [&](const QRect& box, const QString& s, Qt::Alignment align = Qt::AlignLeft) {
        const QString shown = canvas.fontMetrics().elidedText(s, Qt::ElideRight, box.width());
        canvas.drawText(box, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    };
    QFont bold = canvas.font();
    bold.setBold(true);
    bold.setPixelSize(11);
    QFont regular = bold;
    regular.setBold(false);
    canvas.save();
    canvas.setFont(bold);
    text(QRect(QPoint(left + 7, bottom - 57), QPoint(left + 207, bottom - 43)), item->Name);
    text(QRect(QPoint(right - 387, bottom - 57), QPoint(right - 197, bottom - 43)),
         QStringLiteral("Author: ") + item->Author);
    text(QRect(QPoint(right - 187, bottom - 57), QPoint(right - 7, bottom - 43)),
         QStringLiteral("Created: ") + QLocale(QLocale::English).toString(item->CreationDate.date(), QStringLiteral("dd MMMM yyyy")),
         Qt::AlignRight);
    canvas.setFont(regular);
    text(QRect(QPoint(left + 7, bottom - 40), QPoint(right - 7, bottom - 26)), item->Comment);
    if (selected)
        text(QRect(QPoint(left + copyrightLeft, bottom - 23), QPoint(right - 7, bottom - 9)),
             QStringLiteral("Copyright: ") + item->Copyright);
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
    const QString number = name.mid(2, name.size() - 6);
    return IsThemeNumber(number) ? number : QString();
}

QString ExportThemePackage(const QString& targetFolder, const QString& themeName, TIFileManager& source,
                           const QString& folderName, const QString& sourceFolder)
{
    if (!folderName.startsWith(QStringLiteral("TH")) || !IsThemeNumber(folderName.mid(2)))
        return {};
    const QString base = QDir(targetFolder).filePath(safeFileName(themeName));
    QString fileName = base + QStringLiteral(".qrt");
    for (int k = 1; QFileInfo::exists(fileName); ++k)
        fileName = base + QStringLiteral(" (") + QString::number(k) + QStringLiteral(").qrt");

    // A private scratch folder for this export alone.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return {};
    QString from = sourceFolder;
    while (from.endsWith(QLatin1Char('\\')))
        from.chop(1);
    if (source.ExportFolder(from, scratch.path()).Status != fmsDone)
        return {};
    const QString exported = QDir(scratch.path()).filePath(folderName);
    if (!QFileInfo(exported + QLatin1Char('/') + folderName + QStringLiteral(".xml")).isFile())
        return {};

    bool ok = false;
    {
        TIFileManager package;
        if (package.SetWorkingSFS(fileName).Status == fmsDone) {
            ok = package.ImportFolder(exported, QStringLiteral("\\")).Status == fmsDone
                && package.FileExists(QStringLiteral("\\") + folderName + QLatin1Char('\\') + folderName
                                      + QStringLiteral(".xml"));
        }
        package.SetWorkingSFS(QString());
    }
    if (!ok) {
        QFile::remove(fileName);  // no partial package is left behind
        return {};
    }
    return fileName;
}

void ListThemeFolders(TIPictureGrid& grid, TIFileManager* files, const QString& folder)
{
    grid.FileManager = files;
    grid.Folder = folder;
    grid.PopulatePictures();
}

} // namespace kavro
