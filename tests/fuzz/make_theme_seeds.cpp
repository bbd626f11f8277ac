// Writes the theme fuzz target's seeds into a folder: a package as the
// program exports it, and a hostile package of every kind the theme windows
// refuse (too many layers, too long a text, a compression bomb in the
// document, the banner and a picture, a banner claiming a huge size, an
// oddly named extra file, no theme, a package cut short).
//   make_theme_seeds <folder>
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/ThemePackages.h"
#include "themes/ThemeCards.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavro;

namespace {

QByteArray smallPng()
{
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 120, 40, 180));
    return SavePng(picture, 6);
}

// A theme saved into a website and exported as the manage window does.
bool exported(const QString& folder)
{
    QTemporaryDir scratch;
    TIFileManager site;
    if (site.SetWorkingSFS(scratch.filePath("site.qrz")).Status != fmsDone)
        return false;
    const QString theme = "\\Website1\\Themes\\TH3\\";
    test::SaveBytes(site, theme + "TH3.xml", test::ThemeDocument("Exported", "Kavro", 1, "Exported", 1));
    test::SaveBytes(site, theme + "TH3.jpg", test::BannerJpeg());
    test::SaveBytes(site, theme + "pic1.png", smallPng());
    test::SaveBytes(site, theme + "OrigPics\\pic1.png", smallPng());
    const QString made = ExportThemePackage(folder, "seed-exported", site, "TH3", "\\Website1\\Themes\\TH3");
    (void)site.SetWorkingSFS(QString());  // the scratch website goes away
    return !made.isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_theme_seeds <folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + "/";
    QDir().mkpath(folder);
    bool ok = exported(folder);
    const QByteArray doc = test::ThemeDocument("Seed", "Kavro", 1, "Seed", 1);
    const std::pair<const char*, test::ThemeFiles> packages[] = {
        {"seed-layers.qrt", {{"TH5.xml", test::ThemeDocument("Layers", "X", 40)}, {"TH5.jpg", test::BannerJpeg()}}},
        {"seed-longtext.qrt",
         {{"TH5.xml", test::ThemeDocument("Long", "X", 1, QString(300, 'W'))}, {"TH5.jpg", test::BannerJpeg()}}},
        {"seed-docbomb.qrt", {{"TH5.xml", test::ThemeFileBomb(zlibMax)}, {"TH5.jpg", test::BannerJpeg()}}},
        {"seed-bannerbomb.qrt", {{"TH5.xml", doc}, {"TH5.jpg", test::ThemeFileBomb(bzipNormal)}}},
        {"seed-picturebomb.qrt", {{"TH5.xml", doc}, {"TH5.jpg", test::BannerJpeg()}, {"pic1.png", test::ThemeFileBomb(ppmNormal)}}},
        {"seed-claim.qrt", {{"TH5.xml", doc}, {"TH5.jpg", test::BmpClaiming(60000, 60000)}}},
        {"seed-extras.qrt",
         {{"TH5.xml", doc}, {"TH5.jpg", test::BannerJpeg()}, {QString(250, 'n') + ".png", "extra"}}},
    };
    for (const auto& [name, files] : packages)
        ok = test::WritePackage(folder + name, "5", files) && ok;
    // No theme at all, and a good package cut short.
    TIFileManager empty;
    ok = empty.SetWorkingSFS(folder + "seed-notheme.qrt").Status == fmsDone && ok;
    ok = empty.CreateDir("\\Other").Status == fmsDone && ok;
    ok = empty.SetWorkingSFS(QString()).Status == fmsDone && ok;
    QFile whole(folder + "seed-exported.qrt");
    if (whole.open(QIODevice::ReadOnly)) {
        QFile cut(folder + "seed-cut.qrt");
        ok = cut.open(QIODevice::WriteOnly) && cut.write(whole.read(whole.size() / 2)) > 0 && ok;
    }
    return ok ? 0 : 1;
}
