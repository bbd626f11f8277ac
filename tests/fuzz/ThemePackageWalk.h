// What the theme fuzz target does with its bytes (kept apart so that a test
// can replay an input it finds failing): the bytes, their checksums made
// right, are a theme package file; the browser lists it (its card is read
// as the My Computer page reads it), and the user chooses it (it is opened,
// copied into a website, and worn: the look and banner read back as the
// main window reads them).
#pragma once

#include "editor/ThemePackage.h"
#include "model/ThemeImport.h"
#include "model/ThemeLimits.h"
#include "model/ThemeLook.h"
#include "model/ThemeSummary.h"
#include "store/IFileManager.h"
#include "tests/fuzz/Reseal.h"
#include "themes/ThemeCardReader.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

namespace kavro::test {

// `folder` is a scratch folder of the caller's; `website` a file layer on a
// website container there, whose themes are taken away again. What choosing
// the package gave, as a kept input states it: "worn: banner WxH" (the
// banner as the window shows it) or "refused: <why>".
inline QString WalkThemePackage(const QByteArray& bytes, const QString& folder, TIFileManager& website)
{
    const QString file = folder + QStringLiteral("/fuzz.qrt");
    {
        std::vector<uint8_t> sealed(bytes.begin(), bytes.end());
        ResealContainer(sealed);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("refused: the scratch file could not be written");
        out.write(reinterpret_cast<const char*>(sealed.data()), qint64(sealed.size()));
    }
    const TThemeCardData card = ReadPackageCard(file, QSize(711, 110));
    (void)card.Texts.Name.size();

    QString outcome;
    TThemePackage package;
    QString why;
    if (package.Open(file, &why)) {
        const QString number = ImportTheme(&package.Files(), package.ThemeFolder(), website, QStringLiteral("1"), &why);
        if (number != QStringLiteral("-1")) {
            QByteArray document, banner;
            LoadThemeFile(website, ThemeDocumentPath(QStringLiteral("1"), number), kMaxThemeDocumentBytes, document);
            TThemeLook look;
            ReadThemeLook(document, look);
            QImage shown;
            LoadThemeBanner(website, ThemeBannerPath(QStringLiteral("1"), number), banner, shown);
            (void)website.DeleteDir(QStringLiteral("\\Website1\\Themes\\TH") + number, true);
            outcome = QStringLiteral("worn: banner %1x%2").arg(shown.width()).arg(shown.height());
        }
    }
    QFile::remove(file);
    if (outcome.isEmpty()) {
        // The scratch copy's folder changes from run to run.
        static const QRegularExpression copy(QStringLiteral("[^\\s\"]*/fuzz\\.qrt"));
        outcome = QStringLiteral("refused: ") + why.replace(copy, QStringLiteral("<package>"));
    }
    return outcome;
}

} // namespace kavro::test
