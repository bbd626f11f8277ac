// The editor's commands as actions, in one table, and the page's commands
// themselves: the text and block clipboards, undo, new pages, inserting and
// deleting blocks, alignment and text styles. Every page command acts on the
// grid's active block; one that finds nothing to act on does nothing, and
// the page is repainted after each.
#include "editor/MainForm.h"

#include "editor/BlockClipboard.h"
#include "editor/Commands.h"
#include "editor/EditingActions.h"
#include "editor/PageUndo.h"
#include "editor/dialogs/ConfirmationDialog.h"
#include "editor/dialogs/PageTitleDialog.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "model/ControlType.h"
#include "model/PageDeletion.h"
#include "model/StyleConversion.h"
#include "model/WebsiteLayout.h"
#include "platform/picture/OpenPictureDialog.h"
#include "platform/picture/PictureCodec.h"

#include "ui_MainForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QUndoStack>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace kavro {

namespace {

const QString kFailedTextControls = QStringLiteral("Failed to get source and destination TextControls.");
const QString kFailedCell = QStringLiteral("Failed to load cell");
const QString kFailedCells = QStringLiteral("Failed to get the right cells");
const QString kDeleteQuestion = QStringLiteral("Are you sure you want to delete this box?");
// Said only where it is true: a page too large to keep steps.
const QString kCannotBeUndone = QStringLiteral("This action cannot be undone.\n\n");
const QString kNotFound = QStringLiteral("NotFound");
const QString kOnlyBlockStays = QStringLiteral(
    "This box is the only one in its column, so it can't be cut or deleted.\n\nAdd another box to the column first.");
const QString kPictureUnreadable =
    QStringLiteral("The picture cannot be opened: its format is not known or the file is damaged.");
const QString kNewHeadingText = QStringLiteral("Heading");
const QString kNewTextText = QStringLiteral("Content here");
// The step of what was typed in a block, once the block is left.
const QString kTypingStep = QStringLiteral("Typing");
const QString kUndoNotWritten = QStringLiteral("The page could not be put back as it was: ");

// Paragraph styles of the text sheet.
constexpr int kParaLeft = 0;
constexpr int kParaCentered = 1;
constexpr int kParaRight = 2;

TMemoryStream streamOf(const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    stream.Seek(0, soFromBeginning);
    return stream;
}

} // namespace

