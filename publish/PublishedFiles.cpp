/*
 * Keeps a journal file, one per route, of what was put on the server, and replays it into a map of
 * files and a set of folders. Open rebuilds that state from the file's lines and reopens the file
 * for appending. Each change method appends one line through Note, and changes the state in memory
 * only after the line is written. Close rewrites the file from the current state. PlanMirror only
 * reads the state, to choose which recorded files and folders to remove.
 */
#include "publish/PublishedFiles.h"

#include "platform/ftp/FtpClient.h"
#include "publish/ConnectionDetails.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace kavro {

namespace {

// The first line of a list file, before the route it is for.
const QByteArray kHeader = "# Kavro: files put on the server\t";

// The part before the last slash: "7/4711.jpg" gives "7", while "index.html" gives the empty
// string, which stands for the root.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

QString TPublishedFiles::Route(const TIConnectionDetails& details, const QString& remoteFolder)
{
    // The folder is made to start and end with a slash, so "" and "/" both give "/", and "site"
    // gives "/site/".
    QString folder = remoteFolder;
    if (!folder.startsWith(QLatin1Char('/')))
        folder.prepend(QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder.append(QLatin1Char('/'));
    return AccountUrl(SchemeOf(ProtocolOf(details)), details.ServerUsername, details.ServerAddress,
                      details.ServerPort)
        + folder;
}

QString TPublishedFiles::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/published");
}

QByteArray TPublishedFiles::Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool TPublishedFiles::Open(const QString& folder, const QString& route, QString* why)
{
    // All state is reset before anything can fail, so a failed Open leaves an empty list and no
    // open journal.
    route_ = route;
    files_.clear();
    folders_.clear();
    journal_.close();
    // One file a route, named by its digest: a route holds any character.
    path_ = folder + QLatin1Char('/') + QString::fromLatin1(Digest(route.toUtf8()).left(40))
        + QStringLiteral(".list");
    // Fills `why` only when the caller asked for it, and always returns false, so each failure can
    // return it directly.
    const auto fail = [&](const QString& what) {
        if (why)
            *why = QStringLiteral("The list of the files put on the server could not be ") + what
                + QStringLiteral(" (") + QDir::toNativeSeparators(path_) + QStringLiteral("): ")
                + journal_.errorString() + QLatin1Char('.');
        return false;
    };
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("kept"));
    journal_.setFileName(path_);
    if (journal_.exists()) {
        if (!journal_.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("read"));
        // A file larger than kMaxBytes is refused before readAll would load it whole.
        if (journal_.size() > kMaxBytes) {
            journal_.close();
            if (why)
                *why = QStringLiteral("The list of the files put on the server (")
                    + QDir::toNativeSeparators(path_) + QStringLiteral(") is larger than any the program writes.");
            return false;
        }
        // The header line and the empty piece after the last '\n' both fail Replay's checks, so
        // they are skipped.
        const QList<QByteArray> lines = journal_.readAll().split('\n');
        journal_.close();
        for (const QByteArray& line : lines)
            Replay(line);
    }
    if (!journal_.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(QStringLiteral("written"));
    // Only a new, empty file gets the header, which names the route in clear because the file name
    // is only part of its digest.
    if (journal_.size() == 0 && !Note(kHeader + route.toUtf8()))
        return fail(QStringLiteral("written"));
    return true;
}

void TPublishedFiles::Replay(const QByteArray& line)
{
    // A line is a one-letter kind, a tab and a path: F sent (with size and digest), S sending
    // began, R removed, D folder made, E folder removed. A line of any other shape is skipped.
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() < 2 || fields[0].size() != 1)
        return;
    const QString path = QString::fromUtf8(fields[1]);
    switch (fields[0].at(0)) {
    case 'F':
        // An F line cut short before its digest is ignored, so the path keeps what earlier lines
        // gave it, such as the empty entry of its S line.
        if (fields.size() == 4)
            files_.insert(path, {fields[2].toLongLong(), fields[3]});
        break;
    // An S entry has Size -1 and no digest, so Holds never matches it and the file is sent again.
    case 'S': files_.insert(path, {}); break;
    case 'R': files_.remove(path); break;
    case 'D': folders_.insert(path); break;
    case 'E': folders_.remove(path); break;
    default: break;
    }
}

bool TPublishedFiles::Note(const QByteArray& line)
{
    // A line break or a tab in a path would make a line of another meaning;
    // no such name is ever sent (see FtpTextAllowed).
    if (!journal_.isOpen() || journal_.write(line + '\n') != line.size() + 1)
        return false;
    // Out of the program at once: a publish killed after this line leaves
    // it in the file.
    return journal_.flush();
}

