// The Caps Lock state, for the warning beside a password field. The window
// system is asked where it can tell (X11: the keyboard's locked modifiers,
// so the warning can show as soon as the field is entered); where it
// cannot (offscreen, Wayland), the keys the fields have seen tell: a letter
// whose case disagrees with Shift means Caps Lock is on, and the Caps Lock
// key itself toggles what is known.
#pragma once

#include <functional>
#include <optional>

class QKeyEvent;

namespace kavro {

// Caps Lock is toggled on.
bool CapsLockOn();
// A key pressed in a password field, for the fallback.
void NoteCapsLockKey(const QKeyEvent& key);
// What the window system says, or nothing where it cannot tell.
std::optional<bool> WindowSystemCapsLock();

// Tests set the state the window system reports (nothing: it cannot tell);
// an empty function brings the real reading back.
void SetCapsLockReader(std::function<std::optional<bool>()> reader);

} // namespace kavro
