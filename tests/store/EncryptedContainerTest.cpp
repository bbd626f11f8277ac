#include "store/DIRManager.h"
#include "store/FreeSpaceManager.h"
#include "store/PageFileManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace kavro {
namespace {

// A container made with a password keeps its directory enciphered under a
// random data key that only the password unlocks.
struct Engine {
    std::unique_ptr<TPageFileManager> pfm;
    std::unique_ptr<TFreeSpaceManager> fsm;
    std::unique_ptr<TDIRManager> dm;
    Engine(const std::string& path, uint16_t mode, const std::string& password)
    {
        pfm = std::make_unique<TPageFileManager>(path, mode, password, "Pet?", "Rex", false, 4096, 8, -1);
        fsm = std::make_unique<TFreeSpaceManager>(*pfm);
        dm = std::make_unique<TDIRManager>(*pfm, *fsm);
    }
};

TEST(EncryptedContainer, DirectoryIsEncipheredAndOpensOnlyWithThePassword)
{
    test::TempDir dir;
    const std::string path = dir.file("locked.qrz");
    {
        Engine e(path, fmCreate, "secret");
        EXPECT_EQ(e.pfm->Header.Encrypted, 1);
        EXPECT_FALSE(e.pfm->DataKey.empty());
        ASSERT_TRUE(e.dm->CreateDir("\\Website1"));
        ASSERT_GE(e.dm->FileCreate("\\Website1\\Profile.xml", "", "", ""), 0);
    }
    // The names are not readable in the file.
    const auto bytes = test::readFileBytes(path);
    const std::string raw(bytes.begin(), bytes.end());
    EXPECT_EQ(raw.find("Website1"), std::string::npos);
    EXPECT_EQ(raw.find("Profile.xml"), std::string::npos);

    {
        Engine e(path, 0x12, "secret");
        EXPECT_GE(e.dm->FindByName("\\Website1\\Profile.xml"), 0);
    }
    // A wrong password yields no key: the directory cannot be read.
    EXPECT_THROW(Engine(path, 0x12, "wrong"), Exception);
}

TEST(EncryptedContainer, FilesCarryTheirOwnPasswordHeader)
{
    test::TempDir dir;
    const std::string path = dir.file("files.qrz");
    Engine e(path, fmCreate, "");
    ASSERT_GE(e.dm->FileCreate("\\note.txt", "pw", "Colour?", "blue"), 0);
    EXPECT_TRUE(e.dm->IsFileEncrypted("\\note.txt"));
    EXPECT_TRUE(e.dm->IsPasswordValid("\\note.txt", "pw"));
    EXPECT_FALSE(e.dm->IsPasswordValid("\\note.txt", "px"));
    EXPECT_EQ(e.dm->GetControlQuestion("\\note.txt"), "Colour?");
    std::string restored;
    EXPECT_FALSE(e.dm->RestorePasswordByControlAnswer("\\note.txt", "red", restored));
    EXPECT_TRUE(restored.empty());
    EXPECT_TRUE(e.dm->RestorePasswordByControlAnswer("\\note.txt", "blue", restored));
    EXPECT_EQ(restored, "pw");
    std::string key;
    EXPECT_GE(e.dm->FileOpen("\\note.txt", "pw", key), 0);
    EXPECT_FALSE(key.empty());
}

} // namespace
} // namespace kavro

#include "store/PageProtection.h"
#include "store/SingleFileSystem.h"

namespace kavro {
namespace {

TEST(EncryptedContainer, AWrongPasswordThatPassesTheShortCheckIsStillRefused)
{
    test::TempDir dir;
    const std::string path = dir.file("site.qrz");
    {
        TSingleFileSystem sfs(path, fmCreate, "right", "", "", sfsNone);
        const int h = sfs.FileOpen("\\index.xml", fmCreate, "", "", "");
        ASSERT_GE(h, 0);
        ASSERT_EQ(sfs.FileWrite(h, "<page/>", 7), 7);
        sfs.FileClose(h);
    }
    // Find a wrong password that the header's 16-bit check lets through.
    TPasswordHeader header;
    {
        TPageFileManager pfm(path, fmOpenRead, "right", "", "", false, 4096, 8, -1);
        header = pfm.Header.PasswordHeader;
    }
    std::string lucky;
    for (int i = 0; i < 2000000 && lucky.empty(); ++i) {
        std::string key;
        const std::string guess = "guess" + std::to_string(i);
        if (PageProtection().CheckPassword(header, guess, key))
            lucky = guess;
    }
    ASSERT_FALSE(lucky.empty());

    const auto before = test::readFileBytes(path);
    EXPECT_TRUE(IsPasswordValid(path, "right"));
    EXPECT_FALSE(IsPasswordValid(path, lucky));
    EXPECT_THROW(TSingleFileSystem(path, 0x12, lucky, "", "", sfsNone), Exception);
    EXPECT_EQ(test::readFileBytes(path), before);
    TSingleFileSystem sfs(path, 0x12, "right", "", "", sfsNone);
    EXPECT_TRUE(sfs.FileExists("\\index.xml"));
}

} // namespace
} // namespace kavro
