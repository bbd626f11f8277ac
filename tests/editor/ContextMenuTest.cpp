// The six context-menu windows on a small page: which buttons each one
// offers in each state, the command each button sends, the keyboard (group
// letter, button letter, Alt let go, Escape, F4) and closing without a
// choice. Each window is also kept as a picture under the build folder.
#include "controls/FlatPanel.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "editor/BlockClipboard.h"
#include "editor/menus/CMenuHeadInsert.h"
#include "editor/menus/CMenuPageAddress.h"
#include "editor/menus/CMenuPictureSelect.h"
#include "editor/menus/CMenuTextInsert.h"
#include "editor/menus/CMenuThemeSelect.h"
#include "editor/menus/CMenuTitle.h"
#include "editor/Commands.h"
#include "editor/EditingActions.h"
#include "editor/MainForm.h"
#include "tests/controls/ControlFixtures.h"
#include "tests/editor/CommandRecorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <set>
#include <utility>
#include <vector>

namespace kavro {
namespace {

using test::CommandRecorder;
using test::Posted;

// A page: the navigation bar; in the main column a heading and a text
// block, under them a heading alone in its cell; a picture alone in the
// side column.
class MenuPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::clipboard()->clear();
        TGridLayer& grid = form.GridLayer();
        grid.BeginUpdate();
        grid.ClearAndFree();
        test::makePage(grid, 3);
        nav = form.Page().GetNavBarControl();
        heading = form.Page().CreateHeadingControl(0, 1, -1);
        text = form.Page().CreateTextControl(0, 1, -1);
        lonely = form.Page().CreateHeadingControl(0, 2, -1);
        picture = form.Page().CreatePictureControl(1, 1, -1);
        grid.EndUpdate();
        ASSERT_TRUE(nav && heading && text && lonely && picture);
        // Every block of a page has its number.
        heading->SetControlID("1");
        text->SetControlID("2");
        lonely->SetControlID("3");
        picture->SetControlID("4");
        form.Actions().installEventFilter(&recorder);
    }
    void TearDown() override { QApplication::clipboard()->clear(); }

    void Activate(TBlockWidget* block)
    {
        TGridLayer& grid = form.GridLayer();
        const TCellPos pos = grid.PositionOf(block);
        grid.SetCurrentCell(pos.Col, pos.Row);
        grid.SetActiveControl(block);
        form.Page().SetCurrentBlock(block);
    }

    // Opens the menu of a kind the way the window does and gives back the
    // window that showed.
    TCMenu& Open(int kind)
    {
        form.SetMenuKind(kind);
        form.ShowContextMenu();
        TCMenu* menu = form.ContextMenuFor(kind);
        EXPECT_TRUE(menu && menu->isVisible());
        return *menu;
    }

    static std::set<std::string> Disabled(TCMenu& menu)
    {
        // Undo and Redo follow the page's steps, not the element: the
        // undo road test sees them.
        std::set<std::string> names;
        for (QPushButton* button : menu.GroupButtons())
            if (!button->isEnabled() && button->objectName() != "TntButtonUndo"
                && button->objectName() != "TntButtonRedo")
                names.insert(button->objectName().toStdString());
        return names;
    }

    Posted Flush()
    {
        QCoreApplication::sendPostedEvents(&form.Actions());
        Posted out;
        std::swap(out, recorder.posted);
        return out;
    }

    // A key typed into the menu; with Alt, Alt stays held afterwards.
    static void Key(TCMenu& menu, int key, Qt::KeyboardModifiers mods = Qt::AltModifier)
    {
        QWidget* target = menu.focusWidget() ? menu.focusWidget() : &menu;
        QTest::keyPress(target, Qt::Key(key), mods);
        if (menu.isVisible())
            QTest::keyRelease(menu.focusWidget() ? menu.focusWidget() : &menu, Qt::Key(key), Qt::NoModifier);
    }

    CommandRecorder recorder;
    TMainForm form;
    TITextControl* nav = nullptr;
    TITextControl* heading = nullptr;
    TITextControl* text = nullptr;
    TITextControl* lonely = nullptr;
    TIPictureControl* picture = nullptr;
};

