// Ctrl+B, Ctrl+I and Ctrl+T in a heading, as in a text block: the selected
// words take the heading's bold, italic or plain look, which the heading
// keeps after the program has been closed and which the generated page
// shows inside the heading's own level.
#include "AppFixture.h"

#include "publish/GenerationService.h"
#include "tests/support/FileLayerBytes.h"

#include "ui_MainForm.h"

namespace kavro {
namespace {

// The heading's text as "words|style" runs.
QStringList runs(TITextControl* heading)
{
    QStringList out;
    for (int i = 0; i < heading->ItemCount(); ++i)
        out << heading->GetItemText(i) + "|" + QString::number(heading->GetItemStyle(i));
    return out;
}

TFontStyles lookOf(TMainForm& form, int styleNo)
{
    return form.Page().RVStyleHeading().TextStyles.value(styleNo).Style;
}

TEST(HeadingStylesRoadTest, BoldItalicAndPlainInAHeadingStayAfterARestart)
{
    test::PrivateUser user;
    makeClub(user);
    QStringList before;
    {
        TestForm form;
        InstallSiteGeneration(form);
        form.Start();
        TITextControl* heading = form.Block(0, 0);
        ASSERT_NE(heading, nullptr);
        ASSERT_EQ(heading->IControlType(), ictHeading);
        clickAt(heading);
        QTest::keyClicks(heading, " today");

        // The last word, then Ctrl+I: italic, still of the heading's size.
        QTest::keyClick(heading, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        QTest::keyClick(heading, Qt::Key_I, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(&form.Actions());
        const int italic = heading->GetItemStyle(heading->ItemCount() - 1);
        EXPECT_EQ(heading->GetItemText(heading->ItemCount() - 1), "today");
        EXPECT_EQ(lookOf(form, italic), fsBold | fsItalic);
        EXPECT_EQ(HeadingSizeOf(italic), 0);
        EXPECT_TRUE(form.Page().PageModified());

        // Ctrl+T: plain; Ctrl+B: bold again, the heading's own style.
        QTest::keyClick(heading, Qt::Key_T, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(&form.Actions());
        EXPECT_EQ(lookOf(form, heading->GetItemStyle(heading->ItemCount() - 1)), TFontStyles(0));
        QTest::keyClick(heading, Qt::Key_B, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(&form.Actions());
        EXPECT_EQ(heading->GetItemStyle(heading->ItemCount() - 1), 0);

        // Italic once more, and the first word plain.
        QTest::keyClick(heading, Qt::Key_I, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(&form.Actions());
        QTest::keyClick(heading, Qt::Key_Home);
        QTest::keyClick(heading, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
        QTest::keyClick(heading, Qt::Key_T, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(&form.Actions());
        before = runs(heading);
        ASSERT_EQ(before.size(), 3) << before.join(" ").toStdString();
        // The conversions found their looks in the sheet: nothing appended.
        EXPECT_EQ(form.Page().RVStyleHeading().TextStyles.size(), MakeRVStyleHeading().TextStyles.size());
        QTest::keyClick(heading, Qt::Key_End);
        QDir().mkpath(KAVRO_ARTIFACTS_DIR);
        heading->grab().save(KAVRO_ARTIFACTS_DIR "/heading-italic-and-plain.png");

        // Clicking elsewhere keeps the heading; the generated page shows
        // the looks inside its h1.
        form.Form()->TntEditTitle->setFocus();
        ASSERT_TRUE(form.RegenerateSite(true, false));
        const QByteArray page = test::LoadBytes(form.IFileManagerWebsite(), "\\Website1\\HTML\\index.html");
        EXPECT_TRUE(page.contains("<h1><SPAN style=\"font-weight:normal\">Welcome </SPAN>to my website")) << page.constData();
        EXPECT_TRUE(page.contains("<i>today</i><br>\r\n</h1>")) << page.constData();
        form.close();
    }
    // A new run reads the heading in the same looks.
    TestForm again;
    again.Start();
    TITextControl* heading = again.Block(0, 0);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(runs(heading), before);
    again.close();
}

} // namespace
} // namespace kavro
