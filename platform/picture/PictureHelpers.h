// Picture helpers shared across the program: normalising a picture the user
// inserts, loading a picture with its alpha channel, and the multiply-divide
// that picture sizes are computed with.
#pragma once

#include "base/Stream.h"
#include "platform/picture/PictureLimits.h"

#include <QImage>
#include <QString>

namespace kavro {

// a * b / c rounded to the nearest integer (halves away from zero), with a
// 64-bit intermediate; -1 when c is 0 or the result does not fit an int.
int MulDiv(int a, int b, int c);

// Prepares a picture the user inserts: pictures wider than maxWidth are
// resampled to it (keeping their proportions), and the stream's content is
// replaced by the picture saved as PNG at compression level `quality` when
// `format` is ".png", else as JPEG at `quality` (format becoming ".jpg").
// A PNG kept as PNG within the width keeps its original bytes. Reports the
// final size. False, with the stream untouched, when there is no picture
// or it cannot be decoded or encoded; `why` then says why, when given.
bool NormalizePicture(TStream* picture, const QString& sourceFormat, QString& format,
                      int maxWidth, int quality, int& outWidth, int& outHeight,
                      TPictureRefusal* why = nullptr);

// The picture in the stream (from its start) with its alpha channel; false
// without a non-empty stream or when it cannot be decoded.
bool LoadBitmapWithAlpha(QImage& bitmap, TStream* picture);

} // namespace kavro
