// The most one read may take from a store, by what is read.
//
// A stored file names its own size, and a compressed one can unpack a few
// kilobytes into gigabytes, so a file that came from elsewhere (a theme
// package, a website made on another computer) is read with a ceiling that
// fits what it is read as. Each ceiling lies well above anything the program
// itself writes of that kind, and far below what would hurt the machine.
#pragma once

#include <cstdint>
#include <string>

namespace kavro {

struct TReadCeiling {
    int64_t Bytes;     // the most the file may hold once unpacked
    const char* What;  // what it is read as, for the message: "page document"
};

// Why a file was refused: "is too large for a page document: it holds more
// than 16 MB". The caller puts the file's name in front.
std::string CeilingRefusal(const TReadCeiling& Ceiling);

namespace readceiling {

inline constexpr int64_t kMB = 1048576;

// A page's title, key words, summary and block lists; the page holds at most
// 80 blocks, the texts are the user's.
inline constexpr TReadCeiling kPageDocument{16 * kMB, "page document"};
// A block's property document: its fixed attributes and its link list.
inline constexpr TReadCeiling kBlockDocument{4 * kMB, "block document"};
// The rich text of a heading, a text block or the navigation bar.
inline constexpr TReadCeiling kRichText{32 * kMB, "rich text"};
// The navigation bar's document: one entry a page.
inline constexpr TReadCeiling kNavBarDocument{4 * kMB, "navigation bar document"};
// The navigation bar's rich text: shown above every page, formatted again
// at every turn between links mode and edit mode, and written into every
// generated page, all in one turn of the window's event loop. The program
// builds a bar with a link for each section of a new website, and links are
// added one at a time; 2,000 links (a link and the blanks after it are two
// entries, items of the rich text) fill some 250 lines of a 762-pixel bar,
// far beyond any bar a website shows, and are about the most the window
// lays out within a tenth of a second. The bytes leave room for link texts
// of some 80 characters, and bound the text of a bar of few entries.
inline constexpr int kNavBarEntries = 4000;
inline constexpr TReadCeiling kNavBar{256 * 1024, "navigation bar"};
// ApplicationData.xml, Profile.xml, ServerSettings.xml, ProxySettings.xml.
inline constexpr TReadCeiling kSettings{1 * kMB, "settings file"};
// A theme document: its texts, colours and banner layers.
inline constexpr TReadCeiling kThemeDocument{1 * kMB, "theme document"};
// A theme's flattened banner image, 762 pixels wide as the editor makes it.
inline constexpr TReadCeiling kBanner{8 * kMB, "banner image"};
// A picture: a block's sized pictures, the original of an inserted picture
// (at most 1024 pixels wide), a page preview, a banner layer.
inline constexpr TReadCeiling kPicture{64 * kMB, "picture"};
// A help topic with its pictures.
inline constexpr TReadCeiling kHelpTopic{64 * kMB, "help topic"};
// Any stored file at all: what a file layer reads when the caller names no
// ceiling, and the most an export writes out of one file.
inline constexpr TReadCeiling kAnyStoredFile{256 * kMB, "stored file"};

} // namespace readceiling

} // namespace kavro
