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
    // Why the folder could not be made (an errno value), 0 when it was.
    int Error() const { return error_; }
    // Writes `relative` (a name, or a page folder, "\" and a name) as a new
    // file. False when it cannot be written whole, `why` then saying why in
    // the user's words; may run on any thread.
    bool Write(const QString& relative, const QByteArray& bytes, QString* why = nullptr) const;
    // The file's path as the user knows it, for messages.
    QString PathOf(const QString& relative) const;

private:
    QString shownAs_;
    int fd_ = -1;
    int error_ = 0;
};

// Why the disk refused to make or name something (an errno value), in the
// words the user reads after the name: "something of that name is already
// there".
QString DiskRefusalWords(int error);

} // namespace kavro
