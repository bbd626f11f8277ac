#include "model/PageSalvage.h"

#include "model/ControlType.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace kavro {
namespace {

// A page as the program writes it: a title that needs escaping, two blocks
// in each column.
TPageDocumentData clubPage()
{
    TPageDocumentData data;
    data.PageID = "1";
    data.PageLayoutStyle = plsOneColumn;
    data.ModifiedDate = QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7));
    data.Title = "Club & <Friends>";
    data.KeyWordString = "Club & <Friends> Welcome ";
    data.Summary = "Welcome\r\n";
    data.MainColumn = {{ictHeading, "41"}, {ictText, "42"}};
    data.SideColumn = {{ictHeading, "43"}, {ictPicture, "44"}};
    return data;
}

QByteArray written(const TPageDocumentData& data)
{
    TXmlDocument document;
    WritePageDocument(data, document);
    return document.SaveToBytes();
}

// The document with the byte at `at` (a position of `marker`, plus
// `offset`) changed to `to`.
QByteArray changed(QByteArray bytes, const char* marker, int offset, char to)
{
    const qsizetype at = bytes.indexOf(marker);
    EXPECT_GE(at, 0) << marker;
    bytes[at + offset] = to;
    return bytes;
}

TEST(PageSalvageTest, ReadsWhatStandsWholeAroundTheDamage)
{
    const TPageDocumentData page = clubPage();
    const QByteArray text = written(page);
    const QList<TPageBlockRef> main = page.MainColumn;
    const QList<TPageBlockRef> side = page.SideColumn;
    struct Case {
        const char* what;
        QByteArray text;
        bool titleRead;
        bool layoutRead;
        QList<TPageBlockRef> main;
        QList<TPageBlockRef> side;
        int unread;
    };
    const Case cases[] = {
        {"whole", text, true, true, main, side, 0},
        {"the title's end tag", changed(text, "</Title>", 1, '?'), false, true, main, side, 0},
        {"a quote of a block's number", changed(text, "ControlID = \"42\"", 12, '#'), true, true,
         {main[0]}, side, 1},
        {"a block's kind no page knows", changed(text, "\"101\"", 2, '1'), true, true, {main[0]}, side, 1},
        {"a block's tag begun by another byte", changed(text, "<ControlFile ControlType = \"101\"", 0, '='),
         true, true, {main[0]}, side, 0},
        // Either column's tags place the blocks: one damaged tag moves none.
        {"the main column's end tag", changed(text, "</MainColumn>", 3, 'N'), true, true, main, side, 0},
        {"the side column's tag", changed(text, "<SideColumn>", 2, 'J'), true, true, main, side, 0},
        {"the root's layout", changed(text, "PageLayoutStyle = \"500\"", 20, 'O'), true, false, main, side, 0},
        {"the declaration's end", changed(text, "?>", 0, '>'), true, true, main, side, 0},
        {"a block's tag that runs into the next", changed(text, "\"41\"/>", 5, '<'), true, true, main, side, 0},
        {"cut in the side column", text.left(text.indexOf("ControlID = \"44\"")), true, true, main, {side[0]}, 1},
        {"cut in the title", text.left(text.indexOf("Friends")), false, true, {}, {}, 0},
        {"nothing", QByteArray(), false, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TPageSalvage salvage = SalvagePageDocument(c.text);
        EXPECT_EQ(salvage.TitleRead, c.titleRead);
        if (c.titleRead) {
            EXPECT_EQ(salvage.Data.Title, page.Title);
        }
        EXPECT_EQ(salvage.LayoutRead, c.layoutRead);
        EXPECT_EQ(salvage.Data.PageLayoutStyle, c.layoutRead ? plsOneColumn : plsTwoColumn);
        EXPECT_EQ(salvage.Data.MainColumn, c.main);
        EXPECT_EQ(salvage.Data.SideColumn, c.side);
        EXPECT_EQ(salvage.UnreadEntries, c.unread);
    }
}

// Every bit of every byte of a small page document flipped in turn: the
// salvage never fails, and what one flipped byte can take is only what it
// lies in (the root's tag, the title, one block's entry); every other block
// is read as written, in its column.
TEST(PageSalvageTest, OneFlippedBitTakesAtMostWhatItLiesIn)
{
    const TPageDocumentData page = clubPage();
    const QByteArray text = written(page);
    const qsizetype rootFrom = text.indexOf("<Page");
    const qsizetype rootTo = text.indexOf('>', rootFrom);
    const qsizetype titleFrom = text.indexOf("<Title>");
    const qsizetype titleTo = text.indexOf("</Title>") + 8;
    struct Entry {
        TPageBlockRef ref;
        int column;
        qsizetype from, to;
    };
    std::vector<Entry> entries;
    for (int column = 0; column < 2; ++column)
        for (const TPageBlockRef& ref : column == 0 ? page.MainColumn : page.SideColumn) {
            const qsizetype id = text.indexOf("ControlID = \"" + ref.ControlID.toLatin1() + '"');
            entries.push_back({ref, column, text.lastIndexOf('<', id), text.indexOf('>', id) + 1});
        }

    for (qsizetype at = 0; at < text.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray damaged = text;
            damaged[at] = char(damaged[at] ^ (1 << bit));
            SCOPED_TRACE(testing::Message() << "byte " << at << " bit " << bit);
            const TPageSalvage salvage = SalvagePageDocument(damaged);
            if (at < rootFrom || at > rootTo) {
                EXPECT_TRUE(salvage.LayoutRead);
                EXPECT_EQ(salvage.Data.PageLayoutStyle, plsOneColumn);
            }
            if (at < titleFrom || at >= titleTo) {
                EXPECT_TRUE(salvage.TitleRead);
                EXPECT_EQ(salvage.Data.Title, page.Title);
            }
            for (const Entry& entry : entries) {
                if (at >= entry.from && at < entry.to)
                    continue;
                const QList<TPageBlockRef>& column =
                    entry.column == 0 ? salvage.Data.MainColumn : salvage.Data.SideColumn;
                EXPECT_TRUE(column.contains(entry.ref)) << entry.ref.ControlID.toStdString();
            }
            EXPECT_LE(salvage.Data.MainColumn.size() + salvage.Data.SideColumn.size(), 4);
        }
}

// Text that is no page document at all, at the size a page document may
// have: the salvage reads through it and never makes more blocks than a
// page may be given back.
TEST(PageSalvageTest, HostileTextIsReadWithinBounds)
{
    const QByteArray entry = "<ControlFile ControlType = \"101\" ControlID = \"7\"/>";
    QByteArray random(1 << 20, '\0');
    QRandomGenerator generator(46);
    for (char& c : random)
        c = char(generator.bounded(256));
    QByteArray numbered;
    for (int i = 0; i < 20000; ++i)
        numbered += "<ControlFile ControlType = \"100\" ControlID = \"" + QByteArray::number(i) + "\"/>";
    struct Case {
        const char* what;
        QByteArray text;
    };
    const Case cases[] = {
        {"only tag openings", QByteArray(4 << 20, '<')},
        {"tags that never end", QByteArray("<Page ") + QByteArray(4 << 20, 'C')},
        {"one attribute name over and over", "<Page><x " + entry.mid(13, 12).repeated(200000) + "/>"},
        {"unended references in the title", "<Page><Title>" + QByteArray("&#").repeated(1 << 20) + "</Title>"},
        {"random bytes", random},
        {"more entries than a page holds", "<Page PageLayoutStyle = \"501\"><MainColumn>" + numbered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TPageSalvage salvage = SalvagePageDocument(c.text);
        EXPECT_LE(salvage.Data.MainColumn.size() + salvage.Data.SideColumn.size(), kSalvagedBlockLimit);
    }
    const TPageSalvage many = SalvagePageDocument(cases[5].text);
    EXPECT_EQ(many.Data.MainColumn.size(), kSalvagedBlockLimit);
    EXPECT_EQ(many.UnreadEntries, 20000 - kSalvagedBlockLimit);
}

} // namespace
} // namespace kavro
