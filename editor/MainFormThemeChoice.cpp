// Choosing a theme from the theme browser, copying a theme into the website,
// and the manage-themes window (TMainForm).
#include "editor/MainForm.h"

#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "editor/ThemeEditing.h"
#include "editor/ThemePackage.h"
#include "editor/dialogs/ThemeCopyDialog.h"
#include "model/ThemeImport.h"
#include "model/ThemeSummary.h"
#include "store/IFileManager.h"

#include <initializer_list>
#include <vector>

namespace kavro {

namespace {

// The last path component, whatever separator the path uses.
QString lastComponent(QString path)
{
    while (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

// "TH<n>.xml" gives n; anything else gives nothing.
QString numberOfDocument(const QString& path)
{
    const QString name = lastComponent(path);
    if (!name.startsWith(QStringLiteral("TH")) || !name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        return {};
    const QString number = name.mid(2, name.size() - 6);
    return IsThemeNumber(number) ? number : QString();
}

// The folder part of a stored path, without its trailing separator.
QString folderOf(const QString& path)
{
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : path.left(cut);
}

QString cantUse(const QString& what, const QString& why)
{
    return what + QStringLiteral(" can't be used: ") + why + QStringLiteral(".\n\nThe website keeps its current theme.");
}

// A store the copy reads is repaired, when it must be, on the copy's
// thread, where no window may be made: its repair goes unseen, and the copy
// says why it failed.
class TUnseenRepairs : public TIRepairObserver {
public:
    explicit TUnseenRepairs(std::initializer_list<TIFileManager*> stores) : stores_(stores)
    {
        for (TIFileManager* store : stores_)
            store->SetRepairObserver(this);
    }
    // The window's stores show their repairs through the program's factory.
    ~TUnseenRepairs() override
    {
        for (TIFileManager* store : stores_)
            store->SetRepairObserver(nullptr);
    }
    void RepairStarted() override {}
    bool RepairProgress(double) override { return false; }
    void RepairFinished() override {}

private:
    std::vector<TIFileManager*> stores_;
};

} // namespace

QString TMainForm::ImportTheme(TIFileManager* source, const QString& folder, const QString& oldNumber, QString* why,
                               const TThemeCopyProgress& progress)
{
    if (!IsThemeNumber(oldNumber) || lastComponent(folder) != QStringLiteral("TH") + oldNumber) {
        if (why)
            *why = QStringLiteral("it holds no theme");
        return QStringLiteral("-1");
    }
    return kavro::ImportTheme(source, folder, *website_, page_->WebsiteID, why, progress);
}

bool TMainForm::CopyIntoWebsite(const TThemeCopy& copy, QString& why)
{
    // The copy is the website's one writer until it ends: what the window's
    // timers would write is written now, and the copy window keeps every
    // edit out meanwhile.
    page_->TimerSavePage.stop();
    page_->SavePage();
    StopPictureResample();
    TUnseenRepairs unseen{&IFileManagerMain, website_.get()};
    TThemeCopyDialog dialog(this);
    dialog.Run(copy);
    // A copy that broke off is a failure the user hears of, stop or none;
    // what it left is under a scratch name and goes at the next open.
    if (!dialog.Failure().isEmpty()) {
        why = dialog.Failure();
        return true;
    }
    return !dialog.Stopped();
}

void TMainForm::ChooseTheme()
{
    if (!themeEditing_)
        return;
    page_->SaveActiveBlock();
    TThemeEditorContext context = themeContext(page_->ThemeID);
    const bool ok = themeEditing_->RunThemeBrowser(context);
    keepThemeFolders(context);
    if (!ok)
        return;
    const QString path = context.SelectedFileName;
    QString chosen, why, what = QStringLiteral("The theme");
    // A theme from a package or the built-in themes is copied into the
    // website away from the window: a package holds up to hundreds of
    // megabytes.
    bool stopped = false;
    if (context.ThemeSource == QStringLiteral("MyWebsite")) {
        chosen = numberOfDocument(path);
    } else if (context.ThemeSource == QStringLiteral("MyComputer")) {
        what = QStringLiteral("The theme package \"") + lastComponent(path) + QLatin1Char('"');
        stopped = !CopyIntoWebsite(
            [&](const TThemeCopyProgress& progress, const std::function<bool()>& stop) {
                TThemePackage package;
                if (package.Open(path, &why, stop))
                    chosen = ImportTheme(&package.Files(), package.ThemeFolder(), package.ThemeNumber(), &why, progress);
            },
            why);
    } else if (context.ThemeSource == QStringLiteral("Clipart")) {
        const QString number = numberOfDocument(path);
        if (number.isEmpty())
            why = QStringLiteral("it holds no theme");
        else
            stopped = !CopyIntoWebsite(
                [&](const TThemeCopyProgress& progress, const std::function<bool()>&) {
                    chosen = ImportTheme(&IFileManagerMain, folderOf(path), number, &why, progress);
                },
                why);
    }
    // A theme that could not be had leaves the website's theme as it was; a
    // copy the user stopped needs no word. A copy that was whole before the
    // stop reached it is worn.
    if (chosen.isEmpty() || chosen == QStringLiteral("-1")) {
        if (!why.isEmpty() && !stopped)
            ShowMessageText(cantUse(what, why));
        return;
    }
    page_->ThemeID = chosen;
    ApplyTheme();
    MarkThemeModified();
    ThemeModified = true;
    UpdatePublishButton();
    SaveProfile();
    grid_->viewport()->update();
}

void TMainForm::ManageThemes()
{
    if (!themeEditing_)
        return;
    page_->SaveActiveBlock();
    TThemeEditorContext context = themeContext(page_->ThemeID);
    themeEditing_->RunThemeManagement(context);
    keepThemeFolders(context);
}

} // namespace kavro