void TMainForm::SetUpActions()
{
    actions_ = new TEditingActions(this);
    pageUndo_ = new TPageUndo(this);
    pageUndo_->Reload = [this] { ReloadAfterUndo(); };
    pageUndo_->Failed = [this](const QString& why) {
        ShowWarningText(kUndoNotWritten + why + QStringLiteral("\n\nThe page shows what is stored."));
    };
    actions_->BeforeEach = [this](const TCommand& command) {
        // What was typed before a command of the page is a step of its own.
        if (command.Step)
            RecordPageStep(kTypingStep);
        commandStep_ = QString::fromUtf8(command.Step);
    };
    actions_->AfterEach = [this](const TCommand& command) {
        commandStep_.clear();
        if (command.Step) {
            RecordPageStep(QString::fromUtf8(command.Step));
            // Ctrl+Z now takes back the command as the page's step, not a
            // part of it from the block's own undo.
            if (TITextControl* text = ActiveText())
                text->ClearUndo();
            UpdateUndoActions();
        }
        grid_->Repaint();
        grid_->viewport()->update();
    };
    const auto text = [this] { return ActiveText() != nullptr; };
    // Undo and redo take back what was typed in the active block first,
    // then the page's steps; in the title or the address line their keys
    // are the line's own.
    const auto canUndo = [this] {
        const TITextControl* text = ActiveText();
        return !LineFocused() && ((text && text->UndoAvailable()) || pageUndo_->Stack().canUndo());
    };
    const auto canRedo = [this] {
        const TITextControl* text = ActiveText();
        return !LineFocused() && ((text && text->RedoAvailable()) || pageUndo_->Stack().canRedo());
    };
    const TCommand commands[] = {
        // The page: clipboards, undo, inserting and deleting.
        {MsgCut, 0, "Cut", {QKeySequence(Qt::CTRL | Qt::Key_X)}, [this] { CutCommand(); }, {}, {}, "Cut"},
        {MsgCopy, 0, "Copy", {QKeySequence(Qt::CTRL | Qt::Key_C)}, [this] { CopyCommand(); }, {}, {}},
        {MsgPaste, 0, "Paste", {QKeySequence(Qt::CTRL | Qt::Key_V)}, [this] { PasteCommand(); }, {}, {}, "Paste"},
        {MsgCutBlock, 0, "Cut Picture", {}, [this] { CutBlock(); }, {}, {}, "Cut Picture"},
        {MsgCopyBlock, 0, "Copy Picture", {}, [this] { CopyBlock(); }, {}, {}},
        {MsgPasteBlock, 0, "Paste Picture", {}, [this] { PasteBlock(); }, {}, {}, "Paste Picture"},
        {MsgUndo, 0, "Undo", {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] { UndoCommand(); }, canUndo, {}},
        {MsgRedo, 0, "Redo", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
         [this] { RedoCommand(); }, canRedo, {}},
        {MsgNewPage, 0, "New Page", {}, [this] { NewPageCommand(); }, {}, {}},
        {MsgInsertPicture, 0, "Insert Picture", {}, [this] { InsertPictureCommand(); }, {}, {}, "Insert Picture"},
        {MsgInsertHeading, 0, "Insert Heading", {}, [this] { InsertHeadingCommand(); }, {}, {}, "Insert Heading"},
        {MsgInsertText, 0, "Insert Text", {}, [this] { InsertTextCommand(); }, {}, {}, "Insert Text"},
        {MsgDeletePage, 0, "Delete Page", {}, [this] { DeletePageCommand(page_->PageID); }, {}, {}},
        // Delete asks first; typed, it takes a selected picture only, as in
        // a text or a line it deletes characters.
        {MsgDeleteBlock, 1, "Delete", {QKeySequence(Qt::Key_Delete)}, [this] { DeleteActiveBlock(true); }, {},
         [this] { return ActivePicture() && !LineFocused(); }, "Delete"},
        {MsgDeleteBlock, 0, "Delete Without Asking", {}, [this] { DeleteActiveBlock(false); }, {}, {}, "Delete"},
        {MsgPictureEffect, 0, "Effects", {}, [this] { PictureEffectCommand(); }, {}, {}, "Effects"},
        {MsgCropPicture, 0, "Crop", {}, [this] { CropPictureCommand(); }, {}, {}, "Crop"},
        {MsgRotatePicture, 0, "Rotate", {}, [this] { RotatePictureCommand(); }, {}, {}, "Rotate"},
        {MsgPictureAltText, 0, "Alt Text", {}, [this] { PictureAltTextCommand(false); }, {}, {}, "Alt Text"},
        {MsgPictureAltText, 1, "Alt Text", {}, [this] { PictureAltTextCommand(true); }, {}, {}, "Alt Text"},
        {MsgLinkToPage, 0, "Link to Page", {}, [this] { LinkToPageCommand(); }, {}, {}, "Link to Page"},
        {MsgLinkToWebsite, 0, "Link to Another Website", {}, [this] { LinkToWebsiteCommand(); }, {}, {},
         "Link to Another Website"},
        {MsgLinkToEmail, 0, "Link to Email Address", {}, [this] { LinkToEmailCommand(); }, {}, {},
         "Link to Email Address"},
        {MsgRemoveLink, 0, "Remove Link", {}, [this] { RemoveLinkCommand(); }, {}, {}, "Remove Link"},
        {MsgAlignLeft, 0, "Left", {}, [this] { AlignCommand(MsgAlignLeft); }, {}, {}, "Align Left"},
        {MsgAlignRight, 0, "Right", {}, [this] { AlignCommand(MsgAlignRight); }, {}, {}, "Align Right"},
        {MsgAlignCenter, 0, "Center", {}, [this] { AlignCommand(MsgAlignCenter); }, {}, {}, "Align Center"},
        {MsgApplyTextStyle, 0, "Regular", {}, [this] { ApplyTextStyleCommand(0); }, {}, {}, "Heading Size"},
        {MsgApplyTextStyle, 1, "Small", {}, [this] { ApplyTextStyleCommand(1); }, {}, {}, "Heading Size"},
        {MsgApplyTextStyle, 2, "Extra Small", {}, [this] { ApplyTextStyleCommand(2); }, {}, {}, "Heading Size"},
        // The text looks apply to a text block only; elsewhere their keys
        // go on to the focused control.
        {MsgBold, 0, "Bold", {QKeySequence(Qt::CTRL | Qt::Key_B)}, [this] { StyleConversionCommand(sccBold); }, text, {},
         "Bold"},
        {MsgItalic, 0, "Italic", {QKeySequence(Qt::CTRL | Qt::Key_I)}, [this] { StyleConversionCommand(sccItalic); },
         text, {}, "Italic"},
        {MsgPlainText, 0, "Plain Text", {QKeySequence(Qt::CTRL | Qt::Key_T)},
         [this] { StyleConversionCommand(sccPlain); }, text, {}, "Plain Text"},
        // The theme.
        {MsgChooseTheme, 0, "Choose Theme", {}, [this] { ChooseTheme(); }, {}, {}},
        {MsgEditTheme, 0, "Edit Theme", {}, [this] { EditTheme(QStringLiteral("Banner")); }, {}, {}},
        {MsgEditTheme, 1, "Edit Color", {}, [this] { EditTheme(QStringLiteral("Heading")); }, {}, {}},
        {MsgCreateTheme, 0, "Create Theme", {}, [this] { CreateTheme(); }, {}, {}},
        {MsgManageThemes, 0, "Manage Theme", {}, [this] { ManageThemes(); }, {}, {}},
        // The window: the toolbar, links mode and the context menu. The
        // toolbar's enabled states are set as the website changes.
        {CmdBack, 0, "Back", {}, [this] { GButtonBackClick(); }, {}, {}},
        {CmdForward, 0, "Forward", {}, [this] { GButtonForwardClick(); }, {}, {}},
        {CmdFindPage, 0, "Find Page", {}, [this] { GButtonFindPageClick(); }, {}, {}},
        {CmdPublish, 0, "Publish", {}, [this] { GButtonPublishClick(); }, {}, {}},
        {CmdPublishOptions, 0, "Publish Options", {}, [this] { GButtonHostingClick(); }, {}, {}},
        {CmdWebsiteOptions, 0, "Options", {}, [this] { GButtonWebsiteOptionsClick(); }, {}, {}},
        {CmdHelp, 0, "Help", {}, [this] { GButtonHelpClick(); }, {}, {}},
        {CmdDonate, 0, "Donate", {}, [this] { GButtonDonateClick(); }, {}, {}},
        {CmdMoreThemes, 0, "More Themes", {}, [this] { GButtonMoreThemeClick(); }, {}, {}},
        {CmdEnableLinks, 0, "Enable Links", {QKeySequence(Qt::Key_Escape)}, [this] { TntButtonEnableLinksClick(); }, {},
         {}},
        {CmdDisableLinks, 0, "Disable Links", {}, [this] { TntButtonDisableLinksClick(); }, {}, {}},
        {CmdContextMenu, 0, "Menu", {QKeySequence(Qt::ALT | Qt::Key_M)}, [this] { ControlMenuExecute(); }, {}, {}},
    };
    for (const TCommand& command : commands)
        actions_->Add(command);
    // A title typed is one step once the user leaves the line.
    connect(ui_->TntEditTitle, &QLineEdit::editingFinished, this,
            [this] { RecordPageStep(QStringLiteral("Change Title")); });
    connect(&pageUndo_->Stack(), &QUndoStack::indexChanged, this, &TMainForm::UpdateUndoActions);
    // Nothing to take back before a page shows.
    actions_->Action(MsgUndo)->setEnabled(false);
    actions_->Action(MsgRedo)->setEnabled(false);

    const std::pair<int, QAbstractButton*> buttons[] = {
        {CmdBack, ui_->GButtonBack},
        {CmdForward, ui_->GButtonForward},
        {CmdFindPage, ui_->GButtonFindPage},
        {CmdPublish, ui_->GButtonPublish},
        {CmdPublishOptions, ui_->GButtonHosting},
        {CmdWebsiteOptions, ui_->GButtonWebsiteOptions},
        {CmdHelp, ui_->GButtonHelp},
        {CmdDonate, ui_->GButtonDonate},
        {CmdMoreThemes, ui_->GButtonMoreTheme},
        {CmdEnableLinks, ui_->TntButtonEnableLinks},
        {CmdDisableLinks, ui_->TntButtonDisableLinks},
    };
    for (const auto& [id, button] : buttons)
        actions_->Attach(actions_->Action(id), button);
    // Nothing is unpublished before a website is open.
    actions_->Action(CmdPublish)->setEnabled(false);
    // Alt+M opens the menu from anywhere in the window, also where the
    // window's key handling does not look (the menu panel).
    QAction* menu = actions_->Action(CmdContextMenu);
    menu->setShortcutContext(Qt::WindowShortcut);
    addAction(menu);
}

