// Editing operations on decoded pictures: crop, rotation, fills, canvas
// size, frames, soft shadows and alpha handling. Pictures come out as
// ARGB32 when they carry alpha and RGB32 otherwise.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace kavro {

// The rectangle clamped to the picture; an empty result (nothing of the
// rectangle inside the picture, or an empty rectangle) means the whole
// picture.
QRect ClampCrop(const QRect& crop, const QSize& picture);
QImage CropPicture(const QImage& picture, const QRect& crop);

// Turned counter-clockwise by `degrees` (clockwise when negative), on a
// canvas that holds the whole turned picture, the uncovered corners filled
// with `background`. Quarter turns move pixels exactly; other angles sample
// bilinearly when `antialias` is set, so the edges blend into the background.
QImage RotatePicture(const QImage& picture, double degrees, bool antialias,
                     const QColor& background);

void FillPicture(QImage& picture, const QColor& colour);
void FillPictureRect(QImage& picture, const QRect& rect, const QColor& colour);

// A canvas of width x height filled with `background`, the picture copied
// (not blended) into its middle; a smaller canvas cuts the picture.
QImage ResizeCanvas(const QImage& picture, int width, int height, const QColor& background);

// A frame of `size` pixels in `colour` along the four edges, inside the
// picture.
void DrawFrame(QImage& picture, int size, const QColor& colour);

bool HasAlpha(const QImage& picture);
// The picture merged onto an opaque background; RGB32.
QImage RemoveAlpha(const QImage& picture, const QColor& background);
// Everything outside `keep` made fully transparent; ARGB32.
QImage ClearOutside(const QImage& picture, const QRect& keep);

// A shadow of the picture's opaque shape laid under it: the alpha shape
// blurred with a Gaussian whose radius is `radius` pixels (0 = sharp),
// moved by the offset and coloured. The canvas does not grow; ARGB32.
QImage AddSoftShadow(const QImage& picture, double radius, int offsetX, int offsetY,
                     const QColor& colour);

} // namespace kavro
