/*
 * Converts bytes to and from text forms and keeps the table of known forms. Each form is one
 * constant object whose StrTo encodes, ToStr decodes and IsValid screens input. The free functions
 * turn pointer-and-length input into a view, look the form up by number in a process-wide
 * registry, check the input, then convert. The registry is created on first use with the six
 * built-in forms and Base64 as the default. One mutex guards its list and default, and conversions
 * run outside the lock on the pointers it returned.
 */
#include "crypto/StringFormat.h"

#include <cstring>
#include <mutex>

namespace kavro {

namespace {

// Characters every table shares: those that may stand between groups of
// digits in text written by hand or wrapped in source code.
constexpr std::string_view kHexTable =
    "0123456789ABCDEF"
    "X$"
    " abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
// Only the first 16 characters differ, and those are what StrTo writes; the upper-case letters
// move into the accepted part, so text in either case passes IsValid.
constexpr std::string_view kHexLTable =
    "0123456789abcdef"
    "X$"
    " ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";
// The 64 Base64 digits, then '=' as padding, then separators IsValid accepts; ToStr keeps only the
// first 65.
constexpr std::string_view kMime64Table =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    "="
    " $()[]{},;:-_\\*\"'\t\n\r";
// The UU digits run from '`' for zero; space and line breaks lie past the first 64, so decoding
// skips them while IsValid accepts them.
constexpr std::string_view kUUTable =
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    " \t\n\r";
// XX inherits all of the UU code and differs only in this alphabet and its accepted characters.
constexpr std::string_view kXXTable =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    " \"()[]'\t\n\r";

// A length digit may name at most this many bytes, and StrTo starts a new line after each 45.
constexpr int kUULineBytes = 45;

// Searching only the first `count` characters keeps separators from decoding as values; absent
// gives -1.
int indexIn(std::string_view table, char c, size_t count)
{
    size_t p = table.substr(0, count).find(c);
    return p == std::string_view::npos ? -1 : int(p);
}

// ASCII only, so the result never depends on the locale.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Formats are stored as plain pointers, so each registered object must stay alive as long as
// lookups can return it.
struct Registry {
    std::mutex mutex;
    std::vector<TStringFormatClass> formats;
    TStringFormatClass defaultFormat = nullptr;

    Registry()
    {
        // Registration order here is the order GetStringFormats reports.
        formats = {&TStringFormat::Instance(), &TStringFormat_HEX::Instance(), &TStringFormat_HEXL::Instance(),
                   &TStringFormat_MIME64::Instance(), &TStringFormat_UU::Instance(), &TStringFormat_XX::Instance()};
        defaultFormat = &TStringFormat_MIME64::Instance();
    }