bool TMainForm::TakeShortcut(int key, Qt::KeyboardModifiers shift)
{
    const QKeySequence sequence(QKeyCombination(
        shift & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier), Qt::Key(key)));
    QAction* action = actions_->ForKey(sequence);
    if (!action)
        return false;
    const auto [id, param] = actions_->CommandOf(action);
    // The page's commands run after the key event, as they may delete the
    // block it is for; the window's own run at once.
    if (id >= CmdBack)
        action->trigger();
    else
        actions_->Pick(id, param);
    return true;
}

bool TMainForm::EditLineFocused(const QWidget* line) const
{
    // The window's own focus child, also while a menu window is in front.
    return line && focusWidget() == line;
}

// ---- text and title clipboard ----

void TMainForm::CutCommand()
{
    // The title line takes the cut while it has the focus, whatever block
    // was active before.
    if (EditLineFocused(ui_->TntEditTitle)) {
        ui_->TntEditTitle->cut();
        return;
    }
    if (TITextControl* text = ActiveText()) {
        if (text->isReadOnly() || !text->SelectionExists())
            return;
        text->CutDef();
        page_->SetPageModified(true);
    } else if (ActivePicture()) {
        CutBlock();
    }
}

void TMainForm::CopyCommand()
{
    // Copying changes nothing on the page: it never marks it modified.
    if (EditLineFocused(ui_->TntEditTitle))
        ui_->TntEditTitle->copy();
    else if (EditLineFocused(ui_->TntEditPageAddress))
        ui_->TntEditPageAddress->copy();
    else if (TITextControl* text = ActiveText())
        text->CopyDef();
    else if (ActivePicture())
        CopyBlock();
}

