/*
 * Tests TSFSHugeFile, which keeps one logical byte stream in a chain of part files, each opening
 * with a TSFSHugeFilePartitionHeader that gives the part size and names the next part, with an
 * optional stub of other bytes before the first part. Small helpers build part images by hand and
 * read headers back out of the raw files, so each test checks the chain on disk as well as what
 * the API reports. The tests cover how parts fill and shrink, how the stub is found, which parts
 * are refused, how whole chains are renamed, copied and deleted, how next-part names that point
 * elsewhere are contained, how seeks and gaps behave, and how memory images and streams behave.
 */
#include "store/HugeFile.h"
#include "store/PageFileManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace kavro {
namespace {

using test::fileExists;
using test::readFileBytes;
using test::TempDir;
using test::writeFileBytes;

// The (i >> 8) term makes each 256-byte block differ from the one before it, so a part placed at
// the wrong offset shows up: with seed 7, byte 0 is 7 and byte 256 is 8.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 31 + seed + (i >> 8));
    return v;
}

// Copies the header out instead of casting into the vector, so the header need not be aligned; the
// caller must make sure at least sizeof h bytes follow at.
TSFSHugeFilePartitionHeader headerAt(const std::vector<uint8_t>& file, size_t at)
{
    TSFSHugeFilePartitionHeader h;
    std::memcpy(&h, file.data() + at, sizeof h);
    return h;
}

// Reads up to the first zero byte; an empty result means the part ends the chain.
std::string nextName(const TSFSHugeFilePartitionHeader& h) { return std::string(h.NextPartName); }

// Rewinds first and leaves the position at the end, so a caller that writes afterwards must set
// the position again.
std::vector<uint8_t> readAll(TSFSHugeFile& f)
{
    std::vector<uint8_t> out(size_t(f.GetSize()));
    f.SetPosition(0);
    f.ReadBuffer(out.data(), int64_t(out.size()));
    return out;
}

// The bytes of a one-part container as the stub scan recognises it: part
// header (naming no next part) and the start of a container header.
std::vector<uint8_t> firstPartImage(int64_t partSize, const std::string& next = "")
{
    // The 256 zero bytes after the header become the logical contents on open, which is why the
    // first test expects a size of 256.
    std::vector<uint8_t> img(kPartHeaderSize + 256, 0);
    TSFSHugeFilePartitionHeader h{};
    std::memcpy(h.Signature, kPartSignature, 8);
    h.PartSize = partSize;
    // No terminator is copied: the zero-initialised header ends the name, so next must be shorter
    // than the field.
    std::memcpy(h.NextPartName, next.data(), next.size());
    std::memcpy(img.data(), &h, sizeof h);
    // The container signature at logical byte 0 is what the stub scan looks for after a part
    // header.
    std::memcpy(img.data() + kPartHeaderSize, kContainerSignature, 8);
    return img;
}