// Each button sends its fixed number; the page-address menu's Cut and Paste
// would send nothing but the close.
TEST_F(MenuPage, EveryButtonSendsItsCommand)
{
    const struct {
        int kind;
        std::vector<std::pair<const char*, std::pair<int, int>>> buttons;
    } table[] = {
        {ictHeading,
         {{"TntButtonPage", {2324, 0}}, {"TntButtonHeading", {2326, 0}}, {"TntButtonPicture", {2325, 0}},
          {"TntButtonText", {2327, 0}}, {"TntButtonCut", {2024, 0}}, {"TntButtonCopy", {2025, 0}},
          {"TntButtonPaste", {2026, 0}}, {"TntButtonRegular", {2824, 0}}, {"TntButtonSmall", {2824, 1}},
          {"TntButtonExtraSmall", {2824, 2}}, {"TntButtonEditColor", {3025, 1}},
          {"TntButtonDeleteHeading", {2424, 1}}}},
        {ictPicture,
         {{"TntButtonPage", {2324, 0}}, {"TntButtonCut", {2124, 0}}, {"TntButtonCopy", {2125, 0}},
          {"TntButtonPaste", {2126, 0}}, {"TntButtonCrop", {2525, 0}}, {"TntButtonRotate", {2526, 0}},
          {"TntButtonEffects", {2524, 0}}, {"TntButtonLeft", {2724, 0}}, {"TntButtonCenter", {2726, 0}},
          {"TntButtonRight", {2725, 0}}, {"TntButtonDeletePicture", {2424, 1}}}},
        {ictText,
         {{"TntButtonText", {2327, 0}}, {"TntButtonCut", {2024, 0}}, {"TntButtonCopy", {2025, 0}},
          {"TntButtonPaste", {2026, 0}}, {"TntButtonPlainText", {2926, 0}}, {"TntButtonBold", {2924, 0}},
          {"TntButtonItalic", {2925, 0}}, {"TntButtonLeft", {2724, 0}}, {"TntButtonCenter", {2726, 0}},
          {"TntButtonRight", {2725, 0}}, {"TntButtonLinkToPage", {2624, 0}},
          {"TntButtonLinkToWebsite", {2625, 0}}, {"TntButtonLinkToEmail", {2626, 0}},
          {"TntButtonRemoveLink", {2627, 0}}, {"TntButtonDeleteText", {2424, 1}}}},
        {105,
         {{"TntButtonHeading", {2326, 0}}, {"TntButtonChooseTheme", {3024, 0}},
          {"TntButtonEditTheme", {3025, 0}}, {"TntButtonCreateTheme", {3026, 0}},
          {"TntButtonManageThemes", {3027, 0}}}},
        {108, {{"TntButtonCut", {2024, 0}}, {"TntButtonCopy", {2025, 0}}, {"TntButtonPaste", {2026, 0}}}},
        {109, {{"TntButtonCut", {10024, 0}}, {"TntButtonCopy", {2025, 0}}, {"TntButtonPaste", {10024, 0}}}},
    };
    for (const auto& row : table) {
        for (const auto& [name, expected] : row.buttons) {
            SCOPED_TRACE(std::to_string(row.kind) + " " + name);
            // No element: the menu applies no rules and every button applies.
            form.GridLayer().SetActiveControl(nullptr);
            form.Page().SetCurrentBlock(nullptr);
            TCMenu& menu = Open(row.kind);
            if (row.kind == 108)
                form.CMenuTitle().LineEdit = nullptr, menu.FormShow();
            if (row.kind == 109)
                form.CMenuPageAddress().LineEdit = nullptr, menu.FormShow();
            QPushButton* button = menu.Button(name);
            ASSERT_TRUE(button);
            // The address menu's Cut and Paste are never offered; a click
            // that reached them anyway only closes the menu.
            button->setEnabled(true);
            button->click();
            EXPECT_FALSE(menu.isVisible());
            EXPECT_EQ(Flush(), (Posted{expected}));
        }
    }
}

