// Trimming of what the user typed into a name or caption field.
#pragma once

#include <QString>

namespace kavro {

// The text without the characters below code 33 at both ends.
inline QString TrimWideString(const QString& text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).unicode() < 33)
        ++first;
    while (last > first && text.at(last - 1).unicode() < 33)
        --last;
    return text.mid(first, last - first);
}

} // namespace kavro
