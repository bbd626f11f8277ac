// Every command is one action, and every way the user picks it (a context
// menu's button, a toolbar button, a key) triggers that action and no other;
// the same command picked two ways does the same to the page.
#include "EditingFixture.h"

#include "controls/GButton.h"
#include "editor/EditingActions.h"
#include "editor/menus/ContextMenu.h"

#include <QAction>
#include <QPushButton>

#include <map>
#include <set>

namespace kavro {
namespace {

using Picked = std::vector<std::pair<int, int>>;  // command number, parameter

constexpr int kThemeMenu = 105;
constexpr int kTitleMenu = 108;
constexpr int kAddressMenu = 109;

// The club's home page in edit mode with a picture after its first text, a
// step to undo and one to redo, and every action counting its triggers
// instead of running its command.
struct Routes {
    test::PrivateUser user;
    EditorForm form;
    Picked picked;
    std::set<std::pair<int, int>> reached;
    TIPictureControl* picture = nullptr;

    Routes()
    {
        makeClub(user);
        form.pictureFile = user.Path("photo.png");
        gradientPicture(120, 80).save(form.pictureFile);
        form.Start();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Form()->TntButtonDisableLinks->click();
        form.Block(0, 1)->setFocus();
        form.Send(MsgInsertPicture);
        // A step to undo and one to redo, so that their keys are taken.
        form.Send(MsgInsertText);
        form.Send(MsgUndo);
        picture = form.Picture(0, 2);
        for (QAction* action : form.Actions().All()) {
            QObject::disconnect(action, &QAction::triggered, &form.Actions(), nullptr);
            QObject::connect(action, &QAction::triggered, [this, action] {
                picked.push_back(form.Actions().CommandOf(action));
                reached.insert(picked.back());
            });
        }
    }
    ~Routes() { form.close(); }

    Picked Flush()
    {
        QCoreApplication::sendPostedEvents(&form.Actions());
        QCoreApplication::processEvents();
        Picked out;
        std::swap(out, picked);
        return out;
    }

    // The element whose menu a kind is gets the focus, in the window the
    // user works in.
    void FocusFor(int kind)
    {
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        switch (kind) {
        case ictHeading: form.Block(0, 0)->setFocus(); break;
        case ictText: form.Block(0, 1)->setFocus(); break;
        case ictNavBar: form.NavBar()->setFocus(); break;
        case ictPicture: clickPicture(); break;
        case kThemeMenu: QTest::mouseClick(&form.Banner(), Qt::LeftButton, {}, QPoint(200, 20)); break;
        case kTitleMenu: form.Form()->TntEditTitle->setFocus(); break;
        case kAddressMenu: form.Form()->TntEditPageAddress->setFocus(); break;
        default: break;
        }
        QCoreApplication::processEvents();
    }
    void clickPicture()
    {
        QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
        QCoreApplication::processEvents();
    }
};

TEST(CommandRoutesTest, EveryMenuButtonToolbarButtonAndKeyTriggersItsOneAction)
{
    Routes r;
    ASSERT_NE(r.picture, nullptr);
    ASSERT_NE(r.form.Block(0, 0), nullptr);
    ASSERT_EQ(r.form.Block(0, 0)->IControlType(), ictHeading);

    // Menus: each button of each menu, whatever its rules would enable now.
    for (const int kind : {int(ictHeading), int(ictText), int(ictNavBar), int(ictPicture), kThemeMenu, kTitleMenu,
                           kAddressMenu}) {
        TCMenu* menu = r.form.ContextMenuFor(kind);
        ASSERT_NE(menu, nullptr) << kind;
        r.FocusFor(kind);
        r.form.SetMenuKind(kind);
        for (QPushButton* button : menu->GroupButtons()) {
            SCOPED_TRACE(kind);
            SCOPED_TRACE(button->objectName().toStdString());
            r.form.SetMenuKind(kind);
            r.form.ShowContextMenu();
            ASSERT_TRUE(menu->isVisible());
            button->parentWidget()->setEnabled(true);
            button->setEnabled(true);
            button->click();
            EXPECT_FALSE(menu->isVisible());
            // A button without a command (the address menu's Cut) only
            // closes its menu.
            const TMenuCommand command = menu->CommandOf(button);
            const Picked expected = command.Message ? Picked{{command.Message, command.WParam}} : Picked{};
            EXPECT_EQ(r.Flush(), expected);
        }
    }

    // The toolbar and the links buttons.
    const std::pair<QAbstractButton*, int> toolbar[] = {
        {r.form.Form()->GButtonBack, CmdBack},
        {r.form.Form()->GButtonForward, CmdForward},
        {r.form.Form()->GButtonFindPage, CmdFindPage},
        {r.form.Form()->GButtonPublish, CmdPublish},
        {r.form.Form()->GButtonHosting, CmdPublishOptions},
        {r.form.Form()->GButtonWebsiteOptions, CmdWebsiteOptions},
        {r.form.Form()->GButtonHelp, CmdHelp},
        {r.form.Form()->GButtonDonate, CmdDonate},
        {r.form.Form()->GButtonMoreTheme, CmdMoreThemes},
        {r.form.Form()->TntButtonEnableLinks, CmdEnableLinks},
        {r.form.Form()->TntButtonDisableLinks, CmdDisableLinks},
    };
    for (const auto& [button, id] : toolbar) {
        SCOPED_TRACE(button->objectName().toStdString());
        // The button shows its action's state.
        QAction* action = r.form.Actions().Action(id);
        action->setEnabled(false);
        EXPECT_FALSE(button->isEnabled());
        action->setEnabled(true);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(r.Flush(), (Picked{{id, 0}}));
    }

    // Keys: where they are typed decides whether the command takes them.
    const struct {
        const char* what;
        int focus;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        Picked expected;
    } keys[] = {
        {"Ctrl+X", ictText, Qt::Key_X, Qt::ControlModifier, {{MsgCut, 0}}},
        {"Ctrl+C", ictText, Qt::Key_C, Qt::ControlModifier, {{MsgCopy, 0}}},
        {"Ctrl+V", ictText, Qt::Key_V, Qt::ControlModifier, {{MsgPaste, 0}}},
        {"Ctrl+Z", ictText, Qt::Key_Z, Qt::ControlModifier, {{MsgUndo, 0}}},
        {"Ctrl+Shift+Z", ictText, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, {{MsgRedo, 0}}},
        {"Ctrl+Y", ictText, Qt::Key_Y, Qt::ControlModifier, {{MsgRedo, 0}}},
        {"Ctrl+B", ictText, Qt::Key_B, Qt::ControlModifier, {{MsgBold, 0}}},
        {"Ctrl+I", ictHeading, Qt::Key_I, Qt::ControlModifier, {{MsgItalic, 0}}},
        {"Ctrl+T", ictText, Qt::Key_T, Qt::ControlModifier, {{MsgPlainText, 0}}},
        {"Delete on a picture", ictPicture, Qt::Key_Delete, Qt::NoModifier, {{MsgDeleteBlock, 1}}},
        {"Delete in a text deletes a character", ictText, Qt::Key_Delete, Qt::NoModifier, {}},
        {"Ctrl+B on a picture", ictPicture, Qt::Key_B, Qt::ControlModifier, {}},
        {"Ctrl+Z in the title is the title's", kTitleMenu, Qt::Key_Z, Qt::ControlModifier, {}},
        {"Ctrl+C in the title", kTitleMenu, Qt::Key_C, Qt::ControlModifier, {{MsgCopy, 0}}},
        {"Escape", ictText, Qt::Key_Escape, Qt::NoModifier, {{CmdEnableLinks, 0}}},
        {"Alt+M", ictText, Qt::Key_M, Qt::AltModifier, {{CmdContextMenu, 0}}},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        r.FocusFor(k.focus);
        r.form.Actions().Action(CmdEnableLinks)->setEnabled(true);
        QWidget* target = r.form.focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k.key, k.mods);
        EXPECT_EQ(r.Flush(), k.expected);
    }

