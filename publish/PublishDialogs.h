// Helpers the publish windows share.
#pragma once

class QWidget;

namespace kavro {

// Centres a window on its owner, or on the screen without one.
void CenterOnOwner(QWidget* window);

} // namespace kavro
