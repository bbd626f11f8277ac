/*
 * Only bytes 0x80..0x9F differ from their UTF-16 code unit, so conversion needs just a 32-entry
 * table. The lower-case table is built at compile time by inverting the shared upper-case table,
 * so folding in both directions and the comparison come from one mapping.
 */
#include "base/Win1252.h"

#include <array>

namespace kavro {

namespace {

// 0x80..0x9F; the undefined positions keep their own number.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<uint8_t, 256> makeLower()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i);
    constexpr auto up = kAnsiUpper;
    // The upper table maps 'a' to 'A', so lower of 'A' becomes 'a'; it maps 0xFF to 0x9F, so lower
    // of 0x9F becomes 0xFF.
    for (int i = 0; i < 256; ++i)
        if (up[i] != i)
            t[up[i]] = uint8_t(i);
    return t;
}

constexpr auto& kUpper = kAnsiUpper;
constexpr auto kLower = makeLower();

} // namespace

char16_t Win1252ToUnicode(uint8_t c)
{
    return (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : char16_t(c);
}

std::optional<uint8_t> UnicodeToWin1252(char16_t c)
{
    // Outside these ranges a code unit converts only if the table holds it, so anything above 0xFF
    // outside the table is refused.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return uint8_t(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return uint8_t(0x80 + i);
    return std::nullopt;
}

std::u16string FromWin1252(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(Win1252ToUnicode(uint8_t(c)));
    return out;
}

std::optional<std::string> ToWin1252(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        auto b = UnicodeToWin1252(c);
        if (!b)
            return std::nullopt;
        out.push_back(char(*b));
    }
    return out;
}

uint8_t AnsiLowerChar(uint8_t c) { return kLower[c]; }

std::string AnsiUpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(kUpper[uint8_t(c)]);
    return out;
}

std::string AnsiLowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(kLower[uint8_t(c)]);
    return out;
}

int AnsiCompareText(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // "abc" against "ABD" gives 'C' - 'D' = -1; for "ab" against "AbC" the prefix matches and
        // the shorter text orders first.
        int d = int(kUpper[uint8_t(a[i])]) - int(kUpper[uint8_t(b[i])]);
        if (d != 0)
            return d;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace kavro
