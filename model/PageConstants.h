// Where the page puts each kind of block in its grid cell (border, margin
// and padding as the grid takes them), the size of a cleared page, and the
// limits of a page.
#pragma once

#include "model/GridLayerModel.h"

namespace kavro {

struct TBlockPlacement {
    int Border;
    TBoundRect Margin;
    TBoundRect Padding;
};

namespace pagelayout {
// The navigation bar spans both columns of row 0.
inline constexpr TBlockPlacement kNavBar{0, {12, 6, 12, 12}, {1, 0, 1, 0}};
// Headings and text blocks.
inline constexpr TBlockPlacement kTextMain{0, {12, 3, 12, 3}, {1, 0, 1, 0}};
inline constexpr TBlockPlacement kTextSide{0, {9, 3, 13, 3}, {1, 0, 1, 0}};
inline constexpr TBlockPlacement kPictureMain{0, {9, 3, 9, 3}, {1, 0, 1, 0}};
inline constexpr TBlockPlacement kPictureSide{0, {6, 3, 10, 3}, {1, 0, 1, 0}};
// The picture block's own space around its picture.
inline constexpr int kPicturePadding = 3;

// A cleared page: two columns of these widths and one row.
inline constexpr int kMainColumnWidth = 536;
inline constexpr int kSideColumnWidth = 219;

// Blocks of a page, both columns together: refused from kBoxLimit on,
// a warning when the page holds exactly one of the kBoxWarnings.
inline constexpr int kBoxLimit = 80;
inline constexpr int kBoxWarnings[] = {60, 70};

// Pictures the user inserts are kept at most this wide, PNG at this level
// or JPEG at this quality.
inline constexpr int kOriginalMaxWidth = 1024;
inline constexpr int kOriginalPngLevel = 6;
inline constexpr int kOriginalJpegQuality = 90;

// The page preview: this wide, a band of the page in the proportion
// kPreviewWidth : kPreviewHeight, JPEG at this quality; the band starts
// this far above the page's blocks.
inline constexpr int kPreviewWidth = 550;
inline constexpr int kPreviewHeight = 334;
inline constexpr int kPreviewJpegQuality = 100;
inline constexpr int kPreviewTopGap = 10;

// Timers of the page, in milliseconds.
inline constexpr int kSavePageDelay = 1000;
inline constexpr int kCreatePageDelay = 12;
} // namespace pagelayout

} // namespace kavro
