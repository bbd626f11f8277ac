// A theme package (a container holding one folder "TH<number>") opened for
// reading only: a private copy is opened, so the package itself is never
// changed, and a damaged one is never repaired.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kavro {

class TIFileManager;

class TThemePackage {
public:
    TThemePackage();
    ~TThemePackage();
    // False when the file can't be copied or opened as a container, or holds
    // no folder "TH<number>" at its root.
    bool Open(const QString& packageFile);
    TIFileManager& Files() { return *files_; }
    // The number of the first "TH..." folder at the root.
    const QString& ThemeNumber() const { return number_; }

private:
    std::unique_ptr<QTemporaryDir> scratch_;
    std::unique_ptr<TIFileManager> files_;
    QString number_;
};

// One to nine decimal digits: the only theme numbers that name folders.
bool IsPlainThemeNumber(const QString& text);

} // namespace kavro
