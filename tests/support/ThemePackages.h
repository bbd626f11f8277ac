// Theme packages made by hand, good and hostile, for the tests, the
// benchmark and the fuzz seeds of the theme windows.
#pragma once

#include "base/Stream.h"
#include "platform/picture/PictureCodec.h"
#include "store/IFileManager.h"
#include "store/ReadCeilings.h"
#include "tests/support/CompressionBomb.h"
#include "themes/ThemeBanner.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <utility>
#include <vector>

namespace kavro::test {

using ThemeFiles = std::vector<std::pair<QString, QByteArray>>;

// A theme document: its texts, `texts` text layers reading `layerText` and
// `pictures` picture layers numbered 1, 2, ... as ".png".
inline QByteArray ThemeDocument(const QString& name, const QString& author = QStringLiteral("Kavro"), int texts = 1,
                                const QString& layerText = QStringLiteral("Title"), int pictures = 0)
{
    TThemeBanner theme;
    theme.Texts.Name = name;
    theme.Texts.Author = author;
    theme.Texts.Comment = QStringLiteral("A theme for tests.");
    for (int i = 0; i < texts + pictures; ++i) {
        TBannerLayer layer;
        layer.Pos = QPoint(kFrameLeft, 0);
        layer.Size = QSize(100, 40);
        if (i < texts) {
            layer.Text = std::make_unique<TThemeTextItem>();
            layer.Text->Text = layerText;
        } else {
            layer.Picture = std::make_unique<TThemePictureItem>();
            layer.Picture->PictureID = QString::number(i - texts + 1);
            layer.Picture->PicFormat = layer.Picture->OriginalPicFormat = QStringLiteral(".png");
        }
        theme.Layers.push_back(std::move(layer));
    }
    return WriteThemeDocument(theme);
}

// A banner as the editor writes it.
inline QByteArray BannerJpeg(QRgb colour = 0xFF3C6E9A)
{
    QImage banner(761, 110, QImage::Format_RGB32);
    banner.fill(colour);
    return SaveJpeg(banner, 90);
}

// The header of a BMP that claims `width` x `height` pixels, with none
// behind it.
inline QByteArray BmpClaiming(int width, int height)
{
    QByteArray bmp(54, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    qToLittleEndian(quint16(1), bmp.data() + 26);
    qToLittleEndian(quint16(24), bmp.data() + 28);
    return bmp;
}

// A stored file packed at `level` that unpacks to far more than any theme
// file may hold.
inline QByteArray ThemeFileBomb(TSFSCompressionLevel level)
{
    const std::vector<uint8_t> bytes = CompressionBomb(level, 320 * readceiling::kMB);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The files of a good theme numbered `number`.
inline ThemeFiles GoodTheme(const QString& number, const QString& name, const QString& author = QStringLiteral("Kavro"))
{
    return {{QStringLiteral("TH") + number + QStringLiteral(".xml"), ThemeDocument(name, author)},
            {QStringLiteral("TH") + number + QStringLiteral(".jpg"), BannerJpeg()}};
}

// Writes a package: a root folder "TH<number>" holding the files. False
// when the container can't be made.
inline bool WritePackage(const QString& file, const QString& number, const ThemeFiles& files)
{
    TIFileManager package;
    if (package.SetWorkingSFS(file).Status != fmsDone)
        return false;
    const QString folder = QStringLiteral("\\TH") + number + QLatin1Char('\\');
    if (package.CreateDir(folder).Status != fmsDone)
        return false;
    for (const auto& [name, bytes] : files) {
        TMemoryStream stream;
        stream.Write(bytes.constData(), bytes.size());
        stream.SetPosition(0);
        if (package.Save(stream, folder + name).Status != fmsDone)
            return false;
    }
    return package.SetWorkingSFS(QString()).Status == fmsDone;
    return true;
}

} // namespace kavro::test