TEST_F(MenuPage, ButtonsFollowTheElementsState)
{
    using Names = std::set<std::string>;
    // Heading with two blocks in its cell, nothing selected, caret in
    // "Heading - Regular", nothing to paste.
    Activate(heading);
    heading->setFocus();
    EXPECT_TRUE(heading->InsertText(QStringLiteral("Welcome")));
    EXPECT_EQ(Disabled(Open(ictHeading)), (Names{"TntButtonCut", "TntButtonCopy", "TntButtonPaste", "TntButtonRegular"}));
    form.CMenuHeadInsert().close();
    Flush();

    // Extra Small at the caret, a selection, text on the clipboard.
    heading->SetCurTextStyleNo(2);
    EXPECT_TRUE(heading->InsertText(QStringLiteral(" home")));
    heading->SetSelectionBounds(1, 1, 1, 5);
    QApplication::clipboard()->setText(QStringLiteral("words"));
    EXPECT_EQ(Disabled(Open(ictHeading)), (Names{"TntButtonExtraSmall"}));
    form.CMenuHeadInsert().close();

    // An italic Small heading (Ctrl+I) is still Small.
    heading->SetCurTextStyleNo(kHeadingSizeCount + 1);
    EXPECT_TRUE(heading->InsertText(QStringLiteral(" now")));
    EXPECT_EQ(HeadingSizeOf(heading->CurTextStyleNo()), 1);
    EXPECT_EQ(Disabled(Open(ictHeading)), (Names{"TntButtonCut", "TntButtonCopy", "TntButtonSmall"}));
    form.CMenuHeadInsert().close();

    // The only block of its cell cannot be deleted from the menu.
    Activate(lonely);
    EXPECT_EQ(Disabled(Open(ictHeading)),
              (Names{"TntButtonCut", "TntButtonCopy", "TntButtonRegular", "TntButtonDeleteHeading"}));
    form.CMenuHeadInsert().close();

    // Text without a selection: no Cut, Copy, Remove Link and no Style
    // group at all (its title too); left-aligned; a bitmap to paste; no
    // picture at the caret to say what it shows.
    QApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    Activate(text);
    EXPECT_TRUE(text->InsertText(QStringLiteral("plain ")));
    text->SetCurTextStyleNo(4);
    EXPECT_TRUE(text->InsertText(QStringLiteral("link")));
    text->Deselect();
    EXPECT_EQ(Disabled(Open(ictText)), (Names{"TntButtonCut", "TntButtonCopy", "TntButtonRemoveLink", "TntButtonPlainText",
                                              "TntButtonBold", "TntButtonItalic", "TntButtonLeft", "TntButtonAltText"}));
    EXPECT_FALSE(form.CMenuTextInsert().findChild<QLabel*>(QStringLiteral("TntLabelStyle"))->isEnabled());
    form.CMenuTextInsert().close();

    // A selection over the plain word and the link offers Remove Link; the
    // plain word alone does not. Centred text offers Left and Right.
    text->selectAll();
    text->ApplyParaStyle(1);
    EXPECT_EQ(Disabled(Open(ictText)), (Names{"TntButtonCenter", "TntButtonAltText"}));
    form.CMenuTextInsert().close();
    text->SetSelectionBounds(0, 0, 0, 5);
    EXPECT_EQ(Disabled(Open(ictText)), (Names{"TntButtonCenter", "TntButtonRemoveLink", "TntButtonAltText"}));
    form.CMenuTextInsert().close();

    // The navigation bar uses the text menu; it is alone in its cell.
    Activate(nav);
    QApplication::clipboard()->clear();
    EXPECT_EQ(Disabled(Open(ictNavBar)),
              (Names{"TntButtonCut", "TntButtonCopy", "TntButtonPaste", "TntButtonRemoveLink", "TntButtonPlainText",
                     "TntButtonBold", "TntButtonItalic", "TntButtonLeft", "TntButtonDeleteText", "TntButtonAltText"}));
    form.CMenuTextInsert().close();

    // Picture alone in its cell, aligned left; Paste follows the clipboard.
    Activate(picture);
    picture->SetPictureAlign(palLeft);
    EXPECT_EQ(Disabled(Open(ictPicture)), (Names{"TntButtonPaste", "TntButtonLeft", "TntButtonDeletePicture"}));
    form.CMenuPictureSelect().close();
    auto* block = new QMimeData;
    block->setData(QLatin1String(kBlockClipboardMime), "0");
    QApplication::clipboard()->setMimeData(block);
    picture->SetPictureAlign(palRight);
    EXPECT_EQ(Disabled(Open(ictPicture)), (Names{"TntButtonRight", "TntButtonDeletePicture"}));
    form.CMenuPictureSelect().close();

    // Title line: Cut and Copy need a selection, Paste needs text; the
    // home page is never deleted.
    QLineEdit* title = form.findChild<QLineEdit*>(QStringLiteral("TntEditTitle"));
    title->setText(QStringLiteral("Home"));
    title->deselect();
    EXPECT_EQ(Disabled(Open(108)), (Names{"TntButtonCut", "TntButtonCopy", "TntButtonPaste", "TntButtonDeletePage"}));
    form.CMenuTitle().close();
    title->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("x"));
    EXPECT_EQ(Disabled(Open(108)), (Names{"TntButtonDeletePage"}));
    form.CMenuTitle().close();

    // Page address: read-only, so Cut and Paste never, Copy with a
    // selection.
    QLineEdit* address = form.findChild<QLineEdit*>(QStringLiteral("TntEditPageAddress"));
    address->setText(QStringLiteral("http://example.org/"));
    address->selectAll();
    EXPECT_EQ(Disabled(Open(109)), (Names{"TntButtonCut", "TntButtonPaste"}));
    form.CMenuPageAddress().close();
    address->deselect();
    EXPECT_EQ(Disabled(Open(109)), (Names{"TntButtonCut", "TntButtonCopy", "TntButtonPaste"}));
    form.CMenuPageAddress().close();

    // The theme menu has nothing to refuse.
    EXPECT_EQ(Disabled(Open(105)), (Names{}));
    form.CMenuThemeSelect().close();
    Flush();
}