TEST(HugeFile, PartsFillUpToThePartSizeWithOrWithoutStub)
{
    constexpr int64_t kPartSize = 1380;  // 1100 logical bytes a part
    for (int64_t stub : {int64_t(0), int64_t(300)}) {
        SCOPED_TRACE(stub);
        TempDir dir;
        const std::string name = dir.file("site.qrz");
        // Filler bytes standing for the stub that precedes the first part.
        std::vector<uint8_t> image(size_t(stub), 0x4D);
        auto part0 = firstPartImage(kPartSize);
        image.insert(image.end(), part0.begin(), part0.end());
        writeFileBytes(name, image);

        // Logical byte 0 keeps the container signature the stub scan looks for.
        auto data = pattern(4000, 7);
        // The write overwrites logical byte 0, so the signature is put back in the data or a
        // reopen would no longer find the stub.
        std::memcpy(data.data(), kContainerSignature, 8);
        {
            TSFSHugeFile f(name, false, false, false, -1);
            ASSERT_TRUE(f.Open(false, false));
            EXPECT_EQ(f.StubSize(), stub);
            EXPECT_EQ(f.PartSize(), kPartSize);
            EXPECT_EQ(f.GetSize(), 256);
            f.SetPosition(0);
            f.WriteBuffer(data.data(), int64_t(data.size()));
            EXPECT_EQ(readAll(f), data);
        }
        // The first part carries the stub out of its capacity.
        const int64_t inFirst = 1100 - stub;
        // With no stub, the first part holds 1100 bytes and (2900 + 1099) / 1100 = 3 more follow;
        // with a 300-byte stub it holds 800 and (3200 + 1099) / 1100 = 3 more follow, so both
        // cases use 4 parts.
        const size_t parts = size_t(1 + (4000 - inFirst + 1099) / 1100);
        for (size_t k = 0; k < parts; ++k) {
            const std::string partName = k == 0 ? name : name + std::to_string(k);
            ASSERT_TRUE(fileExists(partName)) << partName;
            const auto bytes = readFileBytes(partName);
            // In the first file the part header sits after the stub, not at offset 0.
            const auto h = headerAt(bytes, k == 0 ? size_t(stub) : 0);
            if (k + 1 < parts) {
                // Every part but the last is filled to exactly the part size.
                EXPECT_EQ(int64_t(bytes.size()), kPartSize);
                EXPECT_EQ(nextName(h), "site.qrz" + std::to_string(k + 1));
            } else {
                EXPECT_EQ(nextName(h), "");
            }
        }
        EXPECT_FALSE(fileExists(name + std::to_string(parts)));
        // Logical byte 0 follows the stub and the part header.
        EXPECT_EQ(readFileBytes(name)[size_t(stub) + kPartHeaderSize], data[0]);

        TSFSHugeFile f(name, false, false, false, -1);
        ASSERT_TRUE(f.Open(false, false));
        EXPECT_EQ(f.PartCount(), parts);
        EXPECT_EQ(readAll(f), data);
        // Shrinking drops the trailing parts and ends the chain again.
        f.SetSize(1500);
        EXPECT_EQ(f.PartCount(), 2u);
        EXPECT_FALSE(fileExists(name + "2"));
        EXPECT_EQ(nextName(headerAt(readFileBytes(name + "1"), 0)), "");
        f.Close();
        ASSERT_TRUE(f.Open(false, false));
        EXPECT_EQ(f.GetSize(), 1500);
        auto back = readAll(f);
        // Only the first 1500 bytes survive, so the comparison runs over the shortened read.
        EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
    }
}

TEST(HugeFile, StubIsFoundAcrossScanBlocksAndWithoutContainerSignatureNot)
{
    TempDir dir;
    struct Case {
        int64_t stub;
        bool containerSignature;
        int64_t expectedStub;
    };
    // 65534 puts the first signature characters across two blocks of the scan.
    for (Case c : {Case{10000, true, 10000}, Case{65534, true, 65534}, Case{0, true, 0}, Case{500, false, -1}}) {
        SCOPED_TRACE(c.stub);
        const std::string name = dir.file("s" + std::to_string(c.stub) + ".qrz");
        std::vector<uint8_t> image(size_t(c.stub), 'A');  // runs of 'A' must not confuse the scan
        auto part0 = firstPartImage(1 << 20);
        if (!c.containerSignature)
            part0[kPartHeaderSize] = 'X';
        image.insert(image.end(), part0.begin(), part0.end());
        writeFileBytes(name, image);
        TSFSHugeFile f(name, false, false, false, -1);
        const bool opened = f.Open(false, false);
        EXPECT_EQ(opened, c.expectedStub >= 0);
        if (opened) {
            EXPECT_EQ(f.StubSize(), c.expectedStub);
        }
    }
}

