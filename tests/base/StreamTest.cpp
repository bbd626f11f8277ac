/*
 * Runs one script of writes, reads, seeks and resizes against both TMemoryStream and TFileStream,
 * so the two must agree. It then checks saving to and loading from a file, partial and whole
 * CopyFrom, and the errors raised when opening files. Read returns the count it managed, while
 * ReadBuffer throws EReadError on a short read.
 */
#include "base/Stream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace kavro {
namespace {

// The same script of operations runs on a memory and a file stream.
template <class MakeStream>
void exerciseStream(MakeStream make)
{
    auto s = make();
    s->WriteBuffer("hello world", 11);
    EXPECT_EQ(s->GetSize(), 11);
    EXPECT_EQ(s->GetPosition(), 11);
    s->SetPosition(6);
    char buf[16] = {};
    // From position 6 only "world" remains, so a 16-byte Read returns 5; the zeroed buffer keeps
    // it terminated.
    EXPECT_EQ(s->Read(buf, 16), 5);
    EXPECT_STREQ(buf, "world");
    // At the end Read quietly returns 0, whereas ReadBuffer throws.
    EXPECT_EQ(s->Read(buf, 4), 0);
    EXPECT_THROW(s->ReadBuffer(buf, 1), EReadError);
    // Writing past the end leaves a zero-filled gap.
    s->Seek(2, soFromEnd);
    // Seeking 2 past the end of 11 bytes puts the position at 13. One byte written there grows the
    // size to 14 and leaves bytes 11 and 12 zero.
    s->WriteBuffer("!", 1);
    EXPECT_EQ(s->GetSize(), 14);
    s->SetPosition(11);
    uint8_t tail[3];
    s->ReadBuffer(tail, 3);
    EXPECT_EQ(tail[0], 0);
    EXPECT_EQ(tail[1], 0);
    EXPECT_EQ(tail[2], '!');
    s->SetSize(5);
    EXPECT_EQ(s->GetSize(), 5);
    // Shrinking below the position must pull the position back inside the stream.
    EXPECT_LE(s->GetPosition(), 5);
    // A negative absolute position throws rather than being clamped.
    EXPECT_THROW(s->Seek(-1, soFromBeginning), EReadError);
}

TEST(Stream, MemoryAndFileBehaveAlike)
{
    exerciseStream([] { return std::make_unique<TMemoryStream>(); });
    test::TempDir dir;
    exerciseStream([&] { return std::make_unique<TFileStream>(dir.file("f.bin"), fmCreate); });
}

TEST(Stream, CopyFromAndFileRoundTrip)
{
    TMemoryStream src;
    std::vector<uint8_t> big(200000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    src.WriteBuffer(big.data(), int64_t(big.size()));

    test::TempDir dir;
    src.SaveToFile(dir.file("copy.bin"));
    TMemoryStream back;
    back.LoadFromFile(dir.file("copy.bin"));
    EXPECT_EQ(back.Bytes(), big);

    TMemoryStream part;
    src.SetPosition(1000);
    // CopyFrom reads from the source's current position, so part holds bytes 1000 to 1499.
    EXPECT_EQ(part.CopyFrom(src, 500), 500);
    EXPECT_EQ(std::vector<uint8_t>(big.begin() + 1000, big.begin() + 1500), part.Bytes());
    TMemoryStream whole;
    // A count of 0 copies the whole source, even though its position is now 1500.
    EXPECT_EQ(whole.CopyFrom(src, 0), int64_t(big.size()));
    EXPECT_EQ(whole.Bytes(), big);
}

TEST(Stream, OpenErrorsAndExclusiveShare)
{
    test::TempDir dir;
    EXPECT_THROW(TFileStream(dir.file("missing"), fmOpenRead), EFileError);
    { TFileStream create(dir.file("x"), fmCreate); }
    TFileStream first(dir.file("x"), fmOpenReadWrite | fmShareExclusive);
    // A second exclusive open of a file that is already held fails with EFileError.
    EXPECT_THROW(TFileStream(dir.file("x"), fmOpenReadWrite | fmShareExclusive), EFileError);
}

} // namespace
} // namespace kavro
