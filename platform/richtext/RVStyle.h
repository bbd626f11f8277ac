// Style sheets of rich text: numbered text styles and paragraph styles.
//
// Items refer to styles by number, so a document must be read with the
// sheet it was written with. The program has two sheets: RVStyleText for
// text blocks and the navigation bar, RVStyleHeading for heading blocks.
#pragma once

#include "platform/Color.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace kavro {

// Colours are the class library's (platform/Color.h).
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clInfoBk = 0x80000018;     // the system's info background
inline constexpr TColor kLinkColor = 0x00C5661A;   // links in links mode

using TFontStyles = uint8_t;
enum : TFontStyles { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TFontInfo {
    QString StyleName;
    QString FontName = QStringLiteral("Arial");
    int Size = 10;  // points
    TFontStyles Style = 0;
    TColor Color = clBlack;
    TColor HoverColor = 0x1FFFFFFF;
    int VShift = 0;  // percent of the line: above 0 raised, below 0 lowered
    bool Jump = false;  // a hyperlink style
    bool Unicode = false;
    bool Standard = true;  // false for styles added by style conversion

    // Same font name (without regard to case), size, emphasis, colour, shift
    // and link flag.
    bool IsSameLook(const TFontInfo& other) const;
    bool operator==(const TFontInfo&) const = default;
};

enum TRVAlignment { rvaLeft, rvaRight, rvaCenter, rvaJustify };

struct TParaInfo {
    QString StyleName;
    TRVAlignment Alignment = rvaLeft;
    int LineSpacing = 100;  // percent
    bool Standard = true;
    bool operator==(const TParaInfo&) const = default;
};

struct TRVStyle {
    QString Name;  // the component name written into style sections
    QList<TFontInfo> TextStyles;
    QList<TParaInfo> ParaStyles;
    // Code page of 8-bit text: 65001 (UTF-8) or 1252.
    int DefCodePage = 1252;
    TColor HoverColor = 0x1FFFFFFF;

    // Index of a style with that exact name; -1 when none.
    int FindTextStyleByName(const QString& name) const;
    int FindParaStyleByName(const QString& name) const;
};

// The main window's two sheets.
TRVStyle MakeRVStyleText();
// The heading sheet: the three sizes "Heading - Regular", "Heading - Small"
// and "Heading - ExtraSmall" (bold), then, size after size, the looks bold,
// italic and plain commands give a heading: bold italic, plain, italic. A
// heading's file names its styles by number only, so every run must number
// them alike: the sheet holds them all from the start, and a conversion
// never appends one.
TRVStyle MakeRVStyleHeading();
// The number of heading sizes, and the size (0, 1 or 2) of a heading style;
// a style number below 0 (none) stays as it is.
inline constexpr int kHeadingSizeCount = 3;
inline int HeadingSizeOf(int styleNo)
{
    return styleNo < 0 ? styleNo : styleNo % kHeadingSizeCount;
}

// Style sections carry the styles as a collection in the class library's
// component-stream encoding: the byte 14, then per style a list of
// published properties (name, typed value) ended by 0, then 0.
QByteArray EncodeTextStyles(const QList<TFontInfo>& styles);
QByteArray EncodeParaStyles(const QList<TParaInfo>& styles);
// False when the data is not such a collection; properties it does not
// know are skipped.
bool DecodeTextStyles(const QByteArray& data, QList<TFontInfo>& styles);
bool DecodeParaStyles(const QByteArray& data, QList<TParaInfo>& styles);

} // namespace kavro
