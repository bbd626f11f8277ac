// The program's own drawings, kept as SVG documents: the application icon
// and the toolbar's glyphs, drawn at the size a window asks for.
#pragma once

#include <QByteArray>
#include <QImage>

namespace kavro {

// The document drawn over a transparent square of `size` pixels; a null
// image when the document cannot be read.
QImage RenderSvgImage(const QByteArray& svg, int size);

} // namespace kavro
