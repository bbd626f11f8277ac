// What the question before a page is deleted names the page by: its stored
// title, as far as its document can be read.
#include "model/PageDeletion.h"

#include "model/PageDocument.h"
#include "model/WebsiteLayout.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(PageDeletionTest, AStoredTitleIsReadAsFarAsItsDocumentStandsWhole)
{
    test::TempDir dir;
    TIFileManager files;
    ASSERT_EQ(files.SetWorkingSFS(QString::fromStdString(dir.file("site.qrz"))).Status, fmsDone);
    TPageDocumentData data;
    data.PageID = QStringLiteral("7");
    data.Title = QStringLiteral("Fish & Chips");
    TXmlDocument document;
    WritePageDocument(data, document);
    const QByteArray whole = document.SaveToBytes();
    const QString path = website::PageDocumentPath(QStringLiteral("1"), QStringLiteral("7"));

    const struct {
        const char* what;
        QByteArray stored;  // none: no document
        const char* title;
    } cases[] = {
        {"whole", whole, "Fish & Chips"},
        {"cut after its title", whole.left(whole.indexOf("<KeyWordString")), "Fish & Chips"},
        {"cut in its title", whole.left(whole.indexOf("</Title>") - 2), ""},
        {"empty", QByteArray(""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::SaveBytes(files, path, c.stored);
        EXPECT_EQ(StoredPageTitle(files, QStringLiteral("1"), QStringLiteral("7")), QString::fromUtf8(c.title));
        // Reading it writes nothing.
        EXPECT_EQ(test::LoadBytes(files, path), c.stored);
    }
    ASSERT_TRUE(files.DeleteFile(path).Done());
    EXPECT_EQ(StoredPageTitle(files, QStringLiteral("1"), QStringLiteral("7")), QString());
}

} // namespace
} // namespace kavro
