// A user takes back and redoes every kind of change to a page with Ctrl+Z,
// Ctrl+Y and Ctrl+Shift+Z (and the menus' Undo and Redo): blocks inserted,
// pasted, moved and deleted, a picture and its crop, turn and effects, a
// link added and removed, the title, alignment, text styles, and typing,
// which is one step once its block is left. An undo or a redo is saved like
// any edit and is what the page shows after a restart; the steps go when
// the page is left.
#include "EditingFixture.h"

#include "editor/EditingActions.h"
#include "editor/PageUndo.h"
#include "editor/dialogs/CropDialog.h"
#include "editor/dialogs/PictureEffectDialog.h"
#include "editor/dialogs/RotateDialog.h"
#include "editor/menus/ContextMenu.h"

#include "ui_PictureEffectDialog.h"
#include "ui_RotateDialog.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QUndoStack>

namespace kavro {
namespace {

// The picture and link dialogs answered as a user would.
class UndoForm : public EditorForm {
protected:
    bool ExecPictureDialog(QDialog& dialog) override
    {
        dialog.show();
        if (auto* crop = dynamic_cast<TCropDialog*>(&dialog)) {
            QLabel* handle = crop->TopLeftHandle();
            const QPoint start(13, 13);
            const QPoint to = start + QPoint(40, 20);
            QTest::mousePress(handle, Qt::LeftButton, {}, start);
            QMouseEvent move(QEvent::MouseMove, QPointF(to), handle->mapToGlobal(QPointF(to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
            crop->TntButtonOkClick();
        } else if (auto* rotate = dynamic_cast<TRotateDialog*>(&dialog)) {
            QTest::mouseClick(rotate->Form()->TntImage180, Qt::LeftButton);
            rotate->TntButtonOkClick();
        } else if (auto* effect = dynamic_cast<TPictureEffectDialog*>(&dialog)) {
            effect->Form()->TntListBox1->setCurrentRow(1);
            effect->Form()->TntButtonOk->click();
        }
        back(dialog);
        return dialog.result() == QDialog::Accepted;
    }
    bool ExecPageTitleDialog(QString& title) override
    {
        title = "News";
        return true;
    }
    bool ExecLinkDialog(QDialog& dialog) override
    {
        dialog.show();
        if (auto* edit = dialog.findChild<QLineEdit*>())
            QTest::keyClicks(edit, "example.com");
        if (auto* ok = dialog.findChild<QPushButton*>("TntButtonOk"))
            ok->click();
        back(dialog);
        return dialog.result() == QDialog::Accepted;
    }

private:
    // The dialog closes and the main window is the active one again, as
    // when a modal dialog ends.
    void back(QDialog& dialog)
    {
        dialog.hide();
        activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(this));
    }
};

struct UndoClub {
    test::PrivateUser user;
    std::unique_ptr<UndoForm> form;

    UndoClub()
    {
        makeClub(user);
        gradientPicture(160, 100).save(user.Path("photo.png"));
        Open();
    }
    void Open()
    {
        form = std::make_unique<UndoForm>();
        form->pictureFile = user.Path("photo.png");
        form->Start();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->Form()->TntButtonDisableLinks->click();
    }
    void Restart()
    {
        form->close();
        form.reset();
        TIFileManager::FinishCompactions();
        Open();
    }
    // A key typed where the focus is, and what it picks run.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        QWidget* target = form->focusWidget() ? form->focusWidget() : form.get();
        QTest::keyClick(target, key, mods);
        QCoreApplication::sendPostedEvents(&form->Actions());
        QCoreApplication::processEvents();
    }
    void Undo() { Key(Qt::Key_Z); }
    void Redo() { Key(Qt::Key_Y); }
    std::string UndoText() { return form->Actions().Action(MsgUndo)->text().toStdString(); }
    std::string RedoText() { return form->Actions().Action(MsgRedo)->text().toStdString(); }
    // The first text block of the main column.
    TITextControl* Text() { return form->Block(0, 1); }
    TITextControl* Heading() { return form->Block(0, 0); }
    // The user's caret leaves the block for the heading above it.
    void LeaveText() { Heading()->setFocus(); }
    // The page as the user sees it: each block of the main column by its
    // kind and what it shows, and the title.
    std::string Shown()
    {
        QStringList shown;
        TGridLayerCell* cell = form->GridLayer().GetCell(0, 1);
        for (int i = 0; i < cell->Count(); ++i) {
            if (auto* text = dynamic_cast<TITextControl*>(cell->GetControl(i))) {
                QString items;
                for (int item = 0; item < text->ItemCount(); ++item)
                    items += QStringLiteral("[%1 %2 %3]")
                                 .arg(text->GetItemStyle(item))
                                 .arg(text->GetItemPara(item))
                                 .arg(text->GetItemTag(item).value_or(QString()));
                shown << QStringLiteral("%1:%2:%3").arg(text->IControlType()).arg(text->toPlainText(), items);
            } else if (auto* picture = dynamic_cast<TIPictureControl*>(cell->GetControl(i))) {
                const TIPictureEffectInfo& info = picture->EffectInfo();
                shown << QStringLiteral("picture:%1:%2:%3:%4,%5")
                             .arg(info.RotateDegree)
                             .arg(info.EffectType)
                             .arg(int(picture->GetPictureAlign()))
                             .arg(info.CropX)
                             .arg(info.CropY);
            }
        }
        shown << form->Form()->TntEditTitle->text();
        return shown.join(" | ").toStdString();
    }
    // A click on the first picture of the main column.
    void ClickPicture()
    {
        TGridLayerCell* cell = form->GridLayer().GetCell(0, 1);
        for (int i = 0; i < cell->Count(); ++i)
            if (auto* picture = dynamic_cast<TIPictureControl*>(cell->GetControl(i))) {
                QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
                QCoreApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no picture";
    }
    // The caret in the text block with `word` selected.
    void SelectInText(const QString& word)
    {
        clickAt(Text());
        const int at = Text()->toPlainText().indexOf(word);
        ASSERT_GE(at, 0) << word.toStdString();
        QTextCursor cursor = Text()->textCursor();
        cursor.setPosition(at);
        cursor.setPosition(at + int(word.size()), QTextCursor::KeepAnchor);
        Text()->setTextCursor(cursor);
    }
};

TEST(PageUndoRoadTest, EveryChangeOfThePageUndoesAndRedoesFromTheKeysAndTheMenus)
{
    UndoClub c;
    EditorForm& form = *c.form;
    c.Text()->setFocus();
    const std::string start = c.Shown();
    EXPECT_EQ(c.UndoText(), "Undo");
    EXPECT_FALSE(form.Actions().Action(MsgUndo)->isEnabled());

    struct Step {
        const char* name;
        const char* undoText;
        std::function<void()> make;
    };
    const Step steps[] = {
        // The issue's own: the picture went with Ctrl+Z.
        {"a picture", "Undo Insert Picture", [&] { c.Text()->setFocus(); form.Send(MsgInsertPicture); }},
        {"its crop", "Undo Crop",
         [&] {
             c.ClickPicture();
             form.Send(MsgCropPicture);
         }},
        {"its turn", "Undo Rotate",
         [&] {
             c.ClickPicture();
             form.Send(MsgRotatePicture);
         }},
        {"its effects", "Undo Effects",
         [&] {
             c.ClickPicture();
             form.Send(MsgPictureEffect);
         }},
        {"its place", "Undo Align Right",
         [&] {
             c.ClickPicture();
             form.Send(MsgAlignRight);
         }},
        {"a copy of it pasted", "Undo Paste Picture",
         [&] {
             c.ClickPicture();
             form.Send(MsgCopyBlock);
             form.Send(MsgPasteBlock);
         }},
        {"the copy cut away", "Undo Cut Picture", [&] { form.Send(MsgCutBlock); }},
        {"the cut picture pasted after the heading", "Undo Paste Picture",
         [&] {
             c.Heading()->setFocus();
             form.Send(MsgPasteBlock);
         }},
        {"the picture deleted", "Undo Delete", [&] { form.Send(MsgDeleteBlock, 1); }},
        {"a heading", "Undo Insert Heading", [&] { c.Text()->setFocus(); form.Send(MsgInsertHeading); }},
        {"its size", "Undo Heading Size", [&] { form.Send(MsgApplyTextStyle, 1); }},
        {"a text", "Undo Insert Text", [&] { c.Text()->setFocus(); form.Send(MsgInsertText); }},
        {"bold text", "Undo Bold",
         [&] {
             c.SelectInText("home");
             form.Send(MsgBold);
         }},
        {"centred text", "Undo Align Center",
         [&] {
             clickAt(c.Text());
             form.Send(MsgAlignCenter);
         }},
        {"a link", "Undo Link to Another Website",
         [&] {
             clickAt(c.Text());
             form.Send(MsgLinkToWebsite);
         }},
        {"the link removed", "Undo Remove Link",
         [&] {
             c.SelectInText("example.com");
             form.Send(MsgRemoveLink);
         }},
        {"typing, once the block is left", "Undo Typing",
         [&] {
             clickAt(c.Text());
             QTest::keyClicks(c.Text(), " and more");
             c.LeaveText();
         }},
        {"the title", "Undo Change Title",
         [&] {
             QLineEdit* title = form.Form()->TntEditTitle;
             title->setFocus();
             title->selectAll();
             QTest::keyClicks(title, "Our news");
             c.Text()->setFocus();
         }},
    };
    std::vector<std::string> states{start};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.make();
        QCoreApplication::processEvents();
        const std::string made = c.Shown();
        ASSERT_NE(made, states.back());
        EXPECT_EQ(c.UndoText(), step.undoText);
        // Ctrl+Z takes it back, Ctrl+Y and Ctrl+Shift+Z bring it again.
        c.Undo();
        EXPECT_EQ(c.Shown(), states.back());
        EXPECT_EQ(c.RedoText(), QString(step.undoText).replace("Undo", "Redo").toStdString());
        c.Redo();
        EXPECT_EQ(c.Shown(), made);
        c.Undo();
        c.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(c.Shown(), made);
        states.push_back(made);
    }

    // Back through every step from the heading menu's Undo button, which
    // tells what it takes back.
    for (size_t n = states.size() - 1; n > 0; --n) {
        SCOPED_TRACE(n);
        c.Heading()->setFocus();
        form.ShowContextMenu();
        TCMenu* menu = form.ContextMenuFor(form.MenuKind());
        QPushButton* undo = menu->Button("TntButtonUndo");
        ASSERT_NE(undo, nullptr);
        EXPECT_TRUE(undo->isEnabled());
        EXPECT_EQ(undo->toolTip().toStdString(), steps[n - 1].undoText);
        QTest::mouseClick(undo, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(&form.Actions());
        QCoreApplication::processEvents();
        EXPECT_EQ(c.Shown(), states[n - 1]);
    }
    // Nothing is left to take back: the menu's Undo is greyed.
    c.Heading()->setFocus();
    form.ShowContextMenu();
    TCMenu* menu = form.ContextMenuFor(form.MenuKind());
    EXPECT_FALSE(menu->Button("TntButtonUndo")->isEnabled());
    EXPECT_TRUE(menu->Button("TntButtonRedo")->isEnabled());
    menu->close();
    QCoreApplication::sendPostedEvents(&form.Actions());
    c.form->close();
}

TEST(PageUndoRoadTest, TypingIsTheBlocksOwnUntilItIsLeft)
{
    UndoClub c;
    clickAt(c.Text());
    const QString before = c.Text()->toPlainText();
    QTest::keyClicks(c.Text(), " one");
    // Inside the block Ctrl+Z is the block's own.
    EXPECT_EQ(c.UndoText(), "Undo Typing");
    c.Undo();
    EXPECT_EQ(c.Text()->toPlainText(), before);
    c.Redo();
    EXPECT_EQ(c.Text()->toPlainText(), before + " one");
    QTest::keyClicks(c.Text(), " two");
    c.LeaveText();
    QCoreApplication::processEvents();
    // Left, the typing is one step.
    c.Text()->setFocus();
    EXPECT_FALSE(c.Text()->UndoAvailable());
    EXPECT_EQ(c.UndoText(), "Undo Typing");
    c.Undo();
    EXPECT_EQ(c.Text()->toPlainText(), before);
    // In the title line the keys are the line's own.
    QLineEdit* title = c.form->Form()->TntEditTitle;
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, "New");
    c.Undo();
    EXPECT_NE(title->text(), "New");
    EXPECT_EQ(c.Text()->toPlainText(), before);
    c.form->close();
}

TEST(PageUndoRoadTest, ADeletedBlockTakenBackIsTheOneWorkedIn)
{
    UndoClub c;
    const int blocks = c.form->CellCount(0);
    c.Text()->setFocus();
    c.form->Send(MsgInsertPicture);
    ASSERT_EQ(c.form->CellCount(0), blocks + 1);
    auto* picture = dynamic_cast<TIPictureControl*>(c.form->Page().CurrentBlock());
    ASSERT_NE(picture, nullptr);
    const QString id = picture->ControlID();
    c.form->Send(MsgDeleteBlock, 0);
    ASSERT_EQ(c.form->CellCount(0), blocks);
    EXPECT_EQ(c.form->Page().CurrentBlock(), nullptr);

    // Back with Ctrl+Z, the picture is the block the user is in: the
    // picture's commands reach it, and Delete takes it off again.
    c.Undo();
    ASSERT_EQ(c.form->CellCount(0), blocks + 1);
    TBlockWidget* back = c.form->Page().CurrentBlock();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ControlID(), id);
    EXPECT_EQ(c.form->GridLayer().ActiveBlock(), back);
    EXPECT_EQ(c.form->Page().Current().ID(), id);
    c.form->Send(MsgDeleteBlock, 0);
    EXPECT_EQ(c.form->CellCount(0), blocks);
    EXPECT_FALSE(c.form->Page().Content().Find(id).Found());
    c.form->close();
}

TEST(PageUndoRoadTest, AnUndoOrARedoIsSavedAndTheStepsGoWithThePage)
{
    UndoClub c;
    const int blocks = c.form->CellCount(0);
    const auto blockFolders = [&] {
        QStringList folders;
        c.form->IFileManagerWebsite().FindFolders("\\Website1\\P1\\C*", "", folders);
        return int(folders.size());
    };
    const int folders = blockFolders();
    c.Text()->setFocus();
    c.form->Send(MsgInsertHeading);
    c.Text()->setFocus();
    c.form->Send(MsgInsertPicture);
    ASSERT_EQ(c.form->CellCount(0), blocks + 2);
    // Saved, then the picture taken back: a restart shows the page without it.
    ASSERT_TRUE(c.form->Page().SaveAll());
    c.Undo();
    EXPECT_EQ(c.form->CellCount(0), blocks + 1);
    EXPECT_TRUE(c.form->Form()->GButtonPublish->isEnabled());
    c.Restart();
    EXPECT_EQ(c.form->CellCount(0), blocks + 1);
    // A new visit starts with no steps.
    EXPECT_FALSE(c.form->PageUndo().Stack().canUndo());
    EXPECT_EQ(c.UndoText(), "Undo");

    // Undone, saved, and redone: the redone state is what the restart shows.
    c.Text()->setFocus();
    c.form->Send(MsgDeleteBlock, 0);
    ASSERT_EQ(c.form->CellCount(0), blocks);
    c.Undo();
    ASSERT_TRUE(c.form->Page().SaveAll());
    c.Redo();
    EXPECT_EQ(c.form->CellCount(0), blocks);
    c.Restart();
    EXPECT_EQ(c.form->CellCount(0), blocks);
    // No folder is left of the picture taken back: a heading came, a text went.
    EXPECT_EQ(blockFolders(), folders);

    // A new page shown ends the steps of this one.
    c.Text()->setFocus();
    c.form->Send(MsgInsertText);
    ASSERT_TRUE(c.form->PageUndo().Stack().canUndo());
    c.form->Send(MsgNewPage);
    ASSERT_NE(c.form->Page().PageID, "1");
    EXPECT_FALSE(c.form->PageUndo().Stack().canUndo());
    EXPECT_EQ(c.UndoText(), "Undo");
    c.form->close();
}

} // namespace
} // namespace kavro