void TMainForm::PasteCommand()
{
    if (EditLineFocused(ui_->TntEditTitle)) {
        ui_->TntEditTitle->paste();
        return;
    }
    if (HasBlockOrBitmap(QApplication::clipboard()->mimeData())) {
        PasteBlock();
        return;
    }
    TITextControl* text = ActiveText();
    if (!text || text->isReadOnly() || !text->CanPaste())
        return;
    // A paste the text's limits refused changed nothing.
    const int before = text->document()->revision();
    if (text->CanPasteRVF() && text->IControlType() == ictText)
        text->PasteRVF();
    else
        text->PasteText();
    if (text->document()->revision() != before)
        page_->SetPageModified(true);
}

void TMainForm::UndoCommand()
{
    // What was typed in the block the user is in is its own until the
    // block is left.
    TITextControl* text = ActiveText();
    if (text && !LineFocused() && text->UndoAvailable()) {
        text->undo();
        page_->SetPageModified(true);
        UpdateUndoActions();
        return;
    }
    RecordPageStep(kTypingStep);
    if (pageUndo_->Stack().canUndo())
        pageUndo_->Stack().undo();
    UpdateUndoActions();
}

void TMainForm::RedoCommand()
{
    TITextControl* text = ActiveText();
    if (text && !LineFocused() && text->RedoAvailable()) {
        text->redo();
        page_->SetPageModified(true);
        UpdateUndoActions();
        return;
    }
    // Something new made since the undo ends what there was to redo.
    RecordPageStep(kTypingStep);
    if (pageUndo_->Stack().canRedo())
        pageUndo_->Stack().redo();
    UpdateUndoActions();
}

void TMainForm::RecordPageStep(const QString& name)
{
    // While a command runs, what it does (a block left as it inserts
    // another) is part of its own step.
    if (!page_ || reloadingForUndo_ || !commandStep_.isEmpty() || !pageUndo_->Active() || !page_->PageLoaded
        || page_->PageID != pageUndo_->PageID())
        return;
    // Stored now, the page still counts as changed since it was shown: its
    // document is written again as it is left.
    const bool modified = page_->PageModified();
    page_->StoreEdits();
    pageUndo_->Record(name);
    if (modified)
        page_->SetPageModified(true);
    UpdateUndoActions();
}

void TMainForm::UpdateUndoActions()
{
    // Blocks may still tell as the window goes.
    if (!page_)
        return;
    QAction* undo = actions_->Action(MsgUndo);
    QAction* redo = actions_->Action(MsgRedo);
    const TITextControl* text = LineFocused() ? nullptr : ActiveText();
    const QString undoText = text && text->UndoAvailable() ? kTypingStep : pageUndo_->Stack().undoText();
    const QString redoText = text && text->RedoAvailable() ? kTypingStep : pageUndo_->Stack().redoText();
    undo->setText(undoText.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + undoText);
    redo->setText(redoText.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + redoText);
    actions_->Update();
}

