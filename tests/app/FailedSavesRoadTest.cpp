// Saves that fail, as the user meets them in the main window: the website's
// disk fills up while they type, the website file is made read-only while
// it is open, the disk fails at a chosen write. Each time the user is told
// once what could not be saved and why; nothing typed is lost, nothing
// claims to be saved meanwhile, and once the cause is gone the next click
// elsewhere saves it all.
#include "EditingFixture.h"

#include "model/WebsiteLayout.h"
#include "publish/GenerationService.h"
#include "tests/store/FaultyDisk.h"
#include "tests/store/ScratchVolume.h"

#include "ui_MainForm.h"

#include <QClipboard>
#include <QFile>

#include <sys/stat.h>

#include <functional>

namespace kavro {
namespace {

const QString kNavBarText = website::NavBarRichTextPath("1");

// What makes the saves fail and what takes the cause away again.
struct Trouble {
    std::function<void()> spoil;
    std::function<void()> mend;
    QString why;  // as the warning words it
    // A full disk still takes a small save now and then, with the space a
    // failed one gave back.
    bool everySaveFails = true;
};

bool modified(TITextControl* block) { return block->Modified(); }

// The user types into the heading, the text block and the navigation bar,
// clicking from one to the next, while every save fails; then the cause
// goes and one more click saves everything. `word` tells one round's
// typing from another's.
void typeThroughTrouble(TestForm& form, const Trouble& trouble, const QString& word)
{
    TITextControl* heading = form.Block(0, 0);
    TITextControl* text = form.Block(0, 1);
    TITextControl* nav = form.NavBar();
    ASSERT_TRUE(heading && text && nav);
    const qsizetype told = form.warnings.size();

    clickAt(heading);
    trouble.spoil();
    QTest::keyClicks(heading, " heading" + word);
    clickAt(text);
    ASSERT_TRUE(processUntil([&] { return form.warnings.size() > told; }));
    ASSERT_EQ(form.warnings.size(), told + 1);
    EXPECT_TRUE(form.warnings.last().contains("could not be saved: " + trouble.why + "."))
        << form.warnings.last().toStdString();

    QTest::keyClicks(text, " text" + word);
    clickAt(nav);
    QTest::keyClicks(nav, " nav" + word);
    clickAt(heading);
    QCoreApplication::processEvents();
    // Once for the whole stretch, not once a block or a click.
    EXPECT_EQ(form.warnings.size(), told + 1) << form.warnings.join("\n|").toStdString();
    // Nothing claims to be saved: a block whose file does not hold what was
    // typed is still marked.
    const struct {
        TITextControl* block;
        QString path;
        QString typed;
    } typed[] = {{heading, {}, " heading" + word}, {text, {}, " text" + word}, {nav, kNavBarText, " nav" + word}};
    for (const auto& t : typed) {
        const bool stored = StoredText(form, t.block, t.path).endsWith(t.typed);
        EXPECT_TRUE(modified(t.block) || stored) << t.typed.toStdString();
        if (trouble.everySaveFails) {
            EXPECT_FALSE(stored) << t.typed.toStdString();
        }
    }
    EXPECT_TRUE(form.Page().WebsiteModified);

    trouble.mend();
    clickAt(text);
    EXPECT_TRUE(StoredText(form, heading).endsWith(" heading" + word));
    EXPECT_TRUE(StoredText(form, text).endsWith(" text" + word));
    EXPECT_TRUE(StoredText(form, nav, kNavBarText).endsWith(" nav" + word));
    EXPECT_FALSE(modified(heading) || modified(nav));
    QCoreApplication::processEvents();
    EXPECT_EQ(form.warnings.size(), told + 1);
}

// After a restart every word of every round is in the page, and the
// heading ends with `headingEnd`.
void expectAllTyped(const QStringList& words, const QString& headingEnd = {})
{
    TestForm again;
    again.Start();
    ASSERT_TRUE(again.Block(0, 0) && again.Block(0, 1) && again.NavBar());
    EXPECT_TRUE(again.Block(0, 0)->toPlainText().endsWith(headingEnd));
    for (const QString& word : words) {
        EXPECT_TRUE(again.Block(0, 0)->toPlainText().contains(" heading" + word)) << word.toStdString();
        EXPECT_TRUE(again.Block(0, 1)->toPlainText().contains(" text" + word)) << word.toStdString();
        EXPECT_TRUE(again.NavBar()->toPlainText().contains(" nav" + word)) << word.toStdString();
    }
    EXPECT_TRUE(again.warnings.isEmpty()) << again.warnings.join("\n|").toStdString();
    again.close();
}

TEST(FailedSavesRoadTest, AWebsiteFileMadeReadOnlyWhileOpenKeepsWhatIsTypedUntilItIsWritableAgain)
{
    ActiveClub c;
    const QByteArray file = QFile::encodeName(c.user.Sites() + "Club.qrz");
    const Trouble readOnly{[&] { ::chmod(file.constData(), 0444); }, [&] { ::chmod(file.constData(), 0644); },
                           "the file \"Club.qrz\" is read-only"};
    c.Edit();
    typeThroughTrouble(c.form, readOnly, "1");

    // Read-only again while the user goes on.
    readOnly.spoil();
    clickAt(c.form.Block(0, 0));
    QTest::keyClicks(c.form.Block(0, 0), " heading2");
    // Nothing is published or exported without what could not be saved.
    InstallSiteGeneration(c.form);
    const qsizetype told = c.form.warnings.size();
    EXPECT_FALSE(c.form.RegenerateSite(false, true));
    ASSERT_EQ(c.form.warnings.size(), told + 1);
    EXPECT_TRUE(c.form.warnings.last().endsWith("Nothing is published or exported until they are saved."));
    EXPECT_TRUE(c.form.Page().WebsiteModified);

    // Following a link or closing, the user hears what would be lost and
    // may stay; the page stays as it is, still marked.
    c.form.loseChanges = false;
    clickOnWord(c.form.NavBar(), "Products");
    QCoreApplication::processEvents();
    ASSERT_EQ(c.form.lossQuestions.size(), 1);
    EXPECT_TRUE(c.form.lossQuestions[0].endsWith("Leave this page anyway? These changes will be lost."));
    EXPECT_EQ(c.form.Page().PageID, "1");
    c.form.close();
    EXPECT_TRUE(c.form.isVisible());
    ASSERT_EQ(c.form.lossQuestions.size(), 2);
    EXPECT_TRUE(c.form.lossQuestions[1].startsWith("Your changes to the website's settings and the page \"Club\" "
                                                   "could not be saved: the file \"Club.qrz\" is read-only."))
        << c.form.lossQuestions[1].toStdString();
    EXPECT_TRUE(c.form.lossQuestions[1].endsWith("Close Kavro anyway? These changes will be lost."));
    EXPECT_TRUE(c.form.Block(0, 0)->Modified());
    // Writable again, the close saves it and asks nothing.
    readOnly.mend();
    c.form.close();
    EXPECT_FALSE(c.form.isVisible());
    EXPECT_EQ(c.form.lossQuestions.size(), 2);
    c.Close();
    expectAllTyped({"1"}, " heading2");
}

// The disk fails at the N-th write from the moment the user starts typing,
// through the store's fault seam, and every write after it fails too.
TEST(FailedSavesRoadTest, ADiskFailingAtTheNthWriteLosesNothingTypedAndWarnsOnceEachTime)
{
    test::ScopedFaultyDisk disk;
    ActiveWebsite<EditorForm> c;
    c.Edit();
    QStringList words;
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const Trouble failing{[&] { disk.faults.writeCalls = n; }, [&] { disk.heal(); },
                              "\"Club.qrz\" could not be written to the disk"};
        typeThroughTrouble(c.form, failing, QString::number(n));
        words << QString::number(n);
    }
    EXPECT_EQ(c.form.warnings.size(), 4);
    c.Close();
    expectAllTyped(words);
}

// A picture inserted while the disk fails makes no block: nothing is left
// in the page that points at a document, a picture or an original that is
// not there, and the user hears why instead of "Failed to load cell".
TEST(FailedSavesRoadTest, APictureInsertedWhileTheDiskFailsMakesNoBlockAndSaysWhy)
{
    test::ScopedFaultyDisk disk;
    ActiveWebsite<EditorForm> c;
    EditorForm& form = c.form;
    form.pictureFile = c.user.Path("photo.png");
    ASSERT_TRUE(gradientPicture(300, 200).save(form.pictureFile));
    c.Edit();
    clickAt(form.Block(0, 1));
    const int blocks = form.CellCount(0);

    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        disk.faults.writeCalls = n;
        form.warnings.clear();
        form.Send(MsgInsertPicture);
        disk.heal();
        ASSERT_EQ(form.warnings.size(), 1) << form.messages.join("|").toStdString();
        EXPECT_EQ(form.warnings[0], "The picture could not be added: \"Club.qrz\" could not be written to the disk.");
        EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join("|").toStdString();
        EXPECT_EQ(form.CellCount(0), blocks);
        EXPECT_TRUE(form.Page().FailedSaves().Empty());
    }

