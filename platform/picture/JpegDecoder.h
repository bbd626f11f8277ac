// JPEG decoding through libjpeg-turbo, with its work bounded: the header is
// checked before any pixel is made, every scan is counted as it begins, and
// the decoder can give pictures at a reduced scale (its DCT scaling).
#pragma once

#include "platform/picture/PictureCodec.h"

namespace kavro {

// Size and refusal from the header alone (the markers up to the first
// scan); the size is as the picture shows, its EXIF orientation applied.
TPictureHeader ReadJpegHeader(const QByteArray& data);

TDecodedPicture DecodeJpeg(const QByteArray& data, const TDecodeLimits& limits);

} // namespace kavro
