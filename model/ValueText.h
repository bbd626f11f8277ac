// Numbers and colours as the stored documents write them: strict decimal
// integers, floats in their shortest form with "." as separator, and colour
// texts (a colour name such as "clWhite", or "0x" and eight hexadecimal
// digits).
#pragma once

#include "base/Exception.h"
#include "model/PictureEffect.h"

#include <QString>

namespace kavro {

// A text that should hold a number or a colour and does not.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Decimal digits with an optional leading "-", fitting an int. Anything
// else (blanks, hexadecimal forms, signs elsewhere) throws EConvertError.
int StrToInt(const QString& text);
// The value of a text StrToInt reads, or `fallback` for any other text.
int StrToIntDef(const QString& text, int fallback);
bool IsDecimalNumber(const QString& text);
// A block number: one or more decimal digits and nothing else.
bool IsBlockNumber(const QString& text);

// Fifteen significant digits at most, trailing zeros dropped, "." as
// separator: 2.5 -> "2.5", 0 -> "0", 6 -> "6".
QString FloatToStr(double value);
// The value of a decimal number with "." as separator, or `fallback`.
float StrToFloatDef(const QString& text, float fallback);

// "clWhite" for a named colour, else "0x" + eight upper-case hex digits.
QString ColorToString(TColor colour);
// A colour name, "0x"/"$" hexadecimal or a decimal number; throws
// EConvertError otherwise.
TColor StringToColor(const QString& text);

// User text in a document written in US-ASCII (the block property
// documents): printable ASCII stands as it is, every other character as the
// %XX of its UTF-8 bytes, "%" itself as "%25"; read back exactly.
QString TextToAsciiValue(const QString& text);
QString AsciiValueToText(const QString& value);

// A picture's file name as words for those who can't see the picture:
// without its folder and extension, separators as blanks ("beach_at-dusk.jpg"
// gives "beach at dusk"); empty when nothing readable is left.
QString PictureNameAsText(const QString& fileName);

} // namespace kavro
