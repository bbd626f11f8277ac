/*
 * Exercises the page layer of a container: creating and reopening it, page round trips on disk, in
 * memory and across part files, checksum and cipher failures reported through LastError codes,
 * damaged headers and bad parameters refused with exact messages, locking between opens, read-only
 * behaviour, stream images and short disk transfers. The create and open helpers fix every
 * constructor argument but the few each test varies, Page ties a buffer's lifetime to its manager
 * and marks it with a seeded pattern, and raised turns an exception into its message so
 * expectations can compare text. Tests that swap the page protection hook restore the one they
 * found before ending.
 */
#include "store/PageFileManager.h"
#include "store/PageProtection.h"
#include "crypto/Crc16.h"
#include "tests/store/FaultyDisk.h"
#include "tests/store/ScratchVolume.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <functional>
#include <optional>

namespace kavro {
namespace {

using test::readFileBytes;
using test::TempDir;
using test::writeFileBytes;

// Default mode of open(); the locking test shows that while it is held a second open in this mode
// or in 0x20 is refused.
constexpr uint16_t kOpenExclusive = 0x12;
// Every damaged container-header field must raise this exact text, since the header test compares
// messages as strings.
const char* const kCorrupted = "TSingleFileSystem.LoadHeader - Invalid SFS file, header is corrupted.";

// partSize -1 is what each single-file case passes; a positive size such as 5000 spreads the
// container over several part files.
std::unique_ptr<TPageFileManager> create(const std::string& name, bool inMemory = false, int64_t partSize = -1,
                                         int pageSize = 4096)
{
    return std::make_unique<TPageFileManager>(name, fmCreate, "", "", "", inMemory, pageSize, 8, partSize);
}

// Opens with the same 4096-byte pages and 8-page extents that create() defaults to.
std::unique_ptr<TPageFileManager> open(const std::string& name, uint16_t mode = kOpenExclusive)
{
    return std::make_unique<TPageFileManager>(name, mode, "", "", "", false, 4096, 8, -1);
}

// The message of the exception `f` raises, or nothing.
std::optional<std::string> raised(const std::function<void()>& f)
{
    // Only kavro::Exception is caught; any other exception escapes and fails the test instead of
    // being reported as a message.
    try {
        f();
    } catch (const Exception& e) {
        return std::string(e.what());
    }
    // No exception gives nullopt, so has_value() tells whether f threw, and a comparison with an
    // expected message fails when nothing was raised.
    return std::nullopt;
}

// A page buffer that frees itself.
struct Page : TFFPage {
    // The manager must outlive the Page, because the destructor hands the buffer back through it.
    TPageFileManager& pfm;
    // TFFPage{} zeroes the header fields first, so checksum and encryption types start at their
    // zero kinds unless a test sets them.
    explicit Page(TPageFileManager& m) : TFFPage{}, pfm(m) { pfm.AllocPageBuffer(*this); }
    ~Page() { pfm.FreePageBuffer(*this); }
    // Byte i becomes i*13 + seed, wrapped to a byte: seed 5 gives 5, 18, 31, and so on over the
    // page's data size only.
    void fill(uint8_t seed)
    {
        for (int i = 0; i < pfm.GetPageDataSize(); ++i)
            pData[i] = uint8_t(i * 13 + seed);
    }
    // Checks the same formula, so a page read back passes only for the seed it was written with.
    bool holds(uint8_t seed) const
    {
        for (int i = 0; i < pfm.GetPageDataSize(); ++i)
            if (pData[i] != uint8_t(i * 13 + seed))
                return false;
        return true;
    }
};

TEST(PageFileManager, NewContainerIsItsHeaderAndReopensEmpty)
{
    TempDir dir;
    const std::string name = dir.file("new.qrz");
    create(name);
    const auto bytes = readFileBytes(name);
    // Only headers are written: the container header starts at byte 280 and its checksum covers
    // bytes 12 to 255 of it, so 280 + 256 = 536.
    ASSERT_EQ(bytes.size(), 536u);
    EXPECT_EQ(std::memcmp(bytes.data(), "AAMVHFSS", 8), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 280, "AASFSSGN", 8), 0);
    uint32_t version;
    // The version lies 12 bytes into the container header, the first byte the header checksum
    // covers, which is why flipping it is caught without fixing the checksum.
    std::memcpy(&version, bytes.data() + 280 + 12, 4);
    EXPECT_EQ(version, 0x400CCCCDu);

