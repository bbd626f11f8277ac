#include "editor/ThemePackage.h"

#include "store/IFileManager.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

bool IsPlainThemeNumber(const QString& text)
{
    return !text.isEmpty() && text.size() <= 9
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

TThemePackage::TThemePackage() : files_(std::make_unique<TIFileManager>())
{
    files_->SetRepairObserver(&quietRepair());
    files_->SetRepairFunction([](TSingleFileSystem&, std::string&, bool) { return false; });
}

TThemePackage::~TThemePackage()
{
    files_->SetWorkingSFS(QString());
}

bool TThemePackage::Open(const QString& packageFile)
{
    number_.clear();
    files_->SetWorkingSFS(QString());
    scratch_ = std::make_unique<QTemporaryDir>();
    if (!scratch_->isValid() || !QFileInfo(packageFile).isFile())
        return false;
    const QString copy = scratch_->filePath(QStringLiteral("package.qrt"));
    if (!QFile::copy(packageFile, copy))
        return false;
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    if (files_->SetWorkingSFS(copy).Status != fmsDone)
        return false;
    QStringList folders;
    files_->FindFolders(QStringLiteral("\\TH*"), QString(), folders);
    if (folders.isEmpty())
        return false;
    QString name = folders.first();
    while (name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
    // Only a plain number names a theme: "TH.." is refused.
    if (!name.startsWith(QStringLiteral("TH")) || !IsPlainThemeNumber(name.mid(2)))
        return false;
    number_ = name.mid(2);
    return true;
}

} // namespace kavro
