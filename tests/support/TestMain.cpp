// Test entry point. GUI test programs need a QApplication, on the offscreen
// platform unless KAVRO_TEST_PLATFORM names another, and the platform must
// be chosen before the application exists.
#include <gtest/gtest.h>
#include <cstdlib>

#ifdef KAVRO_TEST_GUI
#include <QApplication>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef KAVRO_TEST_GUI
    // The tests that run once more on Xvfb ask for X11 (see
    // kavro_x11_test); a platform the desktop session names is not taken.
    const char* chosen = getenv("KAVRO_TEST_PLATFORM");
    setenv("QT_QPA_PLATFORM", chosen && *chosen ? chosen : "offscreen", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
#else
    return RUN_ALL_TESTS();
#endif
}
