// The application object's guard: a handler that throws is reported, and
// the window it belongs to lives on and keeps taking events. The guard is
// the application itself, so this program makes its own.
#include "platform/app/GuardedApplication.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace kavro {
namespace {

TGuardedApplication* g_app = nullptr;

// Throws from its mouse handler on the first press; counts every press.
class Fragile : public QWidget {
public:
    int Presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        if (++Presses == 1)
            throw std::runtime_error("the handler failed");
    }
};

TEST(GuardedApplicationTest, AThrowingHandlerIsReportedAndTheWindowLivesOn)
{
    QStringList reported;
    g_app->ReportFailure = [&](const QString& text) { reported << text; };

    Fragile window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(&window, Qt::LeftButton);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains("the handler failed")) << reported[0].toStdString();
    EXPECT_TRUE(reported[0].contains("Kavro goes on running."));
    // The window is still there and takes the next click.
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_EQ(window.Presses, 2);
    EXPECT_EQ(reported.size(), 1);

    // A timer's handler that runs out of memory, and one that throws
    // something that is no exception class at all.
    QTimer::singleShot(0, [] { throw std::bad_alloc(); });
    QTimer::singleShot(0, [] { throw 42; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.size() >= 3; }, 5000))
        << "the timers' failures were not both reported";
    ASSERT_EQ(reported.size(), 3);
    EXPECT_TRUE(reported[1].contains("not enough memory")) << reported[1].toStdString();
    EXPECT_TRUE(reported[2].contains("unknown kind")) << reported[2].toStdString();
}

// A failure while the report of another is being shown is not stacked on
// top of it (a handler that throws on every repaint would open box after
// box).
TEST(GuardedApplicationTest, AFailureDuringAReportIsNotReportedAgain)
{
    int reports = 0;
    bool reportClosed = false;
    // Outlives the test: a handler left over by a failing run still counts.
    static int thrown = 0;
    thrown = 0;
    g_app->ReportFailure = [&](const QString&) {
        ++reports;
        // The report's own event loop runs the next failing handler.
        QTimer::singleShot(0, [] {
            ++thrown;
            throw std::runtime_error("again");
        });
        EXPECT_TRUE(QTest::qWaitFor([] { return thrown == 2; }, 5000))
            << "the handler that fails during the report never ran";
        reportClosed = true;
    };
    QTimer::singleShot(0, [] {
        ++thrown;
        throw std::runtime_error("first");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reportClosed; }, 5000)) << "the first failure was never reported";
    EXPECT_EQ(reports, 1);
}

} // namespace
} // namespace kavro

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavro::TGuardedApplication app(argc, argv);
    kavro::g_app = &app;
    return RUN_ALL_TESTS();
}
