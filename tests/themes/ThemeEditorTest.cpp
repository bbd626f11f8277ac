// The theme editor window on its own: built-in themes, broken documents,
// the theme name's rules, the layer list and the two handles.
#include "ContainerListing.h"
#include "editor/dialogs/IColorDialog.h"
#include "MouseDrag.h"
#include "model/ThemeLimits.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"
#include "themes/BannerView.h"
#include "themes/ThemeManager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace kavro {
namespace {

using test::drag;

// Every dialog it opens is cancelled.
class QuietEditor : public TIThemeManager {
public:
    using TIThemeManager::TIThemeManager;
    // Every text passed to ShowMessageText is collected in order, so tests can compare the whole
    // list of messages the editor raised, or check that it stayed empty.
    QStringList messages;
    // Counts calls to ExecDialog; opening the editor with an empty theme number is expected to
    // raise exactly one dialog.
    int dialogs = 0;

protected:
    void ShowMessageText(const QString& text) override { messages << text; }
    // Returning false makes every modal dialog read as cancelled without being shown, so no test
    // waits on user input.
    bool ExecDialog(QDialog&) override
    {
        ++dialogs;
        return false;
    }
};

// Each test gets a temporary folder holding a writable copy of the built data container as
// clipart, plus an empty website store with \Website1\Themes, both wired into a QuietEditor for
// website 1.
class ThemeEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString data = QString::fromStdString(dir.file("Kavro.qrm"));
        // Tests work on a copy so their writes never touch the built container; setPermissions
        // makes the copy owner-writable whatever permissions the source had.
        ASSERT_TRUE(QFile::copy(KAVRO_BUILT_DATA_CONTAINER, data));
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_EQ(clipart.SetWorkingSFS(data).Status, fmsDone);
        ASSERT_EQ(site.SetWorkingSFS(QString::fromStdString(dir.file("site.qrz"))).Status, fmsDone);
        ASSERT_EQ(site.CreateDir("\\Website1").Status, fmsDone);
        ASSERT_EQ(site.CreateDir("\\Website1\\Themes").Status, fmsDone);
        editor.WebsiteID = "1";
        editor.WebsiteFileManager = &site;
        editor.ClipartFileManager = &clipart;
    }
    // ThemeID and ThemeSource must be set before FormActivate, which is the call that loads the
    // theme; an empty ThemeID leads to the wizard, as the cancel test shows.
    void Open(const QString& theme, const QString& source = {})
    {
        editor.ThemeID = theme;
        editor.ThemeSource = source;
        editor.show();
        editor.FormActivate();
    }

    test::TempDir dir;
    TIFileManager clipart, site;
    QuietEditor editor;
};

// Opening built-in theme 1 from Clipart and pressing OK must store a copy under a new number,
// while the website's own TH1 stays byte for byte as it was.
TEST_F(ThemeEditorTest, BuiltInThemeIsSavedUnderAFreshNumber)
{
    // The website already has a theme 1 of its own.
    test::SaveBytes(site, "\\Website1\\Themes\\TH1\\TH1.xml", "<?xml version = \"1.0\"?>\n<Theme Modified = \"n\"/>");
    Open("1", "Clipart");
    ASSERT_EQ(editor.BannerItems()->count(), 3);  // Page, the picture, the text
    editor.OkButton()->click();
    ASSERT_EQ(editor.result(), QDialog::Accepted);
    // After saving, ThemeID holds the number the copy was stored under.
    EXPECT_NE(editor.ThemeID, "1");
    EXPECT_EQ(test::LoadBytes(site, "\\Website1\\Themes\\TH1\\TH1.xml"),
              "<?xml version = \"1.0\"?>\n<Theme Modified = \"n\"/>");
    TThemeBanner copy;
    // Reading the copy back from the website shows that all three layers and the built-in name
    // reached the stored folder.
    ASSERT_EQ(LoadThemeFolder(site, TThemePlace::Website, "1", editor.ThemeID, copy), TThemeLoad::Loaded);
    EXPECT_EQ(copy.LayerCount(), 3);
    EXPECT_EQ(copy.Texts.Name, "Morning Hills");
}

