// A user makes a theme of their own from the main window: the wizard, a
// text layer, a picture layer moved and cropped, new page colours and a
// comment; the website wears it at once and the editor shows it again.
#include "AppFixture.h"
#include "ContainerListing.h"
#include "MouseDrag.h"

#include "editor/Commands.h"
#include "editor/EditingActions.h"
#include "editor/dialogs/CropDialog.h"
#include "editor/dialogs/IColorDialog.h"
#include "model/ThemeLook.h"
#include "platform/picture/PictureCodec.h"
#include "themes/BannerView.h"
#include "themes/ThemeService.h"
#include "themes/NewThemeWizard.h"
#include "themes/ThemeManager.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabWidget>

namespace kavro {
namespace {

using test::drag;

// Each picture is saved under the build's artifacts folder as name.png; the folder is created
// first so the save does not fail on a fresh build.
void shoot(QWidget* w, const QString& name)
{
    QDir().mkpath(KAVRO_ARTIFACTS_DIR);
    w->grab().save(QStringLiteral(KAVRO_ARTIFACTS_DIR "/") + name + ".png");
}

// The wizard as a user fills it in.
class UserThemeWizard : public TNewThemeWizard {
public:
    // The picture path is fixed when the wizard is made and handed back each time the wizard asks
    // for a picture file.
    UserThemeWizard(QWidget* owner, QString picture) : TNewThemeWizard(owner), picture_(std::move(picture)) {}
    QStringList messages;

protected:
    // Stands in for the file dialog, so the wizard's picture button takes picture_ with no user
    // input.
    QString ChoosePictureFile() override { return picture_; }
    // Messages are collected instead of shown, so the test can check which characters the name
    // field reported as removed.
    void ShowMessageText(const QString& text) override { messages << text; }

private:
    QString picture_;
};

// The editor with its dialogs answered by the test.
class UserThemeManager : public TIThemeManager {
public:
    using TIThemeManager::TIThemeManager;
    // Returned both to the editor's own picture prompt and to every wizard it makes.
    QString picture;
    // The colour the picker dialog is set to and accepts with; the test sets it just before each
    // colour button it clicks.
    TColor colour = 0x000000FF;
    QStringList messages;
    bool wizardShot = false;

protected:
    QString ChoosePictureFile() override { return picture; }
    // The wizard is parented to the editor and gets the same picture path, so the wizard and the
    // editor pick the same file.
    TNewThemeWizard* MakeWizard() override { return new UserThemeWizard(this, picture); }
    void ShowMessageText(const QString& text) override { messages << text; }
    // Each dialog is shown and driven by its type; the result tells the editor whether the user
    // accepted.
    bool ExecDialog(QDialog& dialog) override
    {
        dialog.show();
        if (auto* wizard = dynamic_cast<UserThemeWizard*>(&dialog)) {
            // Leaves the opening page for the page with the name field.
            wizard->NextButton()->click();
            // Typed, a slash beeps and is dropped; pasted, it is removed and named.
            QTest::keyClicks(wizard->NameEdit(), "G/");
            EXPECT_EQ(wizard->NameEdit()->text(), "G");
            wizard->NameEdit()->insert(QString::fromUtf8("ärten:Süd"));
            EXPECT_EQ(wizard->NameEdit()->text(), QString::fromUtf8("GärtenSüd"));
            // Only the colon is named: the slash typed before it was dropped without a message.
            EXPECT_EQ(wizard->messages, QStringList("Following characters were removed.\n\n':'"));
            wizard->NextButton()->click();
            // On the picture page, Next stays disabled until a picture is chosen.
            EXPECT_FALSE(wizard->NextButton()->isEnabled());
            // The picture button goes through the overridden ChoosePictureFile, which returns the
            // GIF path.
            wizard->PictureButton()->click();
            EXPECT_TRUE(wizard->NextButton()->isEnabled());
            shoot(wizard, "theme-wizard-picture");
            wizard->NextButton()->click();
            wizard->AuthorEdit()->insert(QString::fromUtf8("Zoë"));
            wizard->NextButton()->click();
            wizard->NextButton()->click();  // Finish
        } else if (auto* crop = dynamic_cast<TCropDialog*>(&dialog)) {
            // Cropping from (10,5) to (110,55) gives the 100 x 50 layer that the test expects
            // after cropping.
            crop->CropX = 10;
            crop->CropY = 5;
            crop->CropX2 = 110;
            crop->CropY2 = 55;
            dialog.accept();
        } else if (auto* picker = dynamic_cast<TIColorDialog*>(&dialog)) {
            picker->SetSelectedColor(colour);
            dialog.accept();
        }
        // A dialog of any other type is only shown, never accepted, so it counts as refused.
        return dialog.result() == QDialog::Accepted;
    }
};

// Qt reads GIF but does not write it: ImageMagick makes the file.
QByteArray gifPicture(const QString& folder)
{
    // Red stays 200, green runs with x (0 to 199) and blue with y*3 (0 to 237), so the picture is
    // not one flat colour.
    QImage image(200, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, qRgb(200, x, y * 3));
    const QString png = folder + "/source.png", gif = folder + "/garden.gif";
    image.save(png);
    // execute blocks until convert exits; if no GIF was made, the function returns empty bytes and
    // the load check in the test fails.
    QProcess::execute("/usr/bin/convert", {png, gif});
    QFile f(gif);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the wizard, edits and colours in the first editor run, then reopens the editor to check
// that every change was stored in the website.
TEST(ThemeEditorRoadTest, NewThemeFromAGifIsWornByTheWebsiteAndReopensTheSame)
{
    test::PrivateUser user;
    makeClub(user);
    const QString gif = user.Path("garden.gif");
    // The empty sub-path makes the GIF land in the user's folder as garden.gif, the same file as
    // gif.
    ASSERT_FALSE(LoadPicture(gifPicture(user.Path(""))).isNull());

    TestForm form;
    QStringList steps;
    int runs = 0;
    std::vector<QString> layerNames;
    InstallThemeEditing(
        form,
        [gif](QWidget* owner) {
            // The factory makes the test's editor subclass, so its dialogs are answered by
            // ExecDialog.
            auto editor = std::make_unique<UserThemeManager>(owner);
            editor->picture = gif;
            return editor;
        },
        [&](TIThemeManager& base) {
            // The static cast holds because the factory above makes every editor of this run.
            auto& editor = static_cast<UserThemeManager&>(base);
            editor.show();
            editor.FormActivate();
            ++runs;
            // The first run creates and edits the theme; any later run only checks what was
            // stored.
            if (runs == 1) {
                // Made by the wizard: the picture, then the name.
                EXPECT_FALSE(editor.ThemeID.isEmpty());
                EXPECT_EQ(editor.BannerItems()->count(), 3);
                EXPECT_EQ(editor.ThemeNameEdit()->text(), QString::fromUtf8("GärtenSüd"));
                EXPECT_EQ(editor.ThemeAuthorEdit()->text(), QString::fromUtf8("Zoë"));
                TThemeBanner& banner = editor.Banner();
                // The wizard puts the page frame one pixel below the lowest layer.
                EXPECT_EQ(banner.FrameTop, banner.LowestBottom() + 1);

                // A text layer, labelled by the user.
                editor.TntButtonAddTextClick();
                EXPECT_EQ(editor.BannerItems()->count(), 4);
                editor.BannerItems()->setCurrentRow(3);
                EXPECT_TRUE(editor.TextGroup()->isVisible());
                editor.TextLabel()->selectAll();
                editor.TextLabel()->insert(QString::fromUtf8("Blüten"));
                // The refresh timer's handler is called directly, so the typed label reaches the
                // layer without waiting for the timer.
                editor.TimerRefreshTextTimer();
                EXPECT_EQ(banner.Layers[3].Text->Text, QString::fromUtf8("Blüten"));
                editor.BoldBox()->click();
                EXPECT_TRUE(banner.Layers[3].Text->Font.bold());

                // The picture: cropped, then dragged right and down.
                editor.BannerItems()->setCurrentRow(1);
                EXPECT_TRUE(editor.PictureGroup()->isVisible());
                editor.TntButtonCropClick();
                EXPECT_EQ(banner.Layers[1].Size, QSize(100, 50));
                // The page frame lower first, so there is room to move down.
                editor.BannerItems()->setCurrentRow(0);
                // A 150 pixel drag is more than the frame can go, so FrameTop stops at
                // kMaxBannerHeight.
                drag(editor.BorderSizer(), QPoint(10, 5), QPoint(10, 5 + 150));
                EXPECT_EQ(banner.FrameTop, kMaxBannerHeight);
                // The two texts lie over the picture: moved down out of its way.
                const QPoint corner(kFrameLeft + 5, 5);
                // A press at the corner takes the topmost layer there, the new text in row 3; once
                // that has moved away, the same press takes row 2.
                drag(editor.BannerView(), corner, QPoint(405, 155));
                EXPECT_EQ(editor.BannerItems()->currentRow(), 3);
                drag(editor.BannerView(), corner, QPoint(kFrameLeft + 5, 155));
                EXPECT_EQ(editor.BannerItems()->currentRow(), 2);
                const QPoint inside = banner.Layers[1].Pos + QPoint(5, 5);
                drag(editor.BannerView(), inside, inside + QPoint(300, 40));
                EXPECT_EQ(editor.BannerItems()->currentRow(), 1);
                // The picture moved by exactly the drag, so before the drag it sat at (kFrameLeft,
                // 0).
                EXPECT_EQ(banner.Layers[1].Pos, QPoint(kFrameLeft + 300, 40));
                // Dragging past the frame stops at its edge.
                drag(editor.BannerView(), banner.Layers[1].Pos + QPoint(5, 5), QPoint(2000, -2000));
                // Clamped: x is the frame's right edge minus the layer's width of 100, and y stops
                // at 0.
                EXPECT_EQ(banner.Layers[1].Pos, QPoint(kFrameLeft + kFrameWidth - 100, 0));
                // Grabbed at the same 5,5 offset, the picture drops back at (kFrameLeft + 300,
                // 40), the place checked after reopening.
                drag(editor.BannerView(), banner.Layers[1].Pos + QPoint(5, 5),
                     QPoint(kFrameLeft + 300 + 5, 40 + 5));

                // The page colours and a comment.
                editor.Tabs()->setCurrentIndex(1);
                editor.BorderItems()->setCurrentRow(0);
                // TColor keeps red in its lowest byte: 0x0000FFFF is shown below as QColor(255,
                // 255, 0).
                editor.colour = 0x0000FFFF;
                editor.TntButtonBorderColorClick();
                // The headings sample's background follows the first border colour, the page area
                // colour checked on the website later.
                EXPECT_EQ(editor.HeadingsSample()->palette().color(QPalette::Window), QColor(255, 255, 0));
                shoot(&editor, "theme-editor-borders");
                editor.Tabs()->setCurrentIndex(2);
                editor.HeadingItems()->setCurrentRow(1);
                // Heading row 1 is stored as HeadingColors[1], which the website check reads back.
                editor.colour = 0x00008000;
                editor.TntButtonHeadingColorClick();
                shoot(&editor, "theme-editor-headings");
                editor.Tabs()->setCurrentIndex(3);
                editor.ThemeCommentEdit()->clear();
                editor.ThemeCommentEdit()->insert(QString::fromUtf8("Für den Frühling"));
                shoot(&editor, "theme-editor-comments");
                editor.Tabs()->setCurrentIndex(0);
                shoot(&editor, "theme-editor-banner");
                // The layer names are kept so the second run can compare the reopened layers in
                // order.
                for (int i = 0; i < editor.BannerItems()->count(); ++i)
                    layerNames.push_back(editor.BannerItems()->item(i)->text());
            } else {
                // Reopened on the same theme: the same layers, where they were left.
                EXPECT_EQ(editor.InitialTab, "Heading");
                EXPECT_EQ(editor.Tabs()->currentIndex(), 2);
                std::vector<QString> names;
                for (int i = 0; i < editor.BannerItems()->count(); ++i)
                    names.push_back(editor.BannerItems()->item(i)->text());
                EXPECT_EQ(names, layerNames);
                TThemeBanner& banner = editor.Banner();
                EXPECT_EQ(banner.Layers[1].Pos, QPoint(kFrameLeft + 300, 40));
                EXPECT_EQ(banner.Layers[1].Size, QSize(100, 50));
                EXPECT_EQ(banner.Layers[3].Text->Text, QString::fromUtf8("Blüten"));
                EXPECT_EQ(banner.Colors.SmallHeading, 0x00008000u);
                EXPECT_EQ(editor.ThemeCommentEdit()->text(), QString::fromUtf8("Für den Frühling"));
                // With an intact document, OK is enabled; the cut-off test expects the opposite.
                EXPECT_TRUE(editor.OkButton()->isEnabled());
                editor.reject();
                return false;
            }
            editor.OkButton()->click();
            // Returns whether the editor ended accepted, after the OK click.
            return editor.result() == QDialog::Accepted;
        });
    form.answers.push_back(openFile(user.Sites() + QDir(user.Sites()).entryList(QDir::Files).value(0)));
    form.Start();
    // Kept to prove that creating a theme gives the page a new theme ID.
    const QString oldTheme = form.Page().ThemeID;

    form.Actions().Pick(MsgCreateTheme, 0);
    // Pick only posts its work; the posted events are delivered here, so the editor run finishes
    // before the count is checked.
    QCoreApplication::sendPostedEvents(&form.Actions());
    QCoreApplication::processEvents();
    ASSERT_EQ(runs, 1);
    const QString theme = form.Page().ThemeID;
    ASSERT_NE(theme, oldTheme);
    // The website wears it: the banner and the page colour.
    EXPECT_EQ(form.Website().Look.PageAreaColor, 0x0000FFFFu);
    EXPECT_EQ(form.Website().Look.HeadingColors[1], 0x00008000u);
    TIFileManager& site = form.IFileManagerWebsite();
    const QString folder = ThemeFolderPath("1", theme);
    // The banner image is as tall as kMaxBannerHeight because the page frame was dragged to its
    // lowest.
    EXPECT_EQ(LoadPicture(test::LoadBytes(site, ThemeBannerPath("1", theme))).size(), QSize(762, kMaxBannerHeight));
    const QString xml = QString::fromUtf8(test::LoadBytes(site, ThemeDocumentPath("1", theme)));
    EXPECT_TRUE(xml.contains(QString::fromUtf8("<Name>GärtenSüd</Name>")));
    EXPECT_TRUE(xml.contains(QString::fromUtf8("<Comment>Für den Frühling</Comment>")));
    // The GIF source is stored as JPEG pictures.
    EXPECT_TRUE(xml.contains("PicFormat = \".jpg\""));
    EXPECT_TRUE(xml.contains("<Effect CropX = \"10\" CropY = \"5\" CropX2 = \"110\" CropY2 = \"55\"/>"));
    // The banner, the document, and per picture its file and its original.
    QStringList files = test::ListFiles(site, folder);
    ASSERT_EQ(files.size(), 4) << files.join(' ').toStdString();
    // Container paths use backslashes, so the filters match backslash-separated names.
    EXPECT_EQ(files.filter("\\OrigPics\\pic").size(), 1);
    EXPECT_EQ(files.filter(QRegularExpression(R"(\\pic\d+\.jpg$)")).size(), 1);
    shoot(&form, "theme-website");

    form.Actions().Pick(MsgEditTheme, 1);
    QCoreApplication::sendPostedEvents(&form.Actions());
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(form.Page().ThemeID, theme);
    form.close();
}

// The website's theme document was cut off in the middle of the heading
// colours: the page and the editor show the colours read before the cut,
// the break is told, and the editor won't write the half document back.
TEST(ThemeEditorRoadTest, CutOffThemeDocumentShowsTheColoursReadBeforeTheCut)
{
    test::PrivateUser user;
    makeClub(user);
    // The first file in the user's sites folder, the website that the form opens later.
    const QString site = user.Sites() + QDir(user.Sites()).entryList(QDir::Files).value(0);
    const QString document = ThemeDocumentPath("1", "1");
    QByteArray cutOff;
    {
        TIFileManager files;
        ASSERT_EQ(files.SetWorkingSFS(site).Status, fmsDone);
        QByteArray xml = test::LoadBytes(files, document);
        // The border and separator elements are replaced by known values, so the test can tell
        // they were read before the cut.
        const QRegularExpression colours(R"(<BorderColor[^>]*>\s*<SeparatorColor[^>]*>)");
        const QRegularExpressionMatch m = colours.match(QString::fromUtf8(xml));
        ASSERT_TRUE(m.hasMatch()) << xml.constData();
        xml.replace(m.capturedStart(), m.capturedLength(),
                    "<BorderColor Outer = \"0x000000FF\" Inner = \"0x00FF0000\"/>\r\n"
                    "   <SeparatorColor Heading = \"0x0000FF00\" Column = \"0x00808080\"/>");
        const qsizetype cut = xml.indexOf("<HeadingColor");
        ASSERT_GT(cut, 0);
        // Keeping 30 bytes past the start of the first HeadingColor element ends the document
        // inside that element.
        cutOff = xml.left(cut + 30);
        // Saved and then detached inside this block, so the form below opens the container with no
        // other manager attached.
        test::SaveBytes(files, document, cutOff);
        (void)files.SetWorkingSFS(QString());
    }

    {
        TestForm form;
        int runs = 0;
        InstallThemeEditing(form, [](QWidget* owner) { return std::make_unique<UserThemeManager>(owner); },
                            [&](TIThemeManager& base) {
            auto& editor = static_cast<UserThemeManager&>(base);
            editor.show();
            editor.FormActivate();
            ++runs;
            // The editor names the broken document by its backslash path in the container.
            EXPECT_EQ(editor.messages, QStringList("Failed to load theme file: \\Website1\\Themes\\TH1\\TH1.xml"));
            const TThemeColors& c = editor.Banner().Colors;
            EXPECT_EQ(c.OuterBorder, 0x000000FFu);
            EXPECT_EQ(c.InnerBorder, 0x00FF0000u);
            EXPECT_EQ(c.HeadingSeparator, 0x0000FF00u);
            EXPECT_EQ(c.ColumnSeparator, 0x00808080u);
            // The cut heading colour keeps the default of a fresh TThemeColors.
            EXPECT_EQ(c.RegularHeading, TThemeColors().RegularHeading);  // cut off: as it was
            editor.Tabs()->setCurrentIndex(2);
            // The outer border colour 0x000000FF shows as pure red in the sample.
            EXPECT_EQ(editor.HeadingsSample()->palette().color(QPalette::Window), QColor(255, 0, 0));
            // The name, read before the cut, is shown; the banner was after it.
            EXPECT_EQ(editor.ThemeNameEdit()->text(), "Morning Hills");
            // Only one banner item is listed because the banner's layers came after the cut.
            EXPECT_EQ(editor.BannerItems()->count(), 1);
            // OK is disabled, so the half-read document cannot be saved.
            EXPECT_FALSE(editor.OkButton()->isEnabled());
            shoot(&editor, "theme-editor-cut-off-document");
            editor.reject();
            return false;
        });
        form.answers.push_back(openFile(site));
        form.Start();
        // Opening the site reports the same break once more, before any editor is shown.
        EXPECT_EQ(form.messages, QStringList("Failed to load theme file: " + document));
        // The page area colour comes from the outer border colour read before the cut.
        EXPECT_EQ(form.Website().Look.PageAreaColor, 0x000000FFu);
        EXPECT_EQ(form.Website().Look.InnerBorderColor, 0x00FF0000u);

        OpenThemeMenu(form, "TntButtonEditTheme");
        EXPECT_EQ(runs, 1);
        form.close();
    }
    // Nothing was written over the damaged document.
    TIFileManager files;
    ASSERT_EQ(files.SetWorkingSFS(site).Status, fmsDone);
    // The bytes are compared with the cut copy: any save by the form or the editor would have
    // changed them.
    EXPECT_EQ(test::LoadBytes(files, document), cutOff);
}

} // namespace
} // namespace kavro
