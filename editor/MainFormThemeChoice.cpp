// Choosing a theme from the theme browser, the copy window a theme is
// copied into the website behind, and the manage-themes window (TMainForm);
// what is copied in is the website's editing's.
#include "editor/MainForm.h"

#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "editor/ThemeEditing.h"
#include "editor/dialogs/ThemeCopyDialog.h"
#include "store/IFileManager.h"

#include <QScopeGuard>

#include <initializer_list>
#include <vector>

namespace kavro {

namespace {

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

bool TMainForm::CopyIntoWebsite(const TThemeCopy& copy, QString& why)
{
    // The copy is the website's one writer until it ends: what the window's
    // timers would write is written now, and the copy window keeps every
    // edit out meanwhile.
    page_->TimerSavePage.stop();
    page_->SavePage();
    StopPictureResample();
    TUnseenRepairs unseen{&editing_->IFileManagerMain, &editing_->IFileManagerWebsite()};
    TThemeCopyDialog dialog(this);
    {
        copyingIntoWebsite_ = true;
        const auto copied = qScopeGuard([this] { copyingIntoWebsite_ = false; });
        dialog.Run(copy);
    }
    // What waited for the copy goes once the theme it brought is worn.
    if (!afterCopy_.empty())
        QMetaObject::invokeMethod(this, [this] {
            const std::vector<std::function<void()>> waiting = std::exchange(afterCopy_, {});
            for (const std::function<void()>& run : waiting)
                run();
        }, Qt::QueuedConnection);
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
    TThemeEditorContext context = editing_->ThemeContext(page_->ThemeID);
    const bool ok = themeEditing_->RunThemeBrowser(context);
    editing_->KeepThemeFolders(context);
    if (!ok)
        return;
    // A theme from a package or the built-in themes is copied in behind the
    // copy window (see CopyIntoWebsite).
    QString message;
    const QString chosen = editing_->TakeChosenTheme(context, message);
    // A theme that could not be had leaves the website's theme as it was.
    if (chosen.isEmpty()) {
        if (!message.isEmpty())
            ShowMessageText(message);
        return;
    }
    editing_->WearNewTheme(chosen);
    grid_->viewport()->update();
}

void TMainForm::ManageThemes()
{
    if (!themeEditing_)
        return;
    page_->SaveActiveBlock();
    TThemeEditorContext context = editing_->ThemeContext(page_->ThemeID);
    themeEditing_->RunThemeManagement(context);
    editing_->KeepThemeFolders(context);
}

} // namespace kavro
