// A theme package (a container holding one folder "TH<number>") opened for
// reading only: a private copy is opened, so the package itself is never
// changed, and a damaged one is never repaired. The copy has a file layer of
// its own, so a package may be read on any thread.
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace kavro {

class TIFileManager;
class TScratchFolder;

class TThemePackage {
public:
    TThemePackage();
    ~TThemePackage();
    // False when the file is larger than a theme package may be, can't be
    // copied or opened as a container, or holds no folder "TH<number>" at
    // its root; `why` then says which, to follow "can't be used: ". The
    // copy asks `stopped` as it goes and ends as soon as it says yes.
    bool Open(const QString& packageFile, QString* why = nullptr, const std::function<bool()>& stopped = {});
    TIFileManager& Files() { return *files_; }
    // The number of the first "TH..." folder at the root.
    const QString& ThemeNumber() const { return number_; }
    // "\TH<number>", the theme folder inside the package.
    QString ThemeFolder() const { return QStringLiteral("\\TH") + number_; }

private:
    std::unique_ptr<TScratchFolder> scratch_;
    std::unique_ptr<TIFileManager> files_;
    QString number_;
};

} // namespace kavro
