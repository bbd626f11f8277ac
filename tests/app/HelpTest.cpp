// The Help button of the main window and the help window it opens, used as
// a user would: the shipped topics, a link followed after the question, a
// damaged topic list, a missing topic.
#include "AppFixture.h"

#include "editor/dialogs/KavroHelpDialog.h"

#include "ui_KavroHelpDialog.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QDir>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

namespace kavro {
namespace {

// Records every address handed to it. The tests register it with QDesktopServices::setUrlHandler
// for http and https, by the slot name "open", so a link the help window follows lands in `opened`
// instead of starting a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Counts the visible help windows among all top-level widgets. Each widget adds 1 only if it is a
// TKavroHelpDialog and visible, so a hidden or closed help window counts 0.
int helpWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<TKavroHelpDialog*>(w) && w->isVisible();
    return n;
}

// Presses the main window's Help button, then looks the window up with Find and waits until it is
// shown. It returns null if no help window exists, and callers assert on that.
TKavroHelpDialog* openHelp(TestForm& form)
{
    form.Form()->GButtonHelp->click();
    TKavroHelpDialog* help = TKavroHelpDialog::Find();
    if (help)
        processUntil([&] { return help->isVisible(); });
    return help;
}

// Clicks Close, then waits until the QPointer turns null. This proves the window was destroyed and
// not only hidden.
void closeHelp(TKavroHelpDialog* help)
{
    QPointer<TKavroHelpDialog> alive(help);
    help->Form()->TntButtonClose->click();
    processUntil([&] { return alive.isNull(); });
    // Flushes any pending deleteLater calls so the next count or open starts with no leftover
    // window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The first link of the viewer's document: its text position.
int firstLink(QTextDocument* document)
{
    // Walks blocks and fragments in document order and stops at the first anchor. It returns one
    // past the fragment's start, so a cursor placed there lies inside the link's text, or -1 when
    // the document has no link.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                return it.fragment().position() + 1;
    return -1;
}

// Only the first image fragment decides the result: true when the document holds a loaded resource
// under that image's name. A picture whose file could not be found gives false, and later images
// are never checked.
bool hasPicture(QTextDocument* document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return !document->resource(QTextDocument::ImageResource,
                                           QUrl(it.fragment().charFormat().toImageFormat().name()))
                            .isNull();
    return false;
}

TEST(HelpTest, HelpPressedTwiceKeepsOneWindowAndRestoresIt)
{
    test::PrivateUser user;
    makeClub(user);
    TestForm form;
    form.Start();
    TKavroHelpDialog* help = openHelp(form);
    ASSERT_NE(help, nullptr);
    // A null parent makes it a window of its own, not a child of the main form.
    EXPECT_EQ(help->parentWidget(), nullptr);
    EXPECT_TRUE(help->isWindow());
    EXPECT_EQ(help->windowTitle(), "Help");

    // Minimised first, so the next press must bring the existing window back rather than make a
    // second one.
    help->showMinimized();
    ASSERT_TRUE(processUntil([&] { return help->isMinimized(); }));
    form.Form()->GButtonHelp->click();
    EXPECT_TRUE(processUntil([&] { return !help->isMinimized(); }));
    form.Form()->GButtonHelp->click();
    EXPECT_EQ(TKavroHelpDialog::Find(), help);
    EXPECT_EQ(helpWindows(), 1);

    // Closed, it is gone; the next press makes a new one.
    closeHelp(help);
    EXPECT_EQ(helpWindows(), 0);
    TKavroHelpDialog* again = openHelp(form);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(helpWindows(), 1);

    // The program ends with its main window: the help window closes too.
    QPointer<TKavroHelpDialog> alive(again);
    form.close();
    EXPECT_TRUE(processUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }));
}

