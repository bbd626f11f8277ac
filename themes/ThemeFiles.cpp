#include "themes/ThemeFiles.h"

#include "base/Stream.h"
#include "model/ThemeLimits.h"
#include "model/ThemeLook.h"
#include "model/ThemeSummary.h"
#include "model/WebsiteLayout.h"
#include "platform/picture/PictureCodec.h"
#include "store/IFileManager.h"

#include <QSet>

namespace kavro {

QString ThemeFolderIn(TThemePlace place, const QString& websiteID, const QString& themeID)
{
    switch (place) {
    case TThemePlace::Website: return ThemeFolderPath(websiteID, themeID);
    case TThemePlace::Clipart: return QStringLiteral("\\ClipartThemes\\TH") + themeID + QLatin1Char('\\');
    case TThemePlace::Package: break;
    }
    return QStringLiteral("\\TH") + themeID + QLatin1Char('\\');
}

namespace {

QByteArray load(TIFileManager& files, const QString& path, int64_t limit)
{
    QByteArray bytes;
    LoadThemeFile(files, path, limit, bytes);
    return bytes;
}

bool save(TIFileManager& files, const QString& path, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    return files.Save(stream, path).Status == fmsDone;
}

class FolderReader : public TThemeFolderReader {
public:
    FolderReader(TIFileManager& files, QString folder) : files_(files), folder_(std::move(folder)) {}
    QByteArray LoadThemeFile(const QString& name) override
    {
        return load(files_, folder_ + name, kMaxThemePictureBytes);
    }

private:
    TIFileManager& files_;
    QString folder_;
};

} // namespace

TThemeLoad LoadThemeFolder(TIFileManager& files, TThemePlace place, const QString& websiteID,
                           const QString& themeID, TThemeBanner& banner)
{
    // Colours the document does not set keep the values shown so far.
    const TThemeColors colours = banner.Colors;
    banner = TThemeBanner();
    banner.Colors = colours;
    if (!IsThemeNumber(themeID) || (place == TThemePlace::Website && !IsThemeNumber(websiteID)))
        return TThemeLoad::Missing;
    const QString folder = ThemeFolderIn(place, websiteID, themeID);
    const QString path = folder + QStringLiteral("TH") + themeID + QStringLiteral(".xml");
    if (!files.FileExists(path))
        return TThemeLoad::Missing;
    QByteArray document;
    // A document that can't be read whole is as broken as one that can't be
    // parsed.
    if (!LoadThemeFile(files, path, kMaxThemeDocumentBytes, document).isEmpty())
        return TThemeLoad::Broken;
    if (document.isEmpty())
        return TThemeLoad::Missing;
    FolderReader reader(files, folder);
    // A broken document still gives what was read before the break.
    return ParseThemeDocument(document, banner, reader) ? TThemeLoad::Loaded : TThemeLoad::Broken;
}

bool SaveThemeFolder(TIFileManager& website, const QString& websiteID, QString& themeID,
                     TThemeBanner& banner, QString& error)
{
    if (!IsThemeNumber(websiteID)) {
        error = QStringLiteral("Failed to save the theme.");
        return false;
    }
    const bool isNew = themeID.isEmpty();
    QString id = themeID;
    if (isNew) {
        const TIFileMessage reserved =
            website.ReserveDir(website::ThemePrefix(websiteID), kThemeNumberRange);
        if (reserved.Status != fmsDone || !IsThemeNumber(reserved.Text)) {
            error = QStringLiteral("Failed to create a folder for the theme.");
            return false;
        }
        id = reserved.Text;
    } else if (!IsThemeNumber(id)) {
        error = QStringLiteral("Failed to save the theme.");
        return false;
    }
    const QString folder = ThemeFolderPath(websiteID, id);
    // The pictures' saves make the folder too, and report their failure.
    (void)website.CreateDir(folder + QStringLiteral("OrigPics"));

    // Every picture has its own number before anything is written: a
    // number shared by two layers (possible in a document made elsewhere)
    // would let one layer's files overwrite the other's.
    struct Shown {
        int layer;
        QString format;
        QByteArray bytes;
    };
    std::vector<Shown> shown;
    QStringList reservedFiles;
    std::vector<std::pair<int, QString>> newIDs;
    QSet<QString> used;
    for (int i = 1; i < banner.LayerCount(); ++i) {
        const TBannerLayer& layer = banner.Layers[i];
        if (!layer.Picture)
            continue;
        const bool png = layer.Picture->PicFormat == QLatin1String(".png");
        const QString format = png ? QStringLiteral(".png") : QStringLiteral(".jpg");
        QString pid = layer.Picture->PictureID;
        if (pid.isEmpty() || used.contains(pid)) {
            const TIFileMessage r = website.ReserveFile(folder + QStringLiteral("pic"), format, 999);
            if (r.Status != fmsDone || !IsThemeNumber(r.Text)) {
                // Taking back what was reserved is best effort: an empty
                // file or folder no theme document names is never read, and
                // the failure the user hears of is the one that stopped the
                // save.
                for (const QString& f : reservedFiles)
                    (void)website.DeleteFile(f);
                if (isNew)
                    (void)website.DeleteDir(folder.chopped(1), true);
                error = QStringLiteral("Failed to reserve a file name for a banner picture. The theme was not saved.");
                return false;
            }
            pid = r.Text;
            reservedFiles << folder + QStringLiteral("pic") + pid + format;
            newIDs.emplace_back(i, pid);
        }
        used.insert(pid);
        shown.push_back({i, format, png ? SavePng(layer.Bitmap, 6) : SaveJpeg(layer.Bitmap, 100)});
    }
    for (const auto& [i, pid] : newIDs)
        banner.Layers[i].Picture->PictureID = pid;
    for (const Shown& s : shown) {
        TThemePictureItem& item = *banner.Layers[s.layer].Picture;
        item.PicFormat = s.format;
        save(website, folder + QStringLiteral("pic") + item.PictureID + item.PicFormat, s.bytes);
        if (!item.OriginalPicture.isEmpty())
            save(website, folder + QStringLiteral("OrigPics\\pic") + item.PictureID + item.OriginalPicFormat,
                 item.OriginalPicture);
    }
    const bool ok = save(website, folder + QStringLiteral("TH") + id + QStringLiteral(".xml"), WriteThemeDocument(banner))
        && save(website, folder + QStringLiteral("TH") + id + QStringLiteral(".jpg"), SaveJpeg(FlattenBanner(banner), 100));
    themeID = id;
    if (!ok)
        error = QStringLiteral("Failed to save the theme.");
    return ok;
}

} // namespace kavro
