// A password an older version kept in clear in the website file is moved
// to the secret store the first time the account is saved, and then no
// byte of it is left anywhere in the file: neither in the documents, nor in
// the pages the older version freed each time it rewrote them.
#include "tests/app/AppFixture.h"

#include "platform/secrets/SecretStore.h"
#include "publish/ConnectionDetails.h"
#include "publish/PublishManager.h"
#include "publish/PublishRoad.h"
#include "store/FreeSpaceManager.h"
#include "store/SingleFileSystem.h"

#include "ui_PublishManager.h"

namespace kavro {
namespace {

const QByteArray kPassword = "Tr0ub4dor-x9-kavro";

// The account documents as an older version wrote them, the password in
// clear: saved twice, the first save left in the pages it freed, with room
// freed below them that the program's own saves take first.
void writeAsAnOlderVersion(const QString& website)
{
    TSingleFileSystem sfs(website.toStdString(), uint16_t(fmOpenReadWrite | fmShareExclusive), "", "", "", sfsNone);
    sfs.FreeSpace().SetZeroFreedPages(false);
    const std::vector<uint8_t> draft(400000, 'd');
    ASSERT_TRUE(sfs.WriteWholeFile("\\Website1\\Draft.bin", draft.data(), int64_t(draft.size())));
    const QByteArray proxy = "<?xml version=\"1.0\"?>\r\n<ProxySettings Use = \"n\"/>";
    ASSERT_TRUE(sfs.WriteWholeFile("\\ProxySettings.xml", proxy.data(), proxy.size()));
    for (int save = 0; save < 2; ++save) {
        const QByteArray server = "<?xml version=\"1.0\"?>\r\n<ServerSettings ConnectionType = \"ThirdParty\">"
                                  "<ServerAddress>127.0.0.1</ServerAddress><ServerPort>2121</ServerPort>"
                                  "<ServerUsername>web</ServerUsername><ServerPassword>"
            + kPassword + "</ServerPassword><ServerFolder>/site" + QByteArray::number(save)
            + "/</ServerFolder></ServerSettings>";
        ASSERT_TRUE(sfs.WriteWholeFile("\\ServerSettings.xml", server.data(), server.size()));
    }
    ASSERT_TRUE(sfs.DeleteFile("\\Website1\\Draft.bin"));
}

int timesIn(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().count(bytes));
}

TEST(PasswordLeftoversRoadTest, AMovedPasswordLeavesNoByteInTheWebsiteFile)
{
    test::PrivateUser user;
    TMemorySecretStore secrets;
    SetSecretStore(&secrets);
    makeClub(user);
    const QString club = user.Sites() + "Club.qrz";
    writeAsAnOlderVersion(club);
    ASSERT_GE(timesIn(club, kPassword), 2);

    {
        TestForm form;
        InstallPublishing(form);
        form.Start();
        ASSERT_EQ(form.Page().WebsiteID, "1");
        // Publish Options, as it was, then OK.
        answerNextDialog<TPublishManager>([](TPublishManager* d) { d->Form()->TntButtonOk->click(); });
        form.Form()->GButtonHosting->click();
        EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join('|').toStdString();
        EXPECT_EQ(timesIn(club, kPassword), 0);
        form.close();
    }
    TIFileManager::FinishCompactions();
    SetSecretStore(nullptr);

    TIConnectionDetails account;
    account.ServerAddress = "127.0.0.1";
    account.ServerPort = "2121";
    account.ServerUsername = "web";
    EXPECT_EQ(secrets.Read(SecretKey(account, kAccountPasswords[0])), QString::fromLatin1(kPassword));
    EXPECT_EQ(timesIn(club, kPassword), 0);
    EXPECT_EQ(timesIn(club, "<ServerFolder>/site1/</ServerFolder>"), 1);
}

} // namespace
} // namespace kavro