TEST(HelpTest, ShippedTopicShowsItsPictureAndOpensItsLinkAfterTheQuestion)
{
    test::PrivateUser user;
    makeClub(user);
    TestForm form;
    form.Start();
    TKavroHelpDialog* help = openHelp(form);
    ASSERT_NE(help, nullptr);
    auto* ui = help->Form();
    // At least four topics are needed, because row 3 is used below for the themes topic.
    ASSERT_GE(ui->TntListBox->count(), 4);
    EXPECT_EQ(ui->TntListBox->currentRow(), 0);
    EXPECT_EQ(ui->TntListBox->item(0)->text(), "Getting started");
    // Every listed topic must load real text: neither the missing-topic text nor anything of 100
    // characters or fewer.
    for (int row = 0; row < ui->TntListBox->count(); ++row) {
        SCOPED_TRACE(row);
        ui->TntListBox->setCurrentRow(row);
        EXPECT_FALSE(ui->RichView1->toPlainText().contains(TKavroHelpDialog::MissingTopicText));
        EXPECT_GT(ui->RichView1->toPlainText().size(), 100);
    }
    // The themes topic names its picture with a folder: only the name counts.
    ui->TntListBox->setCurrentRow(3);
    EXPECT_TRUE(hasPicture(ui->RichView1->document()));
    ui->TntListBox->setCurrentRow(0);
    QTextDocument* document = ui->RichView1->document();
    EXPECT_TRUE(hasPicture(document));
    EXPECT_TRUE(document->toPlainText().startsWith("Getting started"));
    // Resizing can take effect later, so the test waits for the size before taking the screenshot.
    help->resize(742, 535);
    ASSERT_TRUE(processUntil([&] { return help->size() == QSize(742, 535); })) << "the help window kept its size";
    QDir().mkpath(KAVRO_ARTIFACTS_DIR);
    EXPECT_TRUE(help->grab().save(KAVRO_ARTIFACTS_DIR "/help-getting-started.png"));

    UrlCatcher catcher;
    // Both schemes go to the catcher, so no pass of the loop opens a real browser.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    const int link = firstLink(document);
    ASSERT_GE(link, 0);
    QTextCursor cursor(document);
    cursor.setPosition(link);
    ui->RichView1->setTextCursor(cursor);
    ui->RichView1->ensureCursorVisible();
    // The point sits 2 pixels right of the cursor's centre, on the link's text, where a user would
    // click.
    const QPoint at = ui->RichView1->cursorRect(cursor).center() + QPoint(2, 0);

    // First the user says no, then yes.
    for (bool yes : {false, true}) {
        QString question;
        // The zero-delay timer runs inside the modal question's own event loop, which the click
        // starts. It reads the question's text and presses OK or Cancel by the button's object
        // name. `question` stays empty until then, which is what the wait after the click polls
        // for.
        QTimer::singleShot(0, [&] {
            processUntil([] { return QApplication::activeModalWidget() != nullptr; });
            auto* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            auto* buttons = dialog->findChild<QPushButton*>(yes ? "TntButtonOK" : "TntButtonCancel");
            question = dialog->findChild<QPlainTextEdit*>("TntMemo1")->toPlainText();
            buttons->click();
        });
        QTest::mouseClick(ui->RichView1->viewport(), Qt::LeftButton, {}, at);
        processUntil([&] { return !question.isEmpty(); });
        EXPECT_TRUE(question.contains("https://www.kavro.net/help/")) << question.toStdString();
    }
    // Only the "yes" pass may open the address, so exactly one URL is expected.
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl("https://www.kavro.net/help/"));
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    closeHelp(help);
    form.close();
}

