// The main window around an open website: the page area's layout, the
// theme's colours and banner, links mode and edit mode, and the Publish
// button's rule.
#include "AppFixture.h"

#include "editor/BannerPanel.h"
#include "editor/StateFiles.h"
#include "platform/picture/PictureCodec.h"
#include "platform/xml/XmlDocument.h"

#include "ui_MainForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace kavro {
namespace {

const QString kThemeDoc = "\\Website1\\Themes\\TH1\\TH1.xml";
const QString kThemeBanner = "\\Website1\\Themes\\TH1\\TH1.jpg";

struct OpenClub {
    test::PrivateUser user;
    TestForm form;
    OpenClub()
    {
        makeClub(user);
        form.Start();
    }
    TIFileManager& site() { return form.IFileManagerWebsite(); }
};

TEST(MainWindowTest, PageAreaLayout)
{
    OpenClub c;
    c.form.resize(1000, 700);
    QCoreApplication::processEvents();
    ASSERT_EQ(c.form.Form()->IScrollBox->width(), 1000);
    c.form.ArrangePageLayout();
    EXPECT_EQ(c.form.Banner().x(), 111);  // (1000 - 762 - 16) / 2
    EXPECT_EQ(c.form.Form()->PanelMenuBar->x(), 111);
    TGridLayer& grid = c.form.GridLayer();
    EXPECT_EQ(grid.x(), (1000 - grid.width() - 16) / 2);
    EXPECT_EQ(grid.y(), c.form.Banner().height());
    QLabel& link = c.form.KavroLink();
    EXPECT_EQ(link.y(), grid.y() + grid.height() + 10);
    EXPECT_FALSE(link.isHidden());

    // Without the made-with link the rest stays where it was.
    const QPoint gridAt = grid.pos();
    c.form.Website().HideKavroLink = true;
    c.form.ArrangePageLayout();
    EXPECT_TRUE(link.isHidden());
    EXPECT_EQ(grid.pos(), gridAt);
    c.form.close();
}

TEST(MainWindowTest, ThemeColoursAndBanner)
{
    OpenClub c;
    TPageModel& page = c.form.Page();
    const TColor smallBefore = page.RVStyleHeading().TextStyles[1].Color;

    // Colours one by one: no Small keeps the previous colour.
    test::SaveBytes(c.site(), kThemeDoc,
        "<Theme Modified=\"n\"><BorderColor Outer=\"0x00112233\" Inner=\"0x00445566\"/>"
        "<HeadingColor Regular=\"0x000000FF\" ESmall=\"0x0000FF00\"/></Theme>");
    c.form.ApplyTheme();
    EXPECT_TRUE(c.form.messages.isEmpty());
    EXPECT_EQ(c.form.Website().Look.PageAreaColor, 0x00112233u);
    EXPECT_EQ(c.form.Website().Look.InnerBorderColor, 0x00445566u);
    EXPECT_EQ(page.RVStyleHeading().TextStyles[0].Color, 0x000000FFu);
    EXPECT_EQ(page.RVStyleHeading().TextStyles[1].Color, smallBefore);
    EXPECT_EQ(page.RVStyleHeading().TextStyles[2].Color, 0x0000FF00u);
    // Italic and plain headings wear the colour of their size.
    for (int i = 0; i < page.RVStyleHeading().TextStyles.size(); ++i)
        EXPECT_EQ(page.RVStyleHeading().TextStyles[i].Color, page.RVStyleHeading().TextStyles[HeadingSizeOf(i)].Color)
            << i;

    // A banner wider than the page is shown 762 wide.
    QImage wide(900, 50, QImage::Format_RGB32);
    wide.fill(Qt::red);
    test::SaveBytes(c.site(), kThemeBanner, SaveJpeg(wide, 90));
    c.form.ApplyTheme();
    EXPECT_EQ(c.form.Banner().size(), QSize(762, 50));

    // A damaged document is reported; the banner still loads.
    test::SaveBytes(c.site(), kThemeDoc, "<Theme><BorderColor Outer=");
    wide = QImage(700, 60, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    test::SaveBytes(c.site(), kThemeBanner, SaveJpeg(wide, 90));
    c.form.ApplyTheme();
    EXPECT_EQ(c.form.messages, QStringList{"Failed to load theme file: " + kThemeDoc});
    EXPECT_EQ(c.form.Banner().Image().size(), QSize(700, 60));

    // No theme: the white band with its text; the colours stay.
    page.ThemeID.clear();
    c.form.ApplyTheme();
    const QImage& band = c.form.Banner().Image();
    EXPECT_EQ(band.size(), QSize(762, 40));
    EXPECT_EQ(band.pixelColor(2, 2), QColor(Qt::white));
    bool ink = false;
    for (int x = 10; x < 200 && !ink; ++x)
        for (int y = 10; y < 35 && !ink; ++y)
            ink = qGray(band.pixel(x, y)) < 128;
    EXPECT_TRUE(ink);
    EXPECT_EQ(c.form.Website().Look.PageAreaColor, 0x00112233u);
    c.form.close();
}

TEST(MainWindowTest, MarkThemeModified)
{
    OpenClub c;
    c.form.MarkThemeModified();
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(test::LoadBytes(c.site(), kThemeDoc)));
    EXPECT_EQ(doc.DocumentElement()->GetAttribute("Modified"), "y");
    c.form.close();
}

void press(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
}

TEST(MainWindowTest, LinksModeAndEditMode)
{
    OpenClub c;
    TMainForm& f = c.form;
    const auto linkColours = [&] {
        QList<TColor> colours;
        for (int i = 4; i <= 7; ++i)
            colours << f.Page().RVStyleText().TextStyles[i].Color;
        return colours;
    };
    ASSERT_TRUE(f.Page().LinksMode());
    EXPECT_EQ(linkColours(), QList<TColor>(4, 0x00C5661A));

    // A key typed in links mode switches to edit mode and blinks the
    // button three times.
    TITextControl* text = c.form.Block(0, 1);
    ASSERT_NE(text, nullptr);
    text->setFocus();
    const QString before = text->toPlainText();
    press(text, Qt::Key_A, "a");
    // The key brought edit mode back and typed: nothing the user typed is
    // lost.
    EXPECT_EQ(text->toPlainText().size(), before.size() + 1);
    EXPECT_TRUE(c.form.Page().PageModified());
    EXPECT_FALSE(f.Page().LinksMode());
    EXPECT_FALSE(f.GridLayer().ReadOnly());
    EXPECT_EQ(linkColours(), QList<TColor>(4, 0x000000FF));
    EXPECT_TRUE(f.Form()->TntButtonEnableLinks->isEnabled());
    EXPECT_FALSE(f.Form()->TntButtonDisableLinks->isEnabled());
    EXPECT_EQ(f.TimerLinkTag(), 6);
    int blanks = 0;
    QString last;
    processUntil([&] {
        const QString caption = f.Form()->TntButtonEnableLinks->text();
        if (caption.isEmpty() && !last.isEmpty())
            ++blanks;
        last = caption;
        return !f.TimerLink().isActive();
    }, 3000);
    EXPECT_EQ(blanks, 3);
    EXPECT_EQ(f.Form()->TntButtonEnableLinks->text(), "Enable Links  (Esc)");

    // In edit mode the same key types.
    press(text, Qt::Key_A, "a");
    EXPECT_EQ(text->toPlainText().size(), before.size() + 2);

    // Esc goes back to links mode at once.
    press(text, Qt::Key_Escape);
    EXPECT_TRUE(f.Page().LinksMode());
    EXPECT_EQ(linkColours(), QList<TColor>(4, 0x00C5661A));

    // The two buttons switch without blinking.
    f.Form()->TntButtonDisableLinks->click();
    EXPECT_FALSE(f.Page().LinksMode());
    EXPECT_EQ(f.TimerLinkTag(), 0);
    f.Form()->TntButtonEnableLinks->click();
    EXPECT_TRUE(f.Page().LinksMode());
    c.form.close();
}

// "Outside border" is said where the user clicked beside the page, not as a
// tooltip over the page, and goes after three seconds or a few moves of the
// mouse.
TEST(MainWindowTest, AClickBesideThePageSaysOutsideBorder)
{
    OpenClub c;
    c.form.resize(1100, 700);
    QCoreApplication::processEvents();
    QWidget* area = c.form.Form()->IScrollBox->widget();
    QLabel* hint = c.form.IScrollBoxHint();
    for (QWidget* w : c.form.Form()->IScrollBox->findChildren<QWidget*>())
        EXPECT_NE(w->toolTip(), "Outside border") << w->metaObject()->className();
    EXPECT_TRUE(c.form.Form()->IScrollBox->toolTip().isEmpty());

    // Clicks on the page, the banner and the free space inside the page
    // border say nothing.
    TITextControl* text = c.form.Block(0, 1);
    clickAt(text);
    QTest::mouseClick(&c.form.Banner(), Qt::LeftButton, {}, QPoint(30, 30));
    TGridLayer& grid = c.form.GridLayer();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(grid.viewport()->width() - 4, grid.viewport()->height() - 4));
    EXPECT_FALSE(hint->isVisible());