// A heading colour too light to read on the white page is said while it
// is chosen, and the warning goes once a colour that reads is chosen.
TEST_F(ThemeEditorTest, AHeadingColourTooLightToReadIsSaid)
{
    // Answers colour dialogs as if `pick` had been chosen and accepted; every other dialog still
    // falls through to QuietEditor and is cancelled.
    class PickingEditor : public QuietEditor {
    public:
        TColor pick = 0;
    protected:
        bool ExecDialog(QDialog& dialog) override
        {
            // qobject_cast yields null for any dialog that is not a TIColorDialog, and that dialog
            // then goes to the base class.
            auto* colours = qobject_cast<TIColorDialog*>(&dialog);
            if (!colours)
                return QuietEditor::ExecDialog(dialog);
            colours->SetSelectedColor(pick);
            return true;
        }
    };
    // Built by hand because the fixture's editor is a plain QuietEditor; the steps match Open("1",
    // "Clipart").
    PickingEditor picking;
    picking.WebsiteID = "1";
    picking.WebsiteFileManager = &site;
    picking.ClipartFileManager = &clipart;
    picking.ThemeID = "1";
    picking.ThemeSource = "Clipart";
    picking.show();
    picking.FormActivate();
    auto* warning = picking.findChild<QLabel*>("TntLabelHeadingContrast");
    auto* list = picking.findChild<QListWidget*>("TntListBoxHeadingItems");
    auto* colour = picking.findChild<QPushButton*>("TntButtonHeadingColor");
    ASSERT_TRUE(warning && list && colour);
    EXPECT_TRUE(warning->isHidden()) << "a built-in theme reads";
    // Row 1 is the heading whose name the expected warning gives as Small.
    list->setCurrentRow(1);
    // The picker offers the named web colours: orange, then navy.
    picking.pick = 0x0000A5FF;  // #FFA500, 1.97:1 on white
    colour->click();
    EXPECT_FALSE(warning->isHidden());
    // A contrast of 1.97:1 is shown as 1.9:1, not rounded up to 2.0, so the ratio is cut to one
    // decimal.
    EXPECT_TRUE(warning->text().startsWith("Hard to read: the color of the Small heading has a contrast of only 1.9:1"))
        << warning->text().toStdString();
    // A dark pick reads on white, so the same click hides the warning again.
    picking.pick = 0x00800000;  // #000080
    colour->click();
    EXPECT_TRUE(warning->isHidden());
}

TEST_F(ThemeEditorTest, CancelledWizardClosesTheEditorAndWritesNothing)
{
    // A snapshot of the website's files, so the test can show that cancelling wrote nothing.
    const QStringList before = test::ListFiles(site);
    Open(QString());
    EXPECT_EQ(editor.dialogs, 1);
    // The window closes after FormActivate has returned, so the test waits up to two seconds for
    // it to hide rather than checking at once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !editor.isVisible(); }, 2000));
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_TRUE(editor.ThemeID.isEmpty());
    EXPECT_EQ(test::ListFiles(site), before);
}

TEST_F(ThemeEditorTest, BrokenDocumentIsToldAndNeverSaved)
{
    // A document in folder 4 cut off in mid-element.
    test::SaveBytes(site, "\\Website1\\Themes\\TH4\\TH4.xml", "<Theme><Name>cut off");
    const QStringList before = test::ListFiles(site);
    Open("4");
    EXPECT_EQ(editor.messages, QStringList("Failed to load theme file: \\Website1\\Themes\\TH4\\TH4.xml"));
    // The OK button is disabled, and calling the slot directly shows that the slot itself also
    // refuses to accept.
    EXPECT_FALSE(editor.OkButton()->isEnabled());
    editor.TntButtonOkClick();
    EXPECT_NE(editor.result(), QDialog::Accepted);
    EXPECT_EQ(test::ListFiles(site), before);
}

