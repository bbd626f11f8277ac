// Registration of website files with the desktop: what the two files say,
// that the program path cannot change the command that runs, that
// unchanged files are left alone, and that failures are silent.
#include "platform/app/AppIcon.h"
#include "platform/app/FileTypeRegistration.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

namespace kavro {
namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FileTypeRegistrationTest, WritesMimeTypeAndDesktopEntry)
{
    test::TempDir dir;
    TFileTypeRegistration reg;
    reg.ProgramPath = QStringLiteral("/opt/kavro/kavro");
    const auto result = RegisterFileType(reg, QString::fromStdString(dir.path()), false);
    EXPECT_TRUE(result.Changed);
    EXPECT_EQ(result.MimeFile, QString::fromStdString(dir.file("mime/packages/kavro-qrz.xml")));
    EXPECT_EQ(result.DesktopFile, QString::fromStdString(dir.file("applications/kavro.desktop")));

    const QByteArray mime = readAll(result.MimeFile);
    EXPECT_TRUE(mime.contains("<mime-type type=\"application/x-kavro-website\">"));
    EXPECT_TRUE(mime.contains("<comment>Kavro Website File</comment>"));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.qrz\"/>"));
    const QByteArray desktop = readAll(result.DesktopFile);
    EXPECT_TRUE(desktop.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(desktop.contains("\nExec=\"/opt/kavro/kavro\" %f\n"));
    EXPECT_TRUE(desktop.contains("\nMimeType=application/x-kavro-website;\n"));
}

TEST(FileTypeRegistrationTest, InstallsTheIconTheEntryNames)
{
    test::TempDir dir;
    const QString base = QString::fromStdString(dir.path());
    TFileTypeRegistration reg;
    reg.ProgramPath = QStringLiteral("/opt/kavro/kavro");
    reg.IconName = QString::fromLatin1(kAppIconName);
    reg.IconSvg = AppIconSvg();
    const auto result = RegisterFileType(reg, base, false);
    EXPECT_EQ(result.IconFile, base + "/icons/hicolor/scalable/apps/kavro.svg");
    EXPECT_EQ(readAll(result.IconFile), AppIconSvg());
    EXPECT_TRUE(readAll(result.DesktopFile).contains("\nIcon=kavro\n"));
    EXPECT_FALSE(RegisterFileType(reg, base, false).Changed);

    // The icon draws: something of the page on the program's blue.
    const QImage drawn = AppIcon().pixmap(32, 32).toImage();
    ASSERT_EQ(drawn.size(), QSize(32, 32));
    EXPECT_EQ(drawn.pixelColor(16, 3), QColor(0x1A, 0x66, 0xC5));
    EXPECT_EQ(drawn.pixelColor(8, 26), QColor(Qt::white));
}

TEST(FileTypeRegistrationTest, RewritesOnlyWhatChanged)
{
    test::TempDir dir;
    const QString base = QString::fromStdString(dir.path());
    TFileTypeRegistration reg;
    reg.ProgramPath = QStringLiteral("/opt/kavro/kavro");
    const auto first = RegisterFileType(reg, base, false);
    const QDateTime mimeTime = QFileInfo(first.MimeFile).lastModified();
    const QDateTime desktopTime = QFileInfo(first.DesktopFile).lastModified();
    QThread::msleep(20);

    EXPECT_FALSE(RegisterFileType(reg, base, false).Changed);
    EXPECT_EQ(QFileInfo(first.MimeFile).lastModified(), mimeTime);
    EXPECT_EQ(QFileInfo(first.DesktopFile).lastModified(), desktopTime);

    // The program moved: only the desktop entry changes.
    reg.ProgramPath = QStringLiteral("/usr/local/bin/kavro");
    EXPECT_TRUE(RegisterFileType(reg, base, false).Changed);
    EXPECT_EQ(QFileInfo(first.MimeFile).lastModified(), mimeTime);
    EXPECT_TRUE(readAll(first.DesktopFile).contains("Exec=\"/usr/local/bin/kavro\" %f"));
}

TEST(FileTypeRegistrationTest, ProgramPathIsQuotedAsOneArgument)
{
    // Blanks, shell characters and field codes in the path stay part of the
    // path; the only field code is the file argument.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/kavro/kavro", R"("/opt/kavro/kavro" %f)"},
        {"/home/a b/kavro", R"("/home/a b/kavro" %f)"},
        {"/x/$HOME/`id`/kavro", R"("/x/\\$HOME/\\`id\\`/kavro" %f)"},
        {"/x/100%u/kavro", R"("/x/100%%u/kavro" %f)"},
        {"/x/say\"hi\"/kavro", R"("/x/say\\"hi\\"/kavro" %f)"},
        {"/x/back\\slash", R"("/x/back\\\\slash" %f)"},
        {"/x/new\nline", R"("/x/new\nline" %f)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecValue(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

TEST(FileTypeRegistrationTest, FailuresAreIgnored)
{
    test::TempDir dir;
    // The data folder is a file: nothing can be written below it.
    const std::string blocked = dir.file("blocked");
    test::writeFileBytes(blocked, {'x'});
    TFileTypeRegistration reg;
    reg.ProgramPath = QStringLiteral("/opt/kavro/kavro");
    const auto result = RegisterFileType(reg, QString::fromStdString(blocked), false);
    EXPECT_FALSE(result.Changed);
}

} // namespace
} // namespace kavro