    auto pfm = open(name);
    EXPECT_EQ(pfm->Header.PageCount, 1);
    EXPECT_EQ(pfm->Header.PageSize, 4096);
    EXPECT_EQ(pfm->Header.ExtentPageCount, 8);
    EXPECT_EQ(pfm->Header.FirstExtentPageNo, 1);
    EXPECT_EQ(pfm->Header.PFSPageCount + pfm->Header.GAMPageCount + pfm->Header.DIRPageCount, 0);
    // 4096 less the 32-byte page header that the damage test skips to reach the data.
    EXPECT_EQ(pfm->GetPageDataSize(), 4064);
    EXPECT_GT(pfm->DiskFree(), 0);
}

TEST(PageFileManager, PagesRoundTripOnDiskInMemoryAndAcrossParts)
{
    struct Case {
        const char* what;
        bool inMemory;
        int64_t partSize;
        int pageSize;
    };
    for (Case c : {Case{"disk", false, -1, 4096}, Case{"memory", true, -1, 4096},
                   Case{"parts", false, 5000, 2048}, Case{"memory parts", true, 5000, 2048}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string name = dir.file("p.qrz");
        auto pfm = create(name, c.inMemory, c.partSize, c.pageSize);
        ASSERT_TRUE(pfm->AppendPages(8));
        EXPECT_EQ(pfm->Header.PageCount, 9);
        Page page(*pfm);
        // Pages 9 and 10 are written although PageCount is 9, i.e. pages 0 to 8 only.
        for (int no = 1; no <= 10; ++no) {  // page 10 lies beyond the appended ones
            page.fill(uint8_t(no));
            page.PageType = ptFileData;
            // A distinct NextPageNo per page lets the read check that header fields come back with
            // the data.
            page.NextPageNo = no + 1;
            ASSERT_TRUE(pfm->WritePage(page, no, -1, "")) << no << " " << pfm->LastError;
        }
        auto check = [&](TPageFileManager& m) {
            Page back(m);
            for (int no = 1; no <= 10; ++no) {
                ASSERT_TRUE(m.ReadPage(back, no, -1, "", false)) << no << " " << m.LastError;
                EXPECT_TRUE(back.holds(uint8_t(no))) << no;
                EXPECT_EQ(back.NextPageNo, no + 1);
                EXPECT_EQ(back.PageType, ptFileData);
                EXPECT_EQ(m.LastError, 0);
            }
        };
        check(*pfm);
        // Eleven 2048-byte pages, over 22,000 bytes, cannot fit in three 5000-byte parts, so the
        // part file suffixed 3 is expected.
        if (c.partSize > 0 && !c.inMemory) {
            EXPECT_TRUE(test::fileExists(name + "3"));
        }
        if (!c.inMemory) {
            pfm.reset();
            auto again = open(name);
            // Writing past the count left it at 9; the reopened header agrees.
            EXPECT_EQ(again->Header.PageCount, 9);
            check(*again);
        }
    }
}

TEST(PageFileManager, DamagedPageDataGivesChecksumCodeNotException)
{
    TempDir dir;
    const std::string name = dir.file("d.qrz");
    {
        auto pfm = create(name);
        Page page(*pfm);
        page.fill(5);
        ASSERT_TRUE(pfm->WritePage(page, 1, -1, ""));
        // Page 1 keeps the zero checksum kind from TFFPage{}, page 2 uses CRC-16, so both kinds
        // meet the same damage.
        page.ChecksumType = crcCrc16;
        ASSERT_TRUE(pfm->WritePage(page, 2, -1, ""));
    }
    auto bytes = readFileBytes(name);
    for (int pageNo : {1, 2})
        bytes[280 + size_t(pageNo) * 4096 + 32 + 1000] ^= 0x01;
    writeFileBytes(name, bytes);

    auto pfm = open(name);
    Page page(*pfm);
    for (int pageNo : {1, 2}) {
        // -11 is the code a data checksum mismatch leaves; the read returns false rather than
        // throwing.
        EXPECT_FALSE(pfm->ReadPage(page, pageNo, -1, "", false));
        EXPECT_EQ(pfm->LastError, -11);
        // The header alone is still read.
        EXPECT_TRUE(pfm->ReadPage(page, pageNo, 0, "", false));
        EXPECT_EQ(pfm->LastError, 0);
    }
}

TEST(PageFileManager, ChecksumKindsAndDataSizes)
{
    TempDir dir;
    auto pfm = create(dir.file("c.qrz"));
    Page page(*pfm);
    struct Case {
        uint8_t checksumType;
        int writeSize;
        int readSize;
        uint32_t storedOverride;  // 0: keep what WritePage computed
        bool ok;
    };
    // Zeros beyond the written bytes do not change an XOR of words.
    const std::vector<Case> cases = {
        {crcXor32, 100, 100, 0, true},     {crcCrc16, 100, 100, 0, true},
        {crcXor32, 100, 200, 0, true},     {crcCrc16, 100, 200, 0, false},
        {crcXor32, 100, 99, 0, false},
        {crcCrc16, 100, 99, 0, false},     {2, 100, 100, 0xDEADBEEF, true},
        {200, 64, 64, 1, true},
    };
    // Each case uses its own page number, so a forged header of one case cannot affect another.
    int pageNo = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(pageNo);
        page.fill(uint8_t(pageNo));
        page.ChecksumType = c.checksumType;
        // The page starts as zeros, then only writeSize bytes are written.
        std::vector<uint8_t> zeros(4064, 0);
        TFFPage blank{};
        blank.pData = zeros.data();
        ASSERT_TRUE(pfm->WritePage(blank, pageNo, -1, ""));
        ASSERT_TRUE(pfm->WritePage(page, pageNo, c.writeSize, ""));
        if (c.storedOverride) {
            page.Checksum = c.storedOverride;
            // A header-only write (pData null) replaces the stored checksum while the data bytes
            // stay as written.
            TFFPage headerOnly = page;
            headerOnly.pData = nullptr;
            ASSERT_TRUE(pfm->WritePage(headerOnly, pageNo, -1, ""));
        }
        Page back(*pfm);
        // The outcomes show that XOR32 over 100 bytes still matches over 200 because the extra
        // bytes are zero, CRC-16 does not, a read shorter than the write fails for both, and kinds
        // 2 and 200 pass with any stored value.
        EXPECT_EQ(pfm->ReadPage(back, pageNo, c.readSize, "", false), c.ok);
        EXPECT_EQ(pfm->LastError, c.ok ? 0 : -11);
        ++pageNo;
    }
}

TEST(PageFileManager, CorruptedHeadersAreRefusedWithTheirMessage)
{
    TempDir dir;
    const std::string name = dir.file("h.qrz");
    {
        // A container with its first extent of map pages: PageCount 9,
        // one PFS and one GAM page, as the free-space maps make it.
        auto pfm = create(name);
        ASSERT_TRUE(pfm->AppendPages(8));
        pfm->Header.PFSPageCount = 1;
        pfm->Header.GAMPageCount = 1;
        pfm->Header.DIRPageCount = 1;
        pfm->Header.FirstDIRPageNo = 4;
        pfm->Header.DIRItemCount = 3;
        // The counts are set directly and saved, giving a header that opens cleanly and that each
        // case then bends by one field.
        pfm->SaveSFHeader();
    }
    const auto good = readFileBytes(name);
    ASSERT_NO_THROW(open(name));

    auto header = [&] {
        TSFSHeader h;
        std::memcpy(&h, good.data() + 280, sizeof h);
        return h;
    };
    auto store = [&](TSFSHeader h, bool fixChecksum) {
        if (fixChecksum)
            h.HeaderChecksum = CountCRC(reinterpret_cast<uint8_t*>(&h) + 12, 244, crcXor32);
        auto bytes = good;
        std::memcpy(bytes.data() + 280, &h, sizeof h);
        writeFileBytes(name, bytes);
    };
    struct Case {
        const char* what;
        std::function<void(TSFSHeader&)> change;
        bool fixChecksum;
    };
    // Worked bounds: with PageCount 9 the pages are 0 to 8, so FirstDIRPageNo 9 is out of range,
    // and GAMPageCount 2 exceeds the single PFS page.
    const std::vector<Case> cases = {
        {"checksum byte", [](TSFSHeader& h) { h.HeaderChecksum ^= 0x100; }, false},
        {"version byte", [](TSFSHeader& h) { reinterpret_cast<uint8_t*>(&h)[12] ^= 1; }, false},
        {"last reserved byte", [](TSFSHeader& h) { h.Reserved[29] = 7; }, false},
        {"password header byte", [](TSFSHeader& h) { h.PasswordHeader[100] = 1; }, false},
        {"signature", [](TSFSHeader& h) { h.Signature[7] = 'X'; }, true},
        {"page size 0", [](TSFSHeader& h) { h.PageSize = 0; }, true},
        {"page size 1024", [](TSFSHeader& h) { h.PageSize = 1024; }, true},
        {"page size huge", [](TSFSHeader& h) { h.PageSize = 0x7FFFFFFF; }, true},
        {"no pages per extent", [](TSFSHeader& h) { h.ExtentPageCount = 0; }, true},
        {"2 pages per extent", [](TSFSHeader& h) { h.ExtentPageCount = 2; }, true},
        {"5 pages per extent, maps do not tile", [](TSFSHeader& h) { h.ExtentPageCount = 5; }, true},
        {"extent beyond a map page", [](TSFSHeader& h) { h.ExtentPageCount = 40000; }, true},
        {"first extent page", [](TSFSHeader& h) { h.FirstExtentPageNo = 0; }, true},
        {"page count 0", [](TSFSHeader& h) { h.PageCount = 0; }, true},
        {"negative PFS count", [](TSFSHeader& h) { h.PFSPageCount = -1; }, true},
        {"PFS pages beyond the file", [](TSFSHeader& h) { h.PFSPageCount = 0x7FFFFFFF; h.PageCount = 0x7FFFFFFF; }, true},
        {"more GAM than PFS pages", [](TSFSHeader& h) { h.GAMPageCount = 2; }, true},
        {"directory start beyond the pages", [](TSFSHeader& h) { h.FirstDIRPageNo = 9; }, true},
        {"directory without pages", [](TSFSHeader& h) { h.DIRPageCount = 0; }, true},
        {"more records than pages hold", [](TSFSHeader& h) { h.DIRItemCount = 8; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto h = header();
        c.change(h);
        store(h, c.fixChecksum);
        EXPECT_EQ(raised([&] { open(name); }), kCorrupted);
    }
    // Damage before the container header: the part header.
    auto bytes = good;
    // Byte 3 lies in the 280 bytes before the container header, giving the part header's message
    // instead of kCorrupted.
    bytes[3] = 'x';
    writeFileBytes(name, bytes);
    EXPECT_EQ(raised([&] { open(name); }), "File h.qrz has corrupted header.");
    // A 100-byte file is shorter than both headers and draws the same part header message.
    writeFileBytes(name, std::vector<uint8_t>(100, 0));
    EXPECT_EQ(raised([&] { open(name); }), "File h.qrz has corrupted header.");
}

TEST(PageFileManager, ParameterAndFileChecks)
{
    TempDir dir;
    const std::string name = dir.file("x.qrz");
    // One byte under the 2048-byte minimum the message states.
    EXPECT_EQ(raised([&] { create(name, false, -1, 2047); }),
              "TPageFileManager.Create - page size should be >= 2048bytes .");
    EXPECT_EQ(raised([&] { TPageFileManager(name, fmCreate, "", "", "", false, 4096, 0, -1); }),
              "TPageFileManager.Create - extent page count should be >= 1 Page.");
    EXPECT_EQ(raised([&] { open(name); }), "File '" + name + "' not found");
    auto pfm = create(name);
    TFFPage noData{};
    EXPECT_EQ(raised([&] { pfm->ReadPage(noData, 0, -1, "", false); }), "TPageFileManager.ReadPage - pData is nil.");
    Page page(*pfm);
    // Page 3 lies wholly beyond the end of the container.
    EXPECT_TRUE(raised([&] { pfm->ReadPage(page, 3, -1, "", false); }).has_value());
    EXPECT_TRUE(raised([&] { pfm->ReadPage(page, -1, -1, "", false); }).has_value());
}

TEST(PageFileManager, ExclusiveOpenRefusesASecondOpen)
{
    TempDir dir;
    const std::string name = dir.file("lock.qrz");
    create(name);
    struct Case {
        uint16_t first, second;
        bool secondOpens;
    };
    for (Case c : {Case{kOpenExclusive, kOpenExclusive, false}, Case{kOpenExclusive, 0x20, false},
                   Case{0x20, kOpenExclusive, false}, Case{0x20, 0x20, true}, Case{2, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        // first lives to the end of the iteration, so each case starts with the file unheld.
        auto first = open(name, c.first);
        EXPECT_EQ(!raised([&] { open(name, c.second); }).has_value(), c.secondOpens);
    }
    // Creating over a container that is open elsewhere leaves it alone.
    auto held = open(name, kOpenExclusive);
    // The create is refused while another manager holds the file, and the size check shows it was
    // not cut down first.
    EXPECT_TRUE(raised([&] { create(name); }).has_value());
    EXPECT_EQ(readFileBytes(name).size(), 536u);
}

// Whatever geometry creating accepts makes a container that opens again;
// the rest is refused before any file is made.
TEST(PageFileManager, EveryGeometryCreateAcceptsOpensAgain)
{
    TempDir dir;
    const std::string name = dir.file("g.qrz");
    int accepted = 0;
    for (int pageSize : {2048, 4096, 5000, 8192, 1 << 20, (1 << 20) + 4096}) {
        for (int extent : {1, 2, 3, 5, 7, 8, 16, 64}) {
            SCOPED_TRACE(testing::Message() << pageSize << " bytes a page, " << extent << " pages an extent");
            // Removing the file lets fileExists show whether a refused geometry made a file.
            std::remove(name.c_str());
            if (raised([&] { TPageFileManager(name, fmCreate, "", "", "", false, pageSize, extent, -1); })) {
                EXPECT_FALSE(test::fileExists(name));
                continue;
            }
            ++accepted;
            std::unique_ptr<TPageFileManager> pfm;
            // An accepted geometry must reopen with the stored page size and extent unchanged.
            EXPECT_FALSE(raised([&] { pfm = open(name); }));
            if (pfm) {
                EXPECT_EQ(pfm->Header.PageSize, pageSize);
                EXPECT_EQ(pfm->Header.ExtentPageCount, extent);
            }
        }
    }
    EXPECT_GT(accepted, 0);
    // After the loop the last manager is gone, so an ordinary create on the same name succeeds.
    EXPECT_FALSE(raised([&] { create(name, false, -1, 4096); }));
}

// A container that can't be had is not called damaged: each reason is said
// as it is.
TEST(PageFileManager, OpenFailuresSayWhatStandsInTheWay)
{
    TempDir dir;
    const std::string name = dir.file("site.qrz");
    create(name);
    {
        auto held = open(name, kOpenExclusive);
        EXPECT_EQ(raised([&] { open(name, kOpenExclusive); }), "File site.qrz is in use by another program.");
        EXPECT_EQ(raised([&] { open(name, 0x20); }), "File site.qrz is in use by another program.");
    }

    const std::string junk = dir.file("junk.qrz");
    // 600 bytes exceed the 536-byte headers, so the content, not the length, is what is refused.
    writeFileBytes(junk, std::vector<uint8_t>(600, 'j'));
    EXPECT_EQ(raised([&] { open(junk); }), "File junk.qrz has corrupted header.");

    // Writing refused by the disk itself: a read-only volume where one can be
    // mounted, else a file without write permission (which root ignores).
    test::ScratchVolume volume("64k");
    std::string readOnly;
    if (volume.mounted()) {
        readOnly = volume.file("site.qrz");
        create(readOnly);
        ASSERT_TRUE(volume.makeReadOnly());
    } else if (::geteuid() != 0) {
        readOnly = dir.file("ro.qrz");
        create(readOnly);
        ::chmod(readOnly.c_str(), 0444);
    } else {
        GTEST_SKIP() << "no way to make a file that can't be written";
    }
    // The name in the message depends on which branch made the file, hence either prefix is
    // accepted below.
    const auto message = raised([&] { open(readOnly, kOpenExclusive); });
    ASSERT_TRUE(message);
    EXPECT_EQ(message->rfind("File site.qrz cannot be opened for writing: ", 0) == 0 ||
                  message->rfind("File ro.qrz cannot be opened for writing: ", 0) == 0,
              true)
        << *message;
    // Reading needs no write access.
    EXPECT_FALSE(raised([&] { open(readOnly, 0); }));
}

TEST(PageFileManager, ReadOnlyContainerWritesNoHeader)
{
    TempDir dir;
    const std::string name = dir.file("ro.qrz");
    create(name);
    const auto before = readFileBytes(name);
    auto pfm = open(name, 0);
    EXPECT_TRUE(pfm->ReadOnly());
    // Changes to the header of a read-only open are not written, and appending is refused, so the
    // file's bytes stay as created.
    pfm->Header.PageCount = 5;
    pfm->SaveSFHeader();
    EXPECT_FALSE(pfm->AppendPages(1));
    pfm.reset();
    EXPECT_EQ(readFileBytes(name), before);
}

TEST(PageFileManager, ContainerImageLoadsFromAStream)
{
    TempDir dir;
    auto source = create(dir.file("src.qrz"));
    ASSERT_TRUE(source->AppendPages(2));
    Page page(*source);
    page.fill(42);
    ASSERT_TRUE(source->WritePage(page, 2, -1, ""));
    TMemoryStream image;
    source->SFSFile()->SaveToStream(image);

    auto target = create(dir.file("dst.qrz"), true);
    // Loading the stream replaces the in-memory container's header: 3 pages, header page plus the
    // two appended.
    target->LoadFromStream(image);
    EXPECT_EQ(target->Header.PageCount, 3);
    Page back(*target);
    ASSERT_TRUE(target->ReadPage(back, 2, -1, "", false));
    EXPECT_TRUE(back.holds(42));
}

// A reversible stand-in for the page cipher.
class XorCipher {
public:
    XorCipher()
    {
        TPageProtection p;
        // XORing with 0x5A plus the key length undoes itself, so one function serves both
        // directions; key "fail" makes the hook report failure.
        p.Cipher = [](uint8_t* data, size_t size, const std::string& key, bool) {
            if (key == "fail")
                return false;
            for (size_t i = 0; i < size; ++i)
                data[i] ^= uint8_t(0x5A + key.size());
            return true;
        };
        // The hook in place before is kept so the destructor puts it back when the object leaves
        // scope.
        previous_ = SetPageProtection(std::move(p));
    }
    ~XorCipher() { SetPageProtection(std::move(previous_)); }

private:
    TPageProtection previous_;
};

TEST(PageFileManager, EncipheredPagesGoThroughTheCipherHook)
{
    TempDir dir;
    auto pfm = create(dir.file("e.qrz"));
    Page page(*pfm);
    page.fill(3);
    page.EncryptionType = etRijndael;

    // Without a cipher, enciphered pages cannot be written.
    TPageProtection installed = SetPageProtection({});
    EXPECT_FALSE(pfm->WritePage(page, 1, -1, "key"));
    // -13 is the code for a page that cannot be enciphered on write; -12 below is the one for
    // deciphering on read.
    EXPECT_EQ(pfm->LastError, -13);
    {
        XorCipher cipher;
        ASSERT_TRUE(pfm->WritePage(page, 1, -1, "key"));
        EXPECT_TRUE(page.holds(3));  // the caller's data stays plain
        EXPECT_FALSE(pfm->WritePage(page, 2, -1, "fail"));
        EXPECT_EQ(pfm->LastError, -13);

        Page back(*pfm);
        // The last argument true returns the stored bytes as they are, so they differ from the
        // plain pattern.
        ASSERT_TRUE(pfm->ReadPage(back, 1, -1, "key", true));  // as stored
        EXPECT_FALSE(back.holds(3));
        ASSERT_TRUE(pfm->ReadPage(back, 1, -1, "key", false));
        EXPECT_TRUE(back.holds(3));
        EXPECT_FALSE(pfm->ReadPage(back, 1, -1, "fail", false));
        EXPECT_EQ(pfm->LastError, -12);
    }
    Page back(*pfm);
    // The XorCipher destructor restored the empty hook, so page 1 can no longer be deciphered.
    EXPECT_FALSE(pfm->ReadPage(back, 1, -1, "key", false));
    EXPECT_EQ(pfm->LastError, -12);
    SetPageProtection(std::move(installed));

    page.EncryptionType = 3;
    // An unknown encryption kind raises on write, while the same kind found in a stored header
    // only fails the read with -12.
    EXPECT_EQ(raised([&] { pfm->WritePage(page, 3, -1, ""); }), "TPageFileManager.EncodeBuffer - Unknown encryption type");
    // A stored page of an unknown kind reads as a deciphering failure.
    page.EncryptionType = etNone;
    ASSERT_TRUE(pfm->WritePage(page, 3, -1, ""));
    TFFPage header = page;
    header.EncryptionType = 3;
    header.pData = nullptr;
    ASSERT_TRUE(pfm->WritePage(header, 3, -1, ""));
    EXPECT_FALSE(pfm->ReadPage(back, 3, -1, "", false));
    EXPECT_EQ(pfm->LastError, -12);
}

// The container's pages are coded by one page cipher made for its data key,
// not a cipher a page, with the bytes a cipher a page would give. A file's
// own key is not kept, and hooks set since it was made are obeyed.
TEST(PageFileManager, PagesUnderTheDataKeyShareOnePageCipher)
{
    TempDir dir;
    auto pfm = std::make_unique<TPageFileManager>(dir.file("k.qrz"), fmCreate, "pw", "", "", false, 4096, 8, -1);
    // A container created with a password carries a data key of kDataKeyTextSize characters.
    ASSERT_EQ(pfm->DataKey.size(), kDataKeyTextSize);
    const TPageProtection real = PageProtection();
    int prepared = 0, perPage = 0;
    TPageProtection counting = real;
    counting.PrepareKey = [&](const std::string& key) {
        ++prepared;
        return real.PrepareKey(key);
    };
    counting.Cipher = [&](uint8_t* data, size_t size, const std::string& key, bool encipher) {
        ++perPage;
        return real.Cipher(data, size, key, encipher);
    };
    TPageProtection installed = SetPageProtection(counting);

    Page page(*pfm), back(*pfm);
    page.EncryptionType = etRijndael;
    // An empty key string selects the container's data key.
    for (int n = 1; n <= 3; ++n) {
        page.fill(uint8_t(n));
        ASSERT_TRUE(pfm->WritePage(page, n, -1, ""));
    }
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(pfm->ReadPage(back, n, -1, "", true));
        page.fill(uint8_t(n));
        std::vector<uint8_t> expected(page.pData, page.pData + pfm->GetPageDataSize());
        // The expected stored bytes come from EncipherPage with the data key directly, so the
        // shared cipher must produce the same bytes per page.
        ASSERT_TRUE(EncipherPage(pfm->DataKey, expected.data(), expected.data(), expected.size()));
        EXPECT_EQ(std::memcmp(back.pData, expected.data(), expected.size()), 0) << n;
        ASSERT_TRUE(pfm->ReadPage(back, n, -1, "", false));
        EXPECT_TRUE(back.holds(uint8_t(n))) << n;
    }
    // One key preparation for six page transfers, and no call to the per-page Cipher hook.
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(perPage, 0);

    // A file's own key goes through the cipher a page.
    ASSERT_TRUE(pfm->WritePage(page, 4, -1, "a file's own key"));
    ASSERT_TRUE(pfm->ReadPage(back, 4, -1, "a file's own key", false));
    EXPECT_TRUE(back.holds(3));
    EXPECT_EQ(prepared, 1);
    // A file's own key uses Cipher once for the write and once for the read, and prepares no new
    // key.
    EXPECT_EQ(perPage, 2);

    // Without the protection code nothing is deciphered any more.
    SetPageProtection({});
    // With the empty hook installed even data key pages fail to read, so the prepared cipher is
    // not used once the hook changes.
    EXPECT_FALSE(pfm->ReadPage(back, 2, -1, "", false));
    EXPECT_EQ(pfm->LastError, -12);
    SetPageProtection(std::move(installed));
    ASSERT_TRUE(pfm->ReadPage(back, 2, -1, "", false));
    EXPECT_TRUE(back.holds(2));
}

TEST(PageFileManager, ShortTransfersOfTheDiskGiveTheirCodes)
{
    TempDir dir;
    const std::string name = dir.file("f.qrz");
    test::ScopedFaultyDisk disk;
    int64_t& writeBudget = disk.faults.writeBudget;
    int64_t& readBudget = disk.faults.readBudget;
    auto pfm = create(name);
    ASSERT_TRUE(pfm->AppendPages(4));
    Page page(*pfm);
    page.fill(1);
    struct Case {
        bool write;
        int64_t budget;
        int code;
    };
    // Budgets under 32 bytes cut the transfer inside the page header and give -8 or -7; 32 bytes
    // or more but less than a whole page give -10 or -9.
    for (Case c : {Case{true, 0, -8}, Case{true, 31, -8}, Case{true, 32, -10}, Case{true, 4000, -10},
                   Case{false, 0, -7}, Case{false, 31, -7}, Case{false, 32, -9}, Case{false, 4095, -9}}) {
        SCOPED_TRACE(testing::Message() << (c.write ? "write " : "read ") << c.budget);
        ASSERT_TRUE(pfm->WritePage(page, 2, -1, ""));
        // The page just written would be read from the copy kept of it.
        pfm->ForgetLastRead();
        (c.write ? writeBudget : readBudget) = c.budget;
        const bool ok = c.write ? pfm->WritePage(page, 2, -1, "") : pfm->ReadPage(page, 2, -1, "", false);
        // Budgets go back to -1 before the checks so the next case's setup write goes through
        // whole.
        writeBudget = readBudget = -1;
        EXPECT_FALSE(ok);
        EXPECT_EQ(pfm->LastError, c.code);
    }
    pfm.reset();
}

} // namespace
} // namespace kavro