TEST_F(MenuPage, GroupLetterThenButtonLetter)
{
    Activate(heading);
    TCMenu& menu = Open(ictHeading);
    Key(menu, Qt::Key_N);
    EXPECT_EQ(menu.ChosenGroup()->objectName(), QStringLiteral("FlatPanelNew"));
    QStringList captions;
    for (const char* name : {"TntButtonPage", "TntButtonHeading", "TntButtonPicture", "TntButtonText"}) {
        captions << menu.Button(name)->text();
        EXPECT_TRUE(menu.Button(name)->isEnabled());
    }
    EXPECT_EQ(captions, (QStringList{"&Page", "&Heading", "P&icture", "&Text"}));
    for (const char* name : {"TntButtonCut", "TntButtonSmall", "TntButtonEditColor", "TntButtonDeleteHeading"})
        EXPECT_FALSE(menu.Button(name)->isEnabled()) << name;
    // Letters of other groups (E) are spent; the chosen group's P presses.
    Key(menu, Qt::Key_E);
    EXPECT_TRUE(menu.isVisible());
    Key(menu, Qt::Key_P);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(Flush(), (Posted{{MsgNewPage, 0}}));

    // At the next showing no button carries a letter and all groups are back.
    TCMenu& again = Open(ictHeading);
    EXPECT_EQ(again.Button("TntButtonPage")->text(), QStringLiteral("Page"));
    EXPECT_TRUE(again.Button("TntButtonEditColor")->isEnabled());
    again.close();
    EXPECT_EQ(Flush(), (Posted{{MsgMenuClosed, 0}}));
}