// The editor makes no theme that it, or anyone reading the theme later,
// would refuse; and it draws nothing of a document beyond the limits.
TEST_F(ThemeEditorTest, ABannerKeepsWithinTheLimitsOfATheme)
{
    // One Text item more than kMaxBannerItems, so loading must refuse the whole document.
    QByteArray crowded = "<Theme><Name>Crowded</Name><BannerItems>";
    for (int i = 0; i <= kMaxBannerItems; ++i)
        crowded += "<Text X = \"8\" Y = \"0\" Height = \"40\">T</Text>";
    test::SaveBytes(site, "\\Website1\\Themes\\TH4\\TH4.xml", crowded + "</BannerItems></Theme>");
    Open("4");
    EXPECT_EQ(editor.messages, QStringList("Failed to load theme file: \\Website1\\Themes\\TH4\\TH4.xml"));
    // After a refused load only the Page layer is left, so nothing of the oversized document is
    // drawn.
    EXPECT_EQ(editor.Banner().LayerCount(), 1);
    EXPECT_FALSE(editor.OkButton()->isEnabled());

    QuietEditor fresh;
    fresh.WebsiteID = "1";
    fresh.WebsiteFileManager = &site;
    fresh.ClipartFileManager = &clipart;
    fresh.ThemeID = "1";
    fresh.ThemeSource = "Clipart";
    fresh.show();
    fresh.FormActivate();
    // LayerCount minus 1 leaves out the Page layer; texts are added up to the limit, and the extra
    // click after the loop must be refused with a message.
    while (fresh.Banner().LayerCount() - 1 < kMaxBannerItems)
        fresh.TntButtonAddTextClick();
    fresh.TntButtonAddTextClick();
    EXPECT_EQ(fresh.Banner().LayerCount() - 1, kMaxBannerItems);
    // The message states 32 while the count check uses kMaxBannerItems, so the two must agree.
    EXPECT_EQ(fresh.messages, QStringList("A banner holds at most 32 items."));

    // Each line edit is paired with the length constant that should cap it.
    const std::pair<QLineEdit*, int> fields[] = {{fresh.TextLabel(), kMaxBannerTextLength},
                                                 {fresh.ThemeNameEdit(), kMaxThemeNameLength},
                                                 {fresh.ThemeCommentEdit(), kMaxThemeTextLength}};
    for (const auto& [field, limit] : fields) {
        field->clear();
        // Types five characters past the limit; the field must stop at exactly the limit.
        QTest::keyClicks(field, QString(limit + 5, 'w'));
        EXPECT_EQ(field->text().size(), limit) << field->objectName().toStdString();
    }
}

TEST_F(ThemeEditorTest, ThemeNameLosesSeparatorsAndNeedsMoreThanBlanks)
{
    Open("1", "Clipart");
    // Each case gives the text set, the text expected to remain, whether OK is enabled and the
    // single message expected, or none.
    struct Case {
        const char* typed;
        const char* kept;
        bool ok;
        const char* message;
    } cases[] = {
        {"   ", "   ", false, nullptr},
        {" a ", " a ", true, nullptr},
        {"a/b:c", "abc", true, "Following characters were removed.\n\n'/', ':'"},
        {"x\\..\\y", "x..y", true, "Following characters were removed.\n\n'\\'"},
    };
    for (const Case& c : cases) {
        editor.messages.clear();
        // setText puts the whole name in at once; each separator that is removed is listed once in
        // the message, so "x\..\y" names the backslash only once.
        editor.ThemeNameEdit()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(editor.ThemeNameEdit()->text(), QString::fromUtf8(c.kept)) << c.typed;
        // Blanks alone leave OK disabled, while blanks around a letter are kept and accepted.
        EXPECT_EQ(editor.OkButton()->isEnabled(), c.ok) << c.typed;
        EXPECT_EQ(editor.messages, c.message ? QStringList(c.message) : QStringList()) << c.typed;
    }
    // A separator typed is dropped before it reaches the name.
    editor.ThemeNameEdit()->setText("a");
    // A single keystroke of a separator is filtered, so the name stays "a".
    QTest::keyClick(editor.ThemeNameEdit(), '/');
    EXPECT_EQ(editor.ThemeNameEdit()->text(), "a");
}

