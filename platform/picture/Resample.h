// Resampling a picture to a new size with our own separable filters:
// Lanczos3 (windowed sinc, three lobes), bilinear (triangle) and nearest.
// Reductions widen the filter to the scale factor, so every source pixel
// contributes; colours are weighted by alpha, so transparent pixels do not
// bleed their colour into the edge of a picture.
#pragma once

#include <QImage>

namespace kavro {

enum class TResampleFilter { Nearest, Bilinear, Lanczos3 };

// The picture resampled to width x height (each at least 1). The result is
// ARGB32 when the source has an alpha channel, else RGB32; null for a null
// source.
QImage ResamplePicture(const QImage& source, int width, int height, TResampleFilter filter);

} // namespace kavro
