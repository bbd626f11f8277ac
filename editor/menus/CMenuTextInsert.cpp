/*
 * Serves the text block's menu. ApplyRules reads the text control set by the main window to gate
 * the clipboard, link, alt-text, alignment and delete buttons, and uses selectionTouchesLink to
 * decide whether Remove Link applies. The FlatPanelStyle group, with its title and buttons, is
 * switched off whenever nothing is selected.
 */
#include "editor/menus/CMenuTextInsert.h"

#include "editor/Commands.h"
#include "platform/richtext/RVStyle.h"

#include "ui_CMenuTextInsert.h"

#include <algorithm>

namespace kavro {

namespace {

// Links are the underlined styles: the selection touches one when any item
// from its first to its last is in such a style.
bool selectionTouchesLink(const TITextControl& edit)
{
    const TRVStyle* sheet = edit.Style();
    const TRVSelection s = edit.GetSelectionBounds();
    // A negative start item, or no style sheet, counts as touching no link.
    if (!sheet || s.StartItem < 0)
        return false;
    // Start and end may come in either order: a selection from item 5 back to item 2 checks items
    // 2 to 5.
    const int first = std::min(s.StartItem, s.EndItem);
    const int last = std::max(s.StartItem, s.EndItem);
    // Stops at the item count, so bounds past the last item are never read.
    for (int i = first; i <= last && i < edit.ItemCount(); ++i) {
        const int style = edit.GetItemStyle(i);
        // Style numbers outside the sheet's text styles are skipped rather than indexed.
        if (style >= 0 && style < sheet->TextStyles.size() && (sheet->TextStyles[style].Style & fsUnderline))
            return true;
    }
    return false;
}

} // namespace

TCMenuTextInsert::TCMenuTextInsert(QWidget* owner)
    : TCMenu(owner, false), ui_(std::make_unique<Ui::TCMenuTextInsert>())
{
    ui_->setupUi(this);
    // Alt Text sends the picture alt-text command with parameter 1, whereas the picture menu sends
    // it with 0.
    Bind({
        {"TntButtonCut", "Cu&t", MsgCut, 0},
        {"TntButtonCopy", "&Copy", MsgCopy, 0},
        {"TntButtonPaste", "&Paste", MsgPaste, 0},
        {"TntButtonAltText", "&Alt Text", MsgPictureAltText, 1},
        {"TntButtonUndo", "&Undo", MsgUndo, 0},
        {"TntButtonRedo", "&Redo", MsgRedo, 0},
        {"TntButtonPlainText", "&Plain Text", MsgPlainText, 0},
        {"TntButtonBold", "&Bold", MsgBold, 0},
        {"TntButtonItalic", "&Italic", MsgItalic, 0},
        {"TntButtonLeft", "&Left", MsgAlignLeft, 0},
        {"TntButtonCenter", "&Center", MsgAlignCenter, 0},
        {"TntButtonRight", "&Right", MsgAlignRight, 0},
        {"TntButtonLinkToPage", "&Link to Page", MsgLinkToPage, 0},
        {"TntButtonLinkToWebsite", "Link to &Another Website", MsgLinkToWebsite, 0},
        {"TntButtonLinkToEmail", "Link to &Email Address", MsgLinkToEmail, 0},
        {"TntButtonRemoveLink", "&Remove Link", MsgRemoveLink, 0},
        {"TntButtonDeleteText", "Delete &Text", MsgDeleteBlock, 1},
    });
}

TCMenuTextInsert::~TCMenuTextInsert() = default;

void TCMenuTextInsert::ApplyRules()
{
    if (!TextEdit)
        return;
    if (TextEdit->SelectionExists()) {
        // With a selection, Cut, Copy and the style group keep the state FormShow gave them; only
        // Remove Link is decided here.
        Enable("TntButtonRemoveLink", selectionTouchesLink(*TextEdit));
    } else {
        Enable("TntButtonCut", false);
        Enable("TntButtonCopy", false);
        Enable("TntButtonRemoveLink", false);
        EnableGroup("FlatPanelStyle", false);
    }
    Enable("TntButtonPaste", TextEdit->CanPaste() || ClipboardHasPicture());
    // A negative result from PictureAtCaret disables Alt Text.
    Enable("TntButtonAltText", TextEdit->PictureAtCaret() >= 0);
    const int para = TextEdit->CurParaStyleNo();
    Enable("TntButtonLeft", para != 0);
    Enable("TntButtonCenter", para != 1);
    // As with headings, Right is offered only from paragraph styles 0 and 1; any other value turns
    // it off while Left and Center stay on.
    Enable("TntButtonRight", para == 0 || para == 1);
    Enable("TntButtonDeleteText", CellBlockCount() > 1);
}

} // namespace kavro
