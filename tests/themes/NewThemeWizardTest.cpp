// The new-theme wizard: its pages in order, the picture it shows, and the
// characters its name and web address refuse.
#include "tests/support/TestSupport.h"
#include "themes/NewThemeWizard.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kavro {
namespace {

class TestWizard : public TNewThemeWizard {
public:
    QString picture;
    QStringList messages;

protected:
    QString ChoosePictureFile() override { return picture; }
    void ShowMessageText(const QString& text) override { messages << text; }
};

TEST(NewThemeWizardTest, PagesPictureAndResults)
{
    test::TempDir dir;
    TestWizard wizard;
    wizard.show();
    wizard.NextButton()->click();
    EXPECT_FALSE(wizard.NextButton()->isEnabled());
    QTest::keyClick(wizard.NameEdit(), ' ');  // one blank is a name here
    EXPECT_TRUE(wizard.NextButton()->isEnabled());
    wizard.NextButton()->click();
    EXPECT_EQ(wizard.PageIndex(), 2);
    EXPECT_FALSE(wizard.NextButton()->isEnabled());

    // A file that is no picture leaves the box empty; pictures are shown
    // reduced to the box, the stream keeps the file.
    const QString junk = QString::fromStdString(dir.file("junk.png"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    wizard.picture = junk;
    wizard.PictureButton()->click();
    EXPECT_FALSE(wizard.NextButton()->isEnabled());
    struct Case {
        int w, h;
        QSize shown;
    } cases[] = {{800, 100, QSize(393, 49)}, {200, 400, QSize(64, 128)}, {100, 50, QSize(100, 50)}};
    for (const Case& c : cases) {
        QImage image(c.w, c.h, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        wizard.picture = QString::fromStdString(dir.file("p.BMP"));
        ASSERT_TRUE(image.save(wizard.picture, "BMP"));
        wizard.PictureButton()->click();
        EXPECT_EQ(wizard.PictureBox()->pixmap().size(), c.shown) << c.w;
        QFile file(wizard.picture);
        file.open(QIODevice::ReadOnly);
        EXPECT_EQ(wizard.PictureStream, file.readAll());
        EXPECT_EQ(wizard.PictureFormat, ".bmp");
    }
    EXPECT_EQ(wizard.PictureFolder, QString::fromStdString(dir.path()));
    EXPECT_TRUE(wizard.NextButton()->isEnabled());
    wizard.NextButton()->click();

    // Blanks are not part of a web address.
    QTest::keyClick(wizard.WebsiteEdit(), ' ');
    EXPECT_TRUE(wizard.WebsiteEdit()->text().isEmpty());
    wizard.WebsiteEdit()->insert("www.example .org");
    EXPECT_EQ(wizard.WebsiteEdit()->text(), "www.example.org");
    EXPECT_EQ(wizard.messages, QStringList("Following characters were removed.\n\n' '"));

    wizard.NextButton()->click();
    EXPECT_EQ(wizard.NextButton()->text(), "&Finish");
    wizard.BackButton()->click();
    EXPECT_EQ(wizard.NextButton()->text(), "&Next >");
    EXPECT_EQ(wizard.PageIndex(), 3);
    wizard.NextButton()->click();
    wizard.NextButton()->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(wizard.ThemeName, " ");
    EXPECT_EQ(wizard.ThemeWebsite, "www.example.org");
}

} // namespace
} // namespace kavro
