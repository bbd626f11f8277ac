/*
 * Tests TSingleFileSystem through its handle calls and its whole-container functions. It covers
 * handle numbering, seeking, reading and writing around 4064-byte page boundaries, resizing,
 * creation and replacement, attributes and DOS dates, disk-full reporting, image save and load,
 * whole-file reads of damaged directory records, and passwords. Most tests write through an Sfs
 * container and then call reopen, so results are read back from what reached the file rather than
 * from memory. Records are damaged on purpose through Directory() with ReadItem and WriteItem.
 * ScopedProtection and ScopedFaultyDisk bring in real cryptography or a failing disk for a single
 * test.
 */
#include "store/SingleFileSystem.h"

#include "store/DIRManager.h"
#include "store/DirectoryElement.h"
#include "store/PageFileManager.h"
#include "store/SFSFileStreams.h"
#include "tests/store/FaultyDisk.h"
#include "tests/store/SfsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace kavro {
namespace {

using test::bytePattern;
using test::Sfs;

// So D+1 bytes span two pages and 3*D fills exactly three.
constexpr int D = 4064;  // data bytes of a 4096-byte page

std::vector<uint8_t> readAll(TSingleFileSystem& sfs, int h)
{
    // Seeking to the end gives the size, then the position goes back to the start; the read leaves
    // it at the end.
    const int64_t size = sfs.FileSeek(h, 0, soFromEnd);
    sfs.FileSeek(h, 0, soFromBeginning);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    // Fails the calling test if FileRead returns fewer bytes than the file holds.
    EXPECT_EQ(sfs.FileRead(h, out.data(), size), size);
    return out;
}

// The raw bytes of the container file on disk, used to detect whether anything was written to it.
std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reading documents leaves the container file as it was while it stays
// open; the access times reach it when it is flushed or closed.
TEST(SingleFileSystem, ReadingWritesNothingUntilTheContainerIsFlushedOrClosed)
{
    Sfs c;
    for (const char* name : {"\\a.xml", "\\b.xml"}) {
        const int h = c.sfs->FileOpen(name, fmCreate, "", "", "");
        const std::vector<uint8_t> data = bytePattern(3000, 7);
        c.sfs->FileWrite(h, data.data(), int64_t(data.size()));
        c.sfs->FileClose(h);
    }
    TDirectoryElement r = c.sfs->Directory().Items().Item(0);
    // An access time of 1 is older than any real one, so a later update shows as a value greater
    // than 1.
    r.LastAccessTime = 1;
    c.sfs->Directory().WriteItem(0, r);
    c.reopen();
    // The snapshot is taken after reopening, so it includes the forced access time.
    const std::vector<char> before = fileBytes(c.path);

    for (int round = 0; round < 2; ++round)
        for (const char* name : {"\\a.xml", "\\b.xml"}) {
            const int h = c.sfs->FileOpen(name, fmOpenRead, "", "", "");
            EXPECT_EQ(readAll(*c.sfs, h), bytePattern(3000, 7));
            c.sfs->FileClose(h);
        }
    // Two rounds of reads have left the file byte for byte as it was.
    EXPECT_TRUE(fileBytes(c.path) == before);
    // Flushing is what writes the access times gathered in memory.
    c.sfs->FlushFileBuffers(0);
    EXPECT_FALSE(fileBytes(c.path) == before);

    c.reopen();
    EXPECT_GT(FILETIME(c.sfs->Directory().Items().Item(0).LastAccessTime), 1u);
    r = c.sfs->Directory().Items().Item(1);
    r.LastAccessTime = 1;
    c.sfs->Directory().WriteItem(1, r);
    const int h = c.sfs->FileOpen("\\b.xml", fmOpenRead, "", "", "");
    c.sfs->FileClose(h);
    c.reopen();  // closing writes it
    // The access time set to 1 before the open was replaced when the container was closed.
    EXPECT_GT(FILETIME(c.sfs->Directory().Items().Item(1).LastAccessTime), 1u);
}

TEST(SingleFileSystem, PasswordIsCheckedAtOpeningOnlyWhenTheContainerHasOne)
{
    test::ScopedProtection protection;
    test::TempDir dir;
    const std::string plain = dir.file("plain.qrz");
    const std::string locked = dir.file("say \"hi\".qrz");
    { TSingleFileSystem(plain, fmCreate, "", "", "", sfsNone); }
    { TSingleFileSystem(locked, fmCreate, "secret", "", "", sfsNone); }

    // A container without a password accepts any password offered.
    EXPECT_NO_THROW(TSingleFileSystem(plain, 0x12, "anything", "", "", sfsNone));
    EXPECT_NO_THROW(TSingleFileSystem(locked, 0x12, "secret", "", "", sfsNone));
    try {
        TSingleFileSystem(locked, 0x12, "wrong", "", "", sfsNone);
        FAIL() << "a wrong password was taken";
    } catch (const Exception& e) {
        // Inside the quoted file name each double quote is doubled, so say "hi".qrz appears as
        // "say ""hi"".qrz".
        EXPECT_EQ(std::string(e.what()),
                  "TSingleFileSystem.Create - invalid password specified, file name = \"" + dir.path() +
                      "/say \"\"hi\"\".qrz\"");
    }
}

TEST(SingleFileSystem, HandleNumbersCountUpAndAreNotReused)
{
    Sfs c;
    ASSERT_GE(c.sfs->FileCreate("a", "", "", ""), 0);
    // The test expects the first FileOpen after FileCreate to receive handle 0.
    EXPECT_EQ(c.sfs->FileOpen("a", 2, "", "", ""), 0);
    c.sfs->FileClose(0);
    // Closing handle 0 does not free its number, so the next open gets 1.
    EXPECT_EQ(c.sfs->FileOpen("a", 2, "", "", ""), 1);
    EXPECT_EQ(c.sfs->FileOpen("b", fmCreate, "", "", ""), 2);
    c.sfs->FileClose(7);  // unknown: ignored
    // A failed open returns -1 and uses no number, so the next successful open gets 3.
    EXPECT_EQ(c.sfs->FileOpen("missing", 2, "", "", ""), -1);
    EXPECT_EQ(c.sfs->FileOpen("a", 0, "", "", ""), 3);
}

// Writes at a position and reads everything back, around page boundaries:
// partial first and last pages keep the bytes around them.
TEST(SingleFileSystem, WriteAndReadAtPageBoundaries)
{
    struct Case {
        int64_t initial, position, count;
    };
    // Each case is the initial size, the write position and the byte count, chosen to start, end
    // or cross a page edge at D.
    const Case cases[] = {
        {0, 0, 1},       {0, 0, D - 1},       {0, 0, D},       {0, 0, D + 1},        {0, 0, 2 * D + 1},
        {0, D, 1},       {0, D - 1, 2},       {3 * D, 10, D},  {3 * D, D - 5, D + 10}, {D + 1, D + 1, D},
        {0, 5000, 10},   {2 * D, 2 * D, 1},   {100, 50, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "initial " << k.initial << " at " << k.position << " count " << k.count);
        Sfs c;
        const int h = c.sfs->FileOpen("f", fmCreate, "", "", "");
        ASSERT_GE(h, 0);
        // model holds the bytes the file is expected to contain after the write.
        std::vector<uint8_t> model = bytePattern(size_t(k.initial), 1);
        ASSERT_EQ(c.sfs->FileWrite(h, model.data(), k.initial), k.initial);
        const std::vector<uint8_t> piece = bytePattern(size_t(k.count), 77);
        ASSERT_EQ(c.sfs->FileSeek(h, k.position, soFromBeginning), k.position);
        EXPECT_EQ(c.sfs->FileWrite(h, piece.data(), k.count), k.count);
        if (k.count > 0) {
            // A write past the end fills the gap with zeros. For {0, 5000, 10} the model becomes
            // 5000 zeros followed by 10 pattern bytes.
            model.resize(std::max<size_t>(model.size(), size_t(k.position + k.count)), 0);
            std::memcpy(model.data() + k.position, piece.data(), piece.size());
        }
        // After the write the position is just past the last byte written; with a count of 0 it
        // stays where the seek put it.
        EXPECT_EQ(c.sfs->FileSeek(h, 0, soFromCurrent), k.position + k.count);
        EXPECT_EQ(readAll(*c.sfs, h), model);
        c.sfs->FileClose(h);

        // Reading again after reopening checks what reached the file, not only what the open
        // handle saw.
        c.reopen();
        const int r = c.sfs->FileOpen("f", 0, "", "", "");
        EXPECT_EQ(readAll(*c.sfs, r), model);
    }
}

// More files than the page-list cache holds, each grown in turn: every
// write must land in the pages it was given.
TEST(SingleFileSystem, ManyFilesGrownInTurnKeepTheirData)
{
    Sfs c;
    for (int i = 0; i < 130; ++i) {
        const int h = c.sfs->FileOpen("f" + std::to_string(i), fmCreate, "", "", "");
        // D + i bytes is one full page plus i bytes; for i = 0 it is exactly one page.
        const auto data = bytePattern(size_t(D + i), uint8_t(i));
        ASSERT_EQ(c.sfs->FileWrite(h, data.data(), int64_t(data.size())), int64_t(data.size())) << i;
        c.sfs->FileClose(h);
    }
    c.reopen();
    for (int i = 0; i < 130; ++i) {
        const int h = c.sfs->FileOpen("f" + std::to_string(i), 0, "", "", "");
        EXPECT_EQ(readAll(*c.sfs, h), bytePattern(size_t(D + i), uint8_t(i))) << i;
    }
}

// A file read whole gives the bytes written wherever its pages lie: side
// by side after its map page, taking turns with another file's, over more
// than one map page, in a container with a password; and it is read as a
// handle reads it, its access time changing in memory.
TEST(SingleFileSystem, ReadWholeFileGivesTheBytesWrittenWhereverThePagesLie)
{
    test::ScopedProtection protection;
    for (const char* password : {"", "secret"}) {
        test::TempDir dir;
        const std::string path = dir.file("site.qrz");
        auto sfs = std::make_unique<TSingleFileSystem>(path, fmCreate, password, "", "", sfsNone);
        // Sizes from empty through several pages up to one large enough to need more than one map
        // page.
        const int64_t sizes[] = {0, 1, D, D + 1, 5 * D + 17, 1016 * int64_t(D) + 3};
        for (const int64_t size : sizes) {
            const std::string whole = "\\whole" + std::to_string(size);
            const auto data = bytePattern(size_t(size), uint8_t(size));
            ASSERT_TRUE(sfs->WriteWholeFile(whole, data.data(), size)) << size;
            // Two files grown a page at a time in turns: neither has two
            // pages side by side.
            const int a = sfs->FileOpen("\\turnsA" + std::to_string(size), fmCreate, "", "", "");
            const int b = sfs->FileOpen("\\turnsB" + std::to_string(size), fmCreate, "", "", "");
            // Writing a page at a time to a and then b makes each file's pages alternate in the
            // container.
            for (int64_t at = 0; at < size; at += D) {
                const int64_t n = std::min<int64_t>(D, size - at);
                ASSERT_EQ(sfs->FileWrite(a, data.data() + at, n), n);
                ASSERT_EQ(sfs->FileWrite(b, data.data() + at, n), n);
            }
            sfs->FileClose(a);
            sfs->FileClose(b);
        }
        sfs.reset();
        sfs = std::make_unique<TSingleFileSystem>(path, 0x12, password, "", "", sfsNone);
        for (const int64_t size : sizes)
            for (const std::string& name : {"\\whole" + std::to_string(size), "\\turnsA" + std::to_string(size)}) {
                // Starts non-empty, so the check also shows that ReadWholeFile replaces the
                // buffer's contents, even for size 0.
                std::vector<uint8_t> read{1, 2, 3};
                ASSERT_TRUE(sfs->ReadWholeFile(name, size, read)) << name;
                EXPECT_TRUE(read == bytePattern(size_t(size), uint8_t(size))) << name << " " << password;
                // The whole read leaves no handle open on the file.
                EXPECT_EQ(sfs->Directory().GetOpenFiles(sfs->Directory().FindByName(name)), 0);
            }
        // The reads changed access times in memory that have not yet been written.
        EXPECT_TRUE(sfs->Directory().HasPendingAccessTimes());
        // Refused: more than asked for, a folder, no such file.
        std::vector<uint8_t> read;
        EXPECT_FALSE(sfs->ReadWholeFile("\\whole2", 1, read));
        // The call must succeed so that the next line tests a real folder.
        EXPECT_TRUE(sfs->CreateDir("\\folder"));
        EXPECT_FALSE(sfs->ReadWholeFile("\\folder", INT64_MAX, read));
        EXPECT_FALSE(sfs->ReadWholeFile("\\none", INT64_MAX, read));
    }
}

// A record that lies about its file, read whole and read through a stream
// as documents are loaded: the whole read gives what the stream gives or
// refuses, so that a lie the stream finds as damage (and a repair then
// puts right) is never taken for a document, not even an empty one. A
// record that tells the truth, or a size the map backs, is still read
// whole.
TEST(SingleFileSystem, ReadWholeFileDecidesAsAStreamDoesOnLyingRecords)
{
    // Three full pages plus 100 bytes in a fourth page.
    const int64_t real = 3 * D + 100;
    struct Case {
        const char* what;
        std::function<void(TDirectoryElement&)> lie;
        bool readWhole;  // the whole read is expected to take it
    };
    // Each case changes one field of the stored record; readWhole says whether the whole read is
    // expected to return data.
    const Case cases[] = {
        {"as written", [](TDirectoryElement&) {}, true},
        {"one page too big", [&](TDirectoryElement& r) { r.Size = real + D; }, false},
        {"2^31-1", [](TDirectoryElement& r) { r.Size = INT32_MAX; }, false},
        {"2^63-1", [](TDirectoryElement& r) { r.Size = INT64_MAX; }, false},
        {"negative", [](TDirectoryElement& r) { r.Size = -1; }, false},
        {"zero", [](TDirectoryElement& r) { r.Size = 0; }, false},
        {"too small, in the last page", [&](TDirectoryElement& r) { r.Size = real - 60; }, true},
        {"map longer than the size", [](TDirectoryElement& r) { r.Size = D + 10; }, true},
        {"first map page out of range", [](TDirectoryElement& r) { r.FirstMapPageNo = 1 << 30; }, false},
        {"first map page a free-space map page", [](TDirectoryElement& r) { r.FirstMapPageNo = 2; }, false},
        {"first map page the header page", [](TDirectoryElement& r) { r.FirstMapPageNo = 0; }, false},
    };
    using Read = std::optional<std::vector<uint8_t>>;
    // Reads as documents are loaded; nullopt means the stream threw.
    const auto throughStream = [](TSingleFileSystem& sfs) -> Read {
        try {
            TSFSFileStream s(&sfs, "\\W\\f.xml", fmOpenRead, "", "", "", sfsNone);
            std::vector<uint8_t> out(size_t(s.GetSize()));
            s.ReadBuffer(out.data(), int64_t(out.size()));
            return out;
        } catch (const Exception&) {
            return std::nullopt;
        }
    };
    // nullopt covers both a false result and an exception.
    const auto whole = [](TSingleFileSystem& sfs) -> Read {
        try {
            std::vector<uint8_t> out;
            if (sfs.ReadWholeFile("\\W\\f.xml", INT64_MAX, out))
                return out;
        } catch (const Exception&) {
        }
        return std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sfs s;
        const auto data = bytePattern(size_t(real), 7);
        ASSERT_TRUE(s.sfs->ForceDirectories("\\W"));
        ASSERT_TRUE(s.sfs->WriteWholeFile("\\W\\f.xml", data.data(), real));
        TDIRManager& dirs = s.sfs->Directory();
        const int item = dirs.FindByName("\\W\\f.xml");
        ASSERT_GE(item, 0);
        TDirectoryElement r;
        dirs.ReadItem(item, r);
        c.lie(r);
        // The changed record is written to the directory and reaches the file on the reopen that
        // follows.
        dirs.WriteItem(item, r);
        s.reopen();
        const Read streamed = throughStream(*s.sfs);
        // Reopened again so that the whole read starts from the file and not from state left by
        // the stream read.
        s.reopen();
        const Read read = whole(*s.sfs);
        EXPECT_EQ(read.has_value(), c.readWhole);
        if (read) {
            // Whatever the whole read accepts must equal what the stream gave.
            EXPECT_EQ(read, streamed) << "the whole read took what the stream did not";
        }
    }
}

TEST(SingleFileSystem, ReadsStopAtTheEnd)
{
    Sfs c;
    const int h = c.sfs->FileOpen("f", fmCreate, "", "", "");
    const auto data = bytePattern(D + 10, 3);
    c.sfs->FileWrite(h, data.data(), int64_t(data.size()));
    uint8_t buf[64];
    struct Case {
        int64_t position, count, expected;
    };
    // Cases: at the end and past it give 0; 5 bytes before the end with 64 requested give 5; 4
    // bytes across the page edge at D give 4; a negative count gives 0.
    for (const Case& k : {Case{D + 10, 5, 0}, Case{D + 20, 5, 0}, Case{D + 5, 64, 5}, Case{D - 2, 4, 4},
                          Case{0, -3, 0}}) {
        // Set beforehand so that the check below shows each read resets it to 0, even when nothing
        // is read.
        c.sfs->LastError = 99;
        c.sfs->FileSeek(h, k.position, soFromBeginning);
        EXPECT_EQ(c.sfs->FileRead(h, buf, k.count), k.expected) << k.position;
        EXPECT_EQ(c.sfs->LastError, 0);
        EXPECT_EQ(c.sfs->FileSeek(h, 0, soFromCurrent), k.position + k.expected);
    }
    // An unknown handle reads nothing.
    EXPECT_EQ(c.sfs->FileRead(42, buf, 4), 0);
}

TEST(SingleFileSystem, SeekOriginsAndNegativePositions)
{
    Sfs c;
    const int h = c.sfs->FileOpen("f", fmCreate, "", "", "");
    const auto data = bytePattern(100, 3);
    c.sfs->FileWrite(h, data.data(), 100);
    EXPECT_EQ(c.sfs->FileSeek(h, 10, soFromBeginning), 10);
    EXPECT_EQ(c.sfs->FileSeek(h, 5, soFromCurrent), 15);
    EXPECT_EQ(c.sfs->FileSeek(h, -20, soFromEnd), 80);
    // Seeking far past the end is accepted and does not grow the file.
    EXPECT_EQ(c.sfs->FileSeek(h, int64_t(1) << 40, soFromBeginning), int64_t(1) << 40);
    EXPECT_EQ(c.sfs->FileSeek(h, -1, soFromBeginning), sfsInvalidPosition);
    // A refused seek leaves the position where it was.
    EXPECT_EQ(c.sfs->FileSeek(h, 0, soFromCurrent), int64_t(1) << 40);
    // 100 - 101 would be -1, so it is refused.
    EXPECT_EQ(c.sfs->FileSeek(h, -101, soFromEnd), sfsInvalidPosition);
    // 2^40 plus INT64_MAX overflows, so it is refused rather than wrapping.
    EXPECT_EQ(c.sfs->FileSeek(h, INT64_MAX, soFromCurrent), sfsInvalidPosition);
    EXPECT_EQ(c.sfs->FileSetSize(h, -1), sfsInvalidPosition);
    // An unknown handle seeks to 0.
    EXPECT_EQ(c.sfs->FileSeek(99, 5, soFromBeginning), 0);
}

TEST(SingleFileSystem, SetSizeGrowsWithZerosShrinksAndMovesThePosition)
{
    Sfs c;
    const int h = c.sfs->FileOpen("f", fmCreate, "", "", "");
    const auto data = bytePattern(3 * D, 9);
    c.sfs->FileWrite(h, data.data(), int64_t(data.size()));
    // Sizes alternate shrinking and growing; every change moves both the position and the end to
    // the new size.
    for (int64_t size : {int64_t(D + 1), int64_t(D), int64_t(0), int64_t(2 * D + 7), int64_t(1)}) {
        EXPECT_EQ(c.sfs->FileSetSize(h, size), size);
        EXPECT_EQ(c.sfs->FileSeek(h, 0, soFromCurrent), size);
        EXPECT_EQ(c.sfs->FileSeek(h, 0, soFromEnd), size);
    }
    c.sfs->FileSeek(h, 0, soFromBeginning);
    // Shrinking to 0, growing to 2D+7 with zeros and cutting to 1 leaves a single zero byte.
    EXPECT_EQ(readAll(*c.sfs, h), std::vector<uint8_t>(1, 0));
    EXPECT_EQ(c.sfs->FileSetSize(77, 10), sfsUnknownHandle);
}

// Bytes a file held beyond its end never come back: whatever road brings
// the end forward again (growing, writing past the end, after the container
// was closed or not), the gap reads as zeros.
TEST(SingleFileSystem, BytesBeyondTheEndNeverComeBack)
{
    struct Case {
        const char* name;
        int64_t written;    // bytes first written
        int64_t shrunk;     // size they are cut to
        int64_t writeAt;    // where one byte is written next; -1: grow to `grown` instead
        int64_t grown;
        bool reopen;        // close and open the container between shrinking and growing
    };
    // For write past the end inside the page: 100 bytes cut to 10, then 0xEE at 99, so 10 data
    // bytes, 89 zeros and 0xEE are expected, 100 bytes in all.
    const Case cases[] = {
        {"grow inside the page", 100, 10, -1, 100, false},
        {"write past the end inside the page", 100, 10, 99, 0, false},
        {"write pages past the end", 2 * D + 50, D + 10, 3 * D + 5, 0, false},
        {"grow after reopening", 3000, 7, -1, 3000, true},
        {"write past the end after reopening", D + 300, D + 1, 2 * D - 1, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Sfs c;
        int h = c.sfs->FileOpen("f", fmCreate, "", "", "");
        const auto data = bytePattern(size_t(k.written), 0x5A);
        ASSERT_EQ(c.sfs->FileWrite(h, data.data(), k.written), k.written);
        ASSERT_EQ(c.sfs->FileSetSize(h, k.shrunk), k.shrunk);
        if (k.reopen) {
            c.reopen();
            // Mode 2 opens the existing file again for the growth or the write.
            h = c.sfs->FileOpen("f", 2, "", "", "");
        }
        // Only the bytes below the cut survive; everything after them must read as zero.
        std::vector<uint8_t> expected(data.begin(), data.begin() + k.shrunk);
        if (k.writeAt < 0) {
            ASSERT_EQ(c.sfs->FileSetSize(h, k.grown), k.grown);
            expected.resize(size_t(k.grown), 0);
        } else {
            c.sfs->FileSeek(h, k.writeAt, soFromBeginning);
            const uint8_t one = 0xEE;
            ASSERT_EQ(c.sfs->FileWrite(h, &one, 1), 1);
            expected.resize(size_t(k.writeAt), 0);
            expected.push_back(one);
        }
        EXPECT_EQ(readAll(*c.sfs, h), expected);
    }
}

// Page numbers are 32 bits wide, so no file reaches 2^31 data pages (about
// 2^43 bytes): such positions are refused with a status, never an exception
// or a wrapped page count.
TEST(SingleFileSystem, PositionsNoPageNumberReachesAreRefused)
{
    Sfs c;
    const int h = c.sfs->FileOpen("f", fmCreate, "", "", "");
    ASSERT_EQ(c.sfs->FileWrite(h, "abc", 3), 3);
    // Each position is at or beyond 2^43, the bound given above.
    for (int64_t at : {int64_t(1) << 43, (int64_t(1) << 43) + 12345, int64_t(1) << 50, INT64_MAX - 1}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(c.sfs->FileSetSize(h, at), sfsInvalidPosition);
        EXPECT_EQ(c.sfs->LastError, sfsInvalidPosition);
        // The seek itself is accepted; only writing there is refused.
        EXPECT_EQ(c.sfs->FileSeek(h, at, soFromBeginning), at);
        EXPECT_EQ(c.sfs->FileWrite(h, "x", 1), 0);
        EXPECT_EQ(c.sfs->LastError, sfsInvalidPosition);
    }
    c.sfs->FileSeek(h, 0, soFromBeginning);
    // The failed attempts left the file's three bytes untouched.
    EXPECT_EQ(readAll(*c.sfs, h), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

// A record whose size is more than the container's pages could hold is
// damage; it is found when the file is opened, before any reader sizes a
// buffer after it (a 300 KB file must not make one load allocate 250 MB).
TEST(SingleFileSystem, ASizeBeyondTheContainerIsDamageFoundAtOpening)
{
    Sfs c;
    const int h = c.sfs->FileOpen("f", fmCreate, "", "", "");
    const auto data = bytePattern(3 * D, 1);
    ASSERT_EQ(c.sfs->FileWrite(h, data.data(), int64_t(data.size())), int64_t(data.size()));
    c.sfs->FileClose(h);
    const int item = c.sfs->Directory().FindByName("f");
    TDirectoryElement record;
    c.sfs->Directory().ReadItem(item, record);
    // 250 MiB, far more than this small container's pages hold.
    record.Size = int64_t(250) << 20;
    c.sfs->Directory().WriteItem(item, record);
    c.reopen();

    try {
        c.sfs->FileOpen("f", fmOpenRead, "", "", "");
        FAIL() << "opened";
    } catch (const Exception& e) {
        // The open throws instead of returning a handle.
        EXPECT_STREQ(e.what(), "TSingleFileSystem.FileOpen - the file's size exceeds the container, file name = \"f\"");
    }
    // The refused open holds nothing open.
    EXPECT_EQ(c.sfs->Directory().GetOpenFiles(item), 0);
}

TEST(SingleFileSystem, CreateReplacesAClosedFileButNotAnOpenOneOrAFolder)
{
    Sfs c;
    int h = c.sfs->FileOpen("doc", fmCreate, "", "", "");
    c.sfs->FileWrite(h, "abc", 3);
    c.sfs->FileClose(h);
    // "DOC" matches the closed "doc" case-insensitively and replaces it with an empty file.
    EXPECT_GE(c.sfs->FileCreate("DOC", "", "", ""), 0);
    h = c.sfs->FileOpen("doc", 2, "", "", "");
    EXPECT_EQ(c.sfs->FileSeek(h, 0, soFromEnd), 0);
    // The open handle from mode 2 prevents replacement.
    EXPECT_EQ(c.sfs->FileCreate("doc", "", "", ""), sfsCannotReplace);
    EXPECT_EQ(c.sfs->LastError, sfsCannotReplace);
    c.sfs->FileClose(h);

    ASSERT_TRUE(c.sfs->CreateDir("folder"));
    ASSERT_GE(c.sfs->FileCreate("folder\\inside", "", "", ""), 0);
    // A folder is never replaced by a file, and its contents are kept.
    EXPECT_EQ(c.sfs->FileCreate("folder", "", "", ""), sfsCannotReplace);
    EXPECT_TRUE(c.sfs->FileExists("folder\\inside"));
    // A missing parent folder gives a negative result.
    EXPECT_LT(c.sfs->FileCreate("nowhere\\x", "", "", ""), 0);
}

TEST(SingleFileSystem, AttributesAndDates)
{
    // Fixes the local zone to central European rules, so the conversion below to universal time
    // does not depend on the machine running the test.
    test::ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    Sfs c;
    const int h = c.sfs->FileOpen("f", fmCreate, "", "", "");
    EXPECT_EQ(c.sfs->FileGetAttr("f"), 0);
    EXPECT_EQ(c.sfs->FileSetAttr("f", faReadOnly | faArchive), 0);
    EXPECT_EQ(c.sfs->FileGetAttr("F"), faReadOnly | faArchive);
    EXPECT_EQ(c.sfs->FileSetAttr("missing", 1), -1);
    EXPECT_EQ(c.sfs->FileGetAttr("missing"), 0);

    // 2011-07-14 10:20:30 local (summer time) as a DOS date and time.
    const int32_t dos = int32_t((31u << 25) | (7u << 21) | (14u << 16) | (10u << 11) | (20u << 5) | 15u);
    EXPECT_EQ(c.sfs->FileSetDate(h, dos), 0);
    EXPECT_EQ(c.sfs->FileGetDate(h), dos);
    EXPECT_EQ(c.sfs->FileAge("f"), dos);
    TDirectoryElement rec;
    c.sfs->Directory().ReadItem(c.sfs->Directory().FindByName("f"), rec);
    // Stored as a FILETIME in 100-nanosecond units, so the local summer time is kept two hours
    // earlier.
    EXPECT_EQ(FILETIME(rec.LastWriteTime), 129551052300000000ULL);  // 08:20:30 universal time

    // The date with month 13 is refused and returns -1.
    EXPECT_EQ(c.sfs->FileSetDate(h, int32_t(13u << 21 | 1u << 16)), -1);  // month 13
    EXPECT_EQ(c.sfs->FileSetDate(99, dos), -1);
    EXPECT_EQ(c.sfs->FileGetDate(99), -1);
    EXPECT_EQ(c.sfs->FileAge("missing"), -1);
    // The root has no age.
    EXPECT_EQ(c.sfs->FileAge("\\"), -1);
}

TEST(SingleFileSystem, FullDiskFailsTheWriteAndTellsTheObserver)
{
    test::ScopedFaultyDisk disk;
    Sfs c;
    int fired = 0;
    c.sfs->OnDiskFull = [&](TSingleFileSystem&) { ++fired; };
    const int h = c.sfs->FileOpen("f", fmCreate, "", "", "");
    // From here the faulty disk refuses to let the container file grow.
    disk.faults.refuseGrowth = true;
    const auto data = bytePattern(20 * D, 5);
    EXPECT_EQ(c.sfs->FileWrite(h, data.data(), int64_t(data.size())), 0);
    EXPECT_EQ(c.sfs->LastError, sfsDiskFull);
    EXPECT_EQ(c.sfs->FileSetSize(h, 20 * D), sfsDiskFull);
    // The failed write and the failed resize each reported to the observer once.
    EXPECT_EQ(fired, 2);
    disk.heal();
    // The failed write left nothing, so the file is still empty after healing.
    EXPECT_EQ(c.sfs->FileSeek(h, 0, soFromEnd), 0);
    EXPECT_EQ(c.sfs->FileWrite(h, data.data(), 10), 10);
}

TEST(SingleFileSystem, SaveAndLoadTheWholeImage)
{
    Sfs c;
    int h = c.sfs->FileOpen("a\\b", fmCreate, "", "", "");
    // The folder a does not exist yet, so creating a\b fails.
    EXPECT_LT(h, 0);  // no folder a
    c.sfs->ForceDirectories("a");
    h = c.sfs->FileOpen("a\\b", fmCreate, "", "", "");
    const auto data = bytePattern(2 * D + 3, 4);
    c.sfs->FileWrite(h, data.data(), int64_t(data.size()));
    c.sfs->FileClose(h);
    TMemoryStream image;
    c.sfs->SaveToStream(image);

    Sfs other;
    other.sfs->FileCreate("gone", "", "", "");
    // A handle opened before the load, to see what the load does to it.
    const int stale = other.sfs->FileOpen("gone", 2, "", "", "");
    image.SetPosition(0);
    other.sfs->LoadFromStream(image);
    EXPECT_FALSE(other.sfs->FileExists("gone"));
    // After the load the old handle reads nothing.
    EXPECT_EQ(other.sfs->FileRead(stale, nullptr, 4), 0);
    const int r = other.sfs->FileOpen("\\a\\b", 0, "", "", "");
    EXPECT_EQ(r, 0);  // the handle table starts again
    EXPECT_EQ(readAll(*other.sfs, r), data);

    // In mode 0 the load is expected to throw the read-only message.
    other.reopen(0);
    image.SetPosition(0);
    try {
        other.sfs->LoadFromStream(image);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TSingleFileSystem.LoadFromStream - file is in read only mode!");
    }
}

} // namespace
} // namespace kavro

namespace kavro {
namespace {

TEST(SingleFileSystemUnit, WholeContainerFunctions)
{
    test::ScopedProtection protection;
    test::TempDir dir;
    const std::string plain = dir.file("plain.qrz");
    const std::string locked = dir.file("locked.qrz");
    { TSingleFileSystem(plain, fmCreate, "", "", "", sfsNone).FileCreate("doc", "", "", ""); }
    // A record, so that the directory can confirm the password's key when
    // the container is opened again.
    { TSingleFileSystem(locked, fmCreate, "pw", "Pet?", "Rex", sfsNone).FileCreate("first", "", "", ""); }
    test::writeFileBytes(dir.file("junk"), {1, 2, 3});

    // Junk bytes and a missing file are both rejected as containers.
    EXPECT_TRUE(IsSFSFile(plain));
    EXPECT_FALSE(IsSFSFile(dir.file("junk")));
    EXPECT_FALSE(IsSFSFile(dir.file("missing")));
    EXPECT_FALSE(IsSingleFileEncrypted(plain));
    EXPECT_TRUE(IsSingleFileEncrypted(locked));
    EXPECT_TRUE(IsPasswordValid(plain, "any"));
    EXPECT_TRUE(IsPasswordValid(locked, "pw"));
    // Passwords are compared case-sensitively.
    EXPECT_FALSE(IsPasswordValid(locked, "PW"));
    EXPECT_EQ(GetControlQuestion(locked), "Pet?");
    EXPECT_EQ(GetControlQuestion(plain), "");
    std::string password;
    EXPECT_FALSE(RestorePasswordByControlAnswer(locked, "Max", password));
    // The right answer gives back the password.
    EXPECT_TRUE(RestorePasswordByControlAnswer(locked, "Rex", password));
    EXPECT_EQ(password, "pw");
    {
        TSingleFileSystem sfs(locked, 0x12, "pw", "", "", sfsNone);
        std::string question;
        sfs.PGetControlQuestion(question);
        EXPECT_EQ(question, "Pet?");
        EXPECT_TRUE(sfs.GetEncrypted());
        // The same password with a new question.
        EXPECT_TRUE(sfs.ChangeEncryption("pw", "Car?", "Golf"));
        sfs.FileCreate("inside", "", "", "");
    }
    EXPECT_EQ(GetControlQuestion(locked), "Car?");
    // The password still opens the container after the question changed, and the file created
    // afterwards is there.
    EXPECT_TRUE(TSingleFileSystem(locked, 0, "pw", "", "", sfsNone).FileExists("inside"));

    EXPECT_TRUE(CopySFS(plain, dir.file("copy.qrz")));
    EXPECT_TRUE(RenameSFS(dir.file("copy.qrz"), dir.file("moved.qrz")));
    // Renaming removes the file under the old name.
    EXPECT_FALSE(test::fileExists(dir.file("copy.qrz")));
    EXPECT_TRUE(TSingleFileSystem(dir.file("moved.qrz"), 0, "", "", "", sfsNone).FileExists("doc"));
    EXPECT_TRUE(DeleteSFS(dir.file("moved.qrz")));
    EXPECT_FALSE(test::fileExists(dir.file("moved.qrz")));
}

// Copies of the whole container create their target first, which empties
// it: aimed at the container's own file (or a stub aimed at itself) they
// are refused and the container stays as it was.
TEST(SingleFileSystemUnit, CopiesAimedAtTheContainerItselfAreRefused)
{
    test::TempDir dir;
    const std::string site = dir.file("site.qrz");
    const std::string stub = dir.file("stub.bin");
    // A short stub file, checked at the end to confirm it was left unchanged.
    test::writeFileBytes(stub, {'M', 'Z', 0, 1});
    {
        TSingleFileSystem sfs(site, fmCreate, "", "", "", sfsNone);
        const int h = sfs.FileOpen("doc", fmCreate, "", "", "");
        sfs.FileWrite(h, "kept", 4);
        sfs.FileClose(h);
    }
    const auto before = test::readFileBytes(site);
    {
        TSingleFileSystem sfs(site, 0x12, "", "", "", sfsNone);
        // The target is the container's own path, once directly and once through "./".
        for (const std::string& target : {site, dir.path() + "/./site.qrz"})
            EXPECT_THROW(sfs.SaveToFile(target), Exception) << target;
    }
    // MakeSFX refuses a target equal to either of its sources.
    EXPECT_THROW(MakeSFX(site, stub, site), Exception);
    EXPECT_THROW(MakeSFX(site, stub, stub), Exception);
    EXPECT_EQ(test::readFileBytes(site), before);
    EXPECT_EQ(test::readFileBytes(stub), (std::vector<uint8_t>{'M', 'Z', 0, 1}));

    // Aimed elsewhere they still copy.
    {
        TSingleFileSystem sfs(site, 0x12, "", "", "", sfsNone);
        sfs.SaveToFile(dir.file("copy.qrz"));
    }
    // Aimed at a new file, it produces something that opens as a container holding doc.
    MakeSFX(site, stub, dir.file("site.run"));
    EXPECT_TRUE(TSingleFileSystem(dir.file("copy.qrz"), 0, "", "", "", sfsNone).FileExists("doc"));
    EXPECT_TRUE(TSingleFileSystem(dir.file("site.run"), 0, "", "", "", sfsNone).FileExists("doc"));
}

} // namespace
} // namespace kavro
