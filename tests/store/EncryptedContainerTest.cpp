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

    uint64_t accessed = 0;
    {
        // An access time written at the close goes through the cipher too.
        Engine e(path, 0x12, "secret");
        std::string key;
        const int item = e.dm->FileOpen("\\Website1\\Profile.xml", "", key);
        ASSERT_GE(item, 0);
        TDirectoryElement r = e.dm->Items().Item(item);
        r.LastAccessTime = 1;
        e.dm->WriteItem(item, r);
        ASSERT_EQ(e.dm->FileOpen("\\Website1\\Profile.xml", "", key), item);
        accessed = e.dm->Items().Item(item).LastAccessTime;
        EXPECT_GT(accessed, 1u);
        e.dm->WritePendingAccessTimes();
    }
    {
        Engine e(path, 0x12, "secret");
        const int item = e.dm->FindByName("\\Website1\\Profile.xml");
        ASSERT_GE(item, 0);
        EXPECT_EQ(FILETIME(e.dm->Items().Item(item).LastAccessTime), accessed);
    }
    EXPECT_EQ(test::readFileBytes(path).size(), bytes.size());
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
#include "store/SFSFileStreams.h"
#include "store/SingleFileSystem.h"
#include "tests/store/SfsTestSupport.h"

namespace kavro {
namespace {

// A wrong password that the header's 16-bit check lets through, or "".
std::string luckyPassword(const TPasswordHeader& header)
{
    for (int i = 0; i < 2000000; ++i) {
        std::string key;
        const std::string guess = "guess" + std::to_string(i);
        if (PageProtection().CheckPassword(header, guess, key))
            return guess;
    }
    return {};
}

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
    const std::string lucky = luckyPassword(header);
    ASSERT_FALSE(lucky.empty());

