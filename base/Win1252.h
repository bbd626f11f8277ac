// Windows-1252 text: the 8-bit encoding of names inside a container.
//
// One fixed table, independent of the locale, serves conversion and case
// folding, so that a container's names compare the same on every machine.
// A UTF-16 text that has no Windows-1252 form is refused, never turned into
// "?": a silently changed name would address another file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavro {

// UTF-16 code unit of one Windows-1252 byte. The five bytes the code page
// leaves undefined map to the C1 control with the same number, so every byte
// string round-trips.
char16_t Win1252ToUnicode(uint8_t c);
// Byte for one UTF-16 code unit; nullopt when it has none.
std::optional<uint8_t> UnicodeToWin1252(char16_t c);

std::u16string FromWin1252(std::string_view text);
// nullopt when any character cannot be converted.
std::optional<std::string> ToWin1252(std::u16string_view text);

namespace detail {
constexpr std::array<uint8_t, 256> makeAnsiUpper()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i);
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = uint8_t(c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7)
            t[c] = uint8_t(c - 32);
    t[0x9A] = 0x8A;
    t[0x9C] = 0x8C;
    t[0x9E] = 0x8E;
    t[0xFF] = 0x9F;
    return t;
}
} // namespace detail

// Case mapping of single characters (a-z, the Latin-1 letters, and the
// letters 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E, 0x9F/0xFF). The upper-case table
// is here for the name hashing and comparing of every directory lookup.
inline constexpr std::array<uint8_t, 256> kAnsiUpper = detail::makeAnsiUpper();
inline uint8_t AnsiUpperChar(uint8_t c) { return kAnsiUpper[c]; }
uint8_t AnsiLowerChar(uint8_t c);
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// Case-insensitive comparison: <0, 0 or >0 by the first character whose
// upper-case forms differ, a shorter text ordering first.
int AnsiCompareText(std::string_view a, std::string_view b);
inline bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

} // namespace kavro
