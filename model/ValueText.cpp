/*
 * Reads and writes the documents' number and colour texts without the user's locale. StrToInt and
 * StrToIntDef share decimalValue and differ only on failure. Colours are looked up in
 * kColourNames, by value or by name, before hexadecimal and decimal forms are tried. Text for
 * ASCII-only documents is percent-encoded over its UTF-8 bytes.
 */
#include "model/ValueText.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kavro {

namespace {

struct NamedColour {
    TColor Value;
    const char* Name;
};

// The colour names of the class library, in its own order; the first name
// of a value is the one written.
constexpr NamedColour kColourNames[] = {
    {0x000000, "clBlack"},     {0x000080, "clMaroon"},     {0x008000, "clGreen"},
    {0x008080, "clOlive"},     {0x800000, "clNavy"},       {0x800080, "clPurple"},
    {0x808000, "clTeal"},      {0x808080, "clGray"},       {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},       {0x00FF00, "clLime"},       {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},      {0xFF00FF, "clFuchsia"},    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},     {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},     {0xA4A0A0, "clMedGray"},
    {0xFF00000A, "clActiveBorder"},        {0xFF000002, "clActiveCaption"},
    {0xFF00000C, "clAppWorkSpace"},        {0xFF000001, "clBackground"},
    {0xFF00000F, "clBtnFace"},             {0xFF000014, "clBtnHighlight"},
    {0xFF000010, "clBtnShadow"},           {0xFF000012, "clBtnText"},
    {0xFF000009, "clCaptionText"},         {0xFF00001B, "clGradientActiveCaption"},
    {0xFF00001C, "clGradientInactiveCaption"}, {0xFF000011, "clGrayText"},
    {0xFF00000D, "clHighlight"},           {0xFF00000E, "clHighlightText"},
    {0xFF00001A, "clHotLight"},            {0xFF00000B, "clInactiveBorder"},
    {0xFF000003, "clInactiveCaption"},     {0xFF000013, "clInactiveCaptionText"},
    {0xFF000018, "clInfoBk"},              {0xFF000017, "clInfoText"},
    {0xFF000004, "clMenu"},                {0xFF00001E, "clMenuBar"},
    {0xFF00001D, "clMenuHighlight"},       {0xFF000007, "clMenuText"},
    {0xFF000000, "clScrollBar"},           {0xFF000015, "cl3DDkShadow"},
    {0xFF000016, "cl3DLight"},             {0xFF000005, "clWindow"},
    {0xFF000006, "clWindowFrame"},         {0xFF000008, "clWindowText"},
    {0x1FFFFFFF, "clNone"},                {0x20000000, "clDefault"},
};

// Thrown for any text StrToInt or StringToColor cannot read, with the text quoted in the message.
[[noreturn]] void notANumber(const QString& text)
{
    throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
}

} // namespace

bool IsDecimalNumber(const QString& text)
{
    // A single leading "-" is skipped; "-" alone or an empty text leaves no digits and is refused.
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    if (text.size() <= start)
        return false;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

bool IsBlockNumber(const QString& text)
{
    return !text.isEmpty() && !text.startsWith(u'-') && IsDecimalNumber(text);
}

namespace {

// Only texts IsDecimalNumber accepts reach toLongLong, so blanks, "+" and hexadecimal never parse.
// ok is false for digit runs beyond 64 bits, and the range check drops what fits 64 bits but not
// an int: "2147483648" gives nothing, while "-007" gives -7.
std::optional<int> decimalValue(const QString& text)
{
    if (!IsDecimalNumber(text))
        return std::nullopt;
    bool ok = false;
    const long long value = text.toLongLong(&ok, 10);
    if (!ok || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

} // namespace

int StrToInt(const QString& text)
{
    const std::optional<int> value = decimalValue(text);
    if (!value)
        notANumber(text);
    return *value;
}

int StrToIntDef(const QString& text, int fallback)
{
    return decimalValue(text).value_or(fallback);
}

QString FloatToStr(double value)
{
    // Zero, and negative zero, which compares equal to it, is written as "0" before printf could
    // give "-0".
    if (value == 0)
        return QStringLiteral("0");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    QString text = QString::fromLatin1(buffer);
    // The class library writes exponents without "+" and leading zeros.
    const qsizetype e = text.indexOf(u'E');
    // Example: 1.5e-7 prints as "1.5E-07"; the exponent loses its sign and leading zero, then gets
    // "-" back, giving "1.5E-7". 1e20 gives "1E20".
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(u'-');
        exponent.remove(0, (negative || exponent.startsWith(u'+')) ? 1 : 0);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        text = mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    return text;
}

float StrToFloatDef(const QString& text, float fallback)
{
    // Fixed "." whatever the user's locale: the documents are shared.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return fallback;
    return float(value);
}

QString ColorToString(TColor colour)
{
    // The first entry with the value wins. An unnamed value becomes "0x" and eight zero-padded
    // upper-case digits: 0x123456 gives "0x00123456".
    for (const NamedColour& named : kColourNames)
        if (named.Value == colour)
            return QString::fromLatin1(named.Name);
    return QStringLiteral("0x") + QStringLiteral("%1").arg(colour, 8, 16, QLatin1Char('0')).toUpper();
}

TColor StringToColor(const QString& text)
{
    // Names match case-insensitively, so "clwhite" reads as 0xFFFFFF.
    for (const NamedColour& named : kColourNames)
        if (text.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0)
            return named.Value;
    bool ok = false;
    qlonglong value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else if (text.startsWith(u'$'))
        value = text.mid(1).toLongLong(&ok, 16);
    else if (IsDecimalNumber(text))
        value = text.toLongLong(&ok, 10);
    // ok stays false for a text of none of the three forms, including "0x" with nothing after it.
    // Values from INT_MIN up to UINT_MAX are kept and cast to 32 bits, so "-1" reads as
    // 0xFFFFFFFF.
    if (!ok || value < INT_MIN || value > qlonglong(UINT_MAX))
        notANumber(text);
    return TColor(uint32_t(value));
}

QString TextToAsciiValue(const QString& text)
{
    QByteArray out;
    // Works on UTF-8 bytes, not characters: "é" is the bytes C3 A9 and becomes "%C3%A9". "%"
    // becomes "%25", so AsciiValueToText's percent decoding restores it exactly.
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127 && u != '%')
            out += c;
        else
            out += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
    }
    return QString::fromLatin1(out);
}

QString AsciiValueToText(const QString& value)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.toLatin1()));
}

QString PictureNameAsText(const QString& fileName)
{
    // Cuts the folder at the last "/" or "\". The extension goes only when the dot is not the
    // first character, so ".hidden" keeps its name and its dot later turns into a blank.
    QString name = fileName.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    QString words;
    for (const QChar c : name) {
        const bool separator = c == u'_' || c == u'-' || c == u'.' || c == u'+' || c.isSpace() || c.category() == QChar::Other_Control;
        // A run of separators gives one blank and a leading run gives none; a trailing blank is
        // trimmed, so "a__b--c.png" gives "a b c".
        if (separator) {
            if (!words.isEmpty() && !words.endsWith(u' '))
                words += u' ';
        } else {
            words += c;
        }
    }
    return words.trimmed();
}

} // namespace kavro
