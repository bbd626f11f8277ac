// The first minutes of a new user, driven from the main window: right after
// a website opens no block has been entered yet (the title line has the
// focus), and the first menu opened there, by any of its roads, still makes
// the new block it offers; a new block's placeholder is selected, so the
// first keystroke replaces it.
#include "EditingFixture.h"

#include "editor/BannerPanel.h"
#include "editor/CMenuPageAddress.h"
#include "editor/CMenuThemeSelect.h"
#include "editor/CMenuTitle.h"

#include <QContextMenuEvent>
#include <QPushButton>

#include <functional>
#include <type_traits>

namespace kavro {
namespace {

// A website just opened: nothing entered, the title line in focus.
template <typename Form = EditorForm>
struct FreshClub {
    test::PrivateUser user;
    std::optional<Form> started;
    Form& form;
    FreshClub() : form(started.emplace())
    {
        makeClub(user);
        if constexpr (std::is_base_of_v<EditorForm, Form>) {
            form.pictureFile = user.Path("photo.png");
            gradientPicture(300, 200).save(form.pictureFile);
        }
        form.Start();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void Close()
    {
        form.close();
        started.reset();
    }
};

QWidget* focusOf(QWidget& window)
{
    return window.focusWidget() ? window.focusWidget() : &window;
}

// Picks a button of the New group the way a user does with Alt held: the
// group letter, then the button letter.
void chooseNew(TCMenu& menu, Qt::Key button)
{
    QTest::keyPress(focusOf(menu), Qt::Key_N, Qt::AltModifier);
    QTest::keyPress(focusOf(menu), button, Qt::AltModifier);
}

void rightClick(QWidget* widget, const QPoint& at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
}

struct Opener {
    const char* name;
    // Opens a menu the user can reach before entering any block; returns it.
    std::function<TCMenu*(EditorForm&)> open;
};

const Opener kOpeners[] = {
    {"Alt+M in the title line",
     [](EditorForm& form) -> TCMenu* {
         QTest::keyPress(form.Form()->TntEditTitle, Qt::Key_M, Qt::AltModifier);
         return &form.CMenuTitle();
     }},
    {"the menu panel",
     [](EditorForm& form) -> TCMenu* {
         QTest::mouseClick(form.Form()->FlatPanelMenu, Qt::LeftButton);
         return &form.CMenuTitle();
     }},
    {"right button on the page address",
     [](EditorForm& form) -> TCMenu* {
         rightClick(form.Form()->TntEditPageAddress, QPoint(5, 5));
         return &form.CMenuPageAddress();
     }},
    {"right button on the banner",
     [](EditorForm& form) -> TCMenu* {
         QTest::mousePress(&form.Banner(), Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
         rightClick(&form.Banner(), QPoint(30, 30));
         return &form.CMenuThemeSelect();
     }},
};

TEST(FirstMinutesRoadTest, TheFirstMenuMakesEveryNewBlockBeforeAnyBlockWasEntered)
{
    const struct {
        Qt::Key letter;
        int kind;
        QString text;
    } kinds[] = {
        {Qt::Key_H, ictHeading, "Heading"},
        {Qt::Key_T, ictText, "Content here"},
        {Qt::Key_I, ictPicture, QString()},
    };
    for (const Opener& opener : kOpeners) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(opener.name) + ", letter " + QKeySequence(kind.letter).toString().toStdString());
            FreshClub<> c;
            ASSERT_EQ(c.form.focusWidget(), c.form.Form()->TntEditTitle);
            ASSERT_EQ(c.form.GridLayer().ActiveBlock(), nullptr);
            const int before = c.form.CellCount(0);

            TCMenu* menu = opener.open(c.form);
            ASSERT_TRUE(menu->isVisible());
            chooseNew(*menu, kind.letter);
            EXPECT_FALSE(menu->isVisible());
            QCoreApplication::sendPostedEvents(&c.form);
            QCoreApplication::processEvents();

            // No failure: the block is the last of the main column and has
            // the focus.
            EXPECT_TRUE(c.form.messages.isEmpty()) << c.form.messages.join('|').toStdString();
            ASSERT_EQ(c.form.CellCount(0), before + 1);
            TBlockWidget* added = dynamic_cast<TBlockWidget*>(c.form.GridLayer().GetCell(0, 1)->GetControl(before));
            ASSERT_NE(added, nullptr);
            EXPECT_EQ(added->IControlType(), kind.kind);
            EXPECT_EQ(c.form.GridLayer().ActiveBlock(), added);
            EXPECT_FALSE(c.form.LinksMode());
            if (kind.kind == ictPicture) {
                EXPECT_TRUE(c.form.IPictureControl->isVisible());
                continue;
            }
            auto* text = dynamic_cast<TITextControl*>(added);
            EXPECT_EQ(text->toPlainText(), kind.text);
            // The window's focus child (the offscreen platform hands the
            // activation back to the window only with the next event).
            EXPECT_EQ(c.form.focusWidget(), text);
            // The placeholder is selected: the first keys replace it.
            EXPECT_EQ(text->textCursor().selectedText(), kind.text);
            QTest::keyClicks(text, "My words");
            EXPECT_EQ(text->toPlainText(), "My words");
        }
    }
}

} // namespace
} // namespace kavro
