// The X server's keyboard as a user leaves it, for tests that run on Xvfb.
#pragma once

namespace kavro::test {

// Locks or unlocks Caps Lock on the X server Qt runs on; false where Qt
// does not run on X11.
bool SetX11CapsLock(bool on);

} // namespace kavro::test
