/*
 * Builds the page-title menu with dialog keys. Delete Page is enabled from the current page's id,
 * and the clipboard buttons from the title line edit and the system clipboard.
 */
#include "editor/menus/CMenuTitle.h"

#include "controls/PageModel.h"
#include "editor/Commands.h"
#include "editor/MainForm.h"
#include "model/PageDeletion.h"

#include "ui_CMenuTitle.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace kavro {

TCMenuTitle::TCMenuTitle(QWidget* owner) : TCMenu(owner, true), ui_(std::make_unique<Ui::TCMenuTitle>())
{
    ui_->setupUi(this);
    Bind({
        {"TntButtonCut", "Cu&t", MsgCut, 0},
        {"TntButtonCopy", "&Copy", MsgCopy, 0},
        {"TntButtonPaste", "&Paste", MsgPaste, 0},
        {"TntButtonDeletePage", "Delete &Page", MsgDeletePage, 0},
    });
}

TCMenuTitle::~TCMenuTitle() = default;

void TCMenuTitle::ApplyRules()
{
    // The home page is the website's front door: it stays.
    if (MainWindow)
        Enable("TntButtonDeletePage", IsDeletablePage(MainWindow->Page().PageID));
    if (!LineEdit)
        return;
    const bool selection = LineEdit->selectionLength() > 0;
    Enable("TntButtonCut", selection);
    Enable("TntButtonCopy", selection);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // The clipboard may return no data, hence the null test; Paste needs plain text.
    Enable("TntButtonPaste", data && data->hasText());
}

} // namespace kavro
