// The kinds of block a page holds, stored by number in the block property
// documents and the page document.
#pragma once

#include <cstdint>

namespace kavro {

enum TIControlType : uint8_t {
    ictHeading = 100,
    ictText = 101,
    ictPicture = 102,
    ictNavBar = 106,
};

// Headings, text blocks and the navigation bar are rich-text editors.
inline bool IsTextControlType(TIControlType type)
{
    return type == ictHeading || type == ictText || type == ictNavBar;
}

} // namespace kavro
