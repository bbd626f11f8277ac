// The first minutes of a new user, driven from the main window: right after
// a website opens no block has been entered yet (the title line has the
// focus), and the first menu opened there, by any of its roads, still makes
// the new block it offers; a new block's placeholder is selected, so the
// first keystroke replaces it; the picture browser opens where the user's
// pictures are.
#include "EditingFixture.h"

#include "editor/BannerPanel.h"
#include "editor/menus/CMenuPageAddress.h"
#include "editor/menus/CMenuThemeSelect.h"
#include "editor/menus/CMenuTitle.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <utility>

namespace kavro {
namespace {

// A website just opened: nothing entered, the title line in focus; the
// picture browser answers with a picture of the user's.
struct FreshClub : ActiveWebsite<EditorForm> {
    FreshClub()
    {
        form.pictureFile = user.Path("photo.png");
        gradientPicture(300, 200).save(form.pictureFile);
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
            FreshClub c;
            ASSERT_EQ(c.form.focusWidget(), c.form.Form()->TntEditTitle);
            ASSERT_EQ(c.form.GridLayer().ActiveBlock(), nullptr);
            const int before = c.form.CellCount(0);

            TCMenu* menu = opener.open(c.form);
            ASSERT_TRUE(menu->isVisible());
            chooseNew(*menu, kind.letter);
            EXPECT_FALSE(menu->isVisible());
            QCoreApplication::sendPostedEvents(&c.form.Actions());
            QCoreApplication::processEvents();

            // No failure: the block is the last of the main column and has
            // the focus.
            EXPECT_TRUE(c.form.messages.isEmpty()) << c.form.messages.join('|').toStdString();
            ASSERT_EQ(c.form.CellCount(0), before + 1);
            TBlockWidget* added = dynamic_cast<TBlockWidget*>(c.form.GridLayer().GetCell(0, 1)->GetControl(before));
            ASSERT_NE(added, nullptr);
            EXPECT_EQ(added->IControlType(), kind.kind);
            EXPECT_EQ(c.form.GridLayer().ActiveBlock(), added);
            EXPECT_FALSE(c.form.Page().LinksMode());
            if (kind.kind == ictPicture) {
                EXPECT_TRUE(c.form.IPictureControl()->isVisible());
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

// The frame around the text block that has the focus is solid, the others
// dotted; on screen it follows each click into another block at once.
TEST(FirstMinutesRoadTest, TheSolidFrameFollowsTheBlockClickedInto)
{
    ActiveClub c;
    c.Edit();
    TITextControl* main = c.form.Block(0, 1);
    TITextControl* side = c.form.Block(1, 1);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(side, nullptr);
    const QColor highlight = c.form.palette().color(QPalette::Highlight);
    // The share of the frame's top line drawn in the highlight colour, in
    // what the window shows (its backing store, not a fresh rendering).
    const auto solidShare = [&](TITextControl* block) {
        const QImage shown = c.form.screen()->grabWindow(c.form.winId()).toImage();
        const QWidget* viewport = c.form.GridLayer().viewport();
        const QRect r = block->geometry();
        int lit = 0;
        for (int x = r.left(); x < r.right(); ++x) {
            const QPoint at = viewport->mapTo(&c.form, QPoint(x, r.top() - 1));
            lit += shown.pixelColor(at).rgb() == highlight.rgb();
        }
        return double(lit) / r.width();
    };
    for (auto [into, left] : {std::pair{main, side}, std::pair{side, main}}) {
        clickAt(into);
        EXPECT_TRUE(processUntil([&] { return solidShare(into) > 0.9 && solidShare(left) < 0.1; }))
            << "the window never showed the frame on the block clicked into alone";
        ASSERT_EQ(c.form.GridLayer().ActiveBlock(), into);
        EXPECT_GT(solidShare(into), 0.9);
        EXPECT_LT(solidShare(left), 0.1);
    }
    QDir().mkpath(KAVRO_ARTIFACTS_DIR);
    c.form.screen()->grabWindow(c.form.winId()).save(KAVRO_ARTIFACTS_DIR "/frame-follows-the-focus.png");
    c.Close();
}

// Answers the next picture browser as the user would: notes the folder it
// shows, then types a file's path and opens it, or presses Escape.
void answerPictureBrowser(QString& shownFolder, const QString& file)
{
    answerNextDialog<QFileDialog>([&shownFolder, file](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Picture Browser");
        shownFolder = dialog->directory().absolutePath();
        if (file.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            ADD_FAILURE() << "the picture browser has no file name line";
            dialog->reject();
            return;
        }
        // The name as typed, then what Open does. Typed key by key, the
        // dialog's completer (fed by a thread of its own) could change the
        // text under the keys, and the Open button waits for that thread.
        name->setText(file);
        static_cast<QDialog*>(dialog)->accept();
        QTimer::singleShot(3000, dialog, [dialog] {
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the picture browser did not take " << dialog->selectedFiles().join(' ').toStdString();
                dialog->reject();
            }
        });
    });
}

// The picture browser opens in the folder of the last picture taken, else
// in the user's Pictures folder, else at home; never in the folder the
// program happened to be started from.
TEST(FirstMinutesRoadTest, ThePictureBrowserStartsWhereTheUsersPicturesAre)
{
    ActiveClub c;
    const QString home = QDir(c.user.Path("home")).absolutePath();
    const auto insertPicture = [&c](const QString& file) {
        // The window is active again, as the desktop makes it once a
        // dialog closes; the user opens the title line's menu.
        c.form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&c.form));
        c.form.Form()->TntEditTitle->setFocus();
        QString shown;
        answerPictureBrowser(shown, file);
        QTest::keyPress(c.form.Form()->TntEditTitle, Qt::Key_M, Qt::AltModifier);
        EXPECT_TRUE(c.form.CMenuTitle().isVisible());
        chooseNew(c.form.CMenuTitle(), Qt::Key_I);
        QCoreApplication::sendPostedEvents(&c.form.Actions());
        QCoreApplication::processEvents();
        return shown;
    };