    // With the disk well again the same insert makes a whole block, and the
    // page holds that one block more when it is opened again.
    form.Send(MsgInsertPicture);
    ASSERT_EQ(form.CellCount(0), blocks + 1);
    auto* picture = dynamic_cast<TIPictureControl*>(form.GridLayer().ActiveBlock());
    ASSERT_NE(picture, nullptr);
    const QString id = picture->ControlID();
    EXPECT_FALSE(
        test::LoadBytes(form.IFileManagerWebsite(), website::OriginalPicturePath("1", "1", id, ".png")).isEmpty());
    c.Close();
    EditorForm again;
    again.Start();
    ASSERT_EQ(again.CellCount(0), blocks + 1);
    ASSERT_NE(again.Picture(0, blocks), nullptr);
    EXPECT_EQ(again.Picture(0, blocks)->ControlID(), id);
    EXPECT_FALSE(again.Picture(0, blocks)->Picture().isNull());
    again.close();
}

// The road the failure was found on: a website on a small disk that fills
// up while the user types.
TEST(FailedSavesRoadTest, AWebsiteOnADiskThatFillsUpWhileTypingKeepsEveryWordOnceThereIsRoom)
{
    test::ScratchVolume volume("3m");
    NEED_SCRATCH_VOLUME(volume);
    test::PrivateUser user;
    const QString sites = QString::fromStdString(volume.file(""));
    {
        TestForm maker;
        maker.answers.push_back(newWebsite(sites, "Club"));
        maker.Start();
        maker.close();
    }
    const QString filler = sites + "filler";
    {
        TestForm form;
        form.Start();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        ASSERT_EQ(form.IFileManagerWebsite().GetWorkingSFS(), sites + "Club.qrz");
        form.Form()->TntButtonDisableLinks->click();
        TITextControl* text = form.Block(0, 1);
        TITextControl* heading = form.Block(0, 0);
        const Trouble full{[&] {
                               // Another file takes all the disk has left.
                               QFile out(filler);
                               ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                               const QByteArray chunk(4096, 'f');
                               while (out.write(chunk) == chunk.size() && out.flush()) {
                               }
                               // The user goes on writing; the website's own
                               // spare room lasts a while, then a save needs
                               // more than the disk has.
                               QApplication::clipboard()->setText(QString("A paragraph pasted in. ").repeated(700));
                               for (int round = 0; round < 40 && form.Page().FailedSaves().Empty(); ++round) {
                                   clickAt(text);
                                   QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
                                   clickAt(heading);
                               }
                               ASSERT_FALSE(form.Page().FailedSaves().Empty()) << "the disk never filled up";
                           },
                           [&] { QFile::remove(filler); }, "the disk is full", false};
        typeThroughTrouble(form, full, "1");
        form.close();
    }
    expectAllTyped({"1"});
}

} // namespace
} // namespace kavro
