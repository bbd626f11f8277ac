// Registration of website files (".qrz") with the desktop: a shared-MIME-info
// type and a desktop entry that opens them with this program, both in the
// user's data folder. Files are rewritten only when their content changes,
// and every failure is ignored: the program works the same without them.
#pragma once

#include <QString>

namespace kavro {

struct TFileTypeRegistration {
    QString Extension = QStringLiteral(".qrz");
    QString Description = QStringLiteral("Kavro Website File");
    QString MimeType = QStringLiteral("application/x-kavro-website");
    QString ProgramPath;  // the program that opens the files
    QString IconName;     // an icon theme name or an absolute file; may be empty
    // An SVG installed as IconName into the user's hicolor icon theme
    // (IconName then being a theme name); may be empty.
    QByteArray IconSvg;
};

// What was written: the two files, and whether either changed.
struct TFileTypeRegistrationResult {
    QString MimeFile;
    QString DesktopFile;
    QString IconFile;  // empty when no icon was given
    bool Changed = false;
};

// The shared-MIME-info package and the desktop entry for `reg`.
QByteArray MimePackageText(const TFileTypeRegistration& reg);
QByteArray DesktopEntryText(const TFileTypeRegistration& reg);

// The Exec value that runs `program` with one file argument, quoted so that
// no character of the path is read as a field code, a separator or a shell
// character.
QString DesktopExecValue(const QString& program);

// Writes both files (and the icon) under `dataFolder` (the user's data folder when empty:
// $XDG_DATA_HOME, else ~/.local/share) and, when one changed and
// `notifyDesktop` is set, asks the desktop's database tools (when they are
// installed) to take them in.
TFileTypeRegistrationResult RegisterFileType(const TFileTypeRegistration& reg,
                                            const QString& dataFolder = QString(),
                                            bool notifyDesktop = true);

} // namespace kavro