void TMainForm::PageShown()
{
    if (reloadingForUndo_)
        return;
    pageUndo_->Begin(IFileManagerWebsite(), page_->WebsiteID, page_->PageID);
    UpdateUndoActions();
}

void TMainForm::PageCleared()
{
    if (reloadingForUndo_)
        return;
    pageUndo_->Clear();
    UpdateUndoActions();
}

void TMainForm::ReloadAfterUndo()
{
    // The page shows again from its files, where it was scrolled to; the
    // user stays in edit mode, in the line they were in or in the block the
    // page's current block follows to.
    QWidget* line = LineFocused() ? focusWidget() : nullptr;
    const TPageContent before = page_->Content();
    const QString current = page_->Current().ID();
    const int scrolled = ui_->IScrollBox->verticalScrollBar()->value();
    reloadingForUndo_ = true;
    HidePictureResizer();
    // Everything of the page was stored before the step was written back:
    // nothing the blocks hold may be saved over it as they go.
    page_->DiscardUnsaved();
    // A copy: loading clears the number it is given.
    const QString pageID = page_->PageID;
    page_->LoadPage(pageID);
    // The page as it is now is an edit like any other: saved, and to be
    // published.
    page_->SetPageModified(true);
    page_->SavePage();
    reloadingForUndo_ = false;
    page_->SetLinksMode(false, false);
    if (line) {
        line->setFocus(Qt::OtherFocusReason);
    } else if (TBlockWidget* block =
                   page_->BlockWidget(TCurrentBlock::AfterReload(before, current, page_->Content()))) {
        block->Widget()->setFocus(Qt::OtherFocusReason);
        // A menu window may still be the active one.
        grid_->EnterBlock(block);
    }
    ui_->IScrollBox->verticalScrollBar()->setValue(scrolled);
}

// ---- picture clipboard ----

void TMainForm::CopyBlock()
{
    TIPictureControl* block = ActivePicture();
    if (!block)
        return;
    auto record = std::make_unique<TIPictureControlInfo>();
    record->OriginalPicFormat = block->OriginalPicFormat();
    record->PicFormat = block->PicFormat();
    record->PictureEffectInfo.Assign(&block->EffectInfo());
    const QByteArray original = LoadOriginalPicture(block);
    if (!original.isEmpty() && !LoadPicture(original).isNull()) {
        record->OriginalPictureStream.Write(original.constData(), original.size());
    } else if (block->HasPicture()) {
        // Without its original the block gives what it shows, as a plain
        // picture of that size.
        const QByteArray shown = SavePng(block->Picture(), 6);
        record->OriginalPictureStream.Write(shown.constData(), shown.size());
        record->OriginalPicFormat = ".png";
        TIPictureEffectInfo plain;
        plain.PictureAlign = block->EffectInfo().PictureAlign;
        record->PictureEffectInfo.Assign(&plain);
    } else {
        return;
    }
    record->OriginalPictureStream.Seek(0, soFromBeginning);

    const TIPictureControlInfo& kept = *record;
    const TBlockClip clip = blockClipboard_.Keep(std::move(record));

    auto* data = new QMimeData;
    if (block->HasPicture())
        data->setImageData(block->Picture().convertToFormat(QImage::Format_RGB888));
    data->setData(QString::fromLatin1(kBlockClipboardMime), EncodeBlockClip(clip, kept));
    QApplication::clipboard()->setMimeData(data);
}

void TMainForm::CutBlock()
{
    // A block kept as stored gives nothing to copy: cut, it would be lost.
    if (!EditablePicture())
        return;
    if (!CanDeleteActiveBlock()) {
        ShowMessageText(kOnlyBlockStays);
        return;
    }
    CopyBlock();
    DeleteActiveBlock(false);
}

void TMainForm::PasteBlock()
{
    if (!page_->CheckBoxLimit())
        return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QString privateFormat = QString::fromLatin1(kBlockClipboardMime);
    TBlockClip clip;
    TIPictureControlInfo carried;
    if (data && data->hasFormat(privateFormat) && DecodeBlockClip(data->data(privateFormat), clip, carried)) {
        // This run's entry when the index still names one; otherwise the
        // record that travelled with the clip.
        const TIPictureControlInfo* kept = blockClipboard_.Find(clip);
        const TIPictureControlInfo* record = kept ? kept : &carried;
        TMemoryStream picture = streamOf(QByteArray(
            reinterpret_cast<const char*>(record->OriginalPictureStream.Memory()),
            qsizetype(record->OriginalPictureStream.Bytes().size())));
        InsertPictureFromStream(picture, record->OriginalPicFormat, &record->PictureEffectInfo);
    } else if (data && data->hasImage()) {
        // A picture from another program is kept as a PNG original.
        const QImage image = qvariant_cast<QImage>(data->imageData());
        TMemoryStream picture = streamOf(image.isNull() ? QByteArray() : SavePng(image, 6));
        InsertPictureFromStream(picture, ".png", nullptr);
    } else {
        ShowMessageText(kNotFound);
    }
}

