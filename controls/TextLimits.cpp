/*
 * Builds the limit sets for text blocks and the navigation bar, and the English sentences that
 * tell the user why an edit or a load was refused. Each refusal text is built from a TTextExcess:
 * its Measure picks the unit, Would and Most give the amounts, and Edit gives the kind of edit.
 * Amount formats a number with its unit, while Most and Lowered fit it into the sentence. Numbers
 * always use English digit grouping, whatever the user's locale.
 */
#include "controls/TextLimits.h"

#include "controls/PageMessages.h"
#include "store/ReadCeilings.h"

#include <QLocale>

#include <algorithm>

namespace kavro {

namespace {

// "1,048,576 characters", "40.8 MB".
QString Amount(qint64 amount, TTextExcess::TMeasure measure)
{
    // Bytes are shown in MB from one kMB up, with one decimal unless the amount is an exact
    // multiple (3 × kMB gives "3 MB"). Below that they are shown in KB, rounded up: 1 byte gives
    // "1 KB" and 1025 bytes give "2 KB".
    if (measure == TTextExcess::tmBytes) {
        const double mb = double(amount) / double(readceiling::kMB);
        return mb >= 1 ? QString::number(mb, 'f', amount % readceiling::kMB == 0 ? 0 : 1) + QStringLiteral(" MB")
                       : QString::number((amount + 1023) / 1024) + QStringLiteral(" KB");
    }
    // The English locale groups digits the same way on every system: 1048576 becomes "1,048,576".
    const QString number = QLocale(QLocale::English).toString(amount);
    switch (measure) {
    case TTextExcess::tmCharacters: return number + QStringLiteral(" characters");
    case TTextExcess::tmLines: return number + QStringLiteral(" lines");
    case TTextExcess::tmItems: return number + QStringLiteral(" parts in different styles");
    case TTextExcess::tmBytes: break;
    }
    return number;
}

// The limit alone: "32,768", "32 MB".
QString Most(const TTextExcess& excess)
{
    const QString amount = Amount(excess.Most, excess.Measure);
    // For counts only the number before the first space is kept ("32,768 characters" becomes
    // "32,768"), since the sentence has already named the unit. Bytes keep their unit, because it
    // may be MB or KB.
    return excess.Measure == TTextExcess::tmBytes ? amount : amount.section(u' ', 0, 0);
}

// Lowers the first letter so that a name written to open a sentence can follow a colon: "The
// navigation bar" becomes "the navigation bar".
QString Lowered(QString name)
{
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    return name;
}

} // namespace

TTextLimits BlockTextLimits()
{
    return {textlimit::kCharacters, textlimit::kLines, textlimit::kItems, readceiling::kRichText.Bytes};
}

TTextLimits NavBarTextLimits()
{
    // The bar the program builds holds every page's title: its characters
    // are bounded by its entries and its bytes, which it is read back with
    // and laid out within in time.
    return {0, textlimit::kLines, std::min<qint64>(textlimit::kItems, readceiling::kNavBarEntries),
            readceiling::kNavBar.Bytes};
}

QString EditRefusalText(const QString& name, const TTextExcess& excess)
{
    const QString would = QStringLiteral(" would then hold ") + Amount(excess.Would, excess.Measure)
        + QStringLiteral(", and it can hold at most ") + Most(excess) + u'.';
    if (excess.Edit == TTextExcess::tePaste)
        return QStringLiteral("Nothing was pasted: ") + Lowered(name) + would;
    if (excess.Edit == TTextExcess::teStyle)
        return QStringLiteral("The style was not changed: ") + Lowered(name) + would;
    // Any Edit other than paste or style is treated as typing.
    return QStringLiteral("Nothing more can be typed into ") + Lowered(name) + QStringLiteral(": it") + would;
}

QString LoadRefusalText(const QString& name, const TTextExcess& excess)
{
    // A read stops just past the most parts a text may have: it holds more.
    const QString holds = excess.Measure == TTextExcess::tmItems
        ? QStringLiteral("more than ") + Amount(excess.Most, excess.Measure)
        : Amount(excess.Would, excess.Measure);
    // The sentence ends with the kept-as-stored notice.
    return name + QStringLiteral(" can't be shown: it holds ") + holds + QStringLiteral(", and it can show at most ")
        + Most(excess) + u'.' + QString::fromLatin1(pagemsg::kKeptAsStored);
}

QString NavBarLeftOutText(qsizetype linked, qsizetype pages)
{
    const QLocale english(QLocale::English);
    return QStringLiteral("The navigation bar links to the first ") + english.toString(linked) +
           QStringLiteral(" of the ") + english.toString(pages) +
           QStringLiteral(" pages: it can hold no more. The others are in the website, without a link in the bar.");
}

} // namespace kavro