    // A new user has no Pictures folder yet: home.
    ASSERT_FALSE(QFileInfo(home + "/Pictures").exists());
    EXPECT_EQ(insertPicture(QString()), home);

    // With one, the Pictures folder; the picture is taken from elsewhere.
    ASSERT_TRUE(QDir().mkpath(home + "/Pictures"));
    EXPECT_EQ(insertPicture(QString()), home + "/Pictures");
    ASSERT_TRUE(QDir().mkpath(home + "/trip"));
    ASSERT_TRUE(gradientPicture(120, 80).save(home + "/trip/beach.png"));
    TGridLayerCell* main = c.form.GridLayer().GetCell(0, 1);
    const int before = main->Count();
    EXPECT_EQ(insertPicture(home + "/trip/beach.png"), home + "/Pictures");
    ASSERT_EQ(main->Count(), before + 1);

    // From then on where that picture was, also after a restart.
    EXPECT_EQ(insertPicture(QString()), home + "/trip");
    c.Close();
    TestForm again;
    again.Start();
    again.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    QString shown;
    answerPictureBrowser(shown, QString());
    again.Form()->TntEditTitle->setFocus();
    QTest::keyPress(again.Form()->TntEditTitle, Qt::Key_M, Qt::AltModifier);
    chooseNew(again.CMenuTitle(), Qt::Key_I);
    QCoreApplication::sendPostedEvents(&again.Actions());
    EXPECT_EQ(shown, home + "/trip");
    again.close();
}

// A page made from the menu shows its own address at once, as a page
// opened from the navigation bar does, and going back shows the home page's.
TEST(FirstMinutesRoadTest, ANewPageShowsItsAddress)
{
    FreshClub c;
    QLineEdit* address = c.form.Form()->TntEditPageAddress;
    QLineEdit* title = c.form.Form()->TntEditTitle;
    const QString homeTitle = title->text();
    ASSERT_EQ(address->text(), "(website address is not set) /");

    // The page-title dialog, answered as the user does: a title and Enter,
    // typed once the dialog has the keyboard. Shown is not yet active: keys
    // sent before the desktop activates it go to the window it blocks and
    // are dropped.
    answerNextDialog([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "New Page");
        if (!processUntil([dialog] { return dialog->isActiveWindow(); }, 10000)) {
            ADD_FAILURE() << "the New Page dialog never took the keyboard";
            dialog->reject();
            return;
        }
        EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QLineEdit*>("TntEditTitle"));
        QTest::keyClicks(dialog->focusWidget(), "Owls");
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    QTest::mouseClick(c.form.Form()->FlatPanelMenu, Qt::LeftButton);
    ASSERT_TRUE(c.form.CMenuTitle().isVisible());
    chooseNew(c.form.CMenuTitle(), Qt::Key_P);
    QCoreApplication::sendPostedEvents(&c.form.Actions());
    QCoreApplication::processEvents();

    const QString page = c.form.Page().PageID;
    ASSERT_NE(page, "1");
    EXPECT_EQ(title->text(), "Owls");
    EXPECT_EQ(address->text().toStdString(), ("(website address is not set) /" + page + "/").toStdString());

    // Back loads the home page a moment later; it comes back as it was.
    QTest::mouseClick(c.form.Form()->GButtonBack, Qt::LeftButton);
    EXPECT_TRUE(processUntil([&] { return c.form.Page().PageID == "1"; }, 10000));
    EXPECT_EQ(title->text(), homeTitle);
    EXPECT_EQ(address->text().toStdString(), "(website address is not set) /");
}

} // namespace
} // namespace kavro