bool TPublishedFiles::Holds(const QString& path, const QByteArray& bytes) const
{
    const auto it = files_.constFind(path);
    // The empty-digest test comes before Digest, so a file whose sending never ended is not hashed
    // and never counts as held.
    return it != files_.constEnd() && it->Size == bytes.size() && !it->Sha256.isEmpty()
        && it->Sha256 == Digest(bytes);
}

bool TPublishedFiles::Sending(const QString& path)
{
    // The line is written before the map changes, so on failure the path is not marked and the
    // publish stops.
    if (!FtpTextAllowed(path) || !Note("S\t" + path.toUtf8()))
        return false;
    files_.insert(path, {});
    return true;
}

bool TPublishedFiles::Sent(const QString& path, const QByteArray& bytes)
{
    // The digest is computed once and used both for the line and for the map.
    const File file{bytes.size(), Digest(bytes)};
    if (!FtpTextAllowed(path)
        || !Note("F\t" + path.toUtf8() + '\t' + QByteArray::number(file.Size) + '\t' + file.Sha256))
        return false;
    files_.insert(path, file);
    return true;
}

bool TPublishedFiles::Removed(const QString& path)
{
    if (!Note("R\t" + path.toUtf8()))
        return false;
    files_.remove(path);
    return true;
}

bool TPublishedFiles::FolderMade(const QString& folder)
{
    if (!FtpTextAllowed(folder) || !Note("D\t" + folder.toUtf8()))
        return false;
    folders_.insert(folder);
    return true;
}

bool TPublishedFiles::FolderRemoved(const QString& folder)
{
    if (!Note("E\t" + folder.toUtf8()))
        return false;
    folders_.remove(folder);
    return true;
}

void TPublishedFiles::Close()
{
    // Does nothing when Open failed or Close already ran.
    if (!journal_.isOpen())
        return;
    // Once the journal is closed, a later Note fails instead of appending to the file being
    // replaced.
    journal_.close();
    QSaveFile list(path_);
    // When the rewrite cannot open or commit, the old journal stays, and replaying it gives the
    // same state.
    if (!list.open(QIODevice::WriteOnly))
        return;
    list.write(kHeader + route_.toUtf8() + '\n');
    for (auto it = files_.constBegin(); it != files_.constEnd(); ++it) {
        // An entry with no digest is written back as an S line, so it stays unknown for the next
        // publish.
        if (it->Sha256.isEmpty())
            list.write("S\t" + it.key().toUtf8() + '\n');
        else
            list.write("F\t" + it.key().toUtf8() + '\t' + QByteArray::number(it->Size) + '\t' + it->Sha256 + '\n');
    }
    for (const QString& folder : folders_)
        list.write("D\t" + folder.toUtf8() + '\n');
    // R and E lines are gone from the rewrite; removed files and folders are simply absent.
    list.commit();
}

TMirrorPlan PlanMirror(const TPublishedFiles& list, const QSet<QString>& generated, const QSet<QString>& pages)
{
    // A folder whose page was generated this run holds all of that page's
    // files among the generated ones.
    const auto complete = [&](const QString& folder) {
        // A root file is judged by "index.html", and a file in folder "7" by "7/index.html".
        return generated.contains(folder.isEmpty() ? QStringLiteral("index.html")
                                                   : folder + QStringLiteral("/index.html"));
    };
    TMirrorPlan plan;
    for (auto it = list.Files().constBegin(); it != list.Files().constEnd(); ++it) {
        const QString& path = it.key();
        // A file generated this run is never removed.
        if (generated.contains(path))
            continue;
        const QString folder = folderOf(path);
        // With pages {"7"}, "9/a.jpg" is removed because page 9 is gone, and "7/b.jpg" only when
        // "7/index.html" was generated. A root file is never gone; it goes only when the home page
        // was generated.
        const bool gone = !folder.isEmpty() && !pages.contains(folder);
        if (gone || complete(folder))
            plan.Remove.append(path);
    }
    // A recorded folder goes when its page is gone; the files in it are planned by the loop above.
    for (const QString& folder : list.Folders())
        if (!pages.contains(folder))
            plan.RemoveFolders.append(folder);
    // The same order every time: what a publish removes can be read back.
    plan.Remove.sort();
    plan.RemoveFolders.sort();
    return plan;
}

} // namespace kavro