    // Beside the page, left of it: the hint, under the mouse.
    const QPoint beside(grid.x() / 2, grid.y() + 40);
    const auto moveOver = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &move);
    };
    QTest::mouseClick(area, Qt::LeftButton, {}, beside);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), "Outside border");
    EXPECT_LT((hint->geometry().topLeft() - beside).manhattanLength(), 40);
    QDir().mkpath(KAVRO_ARTIFACTS_DIR);
    c.form.grab().save(KAVRO_ARTIFACTS_DIR "/outside-border-hint.png");

    // Two moves keep it; the third takes it away.
    moveOver(beside + QPoint(3, 0));
    moveOver(beside + QPoint(6, 0));
    EXPECT_TRUE(hint->isVisible());
    moveOver(beside + QPoint(9, 0));
    EXPECT_FALSE(hint->isVisible());

    // Left alone, it goes after three seconds.
    QTest::mouseClick(area, Qt::LeftButton, {}, beside);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(c.form.TimerScrollBoxHint().interval(), 3000);
    QElapsedTimer shown;
    shown.start();
    EXPECT_TRUE(processUntil([&] { return !hint->isVisible(); }, 10000)) << "the hint stayed";
    // Not before its time: a slow machine only makes the time longer.
    EXPECT_GE(shown.elapsed(), 2500);
    c.form.close();
}