// The topic on editing says what the menus do, and no more than they do:
// every group of commands is named, and no command moves a block.
TEST(HelpTest, EditingTopicNamesWhatTheMenusDo)
{
    test::PrivateUser user;
    makeClub(user);
    TestForm form;
    form.Start();
    TKavroHelpDialog* help = openHelp(form);
    ASSERT_NE(help, nullptr);
    auto* list = help->Form()->TntListBox;
    const QList<QListWidgetItem*> found = list->findItems("Editing a page", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // Clicks the row's centre as a user would, rather than setting the current row directly.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    // Lowercased, so every check below ignores case.
    const QString topic = help->Form()->RichView1->toPlainText().toLower();
    ASSERT_TRUE(topic.startsWith("editing a page"));
    for (const char* command : {"alt+m", "right click", "page", "heading", "picture", "text", "cut", "copy",
                                "paste", "bold", "italic", "align", "link", "remove a link", "size", "colour",
                                "crop", "rotate", "effects", "delete", "only block of a column", "themes"})
        EXPECT_TRUE(topic.contains(QLatin1String(command))) << command;
    // Word boundaries match "move" only as a whole word.
    EXPECT_FALSE(topic.contains(QRegularExpression("\\bmove\\b")));
    help->resize(742, 535);
    QDir().mkpath(KAVRO_ARTIFACTS_DIR);
    EXPECT_TRUE(help->grab().save(KAVRO_ARTIFACTS_DIR "/help-editing-a-page.png"));
    closeHelp(help);
    form.close();
}

TEST(HelpTest, OnlyWebAddressesAreOpened)
{
    struct Case {
        const char* tag;
        const char* opens;
    } cases[] = {
        {"www.kavro.net", "http://www.kavro.net"},
        {"https://www.kavro.net/a?b=c", "https://www.kavro.net/a?b=c"},
        {"HTTP://example.org", "HTTP://example.org"},
        {"file:///etc/passwd", ""},
        {"javascript://x%0aalert(1)", ""},
        {"mailto://someone@example.org", ""},
        {"smb://server/share", ""},
        {"", ""},
    };
    // A failing case prints its tag.
    for (const Case& c : cases)
        EXPECT_EQ(TKavroHelpDialog::LinkAddress(c.tag), c.opens) << c.tag;
}

TEST(HelpTest, DamagedListAndMissingTopicShowTheRightTexts)
{
    test::PrivateUser user;
    makeClub(user);
    {
        // The topic list and a damaged topic are written into the user's data container before the
        // program starts.
        TIFileManager data;
        ASSERT_EQ(data.SetWorkingSFS(user.DataContainer()).Status, fmsDone);
        // The list mixes a missing file, an element that is not a topic, a damaged topic, and a
        // topic with an unclosed child followed by one more topic.
        test::SaveBytes(data, "\\Help\\List.xml",
                        "<?xml version=\"1.0\"?><HelpTopics>"
                        "<topic title=\"Here\" filename=\"GettingStarted.rtf\"/>"
                        "<topic title=\"Gone\" filename=\"Gone.rtf\"/>"
                        "<note title=\"Not a topic\" filename=\"Note.rtf\"/>"
                        "<topic title=\"Damaged\" filename=\"Damaged.rtf\"/>"
                        "<topic title=\"Broken after\" filename=\"x.rtf\"><unclosed></topic>"
                        "<topic title=\"Never\" filename=\"y.rtf\"/></HelpTopics>");
        // The file stops mid-picture, and row 2 must still show something other than the
        // missing-topic text.
        test::SaveBytes(data, "\\Help\\Damaged.rtf", "{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"..\"}}{{{\\pict");
    }
    TestForm form;
    form.Start();
    TKavroHelpDialog* help = openHelp(form);
    ASSERT_NE(help, nullptr);
    auto* ui = help->Form();
    QStringList titles;
    for (int row = 0; row < ui->TntListBox->count(); ++row)
        titles << ui->TntListBox->item(row)->text();
    // Reading keeps "Broken after" but stops there, so "Never" is not listed, and "Not a topic" is
    // skipped.
    EXPECT_EQ(titles, QStringList({"Here", "Gone", "Damaged", "Broken after"}));
    // TopicFiles runs parallel to the rows, so row n shows the file at index n.
    EXPECT_EQ(help->TopicFiles, QStringList({"GettingStarted.rtf", "Gone.rtf", "Damaged.rtf", "x.rtf"}));

    // Gone.rtf was never stored, so its row shows MissingTopicText.
    ui->TntListBox->setCurrentRow(1);
    EXPECT_EQ(ui->RichView1->toPlainText(), TKavroHelpDialog::MissingTopicText);
    ui->TntListBox->setCurrentRow(0);
    EXPECT_TRUE(ui->RichView1->toPlainText().startsWith("Getting started"));
    ui->TntListBox->setCurrentRow(2);
    EXPECT_FALSE(ui->RichView1->toPlainText().contains(TKavroHelpDialog::MissingTopicText));
    closeHelp(help);

    // Without a list the window only asks for a topic.
    ASSERT_TRUE(form.Website().IFileManagerMain.DeleteFile("\\Help\\List.xml").Done());
    help = openHelp(form);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->Form()->TntListBox->count(), 0);
    EXPECT_EQ(help->Form()->RichView1->toPlainText(), TKavroHelpDialog::SelectTopicText);
    closeHelp(help);
    form.close();
}

} // namespace
} // namespace kavro

#include "HelpTest.moc"
