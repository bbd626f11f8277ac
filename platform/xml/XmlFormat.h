// Byte layout of the program's XML documents, in one place.
//
// Every document starts with a declaration that carries the version only;
// elements are indented by three blanks a level and lines end in CR LF;
// an attribute is written as ` name = "value"`. Flags are "y" or "n".
#pragma once

namespace kavro::xmlformat {

inline constexpr char kDeclarationStart[] = "<?xml";
inline constexpr char kVersionName[] = "version";
inline constexpr char kVersionValue[] = "1.0";
inline constexpr char kDeclarationEnd[] = "?>";
inline constexpr char kLineEnd[] = "\r\n";
inline constexpr int kIndentWidth = 3;
inline constexpr char kAttributeAssign[] = " = ";
inline constexpr char kEmptyElementEnd[] = "/>";

// What a US-ASCII document writes in place of every character above code 126.
inline constexpr char kAsciiReplacement = '_';
inline constexpr char16_t kLastAsciiCode = 126;

inline constexpr char kFlagTrue[] = "y";
inline constexpr char kFlagFalse[] = "n";

} // namespace kavro::xmlformat