TEST(HugeFile, RefusesBadPartsAndBadGeometry)
{
    TempDir dir;
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
    // exception type.
    EXPECT_THROW(
        {
            try {
                TSFSHugeFile f(dir.file("a"), false, false, false, 379);
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "File part size is too small. Minimal part size is 380");
                throw;
            }
        },
        Exception);
    // 380 is the smallest part size the constructor accepts.
    EXPECT_NO_THROW(TSFSHugeFile(dir.file("a"), false, false, false, 380));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto withPartSize = [](int64_t size) { return firstPartImage(size); };
    // The header declares a 600-byte part, but the file is made 700 bytes long.
    auto longerThanPart = firstPartImage(600);
    longerThanPart.resize(700);
    std::vector<Case> cases = {
        {"no part header", std::vector<uint8_t>(1000, 'x')},
        {"too short", std::vector<uint8_t>{'A', 'A', 'M', 'V', 'H', 'F', 'S', 'S'}},
        {"part size 0", withPartSize(0)},
        {"part size below header", withPartSize(100)},
        {"part size negative", withPartSize(-5)},
        {"part longer than part size", longerThanPart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(dir.file("bad.qrz"), c.bytes);
        TSFSHugeFile f(dir.file("bad.qrz"), false, false, false, -1);
        // Even with the second flag set, which later tests use to force an opening, each of these
        // first parts is refused and the file stays closed.
        EXPECT_FALSE(f.Open(false, true));
        EXPECT_FALSE(f.Opened());
    }
}

TEST(HugeFile, ChainSurvivesRenameCopyDeleteAndReopen)
{
    TempDir dir;
    const auto data = pattern(2500, 3);
    {
        TSFSHugeFile f(dir.file("site.qrz"), false, true, false, 1380);
        // 2500 bytes at 1100 a part split as 1100, 1100 and 300, giving three parts.
        ASSERT_TRUE(f.Open(true, false));
        f.WriteBuffer(data.data(), int64_t(data.size()));
        EXPECT_EQ(f.PartCount(), 3u);
    }
    auto reopen = [&](const std::string& name) {
        TSFSHugeFile f(dir.file(name), false, false, false, -1);
        EXPECT_TRUE(f.Open(false, false)) << name;
        EXPECT_EQ(f.PartCount(), 3u);
        return f.Opened() ? readAll(f) : std::vector<uint8_t>();
    };

    TSFSHugeFile chain(dir.file("site.qrz"), false, false, false, -1);
    // Only the file name of the target is used, so the chain stays in its directory, and every
    // header's next-part name is rewritten to the new base name.
    ASSERT_TRUE(chain.RenameFile("elsewhere/web.qrz"));  // only the name part counts
    EXPECT_EQ(chain.FileName(), dir.file("web.qrz"));
    for (const char* gone : {"site.qrz", "site.qrz1", "site.qrz2"})
        EXPECT_FALSE(fileExists(dir.file(gone))) << gone;
    EXPECT_EQ(nextName(headerAt(readFileBytes(dir.file("web.qrz")), 0)), "web.qrz1");
    EXPECT_EQ(nextName(headerAt(readFileBytes(dir.file("web.qrz1")), 0)), "web.qrz2");
    EXPECT_EQ(reopen("web.qrz"), data);

    // The copy gets its own next-part names, and the original chain still reads the same
    // afterwards.
    ASSERT_TRUE(chain.CopyFile(dir.file("copy.qrz")));
    EXPECT_EQ(nextName(headerAt(readFileBytes(dir.file("copy.qrz1")), 0)), "copy.qrz2");
    EXPECT_EQ(reopen("copy.qrz"), data);
    EXPECT_EQ(reopen("web.qrz"), data);
    // Copying a chain onto its own name fails.
    EXPECT_FALSE(chain.CopyFile(dir.file("web.qrz")));  // never onto itself

    TSFSHugeFile copy(dir.file("copy.qrz"), false, false, false, -1);
    // Deleting the first part takes every part of the chain with it.
    ASSERT_TRUE(copy.DeleteFile());
    for (const char* gone : {"copy.qrz", "copy.qrz1", "copy.qrz2"})
        EXPECT_FALSE(fileExists(dir.file(gone))) << gone;
    EXPECT_EQ(reopen("web.qrz"), data);
}

