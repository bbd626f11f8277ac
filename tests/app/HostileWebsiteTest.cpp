// A website made elsewhere whose files unpack to far more than they take:
// the page opens with what can be read, says what could not, and takes no
// more memory for it than an ordinary page.
#include "AppFixture.h"

#include "model/WebsiteLayout.h"
#include "tests/support/CompressionBomb.h"
#include "tests/support/ProcessMemory.h"

namespace kavro {
namespace {

TEST(HostileWebsiteTest, APageWhoseFilesUnpackToGigabytesOpensWithWhatCanBeRead)
{
    test::PrivateUser user;
    makeClub(user);
    QString textID;
    {
        TestForm form;
        form.Start();
        ASSERT_TRUE(form.Block(0, 1));
        textID = form.Block(0, 1)->ControlID();
        form.close();
    }
    // The home page's text block as another program might have packed it:
    // a few kilobytes of bzip2 that unpack to 200 MB of zeros.
    {
        TIFileManager site;
        ASSERT_EQ(site.SetWorkingSFS(user.Sites() + "Club.qrz").Status, fmsDone);
        const std::vector<uint8_t> bomb = test::CompressionBomb(bzipMax, 200 * readceiling::kMB);
        test::SaveBytes(site, website::BlockRichTextPath("1", "1", textID),
                        QByteArray(reinterpret_cast<const char*>(bomb.data()), qsizetype(bomb.size())));
    }

    test::ResetPeakMemory();
    const int64_t before = test::ResidentMemory();
    TestForm form;
    form.Start();
    const int64_t taken = test::PeakMemory() - before;

    ASSERT_EQ(form.Page().PageID, "1");
    ASSERT_TRUE(form.Block(0, 0) && form.Block(0, 1));
    EXPECT_FALSE(form.Block(0, 0)->toPlainText().isEmpty());
    EXPECT_EQ(form.Block(0, 1)->ControlID(), textID);
    EXPECT_TRUE(form.Block(0, 1)->toPlainText().isEmpty());
    ASSERT_EQ(form.messages.size(), 1);
    EXPECT_TRUE(form.messages[0].startsWith("Parts of this page could not be read:\n\n\"\\Website1\\P1\\C" + textID))
        << form.messages[0].toStdString();
    EXPECT_TRUE(form.messages[0].endsWith("is too large for a rich text: it holds more than 32 MB."))
        << form.messages[0].toStdString();
    EXPECT_LT(taken, 100 * readceiling::kMB);
    RecordProperty("peak memory taken (MB)", std::to_string(taken / readceiling::kMB));
    form.close();
}

} // namespace
} // namespace kavro
