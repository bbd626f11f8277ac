/*
 * Maps an item's style number and a command's conversion code to a style number of the same sheet,
 * appending at most one changed copy per call.
 */
#include "model/StyleConversion.h"

namespace kavro {

int TextStyleConversion(TRVStyle& sheet, int styleNo, int userCode)
{
    // An out-of-range number, such as -1 or the sheet's size, comes back unchanged.
    if (styleNo < 0 || styleNo >= sheet.TextStyles.size())
        return styleNo;
    TFontInfo wanted = sheet.TextStyles[styleNo];
    switch (userCode) {
    case sccPlain:
        wanted.Style &= TFontStyles(~(fsBold | fsItalic));
        break;
    case sccBold:
        wanted.Style |= fsBold;
        break;
    case sccItalic:
        wanted.Style |= fsItalic;
        break;
    case sccLinkOn:
        wanted.Style |= fsUnderline;
        wanted.Jump = true;
        wanted.Color = clRed;
        break;
    case sccLinkOff:
        wanted.Style &= TFontStyles(~fsUnderline);
        wanted.Jump = false;
        wanted.Color = clBlack;
        break;
    default:
        return styleNo;
    }
    // Trying the item's own style first keeps it when it already has the look, even if an earlier
    // style of the sheet looks the same.
    if (sheet.TextStyles[styleNo].IsSameLook(wanted))
        return styleNo;
    for (int i = 0; i < sheet.TextStyles.size(); ++i)
        if (sheet.TextStyles[i].IsSameLook(wanted))
            return i;
    // With a sheet of 5 styles the appended copy is number 5.
    wanted.Standard = false;
    sheet.TextStyles.append(wanted);
    return int(sheet.TextStyles.size()) - 1;
}

} // namespace kavro
