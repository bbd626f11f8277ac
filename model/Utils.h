// Small helpers shared across the program: standard folders, normalising a
// picture the user inserts, loading a picture with its alpha channel, the
// old-system test, trimming text, and the multiply-divide that picture sizes
// are computed with.
#pragma once

#include "crypto/Stream.h"

#include <QImage>
#include <QString>

namespace kavro {

// a * b / c rounded to the nearest integer (halves away from zero), with a
// 64-bit intermediate; -1 when c is 0 or the result does not fit an int.
int MulDiv(int a, int b, int c);

// Folder numbers of the shell that the program asks for.
enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,         // documents
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_MYPICTURES = 0x0027,
};

// The folder as a path with a trailing separator (asPath), or its display
// name. An unknown folder number gives the desktop; throws EFileError when
// not even the desktop has a place.
QString GetSpecialFolderPath(int folder, bool asPath);

// Prepares a picture the user inserts: pictures wider than maxWidth are
// resampled to it (keeping their proportions), and the stream's content is
// replaced by the picture saved as PNG at compression level `quality` when
// `format` is ".png", else as JPEG at `quality` (format becoming ".jpg").
// A PNG kept as PNG within the width keeps its original bytes. Reports the
// final size. False, with the stream untouched, when there is no picture
// or it cannot be decoded or encoded.
bool NormalizePicture(TStream* picture, const QString& sourceFormat, QString& format,
                      int maxWidth, int quality, int& outWidth, int& outHeight);

// The picture in the stream (from its start) with its alpha channel; false
// without a non-empty stream or when it cannot be decoded.
bool LoadBitmapWithAlpha(QImage& bitmap, TStream* picture);

// True only on systems that need the 8-bit forms of file and text calls;
// never here.
bool IsOlderVersion();

// The text without the characters below code 33 at both ends.
QString TrimWideString(const QString& text);

} // namespace kavro
