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

bool TThemePackage::Open(const QString& packageFile, QString* why)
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
    QFile source(packageFile);
    if (!source.copy(copy))
        return refuse(QStringLiteral("it can't be read (") + source.errorString() + QLatin1Char(')'));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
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