TEST(MainWindowTest, AFailedOpenIsAWarning)
{
    TMainForm form;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            icon = box->icon();
            text = box->text();
            box->accept();
        }
    });
    form.ShowWarningText("The website file \"x.qrz\" cannot be opened: the file is empty.");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(text, "The website file \"x.qrz\" cannot be opened: the file is empty.");
}

TEST(MainWindowTest, TypingAfterALinkIsNotPartOfIt)
{
    OpenClub c;
    c.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&c.form));
    c.form.Form()->TntButtonDisableLinks->click();
    TITextControl* nav = c.form.NavBar();
    ASSERT_NE(nav, nullptr);
    // The caret right after the link "Home", as a click puts it there.
    const int end = int(nav->toPlainText().indexOf("Home")) + 4;
    QTextCursor cursor(nav->document());
    cursor.setPosition(end);
    QTest::mouseClick(nav->viewport(), Qt::LeftButton, Qt::NoModifier, nav->cursorRect(cursor).center());
    ASSERT_EQ(nav->textCursor().position(), end);
    QTest::keyClicks(nav, " more");

    bool linkKept = false;
    bool typedPlain = false;
    for (int i = 0; i < nav->ItemCount(); ++i) {
        const QString text = nav->GetItemText(i);
        if (text == "Home")
            linkKept = nav->GetItemTag(i) == std::optional<QString>("LOC:1");
        if (text.startsWith(" more"))
            typedPlain = nav->GetItemStyle(i) == 0 && !nav->GetItemTag(i);
    }
    EXPECT_TRUE(linkKept);
    EXPECT_TRUE(typedPlain);
    c.form.close();
}

TEST(MainWindowTest, PublishFollowsUnpublishedChanges)
{
    test::PrivateUser user;
    makeClub(user);
    const QString club = user.Sites() + "Club.qrz";
    const auto publishAfterOpen = [&](bool html) {
        {
            TIFileManager fm;
            EXPECT_EQ(fm.SetWorkingSFS(club).Status, fmsDone);
            TProfileState state;
            state.PageID = "1";
            state.ThemeID = "1";
            test::SaveBytes(fm, "\\Website1\\Profile.xml", WriteProfile(state));
            if (html)
                EXPECT_EQ(fm.CreateDir("\\Website1\\HTML").Status, fmsDone);
            else
                (void)fm.DeleteDir("\\Website1\\HTML", true);
        }
        TestForm form;
        form.Start();
        const bool enabled = form.Form()->GButtonPublish->isEnabled();
        // Typing in the title line is an unpublished change.
        form.Form()->TntEditTitle->setFocus();
        QTest::keyClicks(form.Form()->TntEditTitle, "!");
        const bool afterEdit = form.Form()->GButtonPublish->isEnabled();
        form.close();
        return std::pair(enabled, afterEdit);
    };
    EXPECT_EQ(publishAfterOpen(false), std::pair(false, true));
    // A generated site that was never uploaded.
    EXPECT_EQ(publishAfterOpen(true), std::pair(true, true));
}

} // namespace
} // namespace kavro
