/*
 * Converts TPageDocumentData to and from its XML element tree, and derives the search texts and
 * date strings stored in it. WritePageDocument writes the root attributes, then the title, keyword
 * and summary children, then the two columns. ReadPageDocument walks the root's children by name,
 * so their order does not matter and unknown ones are ignored. Heading texts from GetPlainText
 * feed MakeKeyWordString and MakeSummary. Dates are written in the fixed kDateFormat and read back
 * with fallbacks for text written in a locale's format.
 */
#include "model/PageDocument.h"

#include "model/ValueText.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"

#include <QLocale>

namespace kavro {

namespace {

QString name(const char* text)
{
    return QString::fromLatin1(text);
}

// With `present` false the column element still exists, empty, since the caller adds it. With
// `present` true one Block element is written even when `blocks` is empty.
void writeColumn(TXmlElement* column, const QList<TPageBlockRef>& blocks, bool present)
{
    if (!present)
        return;
    TXmlElement* block = column->AddChild(name(pagedoc::kBlock));
    for (const TPageBlockRef& ref : blocks) {
        TXmlElement* file = block->AddChild(name(pagedoc::kControlFile));
        file->SetIntAttribute(name(pagedoc::kControlType), ref.ControlType);
        file->SetAttribute(name(pagedoc::kControlID), ref.ControlID);
    }
}

// Element names below the column are not looked at.
bool readColumn(const TXmlElement* column, QList<TPageBlockRef>& blocks)
{
    // Every grandchild counts as an entry whatever its name. Entries are appended without clearing
    // `blocks`, and on the first kind that is not decimal the function stops, keeping the entries
    // already appended. The ControlID is not checked.
    for (int i = 0; i < column->ChildCount(); ++i) {
        const TXmlElement* group = column->Child(i);
        for (int j = 0; j < group->ChildCount(); ++j) {
            const TXmlElement* file = group->Child(j);
            const QString type = file->GetAttribute(name(pagedoc::kControlType));
            if (!IsDecimalNumber(type))
                return false;
            blocks.append({StrToInt(type), file->GetAttribute(name(pagedoc::kControlID))});
        }
    }
    return true;
}

} // namespace

void WritePageDocument(const TPageDocumentData& data, TXmlDocument& document)
{
    document.SetEncoding(xeUTF8);
    TXmlElement* root = document.CreateDocumentElement(name(pagedoc::kRoot));
    root->SetAttribute(name(pagedoc::kPageID), data.PageID);
    root->SetIntAttribute(name(pagedoc::kPageLayoutStyle), data.PageLayoutStyle);
    root->SetAttribute(name(pagedoc::kModifiedDate), ModifiedDateToStr(data.ModifiedDate));
    root->SetFlag(name(pagedoc::kPublished), data.Published);
    root->AddChild(name(pagedoc::kTitle))->SetText(data.Title);
    root->AddChild(name(pagedoc::kKeyWordString))->SetText(data.KeyWordString);
    root->AddChild(name(pagedoc::kSummary))->SetText(data.Summary);
    writeColumn(root->AddChild(name(pagedoc::kMainColumn)), data.MainColumn, data.HasMainColumn);
    writeColumn(root->AddChild(name(pagedoc::kSideColumn)), data.SideColumn, data.HasSideColumn);
}

bool ReadPageDocument(const TXmlDocument& document, TPageDocumentData& data)
{
    const TXmlElement* root = document.DocumentElement();
    if (!root)
        return false;
    data.PageID = root->GetAttribute(name(pagedoc::kPageID));
    const QString layout = root->GetAttribute(name(pagedoc::kPageLayoutStyle));
    // The data is left partly filled when this returns false.
    if (data.PageID.isEmpty() || !IsDecimalNumber(layout))
        return false;
    // 500 reads as one column; 501, or any other number such as 7, reads as two columns.
    data.PageLayoutStyle = StrToInt(layout) == plsOneColumn ? plsOneColumn : plsTwoColumn;
    // An unreadable date gives an invalid QDateTime rather than a failed read.
    data.ModifiedDate = StrToModifiedDate(root->GetAttribute(name(pagedoc::kModifiedDate)));
    data.Published = root->GetFlag(name(pagedoc::kPublished));
    // Reset so that a document lacking a column element reports it. The lists themselves are not
    // cleared.
    data.HasMainColumn = data.HasSideColumn = false;
    for (int i = 0; i < root->ChildCount(); ++i) {
        const TXmlElement* child = root->Child(i);
        const QString& tag = child->Name();
        // A repeated text element overwrites the earlier one, while a repeated column element
        // appends to the same list.
        if (tag == QLatin1String(pagedoc::kTitle))
            data.Title = child->Text();
        else if (tag == QLatin1String(pagedoc::kKeyWordString))
            data.KeyWordString = child->Text();
        else if (tag == QLatin1String(pagedoc::kSummary))
            data.Summary = child->Text();
        else if (tag == QLatin1String(pagedoc::kMainColumn)) {
            data.HasMainColumn = true;
            if (!readColumn(child, data.MainColumn))
                return false;
        } else if (tag == QLatin1String(pagedoc::kSideColumn)) {
            data.HasSideColumn = true;
            if (!readColumn(child, data.SideColumn))
                return false;
        }
    }
    return true;
}

QString GetPlainText(const TRichTextDocument& document)
{
    QString text;
    for (int i = 0; i < document.ItemCount(); ++i) {
        const TRVItem& item = document.Items[i];
        // Items "Big" and "news", the second starting a new line, give "Big news"; items
        // continuing the same line are joined with no blank.
        if (i > 0 && !item.SameAsPrev())
            text += u' ';
        text += item.Text;
    }
    return text;
}

QString MakeKeyWordString(const QString& title, const QStringList& headings)
{
    // Title "Home" and headings "A", "B" give "Home A B ", with a trailing blank.
    QString text = title + u' ';
    for (const QString& heading : headings)
        text += heading + u' ';
    return text;
}

QString MakeSummary(const QStringList& headings)
{
    QString text;
    for (const QString& heading : headings) {
        text += heading + QStringLiteral("\r\n");
        // Appending stops once past the limit, since later headings would be cut off anyway.
        if (text.size() > pagedoc::kSummaryLength)
            break;
    }
    if (text.size() > pagedoc::kSummaryLength) {
        int length = pagedoc::kSummaryLength;
        // If index 279 holds a high surrogate and index 280 its low half, 279 units are kept
        // rather than splitting the pair.
        if (text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
            --length;
        text.truncate(length);
    }
    return text;
}

QString ModifiedDateToStr(const QDateTime& date)
{
    return date.toString(QString::fromLatin1(pagedoc::kDateFormat));
}

QDateTime StrToModifiedDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    // The fixed format is tried first; only text it rejects goes on to the locale formats.
    QDateTime date = QDateTime::fromString(trimmed, QString::fromLatin1(pagedoc::kDateFormat));
    if (date.isValid())
        return date;
    // Documents of older versions hold the date as the locale wrote it.
    const QLocale system = QLocale::system();
    const QStringList formats = {
        system.dateFormat(QLocale::ShortFormat) + u' ' + system.timeFormat(QLocale::LongFormat),
        system.dateFormat(QLocale::ShortFormat) + u' ' + system.timeFormat(QLocale::ShortFormat),
        QStringLiteral("M/d/yyyy h:mm:ss AP"),
        QStringLiteral("M/d/yyyy h:mm:ss"),
        QStringLiteral("d/M/yyyy H:mm:ss"),
        QStringLiteral("d.M.yyyy H:mm:ss"),
        QStringLiteral("yyyy-MM-dd H:mm:ss"),
    };
    for (const QString& format : formats) {
        // Each format is tried with the system locale, then the C locale, so English month and
        // AM/PM text also reads on other systems.
        date = system.toDateTime(trimmed, format);
        if (!date.isValid())
            date = QLocale::c().toDateTime(trimmed, format);
        // The clock time as written: a zone that the locale text names
        // was the writer's own.
        if (date.isValid())
            return QDateTime(date.date(), date.time());
    }
    // A date alone, as the locale writes midnight.
    const QDate day = system.toDate(trimmed, QLocale::ShortFormat);
    // A date with no time reads as midnight; text matching nothing gives an invalid QDateTime.
    return day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime();
}

} // namespace kavro