    const auto before = test::readFileBytes(path);
    EXPECT_TRUE(IsPasswordValid(path, "right"));
    EXPECT_FALSE(IsPasswordValid(path, lucky));
    EXPECT_THROW(TSingleFileSystem(path, 0x12, lucky, "", "", sfsNone), Exception);
    EXPECT_EQ(test::readFileBytes(path), before);
    TSingleFileSystem sfs(path, 0x12, "right", "", "", sfsNone);
    EXPECT_TRUE(sfs.FileExists("\\index.xml"));
}

// An empty container has no directory page to tell a right key from a
// wrong one, so no record may be enciphered under a key opened from a
// password: a record written under a lucky wrong password would lock the
// owner out for good.
TEST(EncryptedContainer, AnEmptyContainerTakesNoRecordUnderAKeyNothingConfirms)
{
    test::TempDir dir;
    const std::string path = dir.file("empty.qrz");
    TPasswordHeader header;
    {
        TSingleFileSystem made(path, fmCreate, "right", "", "", sfsNone);
        header = made.PageFile().Header.PasswordHeader;
    }
    const std::string lucky = luckyPassword(header);
    ASSERT_FALSE(lucky.empty());
    const auto before = test::readFileBytes(path);
    for (const std::string& password : {lucky, std::string("right")}) {
        SCOPED_TRACE(password);
        TSingleFileSystem sfs(path, 0x12, password, "", "", sfsNone);
        EXPECT_FALSE(sfs.PageFile().DataKeyConfirmed());
        EXPECT_LT(sfs.FileOpen("\\index.xml", fmCreate, "", "", ""), 0);
        EXPECT_FALSE(sfs.ForceDirectories("\\Website1"));
        EXPECT_EQ(sfs.LastError, sfsKeyNotConfirmed);
        EXPECT_FALSE(sfs.WriteWholeFile("\\index.xml", "x", 1));
        EXPECT_EQ(sfs.LastError, sfsKeyNotConfirmed);
        // A new header or a new password made from a password that may be
        // wrong would lock the owner out just the same.
        EXPECT_FALSE(sfs.ChangeEncryption(password, "Pet?", "Rex"));
        EXPECT_FALSE(sfs.ChangeEncryption("other", "", ""));
    }
    EXPECT_EQ(test::readFileBytes(path), before);

    // The session that made the container knows its key and fills it; from
    // then on the directory tells the passwords apart.
    TSingleFileSystem fresh(dir.file("fresh.qrz"), fmCreate, "right", "", "", sfsNone);
    EXPECT_TRUE(fresh.PageFile().DataKeyConfirmed());
    EXPECT_TRUE(fresh.ForceDirectories("\\Website1"));
}

// A file's own password has only the 16-bit check too. A file opened with a
// lucky wrong password may be read (noise) but never written, resized or
// re-encoded; with the right password it is written when its data confirms
// the key, and refused when nothing can.
TEST(EncryptedContainer, AFileKeyNothingConfirmsTakesNoWrite)
{
    test::ScopedProtection protection;
    test::TempDir dir;
    const std::string path = dir.file("files.qrz");
    const std::vector<uint8_t> text = test::bytePattern(100, 1);
    const std::vector<uint8_t> whole = test::bytePattern(4064, 2);  // exactly one page: no tail
    {
        TSingleFileSystem sfs(path, fmCreate, "", "", "", sfsNone);
        auto put = [&](const std::string& name, const std::vector<uint8_t>& data, TSFSCompressionLevel level) {
            TSFSFileStream s(&sfs, name, fmCreate, "right", "", "", level);
            if (!data.empty())
                s.WriteBuffer(data.data(), int64_t(data.size()));
        };
        put("\\text.txt", text, sfsNone);
        put("\\packed.bin", whole, zlibNormal);
        put("\\whole.bin", whole, sfsNone);
        put("\\empty.txt", {}, sfsNone);
    }

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool rightMayWrite;
    };
    const Case cases[] = {
        {"\\text.txt", text, true},      // the last page's zero tail confirms
        {"\\packed.bin", whole, true},   // the compressed header confirms
        {"\\whole.bin", whole, false},   // plain and page-aligned: nothing can
        {"\\empty.txt", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSingleFileSystem sfs(path, 0x12, "", "", "", sfsNone);
        TPasswordHeader header;
        ASSERT_TRUE(sfs.GetPasswordHeader(c.name, header));
        const std::string lucky = luckyPassword(header);
        ASSERT_FALSE(lucky.empty());
        const int h = sfs.FileOpen(c.name, fmOpenReadWrite, lucky, "", "");
        ASSERT_GE(h, 0);
        EXPECT_FALSE(sfs.FileKeyConfirmed(h));
        EXPECT_EQ(sfs.FileWrite(h, "x", 1), 0);
        EXPECT_EQ(sfs.LastError, sfsKeyNotConfirmed);
        EXPECT_EQ(sfs.FileSetSize(h, 0), sfsKeyNotConfirmed);
        sfs.FileClose(h);
        {
            TSFSFileStream stream(&sfs, c.name, fmOpenReadWrite, lucky, "", "", sfsNone);
            EXPECT_THROW(stream.ChangeEncryption("new", "", ""), Exception);
        }
        EXPECT_FALSE(sfs.ChangeFilesEncryption(c.name, lucky, "new", "", ""));
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSingleFileSystem sfs(path, 0x12, "", "", "", sfsNone);
        {
            TSFSFileStream s(&sfs, c.name, fmOpenRead, "right", "", "", sfsNone);
            std::vector<uint8_t> read(size_t(s.GetSize()));
            if (!read.empty())
                s.ReadBuffer(read.data(), int64_t(read.size()));
            EXPECT_EQ(read, c.data);
        }
        // A copy shares the header, and with it what is known of the key.
        EXPECT_EQ(sfs.CopyFile(c.name, "\\copy", "right"), c.rightMayWrite || c.data.empty());
        const int h = sfs.FileOpen(c.name, fmOpenReadWrite, "right", "", "");
        ASSERT_GE(h, 0);
        EXPECT_EQ(sfs.FileKeyConfirmed(h), c.rightMayWrite);
        EXPECT_EQ(sfs.FileWrite(h, "y", 1), c.rightMayWrite ? 1 : 0);
        sfs.FileClose(h);
    }
}

// A new question and answer under the same password keep the data key:
// every page enciphered before stays readable.
TEST(EncryptedContainer, ANewQuestionKeepsTheDataReadable)
{
    test::ScopedProtection protection;
    test::TempDir dir;
    const std::string path = dir.file("site.qrz");
    const std::vector<uint8_t> data = test::bytePattern(5000, 3);
    auto readBack = [&](TSingleFileSystem& sfs) {
        TSFSFileStream s(&sfs, "\\doc.bin", fmOpenRead, "", "", "", sfsNone);
        std::vector<uint8_t> read(size_t(s.GetSize()));
        s.ReadBuffer(read.data(), int64_t(read.size()));
        return read;
    };
    {
        TSingleFileSystem sfs(path, fmCreate, "pw", "Pet?", "Rex", sfsNone);
        TSFSFileStream s(&sfs, "\\doc.bin", fmCreate, "", "", "", sfsNone);
        s.WriteBuffer(data.data(), int64_t(data.size()));
    }
    {
        TSingleFileSystem sfs(path, 0x12, "pw", "", "", sfsNone);
        ASSERT_TRUE(sfs.ChangeEncryption("pw", "Car?", "Golf"));
        EXPECT_EQ(readBack(sfs), data);
    }
    EXPECT_EQ(GetControlQuestion(path), "Car?");
    std::string password;
    EXPECT_TRUE(RestorePasswordByControlAnswer(path, "Golf", password));
    EXPECT_EQ(password, "pw");
    TSingleFileSystem sfs(path, 0x12, "pw", "", "", sfsNone);
    EXPECT_EQ(readBack(sfs), data);
}

// A document stored whole in a container with a password has its pages
// enciphered like any file's: its text is nowhere in the file, and it reads
// back with the password, replaced as often as it is stored.
TEST(EncryptedContainer, ADocumentStoredWholeIsEnciphered)
{
    test::TempDir dir;
    const std::string path = dir.file("locked.qrz");
    const std::string first = "plain words of a page " + std::string(5000, 'w');
    const std::string second = "other plain words " + std::string(300, 'v');
    {
        TSingleFileSystem sfs(path, fmCreate, "secret", "", "", sfsNone);
        ASSERT_TRUE(sfs.WriteWholeFile("\\P.xml", first.data(), int64_t(first.size())));
        ASSERT_TRUE(sfs.WriteWholeFile("\\P.xml", second.data(), int64_t(second.size())));
        ASSERT_TRUE(sfs.WriteWholeFile("\\Q.xml", first.data(), int64_t(first.size())));
    }
    const auto bytes = test::readFileBytes(path);
    const std::string raw(bytes.begin(), bytes.end());
    EXPECT_EQ(raw.find("plain words"), std::string::npos);
    TSingleFileSystem sfs(path, 0x12, "secret", "", "", sfsNone);
    for (const auto& [name, text] : {std::pair{"\\P.xml", second}, std::pair{"\\Q.xml", first}}) {
        TSFSFileStream in(&sfs, name, fmOpenRead, "", "", "", sfsNone);
        std::string got(size_t(in.GetSize()), '\0');
        in.ReadBuffer(got.data(), int64_t(got.size()));
        EXPECT_EQ(got, text) << name;
    }
}

} // namespace
} // namespace kavro
