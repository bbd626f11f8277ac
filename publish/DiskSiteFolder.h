// A new folder on disk that a generated site is written into, by several
// threads at once: every file is made new, its page folder on the way, all
// through the folder's own descriptor.
#pragma once

#include <QByteArray>
#include <QString>

namespace kavro {

class TDiskSiteFolder {
public:
    // Makes the folder; its parent must exist and the folder must not.
    // Messages name its files under `shownAs` (the folder itself when
    // empty): the place the user will find them.
    explicit TDiskSiteFolder(const QString& folder, const QString& shownAs = QString());
    ~TDiskSiteFolder();
    TDiskSiteFolder(const TDiskSiteFolder&) = delete;
    TDiskSiteFolder& operator=(const TDiskSiteFolder&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Writes `relative` (a name, or a page folder, "\" and a name) as a new
    // file. False when it cannot be written whole, `why` then saying why in
    // the user's words; may run on any thread.
    bool Write(const QString& relative, const QByteArray& bytes, QString* why = nullptr) const;
    // The file's path as the user knows it, for messages.
    QString PathOf(const QString& relative) const;

private:
    QString shownAs_;
    int fd_ = -1;
};

} // namespace kavro
