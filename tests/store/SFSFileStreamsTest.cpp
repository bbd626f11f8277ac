/*
 * Tests the single file system's stream classes: the user stream, the file stream and the
 * block-form advanced stream. A shared script runner drives each one alongside a TMemoryStream and
 * requires the same results, sizes, positions and final bytes. Other tests write block-form files
 * at the copy level by hand, read back their raw headers, damage chosen bytes and expect
 * particular messages. Further tests cover how a header is told from a plain document, read-only
 * refusals, progress reports on whole-stream copies, and re-encryption through a backup name. The
 * helpers capture exception messages, read a file's stored bytes and copy headers out of them.
 */
#include "store/SFSFileStreams.h"

#include "crypto/Crc16.h"
#include "store/CompressedFileFormat.h"
#include "store/DirectoryElement.h"
#include "tests/store/SfsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

namespace kavro {
namespace {

using test::bytePattern;
using test::Sfs;

// Script lengths built from D land just before, on or after a page boundary; for example, seeking
// to D - 3 and writing 7 bytes crosses the first boundary by four bytes.
constexpr int64_t D = 4064;  // data bytes of a 4096-byte page

// Returns the message of any Exception that f throws, or nothing when f returns normally;
// exceptions not derived from Exception pass through.
std::optional<std::string> raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// The message of the exception `f` raises when it is of class E, or nothing.
template <class E>
std::optional<std::string> raisedAs(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return std::string(e.what());
    } catch (const Exception& e) {
        // A kavro Exception of another class still yields text, but prefixed, so an
        // expected-message comparison fails and shows what was raised instead.
        return "other exception: " + std::string(e.what());
    }
    return std::nullopt;
}

// Opens the file through the user stream, read-only and with three empty strings, and returns
// every byte as stored, headers included, for inspecting block layouts.
std::vector<uint8_t> storedBytes(TSingleFileSystem& sfs, const std::string& name)
{
    TSFSUserFileStream s(&sfs, name, fmOpenRead, "", "", "");
    std::vector<uint8_t> out(static_cast<size_t>(s.GetSize()));
    s.ReadBuffer(out.data(), int64_t(out.size()));
    return out;
}

// A stored file in block form at the copy level, as other software with
// the same engine may leave it: the header alone, `skip` bytes after it.
void makeCopyLevelFile(TSingleFileSystem& sfs, const std::string& name, int32_t blockSize, int32_t skip = 0)
{
    // Value-initialised, so every reserved field and BlockCount start at zero; the detection test
    // shows a header with a reserved field set is not taken as compressed.
    TSFSCompressedFileHeader h{};
    std::memcpy(h.Magic, kCompressedMagic, 4);
    h.BlockSize = blockSize;
    h.Version = kCompressedVersion;
    h.CompressionLevel = sfsNone;
    h.SkipCount = skip;
    TSFSUserFileStream s(&sfs, name, fmCreate, "", "", "");
    s.WriteBuffer(&h, sizeof h);
    // The 0xEE filler lets a test check later that the skipped bytes were never overwritten; with
    // skip 0 nothing is written.
    const std::vector<uint8_t> gap(size_t(skip), 0xEE);
    s.WriteBuffer(gap.data(), skip);
}

// Precondition: stored holds at least a whole file header; its bytes are copied as they lie.
TSFSCompressedFileHeader fileHeader(const std::vector<uint8_t>& stored)
{
    TSFSCompressedFileHeader h;
    std::memcpy(&h, stored.data(), sizeof h);
    return h;
}

// Precondition: a whole block header lies at offset at within stored.
TSFSBlockHeader blockHeader(const std::vector<uint8_t>& stored, size_t at)
{
    TSFSBlockHeader h;
    std::memcpy(&h, stored.data() + at, sizeof h);
    return h;
}

// One step of a script run against a stream and a memory stream alike.
struct Step {
    // For Write and Read a is the byte count, for SetSize the new size, for the two seeks the
    // offset.
    enum Kind { Write, Read, SetSize, SeekSet, SeekEnd } kind;
    int64_t a = 0;
};

struct Script {
    const char* name;
    std::vector<Step> steps;
};

// Each script aims at one edge: a page boundary, a gap that must read back as zeros, growth and
// shrinking, reads past the end, and an empty stream.
const Script kScripts[] = {
    {"write one page less one", {{Step::Write, D - 1}, {Step::SeekSet, 0}, {Step::Read, D}}},
    {"write across a page", {{Step::SeekSet, D - 3}, {Step::Write, 7}, {Step::SeekSet, D - 4}, {Step::Read, 9}}},
    {"exact pages", {{Step::Write, 2 * D}, {Step::SeekSet, D}, {Step::Read, D + 1}, {Step::Read, 1}}},
    {"gap before the write", {{Step::SeekSet, 5000}, {Step::Write, 10}, {Step::SeekSet, 0}, {Step::Read, 6000}}},
    {"grow and shrink", {{Step::Write, D + 1}, {Step::SetSize, 3 * D + 5}, {Step::SetSize, D}, {Step::SetSize, 1},
                         {Step::SeekSet, 0}, {Step::Read, 10}}},
    {"rewrite the middle", {{Step::Write, 3 * D}, {Step::SeekSet, D + 100}, {Step::Write, 2 * D},
                            {Step::SeekEnd, -D}, {Step::Read, D}}},
    {"read at and past the end", {{Step::Write, 250}, {Step::Read, 1}, {Step::SeekSet, 400}, {Step::Read, 5}}},
    {"empty", {{Step::SetSize, 0}, {Step::Read, 4}, {Step::Write, 0}}},
};

// Runs every script on a stream made by `open` and on a memory stream:
// results, sizes and the final contents must agree.
void runScripts(const std::function<std::unique_ptr<TStream>(TSingleFileSystem&)>& open)
{
    for (const Script& script : kScripts) {
        SCOPED_TRACE(script.name);
        Sfs c;
        auto stream = open(*c.sfs);
        TMemoryStream model;
        // Each write gets a fresh pattern seed, so rewritten bytes differ from the ones they
        // replace and a missed rewrite shows up.
        uint8_t seed = 0;
        for (const Step& step : script.steps) {
            switch (step.kind) {
            case Step::Write: {
                const auto data = bytePattern(size_t(step.a), ++seed);
                EXPECT_EQ(stream->Write(data.data(), step.a), model.Write(data.data(), step.a));
                break;
            }
            case Step::Read: {
                // Both buffers are one byte longer than the request and start zeroed, so a read
                // that writes past its count, or fills a short read's tail, makes them differ.
                std::vector<uint8_t> got(size_t(step.a) + 1), want(size_t(step.a) + 1);
                const int64_t n = stream->Read(got.data(), step.a);
                EXPECT_EQ(n, model.Read(want.data(), step.a));
                EXPECT_EQ(got, want);
                break;
            }
            case Step::SetSize:
                stream->SetSize(step.a);
                model.SetSize(step.a);
                // Only sizes are compared after SetSize; the stream is moved to the model's
                // position so both stay aligned for the next step, which means position after
                // SetSize is not itself checked.
                stream->Seek(model.GetPosition(), soFromBeginning);
                break;
            case Step::SeekSet:
                EXPECT_EQ(stream->Seek(step.a, soFromBeginning), model.Seek(step.a, soFromBeginning));
                break;
            case Step::SeekEnd:
                EXPECT_EQ(stream->Seek(step.a, soFromEnd), model.Seek(step.a, soFromEnd));
                break;
            }
            // Checked after every step, so a mismatch is reported at the step that caused it.
            EXPECT_EQ(stream->GetSize(), model.GetSize());
            EXPECT_EQ(stream->GetPosition(), model.GetPosition());
        }
        // A seek before the start must raise this message whatever kind of stream was opened.
        EXPECT_EQ(raised([&] { stream->Seek(-1, soFromBeginning); }), "Stream seek error");
        stream->Seek(0, soFromBeginning);
        // Reads the whole stream from the start so the final contents match the model's bytes, not
        // just its size.
        std::vector<uint8_t> all(static_cast<size_t>(stream->GetSize()));
        stream->ReadBuffer(all.data(), int64_t(all.size()));
        EXPECT_EQ(all, model.Bytes());
    }
}

TEST(SFSFileStreams, UserStreamBehavesAsAMemoryStream)
{
    runScripts([](TSingleFileSystem& sfs) {
        return std::make_unique<TSFSUserFileStream>(&sfs, "f", fmCreate, "", "", "");
    });
}

TEST(SFSFileStreams, FileStreamBehavesAsAMemoryStream)
{
    runScripts([](TSingleFileSystem& sfs) {
        return std::make_unique<TSFSFileStream>(&sfs, "f", fmCreate, "", "", "", sfsNone);
    });
}

// The block machinery at the copy level, with blocks small enough that the
// scripts cross many of them.
TEST(SFSFileStreams, BlockFormBehavesAsAMemoryStream)
{
    // 100 forces many blocks per page, 4064 makes a block one page's data, and 5000 makes a block
    // span pages.
    for (int32_t blockSize : {100, 4064, 5000}) {
        SCOPED_TRACE(blockSize);
        runScripts([blockSize](TSingleFileSystem& sfs) {
            // The file is made first, so the advanced stream opens an existing block-form file
            // read-write instead of creating one.
            makeCopyLevelFile(sfs, "f", blockSize);
            return std::make_unique<TSFSAdvancedFileStream>(&sfs, "f", fmOpenReadWrite, "", "", "", sfsNone);
        });
    }
}

TEST(SFSFileStreams, BlockFormRoundTripsThroughItsHeaders)
{
    Sfs c;
    makeCopyLevelFile(*c.sfs, "f", 100, 7);
    const auto data = bytePattern(250, 5);
    {
        TSFSFileStream s(c.sfs.get(), "f", fmOpenReadWrite, "", "", "", sfsNone);
        s.WriteBuffer(data.data(), 250);
        // 128 header bytes, 7 skipped, three blocks of 100, 100 and 50 bytes each with a 16-byte
        // header, then 250 data bytes: 128 + 7 + 48 + 250 = 433.
        EXPECT_EQ(s.GetPackedSize(), 128 + 7 + 3 * 16 + 250);
    }
    const auto stored = storedBytes(*c.sfs, "f");
    EXPECT_EQ(int32_t(fileHeader(stored).BlockCount), 3);
    EXPECT_EQ(int32_t(fileHeader(stored).SkipCount), 7);
    // The first block follows the skipped bytes, which stay as they were.
    EXPECT_EQ(stored[134], 0xEE);
    // The first block header starts right after the header and the skipped bytes: 128 + 7 = 135.
    const TSFSBlockHeader b0 = blockHeader(stored, 135);
    EXPECT_EQ(b0.PackedSize, 100);
    EXPECT_EQ(b0.UnpackedSize, 100);
    // At level sfsNone the check value is CRC16 seeded with 0 over the block's unpacked bytes.
    EXPECT_EQ(b0.CheckValue, CRC16(0, data.data(), 100));
    // NextOffset is the absolute offset of the following block header: 135 + 16 + 100 = 251.
    EXPECT_EQ(b0.NextOffset, 135 + 16 + 100);
    // Each full block takes 116 bytes, so the third header is at 135 + 232 = 367.
    const TSFSBlockHeader b2 = blockHeader(stored, size_t(135 + 2 * 116));
    EXPECT_EQ(b2.UnpackedSize, 50);
    // The last block's NextOffset points to the end of the stored file.
    EXPECT_EQ(b2.NextOffset, int32_t(stored.size()));

    // Reopening means the headers are read back from storage rather than reused from memory.
    c.reopen();
    TSFSFileStream s(c.sfs.get(), "f", fmOpenRead, "", "", "", sfsNone);
    EXPECT_EQ(s.GetSize(), 250);
    std::vector<uint8_t> back(250);
    s.ReadBuffer(back.data(), 250);
    EXPECT_EQ(back, data);
    // A read at the end returns 0 rather than raising.
    EXPECT_EQ(s.Read(back.data(), 1), 0);
}

// 260 bytes in blocks of 100 make blocks of 100, 100 and 60; size 130 keeps two blocks (100 + 30),
// 100 keeps one, and 120 adds a second block of 20 zero bytes.
TEST(SFSFileStreams, ShrinkingTheLastBlockRewritesItInPlace)
{
    Sfs c;
    makeCopyLevelFile(*c.sfs, "f", 100);
    const auto data = bytePattern(260, 1);
    {
        TSFSAdvancedFileStream s(c.sfs.get(), "f", fmOpenReadWrite, "", "", "", sfsNone);
        s.WriteBuffer(data.data(), 260);
        s.SetSize(130);
        EXPECT_EQ(s.BlockCount(), 2);
        s.SetSize(100);
        EXPECT_EQ(s.BlockCount(), 1);
        s.SetSize(120);  // grows again with zeros
    }
    const auto stored = storedBytes(*c.sfs, "f");
    EXPECT_EQ(fileHeader(stored).BlockCount, 2);
    TSFSAdvancedFileStream s(c.sfs.get(), "f", fmOpenRead, "", "", "", sfsNone);
    std::vector<uint8_t> back(120);
    s.ReadBuffer(back.data(), 120);
    std::vector<uint8_t> want(data.begin(), data.begin() + 100);
    want.resize(120, 0);
    EXPECT_EQ(back, want);
}

TEST(SFSFileStreams, ABlockHeaderCutShortIsDroppedOnlyByAWriter)
{
    Sfs c;
    makeCopyLevelFile(*c.sfs, "f", 100);
    const auto data = bytePattern(250, 2);
    {
        TSFSAdvancedFileStream s(c.sfs.get(), "f", fmOpenReadWrite, "", "", "", sfsNone);
        s.WriteBuffer(data.data(), 250);
    }
    // Offset of the third block header: 128 + 2 * 116 = 360.
    const int64_t third = 128 + 2 * 116;
    {
        TSFSUserFileStream raw(c.sfs.get(), "f", fmOpenReadWrite, "", "", "");
        // Cuts the file at 369, leaving only 9 of the third header's 16 bytes.
        raw.SetSize(third + 9);
    }
    // A reader changes nothing: it reports the file as one that can't be
    // unpacked and leaves it for a writer to mend.
    const auto cut = storedBytes(*c.sfs, "f");
    // Opening in either mode 0 or mode 32 raises and leaves the stored bytes exactly as cut.
    for (uint16_t mode : {uint16_t(0), uint16_t(32)}) {
        EXPECT_EQ(raisedAs<ECompressedFileError>(
                      [&] { TSFSFileStream(c.sfs.get(), "f", mode, "", "", "", sfsNone); }),
                  "TSFSAdvancedFileStream.LoadHeaders - invalid compressed file header, file name = \"f\"");
        EXPECT_EQ(storedBytes(*c.sfs, "f"), cut);
    }
    // A read-write open drops the partial header: two blocks of 100 remain, the packed size ends
    // where the third header began, and BlockCount is rewritten to 2.
    TSFSAdvancedFileStream s(c.sfs.get(), "f", fmOpenReadWrite, "", "", "", sfsNone);
    EXPECT_EQ(s.GetSize(), 200);
    EXPECT_EQ(s.GetPackedSize(), third);
    EXPECT_EQ(fileHeader(storedBytes(*c.sfs, "f")).BlockCount, 2);
}

TEST(SFSFileStreams, DamagedBlocksRaiseTheirMessages)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string message;
        bool onOpening;
    };
    // 150 bytes in blocks of 100 give two blocks; the first block header is at 128 and its data at
    // 144, and going by the case names, offset 0 of a block header holds the packed size and
    // offset 12 the next offset.
    const Case cases[] = {
        {"flipped data byte", [](auto& b) { b[128 + 16 + 5] ^= 1; },
         "TSFSAdvancedFileStream.LoadBlock - decompression crc error.", false},
        {"packed size beyond the file", [](auto& b) { b[128 + 1] = 0x40; },
         "TSFSAdvancedFileStream.LoadHeaders - invalid compressed file header, file name = \"f\"", true},
        {"next offset pointing back", [](auto& b) { std::memset(b.data() + 128 + 12, 0, 4); },
         "TSFSAdvancedFileStream.LoadHeaders - invalid compressed file header, file name = \"f\"", true},
        {"packed size not the unpacked size", [](auto& b) { b[128] = 90; },
         "TSFSAdvancedFileStream.LoadBlock - decompression error.", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Sfs c;
        makeCopyLevelFile(*c.sfs, "f", 100);
        {
            TSFSAdvancedFileStream s(c.sfs.get(), "f", fmOpenReadWrite, "", "", "", sfsNone);
            const auto data = bytePattern(150, 3);
            s.WriteBuffer(data.data(), 150);
        }
        auto stored = storedBytes(*c.sfs, "f");
        k.damage(stored);
        {
            // Recreating the file through the raw user stream replaces all stored bytes with the
            // damaged copy.
            TSFSUserFileStream raw(c.sfs.get(), "f", fmCreate, "", "", "");
            raw.WriteBuffer(stored.data(), int64_t(stored.size()));
        }
        // Each is the compressed file's own fault, not the container's.
        std::unique_ptr<TSFSAdvancedFileStream> s;
        // Header faults must fail at construction; data faults must let the stream open and fail
        // only when the first Read loads the damaged block.
        const auto opening = raisedAs<ECompressedFileError>(
            [&] { s = std::make_unique<TSFSAdvancedFileStream>(c.sfs.get(), "f", fmOpenRead, "", "", "", sfsNone); });
        if (k.onOpening) {
            EXPECT_EQ(opening, k.message);
            continue;
        }
        // Dereferences the message only when one was captured, so an unexpected failure prints
        // what was raised.
        ASSERT_FALSE(opening) << *opening;
        uint8_t buf[150];
        EXPECT_EQ(raisedAs<ECompressedFileError>([&] { s->Read(buf, 150); }), k.message);
    }
}

