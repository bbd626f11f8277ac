// What a heading, a text block and the navigation bar may hold, and how a
// text refused for passing it is told to the user. The limits keep a text
// laid out, and written, within a tenth of a second of the window's event
// loop, and its stored form within what is read back: what could not be
// read again is never written, however it comes (typed, pasted, dropped).
#pragma once

#include "platform/richtext/RichTextEdit.h"

#include <QString>

namespace kavro {

namespace textlimit {
// A line or paragraph costs the window some twenty microseconds to lay out
// and write, a character half a microsecond, a run of one style a few: a
// text at every limit at once still takes well under a tenth of a second.
inline constexpr qint64 kCharacters = 32768;
inline constexpr qint64 kLines = 2000;
inline constexpr qint64 kItems = 4000;
} // namespace textlimit

// A heading or a text block: the limits above and the rich text's read
// ceiling.
TTextLimits BlockTextLimits();
// The navigation bar: its own read ceilings, and the lines above.
TTextLimits NavBarTextLimits();

// Why an edit of `name` ("The text in block 3 of the main column", "The
// navigation bar") was refused: "Nothing was pasted: the text in block 3 of
// the main column would then hold 40,000 characters, and it can hold at most
// 32,768."
QString EditRefusalText(const QString& name, const TTextExcess& excess);
// Why a stored text was not shown: "The text in block 3 of the main column
// can't be shown: it holds 40,000 characters, and it can show at most
// 32,768. It is kept as it is stored, and can't be changed."
QString LoadRefusalText(const QString& name, const TTextExcess& excess);
// Why the bar built for a new website links only the first `linked` of its
// `pages`: "The navigation bar links to the first 2,000 of the 2,001
// pages: it can hold no more. ..."
QString NavBarLeftOutText(qsizetype linked, qsizetype pages);

} // namespace kavro