    // Every command has a road the user takes, but the delete that does
    // not ask, which only Cut takes.
    for (QAction* action : r.form.Actions().All()) {
        const auto command = r.form.Actions().CommandOf(action);
        if (command == std::pair<int, int>{MsgDeleteBlock, 0})
            continue;
        EXPECT_TRUE(r.reached.count(command)) << action->text().toStdString();
    }
}

// The same command by its menu and by its key does the same to the page.
TEST(CommandRoutesTest, AMenuAndAKeyDoTheSame)
{
    test::PrivateUser user;
    makeClub(user);
    EditorForm form;
    form.Start();
    form.Form()->TntButtonDisableLinks->click();
    TITextControl* text = form.Block(0, 1);
    auto pick = [&](int kind, const char* button) {
        form.SetMenuKind(kind);
        form.ShowContextMenu();
        TCMenu* menu = form.ContextMenuFor(kind);
        ASSERT_TRUE(menu->isVisible());
        menu->Button(button)->click();
        QCoreApplication::sendPostedEvents(&form.Actions());
        QCoreApplication::processEvents();
    };
    auto key = [&](QWidget* where, Qt::Key k, Qt::KeyboardModifiers mods) {
        QTest::keyClick(where, k, mods);
        QCoreApplication::sendPostedEvents(&form.Actions());
        QCoreApplication::processEvents();
    };
    auto styles = [&] {
        QList<int> out;
        for (int i = 0; i < text->ItemCount(); ++i)
            out << text->GetItemStyle(i);
        return out;
    };

    // Bold on the whole text: by the menu, then undone, then by Ctrl+B.
    clickAt(text);
    text->selectAll();
    const QList<int> plain = styles();
    pick(ictText, "TntButtonBold");
    const QList<int> byMenu = styles();
    EXPECT_NE(byMenu, plain);
    // The undo shows the page again from what it stored.
    key(text, Qt::Key_Z, Qt::ControlModifier);
    text = form.Block(0, 1);
    EXPECT_EQ(styles(), plain);
    text->selectAll();
    key(text, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(styles(), byMenu);

    form.close();
}

} // namespace
} // namespace kavro
