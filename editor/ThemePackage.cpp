#include "editor/ThemePackage.h"

#include "model/ThemeLimits.h"
#include "model/ThemeSummary.h"
#include "platform/app/ScratchFolder.h"
#include "store/IFileManager.h"

#include <QFile>
#include <QFileInfo>

namespace kavro {

namespace {

// A package's container is never repaired, and no repair shows a window.
class TQuietRepair : public TIRepairObserver {
public:
    void RepairStarted() override {}
    bool RepairProgress(double) override { return true; }
    void RepairFinished() override {}
};

TQuietRepair& quietRepair()
{
    static TQuietRepair observer;
    return observer;
}

// Copies a package a few megabytes at a time, so that a copy stopped on
// the way ends at once. Returns an empty text, or why not.
QString copyFile(const QString& from, const QString& to, const std::function<bool()>& stopped)
{
    QFile source(from);
    QFile target(to);
    const auto cantRead = [&] { return QStringLiteral("it can't be read (") + source.errorString() + QLatin1Char(')'); };
    const auto cantCopy = [&] {
        return QStringLiteral("no temporary copy can be made to read it (") + target.errorString() + QLatin1Char(')');
    };
    if (!source.open(QIODevice::ReadOnly))
        return cantRead();
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return cantCopy();
    target.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    constexpr qint64 kChunk = 4 * 1024 * 1024;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        if (stopped && stopped())
            return QStringLiteral("it was stopped");
        const qint64 read = source.read(chunk.data(), kChunk);
        if (read < 0)
            return cantRead();
        if (read == 0)
            break;
        // A file that grows while it is copied is held to the same bound.
        copied += read;
        if (copied > kMaxThemePackageBytes)
            return QStringLiteral("it is larger than ") + ByteSizeText(kMaxThemePackageBytes)
                + QStringLiteral(", the most a theme package may be");
        if (target.write(chunk.constData(), read) != read)
            return cantCopy();
    }
    return target.flush() ? QString() : cantCopy();
}

} // namespace

TThemePackage::TThemePackage() : files_(std::make_unique<TIFileManager>())
{
    files_->SetRepairObserver(&quietRepair());
    files_->SetRepairFunction([](TSingleFileSystem&, std::string&, bool) { return false; });
}

TThemePackage::~TThemePackage()
{
    // Closing writes access times only: the package's documents were
    // written when saved.
    (void)files_->SetWorkingSFS(QString());
}

bool TThemePackage::Open(const QString& packageFile, QString* why, const std::function<bool()>& stopped)
{
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    number_.clear();
    (void)files_->SetWorkingSFS(QString());  // as in the destructor
    const QFileInfo info(packageFile);
    if (!info.isFile())
        return refuse(QStringLiteral("it can't be found"));
    // Nothing of a file larger than any theme is copied.
    if (info.size() > kMaxThemePackageBytes)
        return refuse(QStringLiteral("it is larger than ") + ByteSizeText(kMaxThemePackageBytes)
                      + QStringLiteral(", the most a theme package may be"));
    scratch_ = std::make_unique<TScratchFolder>();
    if (!scratch_->isValid())
        return refuse(QStringLiteral("no temporary folder can be made to read it"));
    // The copy keeps the package's name, which the store's messages name.
    const QString copy = scratch_->filePath(info.fileName());
    if (QString failed = copyFile(packageFile, copy, stopped); !failed.isEmpty())
        return refuse(failed);
    const TIFileMessage opened = files_->SetWorkingSFS(copy);
    if (opened.Status != fmsDone)
        return refuse(QStringLiteral("it is not a theme package, or it is damaged")
                      + (opened.Text.isEmpty() ? QString() : QStringLiteral(" (") + opened.Text + QLatin1Char(')')));
    QStringList folders;
    files_->FindFolders(QStringLiteral("\\TH*"), QString(), folders);
    QString name = folders.isEmpty() ? QString() : folders.first();
    while (name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    // Only a plain number names a theme: "TH.." is refused.
    if (!name.startsWith(QStringLiteral("TH")) || !IsThemeNumber(name.mid(2)))
        return refuse(QStringLiteral("it holds no theme"));
    number_ = name.mid(2);
    return true;
}

} // namespace kavro