// A part header that names something other than the next part of this
// container must not lead any chain operation to touch that file.
TEST(HugeFile, HostileNextPartNameTouchesNothingOutsideTheChain)
{
    struct Case {
        std::string next;     // written into the first part's header
        std::string victim;   // a file beside (or above) the container
        bool victimIsPart;    // the victim carries a part signature
    };
    const std::vector<Case> cases = {
        {"../victim", "../victim", true},
        {"victim.txt", "victim.txt", true},
        {"site.qrz1x", "site.qrz1x", true},
        {"SITE.QRZ1", "SITE.QRZ1", true},
        {"site.qrz", "", false},  // itself
        {"site.qrz1", "site.qrz1", false},  // the right name, but no part
        {"sub/site.qrz1", "sub/site.qrz1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        TempDir outer;
        const std::string folder = outer.path() + "/box";
        std::filesystem::create_directories(folder + "/sub");
        auto first = firstPartImage(600, c.next);
        // A full first part makes opening follow NextPartName, which is the name under test.
        first.resize(600, 0);  // a full part, so the chain goes on
        writeFileBytes(folder + "/site.qrz", first);
        const std::string victimPath = folder + "/" + c.victim;
        std::vector<uint8_t> victimBytes;
        if (!c.victim.empty()) {
            victimBytes = c.victimIsPart ? firstPartImage(600) : std::vector<uint8_t>(50, 'v');
            victimBytes.resize(600, 'v');
            writeFileBytes(victimPath, victimBytes);
        }
        auto victimIntact = [&] {
            if (c.victim.empty())
                return;
            EXPECT_TRUE(fileExists(victimPath));
            EXPECT_EQ(readFileBytes(victimPath), victimBytes);
        };

        {
            TSFSHugeFile f(folder + "/site.qrz", false, false, false, -1);
            ASSERT_TRUE(f.Open(false, true));  // forced: the first part is sound
            EXPECT_EQ(f.PartCount(), 1u);
            // Growing to 2000 bytes needs new parts, whose names the chain must choose itself
            // rather than take from the header.
            f.SetSize(2000);  // grows into fresh part names, never the victim
            f.SetSize(10);
        }
        victimIntact();
        // Rewritten because the shrink above ended the chain at the first part.
        writeFileBytes(folder + "/site.qrz", first);
        TSFSHugeFile f(folder + "/site.qrz", false, false, false, -1);
        f.CopyFile(folder + "/copy.qrz");
        victimIntact();
        f.RenameFile("web.qrz");
        victimIntact();
        TSFSHugeFile renamed(folder + "/web.qrz", false, false, false, -1);
        renamed.DeleteFile();
        EXPECT_FALSE(fileExists(folder + "/web.qrz"));
        victimIntact();
    }
}

TEST(HugeFile, ChainThatNamesItselfAgainEnds)
{
    TempDir dir;
    auto first = firstPartImage(600, "site.qrz1");
    first.resize(600);
    // The second part names itself, so following the chain would loop.
    auto second = firstPartImage(600, "site.qrz1");
    second.resize(600);
    writeFileBytes(dir.file("site.qrz"), first);
    writeFileBytes(dir.file("site.qrz1"), second);
    TSFSHugeFile f(dir.file("site.qrz"), false, false, false, -1);
    // An unforced open refuses the loop, while a forced open stops after the two distinct parts.
    EXPECT_FALSE(f.Open(false, false));
    ASSERT_TRUE(f.Open(false, true));
    EXPECT_EQ(f.PartCount(), 2u);
    f.Close();
    // DeleteFile reports failure, yet both part files are gone.
    EXPECT_FALSE(f.DeleteFile());
    EXPECT_FALSE(fileExists(dir.file("site.qrz")));
    EXPECT_FALSE(fileExists(dir.file("site.qrz1")));
}

TEST(HugeFile, SeeksBeforeTheStartAreRefusedAndGapsReadAsZero)
{
    // The fourth constructor argument keeps the parts in memory, so this name never reaches the
    // disk.
    TSFSHugeFile f("mem.qrz", false, false, true, 1380);
    ASSERT_TRUE(f.Open(true, false));
    f.WriteBuffer("abc", 3);
    struct Case {
        TSeekOrigin origin;
        int64_t offset;
    };
    // Each case would land before byte 0 or overflow: 3 + INT64_MAX overflows, and INT64_MIN from
    // the end does too. All are refused with one message and leave the position at 3.
    for (Case c : {Case{soFromBeginning, -1}, Case{soFromCurrent, -4}, Case{soFromEnd, -4},
                   Case{soFromCurrent, INT64_MAX}, Case{soFromEnd, INT64_MIN}}) {
        f.SetPosition(3);
        try {
            f.Seek(c.origin, c.offset);
            ADD_FAILURE() << c.origin << " " << c.offset;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "TSFSHugeFile.Seek - Offset < 0 from file beginning.");
        }
        EXPECT_EQ(f.GetPosition(), 3);
    }
    // Three bytes plus 2000 places the write at offset 2003, giving a size of 2004 that crosses
    // the first part's 1100-byte capacity.
    f.Seek(soFromEnd, 2000);  // past the end and into the second part
    f.WriteBuffer("z", 1);
    EXPECT_EQ(f.GetSize(), 2004);
    auto all = readAll(f);
    // The 2000 bytes skipped by the seek read back as zeros.
    EXPECT_EQ(std::count(all.begin() + 3, all.end() - 1, 0), 2000);
    EXPECT_EQ(all.back(), 'z');
    f.SetPosition(2005);
    char c;
    // Reading at 2005, past the end of 2004 bytes, raises EReadError instead of returning nothing.
    EXPECT_THROW(f.Read(&c, 1), EReadError);
}

