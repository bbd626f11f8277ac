#include "model/PageDocument.h"

#include "platform/richtext/RVStyle.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace kavro {
namespace {

TEST(PageDocumentTest, SummaryIsCutTo280UnitsWithoutSplittingACharacter)
{
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    struct Case {
        const char* Name;
        QStringList Headings;
        QString Expected;
    };
    const QString a278(278, u'a');
    const Case cases[] = {
        {"short", {"One", "Two"}, "One\r\nTwo\r\n"},
        {"long", {QString(300, u'x')}, QString(280, u'x')},
        {"across headings", {QString(200, u'x'), QString(200, u'y')},
         QString(200, u'x') + "\r\n" + QString(78, u'y')},
        // The pair would straddle the cut: the whole character goes.
        {"pair at the cut", {QString(279, u'a') + emoji}, QString(279, u'a')},
        {"pair before the cut", {a278 + emoji + "b"}, a278 + emoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MakeSummary(c.Headings), c.Expected);
    }
}

TEST(PageDocumentTest, KeyWordsAndPlainTextOfHeadings)
{
    EXPECT_EQ(MakeKeyWordString("Title", {"Title", "Heading"}), QStringLiteral("Title Title Heading "));
    EXPECT_EQ(MakeKeyWordString("", {}), QStringLiteral(" "));

    const TRVStyle style = MakeRVStyleHeading();
    TRichTextDocument heading(&style);
    heading.AddNL("Big", 0, 0);
    heading.Add(" news", 1);
    heading.AddBR("second line", 0);
    heading.AddNL("next", 0, 0);
    EXPECT_EQ(GetPlainText(heading), QStringLiteral("Big news second line next"));
}

TEST(PageDocumentTest, DocumentReadsBackWhatWasWritten)
{
    TPageDocumentData data;
    data.PageID = "12";
    data.PageLayoutStyle = plsOneColumn;
    data.ModifiedDate = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58));
    data.Title = "A <b> & \"c\"";
    data.Summary = "S\r\n";
    data.MainColumn = {{100, "5"}, {102, "6"}};
    data.HasSideColumn = false;
    TXmlDocument document;
    WritePageDocument(data, document);
    EXPECT_TRUE(document.SaveToBytes().contains("<SideColumn/>"));

    TXmlDocument parsed;
    ASSERT_TRUE(parsed.LoadFromBytes(document.SaveToBytes()));
    TPageDocumentData read;
    ASSERT_TRUE(ReadPageDocument(parsed, read));
    EXPECT_EQ(read.PageID, data.PageID);
    EXPECT_EQ(read.PageLayoutStyle, plsOneColumn);
    EXPECT_EQ(read.ModifiedDate, data.ModifiedDate);
    EXPECT_FALSE(read.Published);
    EXPECT_EQ(read.Title, data.Title);
    EXPECT_EQ(read.Summary, data.Summary);
    EXPECT_EQ(read.MainColumn, data.MainColumn);
    EXPECT_TRUE(read.SideColumn.isEmpty());
}

TEST(PageDocumentTest, ModifiedDateIsLocaleFreeAndOlderLocaleTextsStillRead)
{
    const QDateTime moment(QDate(2024, 3, 9), QTime(14, 5, 7));
    EXPECT_EQ(ModifiedDateToStr(moment), QStringLiteral("2024-03-09 14:05:07"));
    struct Case {
        QString Text;
        QDateTime Expected;
    };
    const QLocale system = QLocale::system();
    const Case cases[] = {
        {"2024-03-09 14:05:07", moment},
        {"3/9/2024 2:05:07 PM", moment},
        {system.toString(moment, system.dateFormat(QLocale::ShortFormat) + u' ' +
                                     system.timeFormat(QLocale::LongFormat)),
         moment},
        {"", QDateTime()},
        {"yesterday", QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const QDateTime read = StrToModifiedDate(c.Text);
        EXPECT_EQ(read.isValid(), c.Expected.isValid());
        if (c.Expected.isValid()) {
            EXPECT_EQ(read.toString(Qt::ISODate), c.Expected.toString(Qt::ISODate));
        }
    }
}

} // namespace
} // namespace kavro
