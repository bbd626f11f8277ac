// The text styles that the bold, italic, plain and link commands give to
// selected text. A command names a change (a conversion code); the style an
// item gets is the first style of the sheet that looks like the item's own
// style after that change, or a new style appended to the sheet. So the
// sheet grows by at most one style per distinct look, and a document keeps
// using the sheet's standard styles wherever one fits.
#pragma once

#include "platform/richtext/RVStyle.h"

namespace kavro {

// The conversion codes of the editing commands.
enum TStyleConversionCode : int {
    sccPlain = 0,       // bold and italic off
    sccBold = 1,        // bold on
    sccItalic = 2,      // italic on
    sccLinkOn = 3,      // underline on, jump on, red
    sccLinkOff = 4,     // underline off, jump off, black
};

// The number of the style that an item of `styleNo` gets under `userCode`.
// The style itself is tried first, then the sheet in order; without an
// equal style the changed copy is appended (not standard). A style number
// outside the sheet, or an unknown code, keeps the item's style.
int TextStyleConversion(TRVStyle& sheet, int styleNo, int userCode);

} // namespace kavro
