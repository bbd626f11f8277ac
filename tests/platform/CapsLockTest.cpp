// The Caps Lock state behind the password fields' warning: read from the X
// server at once where Qt runs on X11, else from the keys typed.
#include "platform/app/CapsLock.h"
#include "tests/support/X11Keyboard.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(CapsLockTest, WhereTheWindowSystemCannotTellTheKeysTypedDo)
{
    SetCapsLockReader([] { return std::optional<bool>(); });
    const struct {
        int key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
        bool on;
    } keys[] = {
        {Qt::Key_A, "A", Qt::NoModifier, true},      // capital without Shift
        {Qt::Key_1, "1", Qt::NoModifier, true},      // no letter: unchanged
        {Qt::Key_A, "A", Qt::ShiftModifier, false},
        {Qt::Key_A, "a", Qt::ShiftModifier, true},
        {Qt::Key_CapsLock, "", Qt::NoModifier, false},  // the key itself toggles
        {Qt::Key_CapsLock, "", Qt::NoModifier, true},
        {Qt::Key_Adiaeresis, "\xc3\xa4", Qt::NoModifier, false},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.text);
        const QKeyEvent event(QEvent::KeyPress, k.key, k.modifiers, QString::fromUtf8(k.text));
        NoteCapsLockKey(event);
        EXPECT_EQ(CapsLockOn(), k.on);
    }

    // What the window system says wins over any guess.
    SetCapsLockReader([] { return std::optional<bool>(true); });
    EXPECT_TRUE(CapsLockOn());
    SetCapsLockReader({});
}

// Run on Xvfb by its own test entry (see CMakeLists.txt).
TEST(CapsLockX11Test, TheXServersLockIsReadBeforeAnyKeyIsTyped)
{
    if (!test::SetX11CapsLock(false))
        GTEST_SKIP() << "needs Qt on an X server";
    for (const bool on : {true, false, true, false}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(test::SetX11CapsLock(on));
        EXPECT_EQ(WindowSystemCapsLock(), std::optional<bool>(on));
        EXPECT_EQ(CapsLockOn(), on);
    }
}

} // namespace
} // namespace kavro
