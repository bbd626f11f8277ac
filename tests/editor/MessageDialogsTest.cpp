// The confirmation and message dialogs: their own texts, what callers may
// change, the answers Enter and Escape give, and that the texts the program
// shows fit their fixed places.
#include "controls/PageMessages.h"
#include "editor/dialogs/ConfirmationDialog.h"
#include "editor/dialogs/MessageDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace kavro {
namespace {

// The height the label's text needs, wrapped in its width.
int neededHeight(const QLabel& label)
{
    // The text is wrapped in the label's current width inside a box tall enough never to clip, so
    // the height returned is what the text needs.
    return QFontMetrics(label.font())
        .boundingRect(QRect(0, 0, label.width(), 100000), Qt::TextWordWrap, label.text())
        .height();
}

// Finds the named child of type T, a push button unless told otherwise, and records a test failure
// naming it when it is not there.
template <typename T = QPushButton>
T& part(QWidget& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(widget) << name;
    return *widget;
}

// Runs the dialog and presses a key in it once it shows.
int answer(QDialog& dialog, Qt::Key key)
{
    // The key press is queued on a zero timer so it arrives after exec() has started its own loop;
    // exec() then returns the answer that key gave.
    QTimer::singleShot(0, &dialog, [&dialog, key] { QTest::keyClick(&dialog, key); });
    return dialog.exec();
}

TEST(ConfirmationDialog, OwnTextsAndWhatCallersChange)
{
    TConfirmationDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete"));
    EXPECT_EQ(dialog.Question(), QStringLiteral("Do you want to delete this Theme?"));
    EXPECT_EQ(part(dialog, "TntButtonOK").text(), QStringLiteral("Delete"));
    EXPECT_EQ(part(dialog, "TntButtonCancel").text(), QStringLiteral("Cancel"));
    // The dialog keeps a fixed size of 374 by 136.
    EXPECT_EQ(dialog.size(), QSize(374, 136));

    // Empty texts keep the form's own.
    const QString box = QStringLiteral("This action cannot be undone.\n\nAre you sure you want to delete this box?");
    // An empty title keeps the form's "Delete", while the non-empty question replaces the default
    // one.
    dialog.SetTexts(QString(), box);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete"));
    EXPECT_EQ(dialog.Question(), box);
    EXPECT_EQ(part(dialog, "TntButtonOK").text(), QStringLiteral("Delete"));
    // The long question must wrap inside the fixed label without needing more height than the
    // label has.
    EXPECT_LE(neededHeight(part<QLabel>(dialog, "TntLabel1")), part<QLabel>(dialog, "TntLabel1").height());
    // The third argument sets the OK button's text; here the empty question keeps the one set just
    // before, not the form's original.
    dialog.SetTexts(QStringLiteral("Remove"), QString(), QStringLiteral("Remove"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Remove"));
    EXPECT_EQ(dialog.Question(), box);
    EXPECT_EQ(part(dialog, "TntButtonOK").text(), QStringLiteral("Remove"));

    // Enter accepts and Escape rejects, and the same dialog can be run again after it has closed.
    EXPECT_EQ(answer(dialog, Qt::Key_Return), QDialog::Accepted);
    EXPECT_EQ(answer(dialog, Qt::Key_Escape), QDialog::Rejected);
    // The artifacts folder is made first, because saving the picture does not create it.
    QDir().mkpath(QStringLiteral("artifacts"));
    dialog.grab().save(QStringLiteral("artifacts/confirmation-dialog.png"));
}

TEST(MessageDialog, ShowsTheCallersTextAsItIs)
{
    const struct {
        const char* caption;
        const char* text;
    } messages[] = {
        {pagemsg::kPageFullCaption, pagemsg::kPageFullText},
        {pagemsg::kAlmostFullCaption, pagemsg::kAlmostFullText},
        // An ampersand is a character, not a letter mark.
        {"Links", "Pages & links"},
    };
    for (const auto& m : messages) {
        SCOPED_TRACE(m.caption);
        TMessageDialog dialog;
        dialog.SetMessage(QString::fromUtf8(m.caption), QString::fromUtf8(m.text));
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(m.caption));
        EXPECT_EQ(dialog.Text(), QString::fromUtf8(m.text));
        // Plain text format shows the caller's text as typed, so "&" stays a character.
        EXPECT_EQ(part<QLabel>(dialog, "TntLabelText").textFormat(), Qt::PlainText);
        EXPECT_LE(neededHeight(part<QLabel>(dialog, "TntLabelText")), part<QLabel>(dialog, "TntLabelText").height());
        // The dialog sits at a fixed place on screen, 350,314.
        EXPECT_EQ(dialog.pos(), QPoint(350, 314));
        EXPECT_EQ(part(dialog, "TntButtonOK").text(), QStringLiteral("OK"));
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Return); });
        // ShowMessageDialog runs the dialog modally; the Return press queued above closes it, and
        // the result is read afterwards.
        dialog.ShowMessageDialog(QString::fromUtf8(m.caption), QString::fromUtf8(m.text));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // This compares pointers, which match for the entry that holds that same constant, so only
        // the page-full message is kept as a picture.
        if (m.text == pagemsg::kPageFullText)
            dialog.grab().save(QStringLiteral("artifacts/message-dialog.png"));
    }
}

} // namespace
} // namespace kavro
