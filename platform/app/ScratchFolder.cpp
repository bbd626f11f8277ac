#include "platform/app/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace kavro {

namespace {

const QString kScratchStart = QStringLiteral("kavro-");

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// The process that made a scratch name, 0 when the name is no scratch name.
qint64 maker(QString name)
{
    if (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (!name.startsWith(kScratchStart))
        return 0;
    const int end = name.indexOf(QLatin1Char('-'), kScratchStart.size());
    bool number = false;
    const qint64 pid = end < 0 ? 0 : name.mid(kScratchStart.size(), end - kScratchStart.size()).toLongLong(&number);
    return number ? pid : 0;
}

} // namespace

QString ScratchPrefix(qint64 process)
{
    return kScratchStart + QString::number(process) + QLatin1Char('-');
}

void RemoveLeftScratch(const QString& folder, const QString& pattern)
{
    const QDir dir(folder);
    const auto entries = dir.entryInfoList({pattern}, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const qint64 pid = maker(entry.fileName());
        if (pid <= 0 || pid == ::getpid() || entry.ownerId() != ::getuid() || processAlive(pid))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

TScratchFolder::TScratchFolder()
    : dir_(QDir(QDir::tempPath()).filePath(ScratchPrefix(::getpid()) + QStringLiteral("XXXXXX")))
{
    static std::once_flag swept;
    std::call_once(swept, [] { RemoveLeftScratch(QDir::tempPath(), kScratchStart + QLatin1Char('*')); });
}

} // namespace kavro