TEST_F(MenuPage, ClosingWithoutAChoice)
{
    Activate(text);
    const struct {
        const char* what;
        int kind;
        std::function<void(TCMenu&)> act;
        bool stillOpen;  // after the keys of `act`
    } cases[] = {
        {"Escape", ictText, [](TCMenu& m) { Key(m, Qt::Key_Escape, Qt::NoModifier); }, false},
        {"F4 closes as Escape does", ictText, [](TCMenu& m) { Key(m, Qt::Key_F4, Qt::AltModifier); }, false},
        {"F4 in a menu with dialog keys", 105, [](TCMenu& m) { Key(m, Qt::Key_F4, Qt::NoModifier); }, false},
        // Without a selection the Style group is disabled: choosing it uses
        // up the keyboard, later letters and Escape do nothing.
        {"disabled group chosen", ictText,
         [](TCMenu& m) {
             Key(m, Qt::Key_S);
             EXPECT_EQ(m.ChosenGroup()->objectName(), QStringLiteral("FlatPanelStyle"));
             EXPECT_TRUE(m.Button("TntButtonHeading")->isEnabled());
             Key(m, Qt::Key_B);
             Key(m, Qt::Key_N);
             Key(m, Qt::Key_Escape, Qt::NoModifier);
             EXPECT_EQ(m.ChosenGroup()->objectName(), QStringLiteral("FlatPanelStyle"));
         },
         true},
        // The theme menu keeps the dialog keys: Escape presses Cancel
        // also after a group was chosen.
        {"Escape after a group in the theme menu", 105,
         [](TCMenu& m) {
             Key(m, Qt::Key_T);
             Key(m, Qt::Key_Escape, Qt::NoModifier);
         },
         false},
        {"Cancel", ictText, [](TCMenu& m) { m.CancelButton()->click(); }, false},
        {"a click elsewhere", ictText,
         [](TCMenu& m) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(&m, &deactivate);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCMenu& menu = Open(c.kind);
        c.act(menu);
        EXPECT_EQ(menu.isVisible(), c.stillOpen);
        // Letting Alt go ends the menu in any case.
        QTest::keyRelease(menu.focusWidget() ? menu.focusWidget() : &menu, Qt::Key_Alt);
        EXPECT_FALSE(menu.isVisible());
        EXPECT_EQ(Flush(), (Posted{{MsgMenuClosed, 0}}));
    }
}

TEST_F(MenuPage, TheWindowsLookRight)
{
    QDir().mkpath(QStringLiteral("artifacts"));
    Activate(text);
    EXPECT_TRUE(text->InsertText(QStringLiteral("Some text")));
    text->selectAll();
    const struct {
        int kind;
        const char* file;
    } menus[] = {{ictHeading, "heading"}, {ictPicture, "picture"}, {ictText, "text"},
                 {105, "theme"},      {108, "title"},        {109, "page-address"}};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.file);
        TCMenu& menu = Open(m.kind);
        EXPECT_EQ(menu.size(), QSize(657, 312));
        // Every caption fits its place, with the letters shown.
        Key(menu, m.kind == 105 ? Qt::Key_T : Qt::Key_E);
        for (QPushButton* button : menu.findChildren<QPushButton*>()) {
            const QString caption = QString(button->text()).remove(u'&');
            EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(caption) + 8, button->width())
                << button->objectName().toStdString();
        }
        for (QLabel* label : menu.findChildren<QLabel*>()) {
            const QString caption = QString(label->text()).remove(u'&');
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(caption), label->width())
                << label->objectName().toStdString();
            EXPECT_LE(QFontMetrics(label->font()).height(), label->height()) << label->objectName().toStdString();
        }
        const QImage picture = menu.grab().toImage();
        picture.save(QStringLiteral("artifacts/context-menu-") + QLatin1String(m.file) + QStringLiteral(".png"));
        // The orange frame runs along the edge.
        EXPECT_EQ(picture.pixelColor(0, 100), QColor(0xFE, 0x66, 0x07));
        EXPECT_EQ(picture.pixelColor(656, 311), QColor(0xFE, 0x66, 0x07));
        menu.close();
    }
    Flush();
}

} // namespace
} // namespace kavro