TEST(HugeFile, MemoryImageGoesToDiskAndThroughStreams)
{
    TempDir dir;
    const auto data = pattern(3000, 9);
    TSFSHugeFile f(dir.file("m.qrz"), false, false, true, 1380);
    ASSERT_TRUE(f.Open(true, false));
    f.WriteBuffer(data.data(), int64_t(data.size()));
    // Memory parts write nothing to disk until SetInMemory(false).
    EXPECT_FALSE(fileExists(dir.file("m.qrz")));
    f.Close();  // memory parts stay until freed
    ASSERT_TRUE(f.Open(false, false));
    EXPECT_EQ(readAll(f), data);

    TMemoryStream image;
    f.SaveToStream(image);
    // The stream image is one part header followed by all 3000 bytes, without the 1380-byte split
    // into parts.
    EXPECT_EQ(image.GetSize(), kPartHeaderSize + 3000);

    f.SetInMemory(false);
    // 3000 bytes need three parts on disk, and the last of them is named m.qrz2.
    EXPECT_TRUE(fileExists(dir.file("m.qrz2")));
    f.Close();
    TSFSHugeFile disk(dir.file("m.qrz"), false, false, false, -1);
    ASSERT_TRUE(disk.Open(false, false));
    EXPECT_EQ(readAll(disk), data);
    disk.Close();

    TSFSHugeFile loaded(dir.file("other.qrz"), false, false, true, -1);
    ASSERT_TRUE(loaded.Open(true, false));
    loaded.LoadFromStream(image);
    EXPECT_EQ(readAll(loaded), data);
    TMemoryStream junk(std::vector<uint8_t>(400, 'j'));
    try {
        // A stream without a valid part header is refused, and the loaded contents stay as they
        // were.
        loaded.LoadFromStream(junk);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TSFSHugeFile.LoadFromStream - header corrupted or this is not SFS file.");
    }
    EXPECT_EQ(readAll(loaded), data);
}

TEST(HugeFile, LargeFileSystemsAreNotSplitAtTwoGigabytes)
{
    TempDir dir;
    // The test needs a file system whose single-file limit lies far above 2 GiB.
    EXPECT_GT(GetMaxFileSize(dir.file("new.qrz")), int64_t(1) << 40);
    TSFSHugeFile f(dir.file("big.qrz"), false, false, false, -1);
    ASSERT_TRUE(f.Open(true, false));
    const int64_t threeGB = int64_t(3) << 30;
    // The size stays in one part because the maximum file size exceeds it.
    f.SetSize(threeGB);  // sparse on the file systems that matter
    EXPECT_EQ(f.PartCount(), 1u);
    f.SetPosition(threeGB - 1);
    f.WriteBuffer("!", 1);
    f.Close();
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("big.qrz").c_str(), &st), 0);
    // The only file is the part header followed by all the logical bytes.
    EXPECT_EQ(int64_t(st.st_size), threeGB + kPartHeaderSize);
    EXPECT_FALSE(fileExists(dir.file("big.qrz1")));
}

} // namespace
} // namespace kavro
