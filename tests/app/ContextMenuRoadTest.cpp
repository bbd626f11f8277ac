// The roads to a context menu from the main window: Alt+M and the group and
// button letters with Alt held, the right button and the menu key on the
// title line and on a block, the menu panel; and the Delete key, which
// removes a selected picture block but never one while the title line has
// the focus.
#include "AppFixture.h"

#include "controls/PictureControl.h"
#include "editor/menus/CMenuHeadInsert.h"
#include "editor/menus/CMenuTextInsert.h"
#include "editor/menus/CMenuTitle.h"
#include "editor/Commands.h"
#include "editor/EditingActions.h"
#include "editor/dialogs/ConfirmationDialog.h"

#include "ui_MainForm.h"
#include "tests/editor/CommandRecorder.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <utility>
#include <vector>

namespace kavro {
namespace {

using test::CommandRecorder;
using test::Posted;

struct ClubWithMenus {
    test::PrivateUser user;
    TestForm form;
    CommandRecorder recorder;
    ClubWithMenus()
    {
        makeClub(user);
        form.Start();
        form.activateWindow();
        form.Actions().installEventFilter(&recorder);
    }
    ~ClubWithMenus() { form.close(); }
    Posted Flush()
    {
        QCoreApplication::sendPostedEvents(&form.Actions());
        Posted out;
        std::swap(out, recorder.posted);
        return out;
    }
    // The heading of the main column (the home page starts with one).
    TITextControl* Heading()
    {
        for (int i = 0; TITextControl* block = form.Block(0, i); ++i)
            if (block->IControlType() == ictHeading)
                return block;
        return nullptr;
    }
};

QWidget* focusOf(QWidget& window)
{
    return window.focusWidget() ? window.focusWidget() : &window;
}

TEST(ContextMenuRoad, AltMThenLettersWithAltHeld)
{
    ClubWithMenus c;
    TITextControl* heading = c.Heading();
    ASSERT_NE(heading, nullptr);
    heading->setFocus();
    EXPECT_EQ(c.form.MenuKind(), ictHeading);
    EXPECT_EQ(c.form.Form()->TntLabelMenu->text(), QStringLiteral("Heading Menu"));

    // Alt+M, Alt still held: the heading menu opens just under the menu
    // panel, in edit mode.
    QTest::keyPress(heading, Qt::Key_M, Qt::AltModifier);
    TCMenu& menu = c.form.CMenuHeadInsert();
    ASSERT_TRUE(menu.isVisible());
    EXPECT_FALSE(c.form.Page().LinksMode());
    const QPoint panel = c.form.Form()->FlatPanelMenu->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(menu.pos(), QPoint(panel.x() - 208, panel.y() + c.form.Form()->FlatPanelMenu->height() - 2));

    // N, then H: a new heading.
    QTest::keyPress(focusOf(menu), Qt::Key_N, Qt::AltModifier);
    QTest::keyPress(focusOf(menu), Qt::Key_H, Qt::AltModifier);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(c.Flush(), (Posted{{MsgInsertHeading, 0}}));

    // Opened again and Alt let go without a choice: the menu closes.
    QTest::keyPress(heading, Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(menu.isVisible());
    QTest::keyRelease(focusOf(menu), Qt::Key_Alt);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(c.Flush(), (Posted{{MsgMenuClosed, 0}}));
}

TEST(ContextMenuRoad, RightButtonMenuKeyAndMenuPanel)
{
    ClubWithMenus c;
    // The right button on the title line shows our menu, not the line's.
    QLineEdit* title = c.form.Form()->TntEditTitle;
    title->setFocus();
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), title->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(title, &right);
    EXPECT_TRUE(c.form.CMenuTitle().isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), &c.form.CMenuTitle());
    EXPECT_EQ(c.form.CMenuTitle().LineEdit, title);
    c.form.CMenuTitle().close();

    // The menu key in a text block opens the text menu for that block.
    TITextControl* text = nullptr;
    for (int i = 0; TITextControl* block = c.form.Block(0, i); ++i)
        if (block->IControlType() == ictText)
            text = block;
    ASSERT_NE(text, nullptr);
    text->setFocus();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(2, 2), text->viewport()->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(text->viewport(), &key);
    ASSERT_TRUE(c.form.CMenuTextInsert().isVisible());
    EXPECT_EQ(c.form.CMenuTextInsert().TextEdit, text);
    c.form.CMenuTextInsert().close();

