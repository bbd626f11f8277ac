// What a theme may ask for. Themes come from elsewhere (theme packages,
// websites made on other computers), and reading one must never cost more
// than a theme the program itself makes: every reader of a theme folder and
// of a theme package refuses what lies beyond these limits, and the theme
// editor and the new-theme wizard never make more.
#pragma once

#include "store/ReadCeilings.h"

#include <cstdint>

namespace kavro {

// Banner layers over the background; of them pictures at most
// kMaxBannerPictures. The editor refuses to add more.
inline constexpr int kMaxBannerItems = 32;
inline constexpr int kMaxBannerPictures = 8;

// Characters of one banner text (the editor's label field takes no more).
// Text layers are drawn at least 100 points high before they are scaled,
// so their length is what drawing one costs.
inline constexpr int kMaxBannerTextLength = 100;
// Characters of the theme's name (it also becomes the first banner text
// and the name of an exported package) and of its author, copyright, web
// address, comment and key words, and of a text layer's font name.
inline constexpr int kMaxThemeNameLength = 100;
inline constexpr int kMaxThemeTextLength = 1000;
static_assert(kMaxThemeNameLength <= kMaxBannerTextLength);

// Stored files of a theme folder, as the store reads them (ReadCeilings.h).
// A document with every layer and text at its limit stays well below its
// bound.
inline constexpr int64_t kMaxThemeDocumentBytes = readceiling::kThemeDocument.Bytes;
// The flattened banner: the editor writes at most 761 x 249 pixels; a
// little room is left for banners made by other tools.
inline constexpr int kMaxBannerImageWidth = 1024;
inline constexpr int kMaxBannerImageHeight = 512;
inline constexpr int64_t kMaxBannerImageBytes = readceiling::kBanner.Bytes;
// A banner picture as shown, or its original (at most 1024 pixels wide as
// the editor keeps it): less than a picture of a page may be.
inline constexpr int64_t kMaxThemePictureBytes = 16 * readceiling::kMB;
static_assert(kMaxThemePictureBytes <= readceiling::kPicture.Bytes);

// A theme package file: a document, a banner, and a picture and its
// original for every picture layer, with room for the container's own
// pages.
inline constexpr int64_t kMaxThemePackageBytes =
    (kMaxThemeDocumentBytes + kMaxBannerImageBytes + 2 * kMaxBannerPictures * kMaxThemePictureBytes) * 9 / 8;

} // namespace kavro
