// Generating the site from the main window: the export road into a disk
// folder and the regeneration a publish starts, after the user typed into a
// page.
#include "AppFixture.h"

#include "publish/GenerationService.h"

#include "ui_MainForm.h"

#include <QDirIterator>
#include <QRegularExpression>

namespace kavro {
namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SiteGenerationRoadTest, ExportAndRegenerateFromTheMainWindow)
{
    test::PrivateUser user;
    makeClub(user);
    const QString exports = user.Path("exports");
    {
        TestForm form;
        InstallSiteGeneration(form, [] { return QDateTime(QDate(2007, 3, 7), QTime(14, 5, 9)); });
        form.Start();
        TITextControl* text = form.Block(0, 1);
        ASSERT_NE(text, nullptr);
        text->setFocus();
        // A page opens in links mode, where typing only brings edit mode back.
        form.Form()->TntButtonDisableLinks->click();
        QTest::keyClicks(text, "Fresh & new");
        form.Form()->TntEditTitle->setFocus();  // click elsewhere

        // Export with links to folders.
        ASSERT_TRUE(form.ExportHtml(false, exports + "/")) << form.messages.join("\n").toStdString();
        EXPECT_TRUE(form.Page().LinksMode());
        const QString folder = exports + "/Club.qrz-export-2007_03_07_14_05_09";
        const QByteArray home = readFile(folder + "/index.html");
        EXPECT_TRUE(home.contains("Fresh &amp; new")) << home.constData();
        for (const char* f : {"candy.css", "Header.jpg"})
            EXPECT_TRUE(QFileInfo::exists(folder + "/" + f)) << f;
        // Every page link of every page leads to a generated page.
        int links = 0;
        QDirIterator pages(folder, {"index.html"}, QDir::Files, QDirIterator::Subdirectories);
        while (pages.hasNext()) {
            const QString page = pages.next();
            const QRegularExpression href("<A href=\"([^\"]*)\"");
            for (const auto& m : href.globalMatch(QString::fromLatin1(readFile(page)))) {
                QString target = QFileInfo(page).dir().filePath(m.captured(1));
                if (QFileInfo(target).isDir())
                    target += "/index.html";
                EXPECT_TRUE(QFileInfo::exists(target)) << page.toStdString() << " -> " << m.captured(1).toStdString();
                ++links;
            }
        }
        EXPECT_GE(links, 3);
        EXPECT_FALSE(form.IFileManagerWebsite().DirExists("\\Website1\\HTML"));

        // The regeneration of a publish writes into the website and marks
        // the pages published.
        ASSERT_TRUE(form.RegenerateSite(false, true));
        TIFileManager& site = form.IFileManagerWebsite();
        EXPECT_TRUE(test::LoadBytes(site, "\\Website1\\HTML\\index.html").contains("Fresh &amp; new"));
        EXPECT_TRUE(test::LoadBytes(site, "\\Website1\\P1\\P1.xml").contains("Published = \"y\""));
        EXPECT_TRUE(form.Form()->GButtonPublish->isEnabled());

        // Typed into again: the next regeneration writes that page again,
        // and no other.
        text->setFocus();
        form.Form()->TntButtonDisableLinks->click();
        QTest::keyClicks(text, "Second edit");
        form.Form()->TntEditTitle->setFocus();
        ASSERT_TRUE(site.DeleteDir("\\Website1\\HTML", true).Done());
        ASSERT_TRUE(form.RegenerateSite(false, true));
        EXPECT_TRUE(test::LoadBytes(site, "\\Website1\\HTML\\index.html").contains("Second edit"));
        QStringList pageFolders;
        site.FindFolders("\\Website1\\HTML\\*", "", pageFolders);
        EXPECT_EQ(pageFolders.join(' ').toStdString(), "");
        form.close();
    }
    // Reopened: the generated folder waits for its upload.
    TestForm form;
    InstallSiteGeneration(form);
    form.Start();
    EXPECT_TRUE(form.Form()->GButtonPublish->isEnabled());
    EXPECT_TRUE(form.IFileManagerWebsite().FileExists("\\Website1\\HTML\\candy.css"));
    form.close();
}

} // namespace
} // namespace kavro
