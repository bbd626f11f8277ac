// Text forms of binary results: plain copy, hexadecimal (upper and lower
// case), MIME Base64, UU and XX coding. Formats are used as classes: each is
// one constant object found by its number.
#pragma once

#include "base/Exception.h"

#include <string>
#include <string_view>
#include <vector>

namespace kavro {

class EStringFormat : public Exception {
public:
    using Exception::Exception;
};

// Format numbers.
enum : int {
    fmtDEFAULT = -1,
    fmtNONE = 0,
    fmtCOPY = 1,
    fmtHEX = 16,
    fmtHEXL = 1016,
    fmtMIME64 = 4196,
    fmtUU = 21845,
    fmtXX = 22616,
};

class TStringFormat {
public:
    virtual ~TStringFormat() = default;
    // From the format into bytes.
    virtual std::string ToStr(std::string_view text) const;
    // From bytes into the format.
    virtual std::string StrTo(std::string_view bytes) const;
    virtual std::string Name() const { return "copy Input to Output"; }
    virtual int Format() const { return fmtCOPY; }
    // `toBytes`: the data is text in this format about to become bytes;
    // otherwise it is bytes about to be put into the format.
    virtual bool IsValid(std::string_view data, bool toBytes) const;

    static const TStringFormat& Instance();
};

using TStringFormatClass = const TStringFormat*;

// A format whose valid characters are listed in one table: its digits, its
// prefix or padding characters, then the other characters it accepts.
class TStringFormatWithTable : public TStringFormat {
public:
    virtual std::string_view CharTable() const = 0;
    bool IsValid(std::string_view data, bool toBytes) const override;
};

class TStringFormat_HEX : public TStringFormatWithTable {
public:
    std::string ToStr(std::string_view text) const override;
    std::string StrTo(std::string_view bytes) const override;
    std::string Name() const override { return "Hexadecimal"; }
    int Format() const override { return fmtHEX; }
    std::string_view CharTable() const override;
    static const TStringFormat_HEX& Instance();
};

class TStringFormat_HEXL : public TStringFormat_HEX {
public:
    std::string Name() const override { return "Hexadecimal lowercase"; }
    int Format() const override { return fmtHEXL; }
    std::string_view CharTable() const override;
    static const TStringFormat_HEXL& Instance();
};

class TStringFormat_MIME64 : public TStringFormat_HEX {
public:
    std::string ToStr(std::string_view text) const override;
    std::string StrTo(std::string_view bytes) const override;
    std::string Name() const override { return "MIME Base 64"; }
    int Format() const override { return fmtMIME64; }
    std::string_view CharTable() const override;
    static const TStringFormat_MIME64& Instance();
};

class TStringFormat_UU : public TStringFormatWithTable {
public:
    std::string ToStr(std::string_view text) const override;
    std::string StrTo(std::string_view bytes) const override;
    std::string Name() const override { return "UU Coding"; }
    int Format() const override { return fmtUU; }
    std::string_view CharTable() const override;
    bool IsValid(std::string_view data, bool toBytes) const override;
    static const TStringFormat_UU& Instance();
};

class TStringFormat_XX : public TStringFormat_UU {
public:
    std::string Name() const override { return "XX Coding"; }
    int Format() const override { return fmtXX; }
    std::string_view CharTable() const override;
    static const TStringFormat_XX& Instance();
};

// A negative length means up to the first zero byte; no data, length 0 or
// format 0 give "". Unknown formats and refused input raise EStringFormat.
std::string StrToFormat(const void* data, int length, int format);
std::string FormatToStr(const void* data, int length, int format);
inline std::string StrToFormat(std::string_view bytes, int format)
{
    return StrToFormat(bytes.data(), int(bytes.size()), format);
}
inline std::string FormatToStr(std::string_view text, int format)
{
    return FormatToStr(text.data(), int(text.size()), format);
}
std::string ConvertFormat(const void* data, int length, int fromFormat, int toFormat);
// True for no data; false for an unknown format.
bool IsValidFormat(const void* data, int length, int format);
bool IsValidString(const void* data, int length, int format);

// -1 is the default format; none for an unregistered number.
TStringFormatClass StringFormat(int format);
TStringFormatClass DefaultStringFormat();
// An unregistered number (or -1) makes Base64 the default.
void SetDefaultStringFormat(int format);
// Adds each format, replacing one registered under the same number.
void RegisterStringFormats(const std::vector<TStringFormatClass>& formats);
struct TStringFormatEntry {
    std::string name;
    TStringFormatClass format;
};
std::vector<TStringFormatEntry> GetStringFormats();

} // namespace kavro
