// What a picture from elsewhere (a website, a theme package, the user's
// disk) may ask of the decoder, and the words that say why one was refused.
// Every decode holds to these limits: the work a picture costs is bounded by
// its size, whatever its bytes say.
#pragma once

#include <QString>

#include <cstdint>

namespace kavro {

namespace picturelimit {

// Largest picture decoded: 64 million pixels (8192 x 8192), 256 MB as 32-bit
// pixels, so that a 48-megapixel photograph is read and a forged header
// cannot ask for gigabytes.
inline constexpr int64_t kMaxPixels = int64_t(1) << 26;
// Scans of a progressive JPEG. Encoders write about ten; a file with
// thousands repeats them only to make the decoder work.
inline constexpr int kMaxScans = 500;
// Passes over the picture's samples, all its scans together: a progressive
// JPEG's ordinary scan script passes over each component four to six times.
inline constexpr int kMaxPasses = 16;
// Pictures up to this many pixels decode where they are asked for (a few
// milliseconds at most, every pass included); larger ones decode on a
// worker thread, so the window never waits on them.
inline constexpr int64_t kQuickPixels = int64_t(1) << 20;

} // namespace picturelimit

// Why a picture was not decoded.
enum class TPictureRefusal : uint8_t {
    None,
    Unreadable,    // no picture of a known format, or damaged
    TooLarge,      // beyond kMaxPixels, or beyond the size the caller allows
    TooManyPasses, // beyond kMaxScans or kMaxPasses
    Cancelled,     // its caller no longer wanted it
};

// The reason in the user's words, to follow "...: " ("it is too large").
QString PictureRefusalWords(TPictureRefusal refusal);

} // namespace kavro