TEST_F(ThemeEditorTest, LayerListFollowsAddingAndRemoving)
{
    Open("1", "Clipart");
    // "Page" is never removed.
    editor.BannerItems()->setCurrentRow(0);
    // Remove with row 0 selected leaves all three rows.
    editor.TntButtonRemoveClick();
    EXPECT_EQ(editor.BannerItems()->count(), 3);
    // New texts continue the numbering after the built-in "Text 1", so the two added are "Text 2"
    // and "Text 3".
    editor.TntButtonAddTextClick();
    editor.TntButtonAddTextClick();
    QStringList names;
    for (int i = 0; i < editor.BannerItems()->count(); ++i)
        names << editor.BannerItems()->item(i)->text();
    EXPECT_EQ(names, QStringList({"Page", "Picture 1", "Text 1", "Text 2", "Text 3"}));
    TThemeBanner& banner = editor.Banner();
    // Banner layers follow the list rows, so layer 4 is the newest text.
    EXPECT_EQ(banner.Layers[4].Text->Text, "Text 3");
    // A new text starts at the frame's left edge at the top, 100 high unless FrameTop is lower, so
    // it never reaches past the frame top.
    EXPECT_EQ(banner.Layers[4].Pos, QPoint(kFrameLeft, 0));
    EXPECT_EQ(banner.Layers[4].Size.height(), std::min(100, banner.FrameTop));
    editor.BannerItems()->setCurrentRow(4);
    editor.TntButtonRemoveClick();
    EXPECT_EQ(editor.BannerItems()->count(), 4);
    // Removing the last row selects the row above it.
    EXPECT_EQ(editor.BannerItems()->currentRow(), 3);
    EXPECT_EQ(banner.LayerCount(), 4);
}

TEST_F(ThemeEditorTest, HandlesKeepLayersAndFrameInTheBanner)
{
    Open("1", "Clipart");
    TThemeBanner& banner = editor.Banner();
    // The page frame: never above the lowest layer, never below 250.
    editor.BannerItems()->setCurrentRow(0);
    ASSERT_TRUE(editor.BorderSizer()->isVisible());
    // A 400-pixel drag down goes past any limit: FrameTop stops at kMaxBannerHeight, and the size
    // hint shows 250.
    drag(editor.BorderSizer(), QPoint(10, 5), QPoint(10, 5 + 400));
    EXPECT_EQ(banner.FrameTop, kMaxBannerHeight);
    EXPECT_EQ(editor.SizeHint()->text(), "250");
    drag(editor.BorderSizer(), QPoint(10, 5), QPoint(10, 5 - 400));
    // Dragging up stops one pixel below the lowest layer's bottom, or at kMinBannerHeight when
    // that is larger.
    EXPECT_EQ(banner.FrameTop, std::max(kMinBannerHeight, banner.LowestBottom() + 1));

    // A text grows only as far as the frame's top and right edge allow.
    editor.BannerItems()->setCurrentRow(2);
    ASSERT_TRUE(editor.ControlSizer()->isVisible());
    // A reference, so the checks see the layer as each drag leaves it.
    const TBannerLayer& text = banner.Layers[2];
    drag(editor.ControlSizer(), QPoint(10, 5), QPoint(10, 5 + 400));
    EXPECT_LE(text.Pos.y() + text.Size.height(), banner.FrameTop);
    EXPECT_LE(text.Pos.x() + text.Size.width(), kFrameLeft + kFrameWidth);
    drag(editor.ControlSizer(), QPoint(10, 5), QPoint(10, 5 - 400));
    // Shrinking past the top leaves the text 2 pixels high, its smallest height here.
    EXPECT_EQ(text.Size.height(), 2);
}

} // namespace
} // namespace kavro