    // RegisterStringFormats replaces on a matching number, so at most one entry has each number.
    TStringFormatClass find(int number)
    {
        for (auto f : formats)
            if (f->Format() == number)
                return f;
        return nullptr;
    }
};

Registry& registry()
{
    // A function-local static is initialised once, even when threads race to the first call.
    static Registry r;
    return r;
}

std::string_view viewOf(const void* data, int length)
{
    // A null pointer or zero length gives an empty view, which every caller treats as nothing to
    // convert; a negative length runs to the first zero byte.
    if (!data || length == 0)
        return {};
    auto p = static_cast<const char*>(data);
    return length < 0 ? std::string_view(p, std::strlen(p)) : std::string_view(p, size_t(length));
}

// fmtDEFAULT resolves to the current default; fmtNONE is never registered and, like any unknown
// number, raises.
TStringFormatClass requireFormat(int format)
{
    TStringFormatClass f = StringFormat(format);
    if (!f)
        throw EStringFormat("String Format \"" + std::to_string(format) + "\" not exists.");
    return f;
}

std::string withName(const char* pattern, const std::string& name)
{
    std::string s(pattern);
    // The name replaces the first %s of the message.
    s.replace(s.find("%s"), 2, name);
    return s;
}

} // namespace

// ---- copy ----

std::string TStringFormat::ToStr(std::string_view text) const { return std::string(text); }
std::string TStringFormat::StrTo(std::string_view bytes) const { return std::string(bytes); }
bool TStringFormat::IsValid(std::string_view, bool) const { return true; }

const TStringFormat& TStringFormat::Instance()
{
    static const TStringFormat f;
    return f;
}

bool TStringFormatWithTable::IsValid(std::string_view data, bool toBytes) const
{
    // Only decoding is screened: each character must appear somewhere in the table, so one stray
    // character refuses the whole text before ToStr runs.
    if (!toBytes)
        return true;  // any bytes can be put into the format
    std::string_view table = CharTable();
    for (char c : data)
        if (table.find(c) == std::string_view::npos)
            return false;
    return true;
}

// ---- hexadecimal ----

std::string TStringFormat_HEX::StrTo(std::string_view bytes) const
{
    // The table's first 16 characters are the digits, so byte 0xAB gives "AB" through HEX and "ab"
    // through HEXL.
    std::string_view digits = CharTable().substr(0, 16);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string TStringFormat_HEX::ToStr(std::string_view text) const
{
    // Digits and the prefixes X and $ are looked up without regard to case;
    // the first prefix met starts the output afresh (so "0x" and "$" lead-ins
    // are skipped), later ones and all other characters are ignored.
    constexpr std::string_view lookup = "0123456789ABCDEFX$";
    std::string out;
    bool prefixSeen = false;
    int high = -1;
    // Example "0x1A2": '0' starts a pair, 'x' is the first prefix and resets, '1' and 'A' give
    // byte 0x1A, and the unpaired '2' is dropped when the loop ends.
    for (char c : text) {
        int i = indexIn(lookup, upperAscii(c), lookup.size());
        if (i < 0)
            continue;
        if (i >= 16) {
            if (!prefixSeen) {
                prefixSeen = true;
                // Resetting `high` too keeps the 0 of a "0x" lead-in from pairing with the first
                // real digit.
                out.clear();
                high = -1;
            }
            continue;
        }
        if (high < 0) {
            high = i;
        } else {
            out += char(high << 4 | i);
            high = -1;
        }
    }
    return out;
}

std::string_view TStringFormat_HEX::CharTable() const { return kHexTable; }
const TStringFormat_HEX& TStringFormat_HEX::Instance()
{
    static const TStringFormat_HEX f;
    return f;
}

std::string_view TStringFormat_HEXL::CharTable() const { return kHexLTable; }
const TStringFormat_HEXL& TStringFormat_HEXL::Instance()
{
    static const TStringFormat_HEXL f;
    return f;
}

// ---- Base64 ----

std::string TStringFormat_MIME64::StrTo(std::string_view bytes) const
{
    std::string_view alphabet = kMime64Table.substr(0, 64);
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto b = [&](size_t k) { return uint32_t(uint8_t(bytes[k])); };
    // Each 3 bytes make a 24-bit value written as four 6-bit digits.
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest) {
        // Leftover bytes are zero-filled: one byte 0x4D gives v = 0x4D0000, digits 19 and 16, so
        // "TQ=="; two bytes give three digits and one '='.
        uint32_t v = b(i) << 16 | (rest == 2 ? b(i + 1) << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string TStringFormat_MIME64::ToStr(std::string_view text) const
{
    std::string_view alphabet = kMime64Table.substr(0, 64);
    // Keep the alphabet and the padding, then pad to whole groups.
    std::string clean;
    for (char c : text)
        if (c == '=' || alphabet.find(c) != std::string_view::npos)
            clean += c;
    while (clean.size() % 4)
        clean += '=';

    std::string out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        // "TWE=" gives n = 3, 18 bits, two bytes; a lone digit (n = 1) gives none.
        uint32_t v = 0;
        int n = 0;
        // Digits after a '=' within the same group are ignored.
        while (n < 4 && clean[i + n] != '=') {
            v |= uint32_t(alphabet.find(clean[i + n])) << (18 - 6 * n);
            ++n;
        }
        // n characters carry (6n / 8) whole bytes.
        for (int k = 0; k < n * 6 / 8; ++k)
            out += char(v >> (16 - 8 * k));
    }
    return out;
}

std::string_view TStringFormat_MIME64::CharTable() const { return kMime64Table; }
const TStringFormat_MIME64& TStringFormat_MIME64::Instance()
{
    static const TStringFormat_MIME64 f;
    return f;
}

// ---- UU and XX ----

std::string TStringFormat_UU::StrTo(std::string_view bytes) const
{
    // XX runs this same code with its own alphabet.
    std::string_view alphabet = CharTable().substr(0, 64);
    std::string out;
    // Each line is a length digit, then its bytes in zero-filled groups of 3 as 4 digits, with no
    // line breaks written: 46 bytes give a length digit for 45 and 60 digits, then a length digit
    // for 1 and 4 digits.
    for (size_t line = 0; line < bytes.size(); line += kUULineBytes) {
        size_t n = std::min<size_t>(kUULineBytes, bytes.size() - line);
        out += alphabet[n];
        for (size_t i = 0; i < n; i += 3) {
            uint32_t v = 0;
            for (size_t k = 0; k < 3; ++k)
                v = v << 8 | (i + k < n ? uint8_t(bytes[line + i + k]) : 0);
            for (int k = 3; k >= 0; --k)
                out += alphabet[(v >> (6 * k)) & 63];
        }
    }
    return out;
}

std::string TStringFormat_UU::ToStr(std::string_view text) const
{
    std::string_view alphabet = CharTable().substr(0, 64);
    std::string out;
    size_t pos = 0;
    auto nextDigit = [&]() -> int {
        while (pos < text.size()) {
            int d = indexIn(alphabet, text[pos++], 64);
            if (d >= 0)
                return d;
        }
        return -1;
    };
    while (true) {
        // The end of text is only a clean stop where a length digit is due; a length of 0 reads no
        // groups.
        int length = nextDigit();
        if (length < 0)
            break;
        if (length > kUULineBytes)
            throw EStringFormat(withName("Input is not an valid %s Format.", Name()));
        for (int done = 0; done < length; done += 3) {
            uint32_t v = 0;
            // Digits missing at the end count as zero, so a truncated last group still yields its
            // bytes.
            for (int k = 0; k < 4; ++k) {
                int d = nextDigit();
                v = v << 6 | uint32_t(d < 0 ? 0 : d);
            }
            // Bytes past `length` are the zero fill: a length of 1 keeps one of the 3.
            for (int k = 0; k < 3 && done + k < length; ++k)
                out += char(v >> (16 - 8 * k));
        }
    }
    return out;
}

bool TStringFormat_UU::IsValid(std::string_view data, bool toBytes) const
{
    if (!toBytes)
        return true;
    if (!TStringFormatWithTable::IsValid(data, toBytes))
        return false;
    // Lines: a length of at most 45, then at least the characters that carry
    // its bytes; the fill of the last group may follow.
    std::string digits;
    for (char c : data)
        if (indexIn(CharTable(), c, 64) >= 0)
            digits += c;
    size_t pos = 0;
    while (pos < digits.size()) {
        int length = indexIn(CharTable(), digits[pos++], 64);
        if (length > kUULineBytes)
            return false;
        // `needed` is ceil(4·length/3), the digits carrying the bytes, and `full` is what StrTo
        // writes: length 1 needs 2 of 4 digits, length 45 all 60.
        size_t needed = size_t(length * 4 + 2) / 3;
        size_t full = size_t((length + 2) / 3 * 4);
        if (digits.size() - pos < needed)
            return false;
        // A line cut short of its fill is still valid; whatever digit follows is read as the next
        // line's length.
        pos += std::min(full, digits.size() - pos);
    }
    return true;
}

std::string_view TStringFormat_UU::CharTable() const { return kUUTable; }
const TStringFormat_UU& TStringFormat_UU::Instance()
{
    static const TStringFormat_UU f;
    return f;
}

std::string_view TStringFormat_XX::CharTable() const { return kXXTable; }
const TStringFormat_XX& TStringFormat_XX::Instance()
{
    static const TStringFormat_XX f;
    return f;
}

// ---- conversion and registry ----

std::string StrToFormat(const void* data, int length, int format)
{
    std::string_view bytes = viewOf(data, length);
    // Empty input or fmtNONE gives "" before any lookup, so neither raises.
    if (bytes.empty() || format == fmtNONE)
        return {};
    TStringFormatClass f = requireFormat(format);
    // The built-in formats accept any bytes here; only a registered format with its own IsValid
    // can refuse.
    if (!f->IsValid(bytes, false))
        throw EStringFormat(withName("Input can not be convert to %s Format.", f->Name()));
    return f->StrTo(bytes);
}

std::string FormatToStr(const void* data, int length, int format)
{
    std::string_view text = viewOf(data, length);
    if (text.empty() || format == fmtNONE)
        return {};
    TStringFormatClass f = requireFormat(format);
    if (!f->IsValid(text, true))
        throw EStringFormat(withName("Input is not an valid %s Format.", f->Name()));
    return f->ToStr(text);
}

std::string ConvertFormat(const void* data, int length, int fromFormat, int toFormat)
{
    std::string_view text = viewOf(data, length);
    if (text.empty())
        return {};
    // Equal numbers return the input as it is, without looking up or checking either format.
    if (fromFormat == toFormat)
        return std::string(text);
    // Decodes to bytes, then encodes; fmtNONE on either side yields "".
    return StrToFormat(FormatToStr(text, fromFormat), toFormat);
}

bool IsValidFormat(const void* data, int length, int format)
{
    std::string_view text = viewOf(data, length);
    // Empty input counts as valid even for an unknown number, which otherwise gives false rather
    // than raising.
    if (text.empty())
        return true;
    TStringFormatClass f = StringFormat(format);
    return f && f->IsValid(text, true);
}

bool IsValidString(const void* data, int length, int format)
{
    std::string_view bytes = viewOf(data, length);
    if (bytes.empty())
        return true;
    TStringFormatClass f = StringFormat(format);
    return f && f->IsValid(bytes, false);
}

TStringFormatClass StringFormat(int format)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (format == fmtDEFAULT)
        return r.defaultFormat;
    return r.find(format);
}

TStringFormatClass DefaultStringFormat() { return StringFormat(fmtDEFAULT); }

void SetDefaultStringFormat(int format)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    TStringFormatClass f = format == fmtDEFAULT ? nullptr : r.find(format);
    // Both -1 and an unknown number fall back to whatever is registered under fmtMIME64, possibly
    // a replacement.
    r.defaultFormat = f ? f : r.find(fmtMIME64);
}

void RegisterStringFormats(const std::vector<TStringFormatClass>& formats)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto f : formats) {
        // Null entries are skipped; a later entry in the same list with a number already seen
        // replaces the earlier one.
        if (!f)
            continue;
        bool replaced = false;
        for (auto& existing : r.formats)
            if (existing->Format() == f->Format()) {
                // The default follows its replacement, so it never names a format no longer in the
                // list.
                if (r.defaultFormat == existing)
                    r.defaultFormat = f;
                existing = f;
                replaced = true;
            }
        if (!replaced)
            r.formats.push_back(f);
    }
}

std::vector<TStringFormatEntry> GetStringFormats()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<TStringFormatEntry> list;
    // A copy taken under the lock, safe to use after the lock is released.
    for (auto f : r.formats)
        list.push_back({f->Name(), f});
    return list;
}

} // namespace kavro
