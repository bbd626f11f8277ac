// Fuzz target: arbitrary bytes as a theme package, listed by the theme
// browser and chosen for a website (ThemePackageWalk.h).
#include "tests/fuzz/ThemePackageWalk.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdlib>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir scratch;
    static kavro::TIFileManager website;
    if (website.GetWorkingSFS().isEmpty())
        if (website.SetWorkingSFS(scratch.filePath(QStringLiteral("site.qrz"))).Status != kavro::fmsDone)
            std::abort();  // no scratch website: nothing would be tested
    kavro::test::WalkThemePackage(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), scratch.path(),
                                  website);
    return 0;
}