TEST(SFSFileStreams, OnlyAWholeHeaderMakesAFileCompressed)
{
    Sfs c;
    // 127 bytes, one fewer than a whole header, beginning with four chosen bytes; such a file must
    // read back unchanged.
    std::vector<uint8_t> text = bytePattern(127, 0);
    std::memcpy(text.data(), "AACS", 4);
    {
        TSFSUserFileStream raw(c.sfs.get(), "short", fmCreate, "", "", "");
        raw.WriteBuffer(text.data(), int64_t(text.size()));
    }
    TSFSFileStream s(c.sfs.get(), "short", fmOpenRead, "", "", "", sfsNone);
    EXPECT_EQ(s.GetSize(), 127);
    std::vector<uint8_t> back(127);
    s.ReadBuffer(back.data(), 127);
    EXPECT_EQ(back, text);

    // Longer files that begin with the magic but whose header is wrong in
    // any field are plain documents, read and kept as they are.
    TSFSCompressedFileHeader good{};
    std::memcpy(good.Magic, kCompressedMagic, 4);
    good.BlockSize = 1048576;
    good.BlockCount = 1;
    good.Version = kCompressedVersion;
    good.CompressionLevel = zlibNormal;
    struct Case {
        const char* name;
        std::function<void(TSFSCompressedFileHeader&)> change;
    };
    const Case cases[] = {
        {"text after the magic", [](auto& h) { std::memset(&h.BlockSize, 'x', sizeof h - 4); }},
        {"block size 0", [](auto& h) { h.BlockSize = 0; }},
        {"no version 2.0", [](auto& h) { h.Version = 2.5f; }},
        {"unknown level", [](auto& h) { h.CompressionLevel = 10; }},
        {"reserved word set", [](auto& h) { h.Zero1 = 7; }},
        {"reserved byte set", [](auto& h) { h.Zero3[100] = 1; }},
        {"block count below 0", [](auto& h) { h.BlockCount = -1; }},
        {"skip beyond the file", [](auto& h) { h.SkipCount = 1 << 20; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TSFSCompressedFileHeader h = good;
        k.change(h);
        std::vector<uint8_t> doc(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof h);
        const auto tail = bytePattern(300, 7);
        doc.insert(doc.end(), tail.begin(), tail.end());
        {
            TSFSUserFileStream raw(c.sfs.get(), "doc.xml", fmCreate, "", "", "");
            raw.WriteBuffer(doc.data(), int64_t(doc.size()));
        }
        // Opened in modes 0 and 2, the file must report no compression and read back byte for
        // byte.
        for (uint16_t mode : {uint16_t(0), uint16_t(2)}) {
            TSFSFileStream f(c.sfs.get(), "doc.xml", mode, "", "", "", sfsNone);
            EXPECT_EQ(f.GetCompressionLevel(), sfsNone);
            std::vector<uint8_t> read(doc.size());
            ASSERT_EQ(f.GetSize(), int64_t(doc.size()));
            f.ReadBuffer(read.data(), int64_t(read.size()));
            EXPECT_EQ(read, doc);
        }
        // Even after the open in mode 2, the stored bytes are untouched.
        EXPECT_EQ(storedBytes(*c.sfs, "doc.xml"), doc);
    }

    // The program's own files carry no header at all.
    {
        // Writing at sfsNone adds no header, so the stored bytes are just the five written.
        TSFSFileStream plain(c.sfs.get(), "doc", fmCreate, "", "", "", sfsNone);
        plain.WriteBuffer("hello", 5);
        EXPECT_EQ(plain.GetCompressionLevel(), sfsNone);
    }
    EXPECT_EQ(storedBytes(*c.sfs, "doc"), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
}

TEST(SFSFileStreams, ReadOnlyStreamsRefuseEveryChange)
{
    Sfs c;
    { TSFSFileStream(c.sfs.get(), "doc", fmCreate, "", "", "", sfsNone).WriteBuffer("abc", 3); }
    test::TempDir dir;
    test::writeFileBytes(dir.file("in"), {1, 2});
    // Modes 0 and 32 both give a read-only stream; every change method must raise its own message.
    for (uint16_t mode : {uint16_t(0), uint16_t(32)}) {
        TSFSFileStream s(c.sfs.get(), "doc", mode, "", "", "", sfsNone);
        TMemoryStream source;
        EXPECT_EQ(raised([&] { s.Write("x", 1); }), "TSFSFileStream.Write - file is in read only mode.");
        EXPECT_EQ(raised([&] { s.SetSize(0); }), "TSFSFileStream.SetSize - file is in read only mode.");
        EXPECT_EQ(raised([&] { s.LoadFromStream(source); }),
                  "TSFSFileStream.LoadFromStream - file is in read only mode.");
        EXPECT_EQ(raised([&] { s.LoadFromFile(dir.file("in")); }),
                  "TSFSFileStream.LoadFromFile - file is in read only mode.");
    }
    // None of the refused calls changed the stored contents.
    EXPECT_EQ(storedBytes(*c.sfs, "doc"), (std::vector<uint8_t>{'a', 'b', 'c'}));
    // A missing file raises the user stream's open message through the file stream.
    EXPECT_EQ(raised([&] { TSFSFileStream(c.sfs.get(), "missing", 0, "", "", "", sfsNone); }),
              "TSFSUserFileStream.Create - unable to open file \"missing\"");
    // A null file system is refused before anything is opened.
    EXPECT_EQ(raised([&] { TSFSAdvancedFileStream(nullptr, "x", 0, "", "", "", sfsNone); }),
              "TSFSAdvancedFileStream.Create - SingleFileSystem = nil.");
}

TEST(SFSFileStreams, WholeStreamCopiesReportProgressAndKeepPositions)
{
    Sfs c;
    // Just over 2 MiB, so the copy is carried out in more than one piece.
    const auto data = bytePattern(2 * 1048576 + 10, 6);
    TMemoryStream source(data);
    source.SetPosition(17);
    TSFSFileStream s(c.sfs.get(), "big", fmCreate, "", "", "", sfsNone);
    std::vector<double> seen;
    s.OnProgress = [&](TStream&, double p) { seen.push_back(p); };
    s.LoadFromStream(source);
    // The whole source is copied, as the round trip below shows, yet its position is restored to
    // 17 afterwards; the target is left at 0.
    EXPECT_EQ(source.GetPosition(), 17);
    EXPECT_EQ(s.GetPosition(), 0);
    // Five progress reports for this size, running from 0 to 100.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);

    TMemoryStream target;
    seen.clear();
    s.SaveToStream(target);
    EXPECT_EQ(target.Bytes(), data);
    EXPECT_EQ(seen.size(), 5u);
}

TEST(SFSFileStreams, ChangingThePasswordReencodesThroughABackupThatGoesAway)
{
    test::ScopedProtection protection;
    Sfs c;
    const auto data = bytePattern(3 * D + 1, 8);
    {
        TSFSFileStream s(c.sfs.get(), "doc", fmCreate, "", "", "", sfsNone);
        s.WriteBuffer(data.data(), int64_t(data.size()));
    }
    // The attributes set here must survive the re-encoding.
    c.sfs->FileSetAttr("doc", faArchive | faReadOnly);
    {
        TSFSFileStream s(c.sfs.get(), "doc", fmOpenReadWrite, "", "", "", sfsNone);
        // Re-encoding keeps the stream usable: the same data reads back through it afterwards.
        s.ChangeEncryption("pw", "Pet?", "Rex");
        std::vector<uint8_t> back(data.size());
        s.Seek(0, soFromBeginning);
        s.ReadBuffer(back.data(), int64_t(back.size()));
        EXPECT_EQ(back, data);
    }
    EXPECT_TRUE(c.sfs->IsFileEncrypted("doc"));
    // The backup made during re-encoding is removed once it succeeds.
    EXPECT_FALSE(c.sfs->FileExists("doc.bak"));
    EXPECT_EQ(c.sfs->FileGetAttr("doc"), faArchive | faReadOnly);
    // Opening with empty strings is now refused; opening with the new password reads the data
    // back.
    EXPECT_EQ(c.sfs->FileOpen("doc", 0, "", "", ""), sfsPasswordRefused);
    TSFSFileStream s(c.sfs.get(), "doc", fmOpenRead, "pw", "", "", sfsNone);
    std::vector<uint8_t> back(data.size());
    s.ReadBuffer(back.data(), int64_t(back.size()));
    EXPECT_EQ(back, data);
}

TEST(SFSFileStreams, ReencodingLeavesTheFileAloneWhenItsBackupNameIsTaken)
{
    test::ScopedProtection protection;
    Sfs c;
    { TSFSFileStream(c.sfs.get(), "doc", fmCreate, "", "", "", sfsNone).WriteBuffer("abc", 3); }
    { TSFSFileStream(c.sfs.get(), "doc.bak", fmCreate, "", "", "", sfsNone).WriteBuffer("keep", 4); }
    TSFSFileStream s(c.sfs.get(), "doc", fmOpenReadWrite, "", "", "", sfsNone);
    // An existing doc.bak makes ChangeEncryption raise; the backup keeps its bytes and doc stays
    // readable and unencrypted.
    EXPECT_TRUE(raised([&] { s.ChangeEncryption("pw", "", ""); }));
    EXPECT_EQ(storedBytes(*c.sfs, "doc.bak"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    uint8_t back[3];
    s.Seek(0, soFromBeginning);
    EXPECT_EQ(s.Read(back, 3), 3);
    EXPECT_EQ(std::memcmp(back, "abc", 3), 0);
    EXPECT_FALSE(c.sfs->IsFileEncrypted("doc"));
}

} // namespace
} // namespace kavro

namespace kavro {
namespace {

TEST(SFSFileStreams, CompressedLevelsRoundTripAcrossBlocks)
{
    // Two zlib levels and one bzip level, each with its own block size from SFSBlockSize.
    for (TSFSCompressionLevel level : {zlibFastest, zlibMax, bzipFastest}) {
        SCOPED_TRACE(int(level));
        Sfs c;
        // Compressible text spanning two blocks and a piece of a third.
        std::vector<uint8_t> data;
        const std::string line = "<Control ControlType = \"101\" ControlID = \"42\"/>\r\n";
        // Repeats the line until the data fills two blocks and 1000 bytes more, so at least three
        // blocks are written.
        while (data.size() < size_t(2 * SFSBlockSize(level) + 1000))
            data.insert(data.end(), line.begin(), line.end());
        {
            TSFSFileStream s(c.sfs.get(), "doc", fmCreate, "", "", "", level);
            s.WriteBuffer(data.data(), int64_t(data.size()));
        }
        // Repetitive text must shrink below a quarter of its size, which shows compression really
        // happened.
        EXPECT_LT(storedBytes(*c.sfs, "doc").size(), data.size() / 4);
        // Opened with sfsNone, the reader takes the level from the stored header and returns the
        // unpacked bytes.
        TSFSFileStream s(c.sfs.get(), "doc", fmOpenRead, "", "", "", sfsNone);
        ASSERT_EQ(s.GetSize(), int64_t(data.size()));
        std::vector<uint8_t> back(data.size());
        s.ReadBuffer(back.data(), int64_t(back.size()));
        EXPECT_EQ(back, data);
    }
}

} // namespace
} // namespace kavro
