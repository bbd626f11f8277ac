/*
 * Registers the program's file type with a freedesktop desktop by writing three files under the
 * user's data folder: an optional scalable icon, a shared-mime-info package that maps the
 * extension to the type, and a desktop entry that opens it with the program. Each text is built by
 * its own function, so it can be compared with what is on disk, and writeWhenChanged rewrites a
 * file only when the bytes differ. The database tools then run only for what changed.
 */
#include "platform/app/FileTypeRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace kavro {

namespace {

QString xmlEscape(const QString& text)
{
    return text.toHtmlEscaped();
}

// A desktop entry's string values take \s \n \t \r \\ escapes.
QString desktopString(const QString& text)
{
    // Only backslash, newline, tab and carriage return are escaped; every other character is
    // copied.
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// Writes the file only when its content differs; true when it was written.
bool writeWhenChanged(const QString& path, const QByteArray& content)
{
    QFile existing(path);
    // A missing or unreadable file counts as different. A failed open or commit also returns
    // false, so false means nothing new was written. QSaveFile replaces the file only on commit,
    // so a failed write leaves the old one.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return false;
    existing.close();
    // Creates the parent folders, which a fresh data folder may lack.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

void runTool(const QString& tool, const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(tool);
    // A tool that is not installed is skipped; one that starts is not waited for.
    if (!program.isEmpty())
        QProcess::startDetached(program, {folder});
}

} // namespace

QString DesktopExecValue(const QString& program)
{
    // Inside a quoted argument the characters " ` $ \ are escaped with a
    // backslash; a field code's % is doubled everywhere.
    QString quoted;
    // Two layers of escaping: a\b first becomes a\\b inside the quotes, then desktopString doubles
    // each backslash, giving a\\\\b in the file.
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The whole value is then a string value, whose own escapes apply.
    return desktopString(QLatin1Char('"') + quoted + QLatin1Char('"')) + QStringLiteral(" %f");
}

QByteArray MimePackageText(const TFileTypeRegistration& reg)
{
    QString ext = reg.Extension;
    // The glob uses the extension without its dot and lower-cased: ".QRZ" gives "*.qrz".
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    QString text;
    text += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    text += QStringLiteral("<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    text += QStringLiteral("  <mime-type type=\"%1\">\n").arg(xmlEscape(reg.MimeType));
    text += QStringLiteral("    <comment>%1</comment>\n").arg(xmlEscape(reg.Description));
    text += QStringLiteral("    <glob pattern=\"*.%1\"/>\n").arg(xmlEscape(ext.toLower()));
    text += QStringLiteral("  </mime-type>\n");
    text += QStringLiteral("</mime-info>\n");
    return text.toUtf8();
}

QByteArray DesktopEntryText(const TFileTypeRegistration& reg)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Kavro\n");
    text += QStringLiteral("Comment=%1\n").arg(desktopString(reg.Description));
    text += QStringLiteral("Exec=%1\n").arg(DesktopExecValue(reg.ProgramPath));
    if (!reg.IconName.isEmpty())
        text += QStringLiteral("Icon=%1\n").arg(desktopString(reg.IconName));
    text += QStringLiteral("MimeType=%1;\n").arg(desktopString(reg.MimeType));
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("Categories=Development;WebDevelopment;\n");
    return text.toUtf8();
}

TFileTypeRegistrationResult RegisterFileType(const TFileTypeRegistration& reg, const QString& dataFolder,
                                            bool notifyDesktop)
{
    TFileTypeRegistrationResult result;
    const QString base = dataFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        : dataFolder;
    // Without a data folder nothing is written, and the result comes back as it was
    // default-constructed.
    if (base.isEmpty())
        return result;
    const QDir dir(base);
    result.MimeFile = dir.filePath(QStringLiteral("mime/packages/kavro-qrz.xml"));
    result.DesktopFile = dir.filePath(QStringLiteral("applications/kavro.desktop"));

    // The icon goes first: a desktop that reads the new entry finds it.
    bool iconChanged = false;
    // The icon needs both the picture and a name. A name holding "/" is skipped, so the file stays
    // directly in the apps folder.
    if (!reg.IconSvg.isEmpty() && !reg.IconName.isEmpty() && !reg.IconName.contains(QLatin1Char('/'))) {
        result.IconFile = dir.filePath(QStringLiteral("icons/hicolor/scalable/apps/") + reg.IconName
                                       + QStringLiteral(".svg"));
        iconChanged = writeWhenChanged(result.IconFile, reg.IconSvg);
    }
    const bool mimeChanged = writeWhenChanged(result.MimeFile, MimePackageText(reg));
    const bool desktopChanged = writeWhenChanged(result.DesktopFile, DesktopEntryText(reg));
    result.Changed = mimeChanged || desktopChanged || iconChanged;
    // Changed is filled either way; the tools run only when asked, and each only for the file it
    // indexes.
    if (!notifyDesktop)
        return result;
    if (mimeChanged)
        runTool(QStringLiteral("update-mime-database"), dir.filePath(QStringLiteral("mime")));
    if (desktopChanged)
        runTool(QStringLiteral("update-desktop-database"), dir.filePath(QStringLiteral("applications")));
    return result;
}

} // namespace kavro
