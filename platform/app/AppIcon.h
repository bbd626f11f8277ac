// The program's icon: one scalable picture, installed into the user's icon
// theme beside the desktop entry that names it, and used as the window icon.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>

namespace kavro {

// The name the desktop entry gives as its icon.
inline constexpr char kAppIconName[] = "kavro";

// The icon as an SVG document.
QByteArray AppIconSvg();
// The icon at the usual window-icon sizes, drawn when a size is asked for.
QIcon AppIcon();

} // namespace kavro
