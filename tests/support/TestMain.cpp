// Test entry point. GUI test programs need a QApplication on the offscreen
// platform, and the platform must be chosen before the application exists.
#include <gtest/gtest.h>
#include <cstdlib>

#ifdef KAVRO_TEST_GUI
#include <QApplication>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef KAVRO_TEST_GUI
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
#else
    return RUN_ALL_TESTS();
#endif
}
