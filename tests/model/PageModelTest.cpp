#include "tests/model/PageModelFixture.h"

#include "model/PageConstants.h"
#include "model/PictureControl.h"
#include "model/TextControl.h"
#include "platform/picture/PictureCodec.h"
#include "platform/richtext/RVFormat.h"
#include "platform/richtext/RichTextDocument.h"

namespace kavro::test {

namespace {

QByteArray rvfOf(const TRVStyle& style, TRVFOptions options, const QString& text)
{
    TRichTextDocument document(&style);
    document.RVFOptions = options;
    document.AddNL(text, 0, 0);
    TMemoryStream stream;
    document.SaveRVFToStream(stream, false);
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
}

QByteArray textDocument(int type, const QString& id)
{
    return "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"" + QByteArray::number(type) +
           "\" ControlID = \"" + id.toLatin1() + "\">\r\n   <Data>C" + id.toLatin1() +
           ".RVF</Data>\r\n   <LinkList/>\r\n</Control>";
}

struct BlockSeen {
    TIControlType Type;
    QString ID;
    QString Text;
    bool operator==(const BlockSeen&) const = default;
};

std::vector<BlockSeen> blocksIn(const TGridLayer& grid, int col)
{
    std::vector<BlockSeen> seen;
    const TGridLayerCell* cell = grid.GetCell(col, 1);
    for (int i = 0; i < cell->Count(); ++i) {
        auto* block = dynamic_cast<TBlockWidget*>(cell->GetControl(i));
        auto* text = dynamic_cast<TITextControl*>(block);
        seen.push_back({block->IControlType(), block->ControlID(),
                        text ? text->toPlainText() : QString()});
    }
    return seen;
}

} // namespace

TEST_F(PageModelTest, NewPageIsStoredWholeAndLoadsBackUnchanged)
{
    Numbers.Push({7, 21, 22, 23, 24});
    ASSERT_EQ(Model.CreatePage(QString(), QStringLiteral("Caf\u00e9 & Co")), QStringLiteral("7"));
    EXPECT_TRUE(Model.PageLoaded);
    EXPECT_EQ(Model.PageHistory, QList<QByteArray>{"7"});
    EXPECT_TRUE(Grid.ReadOnly());
    Model.LeavePage();
    EXPECT_TRUE(Model.PageID.isEmpty());

    const QString page = QStringLiteral("\\Website1\\P7");
    EXPECT_EQ(Stored(page + "\\P7.xml"),
              QByteArray("<?xml version = \"1.0\"?>\r\n"
                         "<Page PageID = \"7\" PageLayoutStyle = \"501\" ModifiedDate = \"2024-03-09 14:05:07\" Published = \"n\">\r\n"
                         "   <Title>Caf\xc3\xa9 &amp; Co</Title>\r\n"
                         "   <KeyWordString>Caf\xc3\xa9 &amp; Co Caf\xc3\xa9 &amp; Co Heading </KeyWordString>\r\n"
                         "   <Summary>Caf\xc3\xa9 &amp; Co&#13;\nHeading&#13;\n</Summary>\r\n"
                         "   <MainColumn>\r\n"
                         "      <Block>\r\n"
                         "         <ControlFile ControlType = \"100\" ControlID = \"21\"/>\r\n"
                         "         <ControlFile ControlType = \"101\" ControlID = \"22\"/>\r\n"
                         "      </Block>\r\n"
                         "   </MainColumn>\r\n"
                         "   <SideColumn>\r\n"
                         "      <Block>\r\n"
                         "         <ControlFile ControlType = \"100\" ControlID = \"23\"/>\r\n"
                         "         <ControlFile ControlType = \"101\" ControlID = \"24\"/>\r\n"
                         "      </Block>\r\n"
                         "   </SideColumn>\r\n"
                         "</Page>"));
    struct Expected {
        const char* ID;
        TIControlType Type;
        const char* Text;
    };
    for (const Expected& block : {Expected{"21", ictHeading, "Caf\u00e9 & Co"},
                                  Expected{"22", ictText, "Content Here"},
                                  Expected{"23", ictHeading, "Heading"},
                                  Expected{"24", ictText, "Content here"}}) {
        SCOPED_TRACE(block.ID);
        const QString id = QString::fromLatin1(block.ID);
        const QString folder = page + "\\C" + id + "\\C" + id;
        EXPECT_EQ(Stored(folder + ".xml"), textDocument(block.Type, id));
        const bool heading = block.Type == ictHeading;
        EXPECT_EQ(Stored(folder + ".rvf"),
                  rvfOf(heading ? Model.RVStyleHeading() : Model.RVStyleText(),
                        heading ? kDefaultRVFOptions : kTextBlockRVFOptions,
                        QString::fromUtf8(block.Text)));
    }
    const QImage preview = LoadPicture(Stored(page + "\\P7.PRV"));
    EXPECT_EQ(preview.width(), pagelayout::kPreviewWidth);

    Model.LoadPage(QStringLiteral("7"));
    EXPECT_TRUE(Messages.Texts.isEmpty());
    EXPECT_EQ(Model.PageID, QStringLiteral("7"));
    EXPECT_TRUE(Model.PageLoaded);
    EXPECT_FALSE(Model.PageModified());
    EXPECT_TRUE(Grid.ReadOnly());
    EXPECT_EQ(Host.TitleLine(), QStringLiteral("Caf\u00e9 & Co"));
    EXPECT_EQ(blocksIn(Grid, 0), (std::vector<BlockSeen>{{ictHeading, "21", "Caf\u00e9 & Co"},
                                                        {ictText, "22", "Content Here"}}));
    EXPECT_EQ(blocksIn(Grid, 1), (std::vector<BlockSeen>{{ictHeading, "23", "Heading"},
                                                        {ictText, "24", "Content here"}}));

    const QMap<QString, QByteArray> before = Snapshot(QStringLiteral("\\Website1"));
    ASSERT_TRUE(before.contains(page + "\\P7.xml"));
    Now = Now.addDays(1);
    Model.LeavePage();
    EXPECT_EQ(Snapshot(QStringLiteral("\\Website1")), before);
}

} // namespace kavro::test
