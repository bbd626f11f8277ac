#include "editor/dialogs/RepairDialog.h"

#include "base/Stream.h"
#include "store/SingleFileSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace kavro {
namespace {

QProgressBar* bar(TRepairDialog& d) { return d.findChild<QProgressBar*>("ProgressBar1"); }
QPushButton* cancelButton(TRepairDialog& d) { return d.findChild<QPushButton*>("ButtonCancel"); }

// The text of the next message box, answered as the user would; empty when
// none shows within five seconds.
QString answerMessage()
{
    QString text;
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || answered)
            return;
        answered = true;
        text = box->text();
        box->accept();
    });
    poll.start();
    QElapsedTimer clock;
    clock.start();
    while (!answered && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return text;
}

TEST(RepairDialog, Layout)
{
    TRepairDialog d;
    EXPECT_EQ(d.windowTitle(), "Repair");
    EXPECT_EQ(d.size(), QSize(312, 139));
    EXPECT_EQ(d.pos(), QPoint(309, 351));
    EXPECT_EQ(d.font().pixelSize(), 11);
    EXPECT_FALSE(d.CancelFlag);
    struct Case {
        const char* name;
        QRect geometry;
        QString text;
    };
    const Case cases[] = {
        {"Label1", QRect(8, 8, 289, 13), "Repair progress:"},
        {"ProgressBar1", QRect(8, 32, 289, 41), ""},
        {"ButtonCancel", QRect(112, 80, 75, 25), "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* w = d.findChild<QWidget*>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), c.geometry);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), c.text);
        }
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), c.text);
        }
    }
    EXPECT_EQ(bar(d)->minimum(), 0);
    EXPECT_EQ(bar(d)->maximum(), 100);
}

// The bar follows the percentage rounded up; showing the window again starts
// it at 0; Cancel is answered from the next progress call on, and closing
// keeps processing events for half a second.
TEST(RepairDialog, ProgressCancelAndClose)
{
    TRepairDialog d;
    d.RepairStarted();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(bar(d)->value(), 0);
    const std::pair<double, int> steps[] = {{0, 0}, {0.01, 1}, {33.2, 34}, {99.5, 100}, {100, 100}};
    for (const auto& [percent, shown] : steps) {
        EXPECT_FALSE(d.RepairProgress(percent));
        EXPECT_EQ(bar(d)->value(), shown) << percent;
    }
    // A click waiting in the event queue is seen by the progress call that
    // processes it.
    QTimer::singleShot(0, cancelButton(d), &QPushButton::click);
    EXPECT_TRUE(d.RepairProgress(50));

    bool fired = false;
    QTimer::singleShot(100, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    d.RepairFinished();
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_TRUE(fired) << "events are processed while closing";
    EXPECT_FALSE(d.isVisible());
    d.show();
    EXPECT_EQ(bar(d)->value(), 0);
}

// The repair road from the file layer: a damaged document's Load repairs the
// container in the dialog the installed factory makes. A timer that loads
// the damaged document while the dialog processes events starts no second
// repair; Cancel pressed during the run leaves the container as it was.
TEST(RepairDialog, ShowsTheFileLayersRepair)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        test::TempDir dir;
        const std::string site = dir.file("site.qrz");
        const std::string marker(3000, 'D');
        TIFileManager fm;
        ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(site)).Status, fmsDone);
        for (const char* path : {"\\W\\P1.xml", "\\W\\P2.xml", "\\W\\C\\C1.xml"}) {
            TMemoryStream doc(std::vector<uint8_t>(marker.begin(), marker.end()));
            if (std::string(path) != "\\W\\P2.xml")
                doc = TMemoryStream(std::vector<uint8_t>{'o', 'k'});
            ASSERT_EQ(fm.Save(doc, path).Status, fmsDone);
        }
        (void)fm.SetWorkingSFS("");
        std::vector<uint8_t> bytes = test::readFileBytes(site);
        std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end())[9] ^= 0x10;
        test::writeFileBytes(site, bytes);
        ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(site)).Status, fmsDone);

        TRepairDialog::Install();
        std::vector<int> dialogsSeen;
        std::vector<int> values;
        std::vector<uint8_t> atStart;
        uint8_t nested = 0;
        QTimer::singleShot(0, [&] {
            const auto widgets = QApplication::topLevelWidgets();
            TRepairDialog* shown = nullptr;
            for (QWidget* w : widgets)
                if (auto* d = qobject_cast<TRepairDialog*>(w); d && d->isVisible())
                    shown = d;
            dialogsSeen.push_back(shown ? 1 : 0);
            if (!shown)
                return;
            atStart = test::readFileBytes(site);
            if (cancel) {
                cancelButton(*shown)->click();
            } else {
                TMemoryStream doc;
                nested = fm.Load(doc, "\\W\\P2.xml").Status;
                QObject::connect(bar(*shown), &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
            }
        });
        // A finished repair gives the document back, read from the rebuilt
        // container; a cancelled one leaves the load failed.
        TMemoryStream doc;
        EXPECT_EQ(fm.Load(doc, "\\W\\P2.xml").Status, cancel ? fmsFailed : fmsDone);
        TIFileManager::SetRepairObserverFactory(nullptr);

        EXPECT_EQ(dialogsSeen, std::vector<int>{1});
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        const std::vector<std::string> beside =
            cancel ? std::vector<std::string>{"site.qrz"} : std::vector<std::string>{"site.qrz", "site.qrz.damaged"};
        EXPECT_EQ(files, beside);
        const auto widgets = QApplication::topLevelWidgets();
        EXPECT_EQ(std::count_if(widgets.begin(), widgets.end(),
                                [](QWidget* w) { return qobject_cast<TRepairDialog*>(w) != nullptr; }),
                  0)
            << "the dialog is freed";
        if (cancel) {
            (void)fm.SetWorkingSFS("");
            EXPECT_EQ(test::readFileBytes(site), atStart);
            continue;
        }
        EXPECT_EQ(nested, fmsFailed);
        // Once the read is over, a message names what was damaged.
        const QString told = answerMessage();
        EXPECT_EQ(told, "The website file was damaged and has been repaired. Not everything could be kept as "
                        "it was:\n\nThe file \"P2.xml\": part of it was damaged; what could be read was kept.\n\n"
                        "The damaged file is kept as \"" +
                            QString::fromStdString(site) + ".damaged\"; you may delete it once you have checked "
                                                           "the website.");
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values.back(), 100);
        TMemoryStream again;
        EXPECT_EQ(fm.Load(again, "\\W\\P1.xml").Status, fmsDone);
        EXPECT_EQ(fm.Load(again, "\\W\\P2.xml").Status, fmsDone);
        EXPECT_EQ(again.Bytes().size(), marker.size());
    }
}

} // namespace
} // namespace kavro
