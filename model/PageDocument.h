// The page document P<PageID>.xml: the page's number, layout, date of the
// last save, published flag, title, search texts and the blocks of its two
// columns. Also the texts derived from the heading blocks and the one date
// format the document is written in.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kavro {

class TXmlDocument;
class TRichTextDocument;

// Layout styles of a page.
enum : int16_t {
    plsOneColumn = 500,
    plsTwoColumn = 501, // main column plus side column
};

// Names in the page document.
namespace pagedoc {
inline constexpr char kRoot[] = "Page";
inline constexpr char kPageID[] = "PageID";
inline constexpr char kPageLayoutStyle[] = "PageLayoutStyle";
inline constexpr char kModifiedDate[] = "ModifiedDate";
inline constexpr char kPublished[] = "Published";
inline constexpr char kTitle[] = "Title";
inline constexpr char kKeyWordString[] = "KeyWordString";
inline constexpr char kSummary[] = "Summary";
inline constexpr char kMainColumn[] = "MainColumn";
inline constexpr char kSideColumn[] = "SideColumn";
inline constexpr char kBlock[] = "Block";
inline constexpr char kControlFile[] = "ControlFile";
inline constexpr char kControlType[] = "ControlType";
inline constexpr char kControlID[] = "ControlID";
// The summary keeps this many UTF-16 code units at most.
inline constexpr int kSummaryLength = 280;
// How ModifiedDate is written: the same whatever the user's locale.
inline constexpr char kDateFormat[] = "yyyy-MM-dd hh:mm:ss";
} // namespace pagedoc

// One block of a column as the page document lists it.
struct TPageBlockRef {
    int ControlType = 0;
    QString ControlID;
    bool operator==(const TPageBlockRef&) const = default;
};

struct TPageDocumentData {
    QString PageID;
    int PageLayoutStyle = plsTwoColumn;
    QDateTime ModifiedDate;
    bool Published = false;
    QString Title;
    QString KeyWordString;
    QString Summary;
    QList<TPageBlockRef> MainColumn;
    QList<TPageBlockRef> SideColumn;
    // A column whose cell the page lacks is written as an empty element.
    // Read: whether the document holds the column's element at all (every
    // document the program writes holds both).
    bool HasMainColumn = true;
    bool HasSideColumn = true;
};

// Builds the page document (UTF-8) in `document`, replacing what it held.
void WritePageDocument(const TPageDocumentData& data, TXmlDocument& document);

// Reads a parsed page document. False when it has no root, no number, no
// layout style or one that is not a number, or a block whose kind is not
// a number; the data is then incomplete. A layout style other than the two
// known ones reads as the two-column layout. Blocks are listed whatever
// their kind; the loader skips the kinds it does not know.
bool ReadPageDocument(const TXmlDocument& document, TPageDocumentData& data);

// The plain text of a heading: its items' texts in order, with one blank
// before every item that begins a new line, except the first.
QString GetPlainText(const TRichTextDocument& document);
// The title, a blank, then each heading text followed by a blank.
QString MakeKeyWordString(const QString& title, const QStringList& headings);
// Each heading text followed by CR LF, cut to kSummaryLength code units,
// one less when the cut would split a surrogate pair.
QString MakeSummary(const QStringList& headings);

// ModifiedDate as the document stores it.
QString ModifiedDateToStr(const QDateTime& date);
// The stored text back as a date: the format above, or the locale text that
// older documents hold (the system's short date and long time, or the
// common English forms). An invalid date when neither fits.
QDateTime StrToModifiedDate(const QString& text);

} // namespace kavro