// ---- inserting and deleting ----

bool TMainForm::NewBlockPlace(int& col, int& row, int& index) const
{
    col = grid_->CurrentCol();
    row = grid_->CurrentRow();
    index = -1;
    // Before any block was entered (the title line, the page address or the
    // banner had the focus) no cell is current: the block goes to the end
    // of the main column.
    if (col < 0 || col >= grid_->ColCount() || row >= grid_->RowCount()) {
        col = 0;
        row = 1;
    } else if (row < 1) {
        row = 1;
    } else if (TBlockWidget* active = page_->CurrentBlock()) {
        const int at = grid_->GetCell(col, row)->IndexOfControl(active);
        if (at >= 0)
            index = at + 1;
    }
    return row < grid_->RowCount() && col < grid_->ColCount();
}

void TMainForm::InsertHeadingCommand()
{
    InsertTextBlockCommand(true);
}

void TMainForm::InsertTextCommand()
{
    InsertTextBlockCommand(false);
}

void TMainForm::InsertTextBlockCommand(bool heading)
{
    if (!page_->CheckBoxLimit())
        return;
    HidePictureResizer();
    int col, row, index;
    NewBlockPlace(col, row, index);
    TITextControl* block = heading ? page_->InsertHeadingBlock(col, row, true, kNewHeadingText, index)
                                   : page_->InsertTextBlock(col, row, true, kNewTextText, index);
    if (!block) {
        if (page_->InsertRefusal().isEmpty())
            ShowMessageText(kFailedTextControls);
        else
            ShowWarningText(page_->InsertRefusal());
        return;
    }
    // The placeholder is selected, so that the first key typed replaces it.
    block->selectAll();
    page_->SetPageModified(true);
}

// A picture made ready to be a page's original, or why it could not be.
struct TPreparedPicture {
    QByteArray Bytes; // empty when refused
    QString Format;
    QSize Size;
    TPictureRefusal Refusal = TPictureRefusal::Unreadable;
};

namespace {

TPreparedPicture preparePicture(const QByteArray& bytes, const QByteArray& extension)
{
    TPreparedPicture prepared;
    TMemoryStream stream = streamOf(bytes);
    if (!bytes.isEmpty() && PrepareInsertedPicture(stream, extension, prepared.Format, prepared.Size, prepared.Refusal))
        prepared.Bytes = QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
    return prepared;
}

QString pictureRefusedText(const QString& name, TPictureRefusal why)
{
    if (why == TPictureRefusal::Unreadable)
        return kPictureUnreadable;
    const QString picture = name.isEmpty() ? QStringLiteral("The picture")
                                           : QStringLiteral("The picture \"") + name + QLatin1Char('"');
    return picture + QStringLiteral(" cannot be opened: ") + PictureRefusalWords(why) + QLatin1Char('.');
}

} // namespace

bool TMainForm::ExecOpenPictureDialog(QString& fileName)
{
    fileName = OpenPictureFile(this, editing_->PicMyComputerDir);
    return !fileName.isEmpty();
}

void TMainForm::InsertPictureCommand()
{
    if (!page_->CheckBoxLimit())
        return;
    // The user chooses a file only for a block that can be made.
    int col, row, index;
    if (!NewBlockPlace(col, row, index)) {
        ShowMessageText(kFailedCell);
        return;
    }
    QString fileName;
    if (!ExecOpenPictureDialog(fileName))
        return;
    const QFileInfo info(fileName);
    editing_->PicMyComputerDir = info.absolutePath() + QLatin1Char('/');
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // No more is read of a file than a picture of a page may take.
    if (file.size() > readceiling::kPicture.Bytes) {
        ShowMessageText(pictureRefusedText(info.fileName(), TPictureRefusal::TooLarge));
        return;
    }
    TMemoryStream picture = streamOf(file.read(readceiling::kPicture.Bytes));
    InsertPictureFromStream(picture, (QLatin1Char('.') + info.suffix()).toLower().toLatin1(), nullptr,
                            info.fileName());
}