    // Any button on the menu panel opens the menu of the element in focus.
    QTest::mouseClick(c.form.Form()->FlatPanelMenu, Qt::LeftButton);
    EXPECT_TRUE(c.form.CMenuTextInsert().isVisible());
    c.form.CMenuTextInsert().close();
    EXPECT_EQ(c.Flush(), (Posted{{MsgMenuClosed, 0}, {MsgMenuClosed, 0}, {MsgMenuClosed, 0}}));
}

TEST(ContextMenuRoad, DeleteKeyAndTheTitleLine)
{
    ClubWithMenus c;
    TIPictureControl* picture = c.form.Page().CreatePictureControl(1, 1, -1);
    ASSERT_NE(picture, nullptr);
    picture->SetControlID("90");
    picture->setFocusPolicy(Qt::StrongFocus);
    picture->setFocus();
    ASSERT_EQ(c.form.GridLayer().ActiveBlock(), picture);

    // In the title line Delete deletes a character of the title.
    QLineEdit* title = c.form.Form()->TntEditTitle;
    title->setFocus();
    title->setCursorPosition(0);
    const QString before = title->text();
    QTest::keyClick(title, Qt::Key_Delete);
    EXPECT_EQ(title->text(), before.mid(1));
    EXPECT_EQ(c.Flush(), Posted{});

    // On the selected picture it asks to delete the block.
    picture->setFocus();
    QTest::keyClick(picture, Qt::Key_Delete);
    EXPECT_EQ(c.Flush(), (Posted{{MsgDeleteBlock, 1}}));
}

// The commands chosen in the menus run on the page: a new heading after the
// active one, then that heading deleted again after the confirmation.
TEST(ContextMenuRoad, AChoiceRunsOnThePage)
{
    test::PrivateUser user;
    makeClub(user);
    TestForm form;
    form.Start();
    form.activateWindow();
    TITextControl* heading = nullptr;
    for (int i = 0; TITextControl* block = form.Block(0, i); ++i)
        if (!heading && block->IControlType() == ictHeading)
            heading = block;
    ASSERT_NE(heading, nullptr);
    TGridLayerCell* cell = form.GridLayer().GetCell(0, 1);
    const int blocks = cell->Count();
    const int at = cell->IndexOfControl(heading);
    heading->setFocus();

    QTest::keyPress(heading, Qt::Key_M, Qt::AltModifier);
    TCMenu& menu = form.CMenuHeadInsert();
    ASSERT_TRUE(menu.isVisible());
    QTest::keyPress(focusOf(menu), Qt::Key_N, Qt::AltModifier);
    QTest::keyPress(focusOf(menu), Qt::Key_H, Qt::AltModifier);
    QCoreApplication::sendPostedEvents(&form.Actions());
    ASSERT_EQ(cell->Count(), blocks + 1);
    auto* added = dynamic_cast<TITextControl*>(cell->GetControl(at + 1));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->toPlainText(), QStringLiteral("Heading"));
    EXPECT_TRUE(form.Page().PageModified());

    // The new heading's menu: Delete, then "Delete Heading", confirmed.
    added->setFocus();
    QTest::keyPress(added, Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(menu.isVisible());
    EXPECT_TRUE(menu.Button("TntButtonDeleteHeading")->isEnabled());
    QTest::keyPress(focusOf(menu), Qt::Key_D, Qt::AltModifier);
    QString asked;
    QTimer::singleShot(0, [&asked] {
        if (auto* dialog = qobject_cast<TConfirmationDialog*>(QApplication::activeModalWidget())) {
            asked = dialog->Question();
            QTest::keyClick(dialog, Qt::Key_Return);
        }
    });
    QTest::keyPress(focusOf(menu), Qt::Key_H, Qt::AltModifier);
    QCoreApplication::sendPostedEvents(&form.Actions());
    EXPECT_EQ(asked, QStringLiteral("Are you sure you want to delete this box?"));
    EXPECT_EQ(cell->Count(), blocks);
    EXPECT_EQ(cell->IndexOfControl(heading), at);
    form.close();
}

} // namespace
} // namespace kavro
