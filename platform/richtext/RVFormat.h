// Byte layout of RVF, the stored form of rich text, in one place: record
// kinds, item options, option sets of the writer and reader, line ends.
//
// An RVF file is a sequence of records. A record is one header line (8-bit
// text, fields separated by single blanks, ended by CR LF) and as many data
// lines as its header's count announces. Text lines of UTF-16 items end in
// the unit U+2029; bodies in binary mode are a 32-bit little-endian length
// and that many bytes, with no line end.
#pragma once

#include <cstdint>

namespace kavro {

// Kinds of records, by the first header field (0 or more: text items).
enum : int {
    rvsBreak = -1,
    rvsCheckpoint = -2,
    rvsPicture = -3,
    rvsHotspot = -4,
    rvsComponent = -5,
    rvsBullet = -6,
    rvsBack = -7,
    rvsVersionInfo = -8,
    rvsDocProperty = -9,
    rvsHotPicture = -10,
    rvsListMarker = -11,
    rvsTable = -60,
};

// Sub-kinds of document-level sections (kind -9).
enum : int {
    rvfsubTextStyles = 1,
    rvfsubParaStyles = 2,
    rvfsubLayout = 3,
    rvfsubListStyles = 4,
    rvfsubDocProperties = 5,
    rvfsubPrevMarkers = 6,
};

// Item options; the low four bits travel in the header.
using TRVItemOptions = uint8_t;
enum : TRVItemOptions {
    rvioSameAsPrev = 1 << 0,
    rvioPageBreakBefore = 1 << 1,
    rvioBR = 1 << 2,
    rvioUnicode = 1 << 3,
};
inline constexpr TRVItemOptions kRVFSavedOptionBits = 0x0F;

// Options of the writer and reader, in bit order.
using TRVFOptions = uint16_t;
enum : TRVFOptions {
    rvfoSavePicturesBody = 1 << 0,
    rvfoSaveControlsBody = 1 << 1,
    rvfoIgnoreUnknownPicFmt = 1 << 2,
    rvfoIgnoreUnknownCtrls = 1 << 3,
    rvfoConvUnknownStylesToZero = 1 << 4,
    rvfoConvLargeImageIdxToZero = 1 << 5,
    rvfoSaveBinary = 1 << 6,
    rvfoUseStyleNames = 1 << 7,
    rvfoSaveBack = 1 << 8,
    rvfoLoadBack = 1 << 9,
    rvfoSaveTextStyles = 1 << 10,
    rvfoSaveParaStyles = 1 << 11,
    rvfoSaveLayout = 1 << 12,
    rvfoLoadLayout = 1 << 13,
    rvfoSaveDocProperties = 1 << 14,
    rvfoLoadDocProperties = 1 << 15,
};
// The editor's defaults; text blocks and the navigation bar add
// rvfoSaveTextStyles.
inline constexpr TRVFOptions kDefaultRVFOptions = 0xC043;
inline constexpr TRVFOptions kTextBlockRVFOptions = kDefaultRVFOptions | rvfoSaveTextStyles;

// How style sections found in a file are used. The program reads with
// rvf_sIgnore: the document keeps the reading editor's sheets.
enum TRVFReaderStyleMode { rvf_sIgnore, rvf_sInsertMap, rvf_sInsertMerge };

enum TRVFSaveScope { rvfss_Full, rvfss_Selection, rvfss_Page };

// Warnings of one read, as bits.
using TRVFWarnings = uint16_t;
enum : TRVFWarnings {
    rvfwUnknownPicFmt = 1 << 0,
    rvfwUnknownCtrls = 1 << 1,
    rvfwConvUnknownStyles = 1 << 2,
    rvfwConvLargeImageIdx = 1 << 3,
    rvfwConvToUnicode = 1 << 4,
    rvfwConvFromUnicode = 1 << 5,
    rvfwInvalidPicture = 1 << 6,
    rvfwUnknownStyleProperties = 1 << 7,
};

// Format field of a header.
enum : int {
    rvfFormatBinary = 0,        // text items in binary mode, 8-bit text
    rvfFormatBinaryBody = 2,    // non-text items and sections: binary body
    rvfFormatHexBody = 0,       // non-text items: hexadecimal body line
    rvfFormatNoBody = 1,        // non-text items: body not saved
    rvfFormatUnicodeHex = 3,    // text mode, Unicode text as hexadecimal
};

inline constexpr int kRVFVersionMajor = 1;
inline constexpr int kRVFVersionMinor = 3;

inline constexpr char kRVFLineEnd[] = "\r\n";
inline constexpr char16_t kRVFUnicodeLineEnd = 0x2029;  // bytes 29 20

// The class library's colour "none"; a break line of that colour takes the
// colour of text style 0.
inline constexpr uint32_t clNone = 0x1FFFFFFF;

// First byte of a collection in the component-stream encoding.
inline constexpr uint8_t kCollectionMarker = 14;

} // namespace kavro