void TMainForm::InsertPictureFromStream(TMemoryStream& stream, const QByteArray& extension,
                                        const TIPictureEffectInfo* effectInfo, const QString& name)
{
    const QByteArray bytes(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
    const TPictureHeader header = ReadPictureHeader(bytes);
    if (header.Refusal != TPictureRefusal::None
        || int64_t(header.Size.width()) * header.Size.height() <= picturelimit::kQuickPixels) {
        PlacePreparedPicture(preparePicture(bytes, extension), effectInfo, name);
        return;
    }
    // A large picture is read and made the page's original on a worker
    // thread; its block is made when it is ready, on the page it was asked
    // for, and the window goes on meanwhile.
    const QString pageID = page_->PageID;
    // Placed after its command ended, the picture is a step of its own.
    const QString step = commandStep_.isEmpty() ? QStringLiteral("Insert Picture") : commandStep_;
    std::optional<TIPictureEffectInfo> effect;
    if (effectInfo)
        effect = *effectInfo;
    auto* preparing = new QFutureWatcher<TPreparedPicture>(this);
    connect(preparing, &QFutureWatcherBase::finished, this, [this, preparing, pageID, effect, name, step] {
        auto place = [this, prepared = preparing->result(), pageID, effect, name, step] {
            SetBusyCursor(false);
            if (page_->PageID != pageID) {
                ShowMessageText((name.isEmpty() ? QStringLiteral("The picture")
                                                : QStringLiteral("The picture \"") + name + QLatin1Char('"'))
                                + QStringLiteral(" was not inserted: its page was left before the picture was ready."));
                return;
            }
            PlacePreparedPicture(prepared, effect ? &*effect : nullptr, name);
            RecordPageStep(step);
        };
        preparing->deleteLater();
        // Placing the block writes into the website, and a theme being
        // copied in on its own thread is the website's one writer until it
        // ends: the picture waits for it.
        if (copyingIntoWebsite_)
            afterCopy_.push_back(std::move(place));
        else
            place();
    });
    SetBusyCursor(true);
    preparing->setFuture(QtConcurrent::run(preparePicture, bytes, extension));
}

void TMainForm::PlacePreparedPicture(const TPreparedPicture& prepared, const TIPictureEffectInfo* effectInfo,
                                     const QString& name)
{
    // A picture that cannot be decoded makes no block and no file.
    if (prepared.Bytes.isEmpty()) {
        ShowMessageText(pictureRefusedText(name, prepared.Refusal));
        return;
    }
    TMemoryStream stream = streamOf(prepared.Bytes);
    SetBusyCursor(true);
    HidePictureResizer();
    grid_->BeginUpdate();
    int col, row, index;
    NewBlockPlace(col, row, index);
    TIPictureControl* block = page_->InsertPreparedPictureBlock(col, row, true, effectInfo, prepared.Format,
                                                                prepared.Size, stream, index, name);
    if (!block) {
        grid_->EndUpdate();
        SetBusyCursor(false);
        if (page_->InsertRefusal().isEmpty())
            ShowMessageText(kFailedCell);
        else
            ShowWarningText(page_->InsertRefusal());
        return;
    }
    page_->SetPageModified(true);
    page_->RestartSaveTimer();
    grid_->EndUpdate();
    grid_->Repaint();
    ShowPictureResizer();
    SetBusyCursor(false);
}

bool TMainForm::CanDeleteActiveBlock() const
{
    TBlockWidget* active = page_->CurrentBlock();
    if (!active)
        return false;
    const TCellPos pos = grid_->PositionOf(active);
    if (!grid_->InRange(pos.Col, pos.Row))
        return false;
    // The last block of a cell stays, whether the menu or a key asks.
    return grid_->GetCell(pos.Col, pos.Row)->Count() > 1;
}

void TMainForm::DeletePageCommand(const QString& requested)
{
    // A copy: the number asked for may be the page's own, which leaving the
    // page clears.
    const QString pageID = requested;
    if (!IsDeletablePage(pageID) || page_->WebsiteID.isEmpty())
        return;
    // The links are looked for in what is stored: the page shown is saved
    // first, and left before anything changes, so that nothing of it is
    // written over the unlinked texts or into the deleted page.
    if (!SavePageOrGiveUp())
        return;
    TIFileManager& files = IFileManagerWebsite();
    const QString website = page_->WebsiteID;
    QString title = StoredPageTitle(files, website, pageID);
    if (title.trimmed().isEmpty())
        title = QStringLiteral("Page ") + pageID;
    const TPageLinkers linkers = FindLinksTo(files, website, pageID, page_->RVStyleText());
    if (!ExecConfirmation(DeletePageQuestion(title, linkers)))
        return;
    const QString shown = page_->PageID;
    if (!LeaveEditedPage())
        return;
    const TPageDeletion deleted = DeletePage(files, website, pageID, page_->RVStyleText());
    if (!deleted.Ok)
        ShowWarningText(deleted.Failure);
    page_->RemoveFromHistory(pageID);
    page_->WebsiteModified = true;
    UpdatePublishButton();
    const QString next = shown == pageID && deleted.Ok ? QStringLiteral("1") : shown;
    if (!next.isEmpty()) {
        if (next != shown)
            page_->PushHistory(next);
        page_->LoadPage(next);
    }
}

bool TMainForm::ExecConfirmation(const QString& text)
{
    TConfirmationDialog dialog(this);
    dialog.SetTexts(QString(), text);
    return dialog.exec() == QDialog::Accepted;
}

void TMainForm::DeleteActiveBlock(bool ask)
{
    if (!CanDeleteActiveBlock()) {
        // The menus never offer it; the Delete key and Cut say why.
        if (page_->CurrentBlock())
            ShowMessageText(kOnlyBlockStays);
        return;
    }
    if (ask && !ExecConfirmation(pageUndo_->Active() ? kDeleteQuestion : kCannotBeUndone + kDeleteQuestion))
        return;
    // The question may have moved the focus: the block is looked up again.
    TBlockWidget* active = page_->CurrentBlock();
    if (!active || !CanDeleteActiveBlock())
        return;
    HidePictureResizer();
    const TCellPos pos = grid_->PositionOf(active);
    if (!grid_->InRange(pos.Col, pos.Row)) {
        ShowMessageText(kFailedCells);
        return;
    }
    const int index = grid_->GetCell(pos.Col, pos.Row)->IndexOfControl(active);
    grid_->BeginUpdate();
    page_->DeleteBlock(active, pos.Col, index, pos.Row);
    grid_->EndUpdate();
    grid_->Repaint();
    page_->SetPageModified(true);
}

bool TMainForm::ExecPageTitleDialog(QString& title)
{
    TPageTitleDialog dialog(this);
    dialog.move(geometry().center() - dialog.rect().center());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    title = dialog.GetTitle();
    return true;
}

void TMainForm::NewPageCommand()
{
    QString title;
    if (!ExecPageTitleDialog(title))
        return;
    const QString left = page_->PageID;
    if (!LeaveEditedPage())
        return;
    if (page_->CreatePage(QString(), title).isEmpty() && !page_->InsertRefusal().isEmpty()) {
        // The page that could not be made is told, and the page left shows again.
        ShowWarningText(page_->InsertRefusal());
        if (!left.isEmpty())
            page_->LoadPage(left);
    }
}

// ---- alignment and styles ----

void TMainForm::AlignCommand(int message)
{
    if (TITextControl* text = ActiveText()) {
        text->ApplyParaStyle(message == MsgAlignLeft ? kParaLeft : message == MsgAlignRight ? kParaRight
                                                                                             : kParaCentered);
        text->SetModified(true);
        page_->SetPageModified(true);
    } else if (TIPictureControl* block = EditablePicture()) {
        const TIPictureAlign align = message == MsgAlignLeft ? palLeft : message == MsgAlignRight ? palRight
                                                                                                 : palCenter;
        block->SetPictureAlign(align);
        if (iPictureControl_->isVisible())
            iPictureControl_->SetPictureAlign(align);
        block->SetChanged(true);
        page_->SetPageModified(true);
    }
}

void TMainForm::ApplyTextStyleCommand(int styleNo)
{
    TITextControl* text = ActiveText();
    if (!text)
        return;
    const int item = text->CurItemNo();
    const int offset = text->OffsetInCurItem();
    text->setUpdatesEnabled(false);
    text->selectAll();
    text->ApplyTextStyle(styleNo);
    text->SetSelectionBounds(item, offset, item, offset);
    text->setUpdatesEnabled(true);
    page_->SetPageModified(true);
}

void TMainForm::StyleConversionCommand(int userCode)
{
    TITextControl* text = ActiveText();
    if (!text)
        return;
    text->ApplyStyleConversion(userCode);
    text->SetModified(true);
    page_->SetPageModified(true);
}

} // namespace kavro
