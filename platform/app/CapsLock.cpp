/*
 * Answers from the window system when it can, and otherwise falls back on a guess kept in
 * g_guessed, which NoteCapsLockKey updates from the keys password fields report. Tests replace the
 * window system through g_reader.
 */
#include "platform/app/CapsLock.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
// After every Qt header: Xlib's macros (None, Bool, KeyPress) clash with
// Qt's names.
#include <X11/XKBlib.h>
#endif

namespace kavro {

namespace {

bool g_guessed = false;
std::function<std::optional<bool>()> g_reader;

// Nothing without an X11 display, when Xkb can't report the core keyboard's state, or in a build
// without xcb.
std::optional<bool> askX11()
{
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    return (state.locked_mods & LockMask) != 0;
#else
    return std::nullopt;
#endif
}

} // namespace

std::optional<bool> WindowSystemCapsLock()
{
    return g_reader ? g_reader() : askX11();
}

bool CapsLockOn()
{
    return WindowSystemCapsLock().value_or(g_guessed);
}

void NoteCapsLockKey(const QKeyEvent& key)
{
    if (key.key() == Qt::Key_CapsLock) {
        g_guessed = !g_guessed;
        return;
    }
    const QString text = key.text();
    if (text.size() == 1 && text.at(0).toUpper() != text.at(0).toLower()) {
        const bool shift = key.modifiers().testFlag(Qt::ShiftModifier);
        // Caps Lock is on when the letter's case disagrees with Shift: "a" with Shift, or "A"
        // without.
        g_guessed = text.at(0).isUpper() != shift;
    }
}

void SetCapsLockReader(std::function<std::optional<bool>()> reader)
{
    g_reader = std::move(reader);
}

} // namespace kavro
