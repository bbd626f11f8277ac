// What the program put on a server: for one route (the account and the
// destination folder on it), each file by its path below the destination
// folder ("index.html", "7/4711.jpg") with its size and SHA-256, and each
// page folder it made. A publish sends a file only when the list does not
// say the server holds those bytes already, and removes from the server
// only what the list names and the site no longer has: a file someone else
// put there is never touched, whatever its name.
//
// The list lives in a file of its own in the program's settings folder,
// never in the website file. Each change is added to the file as one line
// the moment it happened on the server (a file about to be sent counts as
// ours before its first byte goes), so a publish that stops anywhere, even
// killed, leaves the list true to the server and the next publish finishes
// the job. Reading replays the lines; a publish that ended writes the list
// anew, one line a file.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kavro {

class TIConnectionDetails;

class TPublishedFiles {
public:
    // A file as the list knows it. An empty digest: sending it began and
    // did not end, so what the server holds is not known.
    struct File {
        qint64 Size = -1;
        QByteArray Sha256;
    };

    // The route a list is kept for: the account's address and the
    // destination folder, "/" for the root.
    static QString Route(const TIConnectionDetails& details, const QString& remoteFolder);
    // The folder the lists are kept in: "published" in the program's
    // settings folder.
    static QString DefaultFolder();

    // Reads the route's list from the folder (none yet is an empty list) and
    // opens it for the changes to come. False, with `why` in the user's
    // words, when the list cannot be read or written: a publish that could
    // not keep it would lose track of what it sends.
    [[nodiscard]] bool Open(const QString& folder, const QString& route, QString* why);

    const QHash<QString, File>& Files() const { return files_; }
    const QSet<QString>& Folders() const { return folders_; }
    // Whether the server holds exactly these bytes under the path.
    bool Holds(const QString& path, const QByteArray& bytes) const;

    // Each change as it happens on the server. False when it could not be
    // noted (the publish then stops).
    [[nodiscard]] bool Sending(const QString& path);
    [[nodiscard]] bool Sent(const QString& path, const QByteArray& bytes);
    [[nodiscard]] bool Removed(const QString& path);
    [[nodiscard]] bool FolderMade(const QString& folder);
    [[nodiscard]] bool FolderRemoved(const QString& folder);

    // Writes the list anew with what holds now, in place of the lines that
    // led there. A failure leaves the lines, which say the same.
    void Close();

    static QByteArray Digest(const QByteArray& bytes);

    // A list file is the program's own, but it is read with the care of
    // anything on disk: no more lines than this are read.
    static constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;

private:
    bool Note(const QByteArray& line);
    void Replay(const QByteArray& line);

    QString path_;
    QString route_;
    QFile journal_;
    QHash<QString, File> files_;
    QSet<QString> folders_;
};

// What a publish does to make the server hold what the site has, from the
// list and the files the run generated.
struct TMirrorPlan {
    // Files the list names in a place the site still has but that the site
    // no longer holds: in a page folder whose page was generated this run
    // (its pictures are all there), at the root when the home page was, or
    // anywhere in the folder of a page that is gone.
    QStringList Remove;
    // Page folders the program made whose page is gone, once emptied.
    QStringList RemoveFolders;
};

// `generated`: the paths the run generated, as the list names them;
// `pages`: the page folders the site has ("7"), the home page's being the
// root.
TMirrorPlan PlanMirror(const TPublishedFiles& list, const QSet<QString>& generated, const QSet<QString>& pages);

} // namespace kavro
