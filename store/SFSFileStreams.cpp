/*
 * Implements three stacked streams over a file stored in a container. TSFSUserFileStream forwards
 * bytes to the container through one open handle. TSFSAdvancedFileStream sits on it and, for a
 * stored file in block form, reads and writes the unpacked contents block by block. TSFSFileStream
 * refuses writes on read-only opens and re-encodes a file through a backup copy; calls pass down
 * this chain, each layer delegating to the one below. The advanced stream's state is its Blocks
 * list, built at construction by Prepare and LoadHeaders from the file header and block chain,
 * plus its own Position and UncompressedSize, which Seek, Read, Write and SetSize keep in step;
 * stored files not in block form skip that state and go straight to the user stream.
 */
#include "store/SFSFileStreams.h"

#include "crypto/Crc16.h"
#include "store/DirectoryElement.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace kavro {

namespace {

// Chunk size of the user stream's whole-stream copies, and the advanced stream's copy size until
// LoadHeaders replaces it with the file's block size.
constexpr int64_t kCopyChunk = 1048576;
// Larger blocks are refused when read from a file, so that a damaged header
// cannot ask for huge buffers.
constexpr int32_t kMaxStoredBlockSize = 16 * 1048576;

// Shared by every refused position and every failed container seek, so callers see one exception
// type, EReadError.
[[noreturn]] void seekError() { throw EReadError("Stream seek error"); }

// Resolves an origin to an absolute position, e.g. position 100, offset 20 from current gives 120,
// while offset -600 from the end of a 500-byte stream gives -100 and throws. Overflowing sums also
// throw; targets past the size are allowed.
int64_t seekTarget(int64_t position, int64_t size, int64_t offset, int origin)
{
    // Any origin other than soFromBeginning or soFromCurrent is taken as relative to the end.
    const int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? position : size;
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        seekError();
    return target;
}

// Copies the whole of `source` to `target` in chunks, reporting progress by
// the bytes moved; both positions are restored.
template <class Read, class Write, class Report>
void copyChunks(int64_t size, int64_t chunk, Read&& read, Write&& write, Report&& report)
{
    report(0.0);
    // At least one byte even for an empty stream, and no more than one chunk, so a huge stream
    // does not allocate its whole size.
    std::vector<uint8_t> buffer(size_t(std::clamp<int64_t>(size, 1, chunk)));
    int64_t done = 0;
    while (done < size) {
        // A 2.5 MiB stream with 1 MiB chunks moves 1, 1 and 0.5 MiB and reports 40, 80 and 100
        // percent; with size 0 the loop never runs and only 0 and 100 are reported.
        const int64_t n = std::min<int64_t>(chunk, size - done);
        read(buffer.data(), n);
        write(buffer.data(), n);
        done += n;
        report(double(done) / double(size) * 100.0);
    }
    report(100.0);
}

// Keeps a stream's own progress quiet for a scope, however the scope ends:
// the pieces a whole-stream copy or a growth moves are not reported one by
// one.
class TQuiet {
public:
    // Remembers the previous value rather than assuming false, so nested quiet scopes (SetSize
    // growing inside a quiet LoadFromStream write) leave the flag as the outer scope set it.
    explicit TQuiet(bool& Silent) : silent_(Silent), was_(Silent) { Silent = true; }
    ~TQuiet() { silent_ = was_; }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;

private:
    bool& silent_;
    bool was_;
};

} // namespace

// ---- TSFSUserFileStream ----

TSFSUserFileStream::TSFSUserFileStream(TSingleFileSystem* SFS, const std::string& FileName, uint16_t Mode,
                                       const std::string& Password, const std::string& Question,
                                       const std::string& Answer)
    : SFS(SFS), FileName(FileName)
{
    // Checked before the pointer is used by FileOpen or kept for the destructor's FileClose.
    if (!SFS)
        throw Exception("TSFSUserFileStream.Create - Single file system = nil!");
    // A negative handle means the open failed; the constructor then throws and the destructor
    // never runs, so no bad handle is closed.
    Handle = SFS->FileOpen(FileName, Mode, Password, Question, Answer);
    if (Handle < 0)
        throw Exception("TSFSUserFileStream.Create - unable to open file \"" + FileName + "\"");
}

TSFSUserFileStream::~TSFSUserFileStream() { SFS->FileClose(Handle); }

// Returns whatever count the container gives, so a short read passes through to the caller
// unchanged.
int64_t TSFSUserFileStream::Read(void* Buffer, int64_t Count) { return SFS->FileRead(Handle, Buffer, Count); }

int64_t TSFSUserFileStream::Write(const void* Buffer, int64_t Count)
{
    return SFS->FileWrite(Handle, Buffer, Count);
}

int64_t TSFSUserFileStream::Seek(int64_t Offset, int Origin)
{
    // A negative result from the container is a failed seek and becomes the stream's seek error.
    const int64_t position = SFS->FileSeek(Handle, Offset, Origin);
    if (position < 0)
        seekError();
    return position;
}

void TSFSUserFileStream::SetSize(int64_t NewSize)
{
    // A size the container cannot give must not pass for done.
    if (SFS->FileSetSize(Handle, NewSize) < 0)
        throw EWriteError("TSFSUserFileStream.SetSize - unable to set the size of file \"" + FileName + "\"");
}

// Asked by file name, not by the open handle.
bool TSFSUserFileStream::GetEncrypted() { return SFS->IsFileEncrypted(FileName); }

void TSFSUserFileStream::Progress(double Percent)
{
    if (OnProgress)
        OnProgress(*this, Percent);
}

// Copies from the start whatever the current position, then puts both streams back where they
// were.
void TSFSUserFileStream::SaveToStream(TStream& Target)
{
    const int64_t myPosition = GetPosition();
    const int64_t targetPosition = Target.GetPosition();
    const int64_t size = GetSize();
    Seek(0, soFromBeginning);
    copyChunks(
        size, kCopyChunk, [&](uint8_t* b, int64_t n) { ReadBuffer(b, n); },
        [&](const uint8_t* b, int64_t n) { Target.WriteBuffer(b, n); }, [&](double p) { Progress(p); });
    Seek(myPosition, soFromBeginning);
    Target.Seek(targetPosition, soFromBeginning);
}

void TSFSUserFileStream::LoadFromStream(TStream& Source)
{
    const int64_t myPosition = GetPosition();
    const int64_t sourcePosition = Source.GetPosition();
    const int64_t size = Source.GetSize();
    Source.Seek(0, soFromBeginning);
    // Truncating first keeps an old, longer tail from surviving after the shorter source; an
    // already empty file skips the call.
    if (GetSize() != 0)
        SetSize(0);
    Seek(0, soFromBeginning);
    copyChunks(
        size, kCopyChunk, [&](uint8_t* b, int64_t n) { Source.ReadBuffer(b, n); },
        [&](const uint8_t* b, int64_t n) { WriteBuffer(b, n); }, [&](double p) { Progress(p); });
    // The old position is restored as it was, even when it now lies past the new end.
    Seek(myPosition, soFromBeginning);
    Source.Seek(sourcePosition, soFromBeginning);
}

void TSFSUserFileStream::SaveToFile(const std::string& Name)
{
    TFileStream file(Name, fmCreate);
    SaveToStream(file);
}

void TSFSUserFileStream::LoadFromFile(const std::string& Name)
{
    // Other writers are refused while the source file is being copied.
    TFileStream file(Name, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

// ---- TSFSAdvancedFileStream ----

TSFSAdvancedFileStream::TSFSAdvancedFileStream(TSingleFileSystem* SFS, const std::string& FileName, uint16_t Mode,
                                               const std::string& Password, const std::string& Question,
                                               const std::string& Answer, TSFSCompressionLevel Level)
    : FileName(FileName)
{
    if (!SFS)
        throw Exception("TSFSAdvancedFileStream.Create - SingleFileSystem = nil.");
    // The user stream's constructor throws when the file cannot be opened, so nothing below runs
    // on a failed open.
    UserStream = std::make_unique<TSFSUserFileStream>(SFS, FileName, Mode, Password, Question, Answer);
    // Low two mode bits of zero mean read access; fmCreate counts as writable whatever its bits
    // hold, since LoadHeaders may cut a damaged file only when writing.
    ReadOnlyOpen = Mode != fmCreate && (Mode & 3) == 0;
    // The level is used only for creation; for an opened file Prepare lets LoadHeaders take the
    // level from the stored header.
    if (Level == sfsNone)
        Level = SFS->GetCompressionLevel();
    Prepare(Mode == fmCreate, Level);
}

TSFSAdvancedFileStream::~TSFSAdvancedFileStream() = default;

// Resets all block state, then either keeps the file plain (created at sfsNone) or writes a fresh
// header when creating and lets LoadHeaders read it back, so new and opened files end in one
// common state.
void TSFSAdvancedFileStream::Prepare(bool Create, TSFSCompressionLevel CreateLevel)
{
    CopyBufferSize = int(kCopyChunk);
    Silent = false;
    UncompressedSize = UserStream->GetSize();
    Blocks.clear();
    Blocked = false;
    if (Create && CreateLevel == sfsNone) {
        Level = sfsNone;
    } else {
        if (Create) {
            // Zeroing sets BlockCount, SkipCount and the reserved fields to zero, which
            // wholeHeaderValid requires before LoadHeaders will treat the file as compressed.
            std::memset(&FileHeader, 0, sizeof FileHeader);
            std::memcpy(FileHeader.Magic, kCompressedMagic, sizeof kCompressedMagic);
            FileHeader.BlockSize = SFSBlockSize(CreateLevel);
            FileHeader.Version = kCompressedVersion;
            FileHeader.CompressionLevel = CreateLevel;
            UserStream->Seek(0, soFromBeginning);
            if (UserStream->Write(&FileHeader, kCompressedHeaderSize) < kCompressedHeaderSize)
                throw Exception("TSFSAdvancedFileStream.Create - error writing to data stream. May be data stream "
                                "in read only mode.");
            // Drops any bytes past the header so the stored file matches a BlockCount of zero.
            UserStream->SetSize(kCompressedHeaderSize);
        }
        // LoadHeaders sums the blocks' unpacked sizes into this, or sets it to the stored size for
        // a plain file.
        UncompressedSize = 0;
        LoadHeaders();
    }
    CurrentBlock = 0;
    Position = 0;
    // LoadHeaders may have read the header and moved the user stream; a plain file is read through
    // that stream directly, so it must start again at 0.
    if (!Blocked)
        UserStream->Seek(0, soFromBeginning);
    CalculateRate();
}

namespace {

// Whether a stored file's first bytes are a compressed-file header in every
// field: a plain document that merely begins with the magic is no compressed
// file, and must not be read (or cut) as one.
bool wholeHeaderValid(const TSFSCompressedFileHeader& h, int64_t stored)
{
    auto zero = [](const uint8_t* p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); };
    // Version is compared as raw 32-bit patterns rather than by value, and SkipCount must leave
    // the first block offset within the stored size.
    return std::memcmp(h.Magic, kCompressedMagic, sizeof h.Magic) == 0 && h.BlockSize > 0 &&
           h.BlockSize <= kMaxStoredBlockSize && h.Zero1 == 0 && h.BlockCount >= 0 &&
           std::bit_cast<uint32_t>(h.Version) == std::bit_cast<uint32_t>(kCompressedVersion) &&
           h.CompressionLevel <= kLastCompressionLevel && zero(h.Zero2, sizeof h.Zero2) && h.SkipCount >= 0 &&
           kCompressedHeaderSize + int64_t(h.SkipCount) <= stored && zero(h.Zero3, sizeof h.Zero3);
}

} // namespace

// Reads the file header, falls back to a plain file when it is short or not wholly valid, and
// otherwise walks BlockCount blocks from FirstBlockOffset along each NextOffset, checking every
// block header before it is kept.
void TSFSAdvancedFileStream::LoadHeaders()
{
    const int64_t stored = UserStream->GetSize();
    // Zeroed so a stored file shorter than the header is never judged on leftover bytes.
    TSFSCompressedFileHeader header{};
    if (stored >= kCompressedHeaderSize) {
        UserStream->Seek(0, soFromBeginning);
        UserStream->ReadBuffer(&header, kCompressedHeaderSize);
    }
    if (stored < kCompressedHeaderSize || !wholeHeaderValid(header, stored)) {
        // Blocked stays false, so every stream call passes straight to the user stream.
        Level = sfsNone;
        UncompressedSize = stored;
        return;
    }
    FileHeader = header;
    auto damaged = [&] {
        throw ECompressedFileError("TSFSAdvancedFileStream.LoadHeaders - invalid compressed file header, file name = \"" +
                                   FileName + "\"");
    };
    const int32_t blockSize = FileHeader.BlockSize;
    Level = TSFSCompressionLevel(FileHeader.CompressionLevel);
    // Set before the walk because the cut below rewrites the header and leaves the file in block
    // form.
    Blocked = true;
    int64_t offset = FirstBlockOffset();
    for (int32_t i = 0; i < FileHeader.BlockCount; ++i) {
        if (stored - offset < kBlockHeaderSize) {
            // The file ends inside this block header. Opened for writing, the
            // blocks before it are kept and the file cut there; a reader
            // changes nothing and reports the file as damaged.
            if (ReadOnlyOpen)
                damaged();
            // With BlockCount 5 and the file ending inside the fourth block header, blocks 0 to 2
            // are kept and BlockCount becomes 3.
            UserStream->SetSize(std::max<int64_t>(offset, kCompressedHeaderSize));
            FileHeader.BlockCount = i;
            WriteFileHeader();
            break;
        }
        Block b;
        b.Offset = offset;
        UserStream->Seek(offset, soFromBeginning);
        UserStream->ReadBuffer(&b.Header, kBlockHeaderSize);
        const TSFSBlockHeader& h = b.Header;
        // Every block but the last holds a whole block; its packed bytes lie
        // inside the stored file; a next offset never points back, so the
        // chain cannot loop.
        if (h.PackedSize < 0 || h.UnpackedSize <= 0 || h.UnpackedSize > blockSize ||
            offset + kBlockHeaderSize + h.PackedSize > stored ||
            int64_t(h.NextOffset) < offset + kBlockHeaderSize + h.PackedSize)
            damaged();
        // Checks the previous block, so a short block followed by another one is treated as
        // damage: only the last block may be short.
        if (!Blocks.empty() && Blocks.back().Header.UnpackedSize != blockSize)
            damaged();
        UncompressedSize += h.UnpackedSize;
        Blocks.push_back(b);
        offset = h.NextOffset;
    }
    // Whole-stream copies of a compressed file then move one block's worth of data per chunk.
    CopyBufferSize = blockSize;
}

void TSFSAdvancedFileStream::WriteFileHeader()
{
    // Moves the user stream's position; the advanced stream keeps its own Position, so no caller
    // depends on it.
    UserStream->Seek(0, soFromBeginning);
    UserStream->WriteBuffer(&FileHeader, kCompressedHeaderSize);
}

// With 200000 unpacked and 50000 packed bytes the rate is 75; a plain file reports rate 0 with
// packed size equal to its size.
void TSFSAdvancedFileStream::CalculateRate()
{
    PackedSize = 0;
    for (const Block& b : Blocks)
        PackedSize += b.Header.PackedSize;
    if (!Compressed()) {
        PackedSize = UncompressedSize;
        CompressionRate = 0;
    } else {
        CompressionRate = UncompressedSize == 0 ? 0 : (1.0 - double(PackedSize) / double(UncompressedSize)) * 100.0;
    }
}

void TSFSAdvancedFileStream::Progress(double Percent)
{
    // Silent is set by TQuiet while a whole-stream copy or a growth runs, so only the outer
    // operation's progress reaches the handler.
    if (OnProgress && !Silent)
        OnProgress(*this, Percent);
}

// Reads a block's packed bytes, which follow its header, unpacks them into Data and checks the
// result against the header's size and CRC.
void TSFSAdvancedFileStream::LoadBlock(size_t Index, std::vector<uint8_t>& Data)
{
    const TSFSBlockHeader& h = Blocks[Index].Header;
    std::vector<uint8_t> packed(size_t(h.PackedSize));
    UserStream->Seek(Blocks[Index].Offset + kBlockHeaderSize, soFromBeginning);
    // Packed bytes the container cannot give back are container damage; bytes
    // that don't unpack are the compressed file's own fault.
    if (UserStream->Read(packed.data(), h.PackedSize) != h.PackedSize)
        throw EReadError("TSFSAdvancedFileStream.LoadBlock - Stream read error");
    if (!SFSDecompressBlock(Level, packed.data(), packed.size(), size_t(h.UnpackedSize), Data))
        throw ECompressedFileError("TSFSAdvancedFileStream.LoadBlock - decompression error.");
    // Also covers a codec that reports success with a different size.
    if (Data.size() != size_t(h.UnpackedSize))
        throw ECompressedFileError("TSFSAdvancedFileStream.LoadBlock - decompression error, invalid size.");
    // Seeded with 0 over the unpacked bytes, the same way PrepareBufferForWriting computes
    // CheckValue.
    if (CRC16(0, Data.data(), Data.size()) != h.CheckValue)
        throw ECompressedFileError("TSFSAdvancedFileStream.LoadBlock - decompression crc error.");
}

// Fills UnpackedSize, CheckValue and PackedSize only; Offset and NextOffset are left for Write and
// SetSize to place.
void TSFSAdvancedFileStream::PrepareBufferForWriting(const uint8_t* Data, int32_t Size, TSFSBlockHeader& Header,
                                                     std::vector<uint8_t>& Packed)
{
    Header.UnpackedSize = Size;
    Header.CheckValue = CRC16(0, Data, size_t(Size));
    // The codec refuses an empty block, so Size must be positive; the INT32_MAX test keeps the
    // count within PackedSize's 32-bit field.
    if (!SFSCompressBlock(Level, Data, size_t(Size), Packed) || Packed.size() > size_t(INT32_MAX))
        throw Exception("TSFSAdvancedFileStream.PrepareBufferForWriting - compression error in PrepareBuffer.");
    Header.PackedSize = int32_t(Packed.size());
}

void TSFSAdvancedFileStream::WriteBlock(const Block& B, const std::vector<uint8_t>& Packed)
{
    // Header and packed bytes are written back to back at Offset; the file header's BlockCount is
    // not touched here.
    UserStream->Seek(B.Offset, soFromBeginning);
    UserStream->WriteBuffer(&B.Header, kBlockHeaderSize);
    UserStream->WriteBuffer(Packed.data(), int64_t(Packed.size()));
}

int64_t TSFSAdvancedFileStream::Seek(int64_t Offset, int Origin)
{
    if (!Compressed())
        return UserStream->Seek(Offset, Origin);
    // No I/O happens here and positions past the end are allowed; with BlockSize 65536, position
    // 200000 lies in block 3.
    Position = seekTarget(Position, UncompressedSize, Offset, Origin);
    CurrentBlock = size_t(Position / FileHeader.BlockSize);
    return Position;
}

int64_t TSFSAdvancedFileStream::GetSize()
{
    return Compressed() ? UncompressedSize : UserStream->GetSize();
}

int64_t TSFSAdvancedFileStream::Read(void* Buffer, int64_t Count)
{
    if (!Compressed())
        return UserStream->Read(Buffer, Count);
    // Each call unpacks every block it touches; nothing unpacked is kept between calls.
    Progress(0);
    // Position equal to the size also returns 0, since the loop below does not run.
    if (Position > UncompressedSize || Count <= 0)
        return 0;
    const int64_t blockSize = FileHeader.BlockSize;
    CurrentBlock = size_t(Position / blockSize);
    ProgressCounter = 0;
    // Blocks left from the current one set each step's share of the progress; the min covers a
    // position past the last block.
    ProgressSteps = double(Blocks.size() - std::min(CurrentBlock, Blocks.size()));
    auto* out = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    std::vector<uint8_t> data;
    while (Position < UncompressedSize && done < Count) {
        Progress(ProgressCounter);
        LoadBlock(CurrentBlock, data);
        // With BlockSize 65536, Position 70000 and Count 100000, block 1 gives 61072 bytes from
        // offset 4464, then block 2 gives the remaining 38928.
        const int64_t offset = Position % blockSize;
        const int64_t piece =
            std::min({int64_t(data.size()) - offset, Count - done, UncompressedSize - Position});
        std::memcpy(out + done, data.data() + offset, size_t(piece));
        done += piece;
        // When the request ends inside a block, CurrentBlock keeps naming the block that holds the
        // new position.
        if (done < Count)
            ++CurrentBlock;
        Position += piece;
        if (ProgressSteps > 0)
            ProgressCounter += 100.0 / ProgressSteps;
    }
    Progress(100);
    return done;
}

int64_t TSFSAdvancedFileStream::Write(const void* Buffer, int64_t Count)
{
    if (!Compressed())
        return UserStream->Write(Buffer, Count);
    Progress(0);
    if (Count <= 0)
        return 0;
    // A write past the end first fills the gap with zeros through SetSize, whose writes leave
    // Position at the requested start.
    if (Position > UncompressedSize) {
        const int64_t wanted = Position;
        SetSize(wanted);
        if (Position != wanted)
            return 0;
    }
    const int64_t blockSize = FileHeader.BlockSize;
    const int64_t start = Position;
    const size_t first = size_t(start / blockSize);
    // With BlockSize 65536, start 60000 and Count 10000, blocks 0 and 1 are touched.
    const size_t last = size_t((start + Count - 1) / blockSize);
    const size_t oldCount = Blocks.size();
    bool relayout = false;
    // New blocks are appended, so they and anything after must get fresh offsets.
    if (last >= Blocks.size()) {
        Blocks.resize(last + 1);
        relayout = true;
    }
    // The first block of an empty file sits after the header and its skip bytes.
    if (oldCount == 0)
        Blocks[0].Offset = FirstBlockOffset();
    const int64_t newSize = std::max(UncompressedSize, start + Count);
    const size_t lastIndex = Blocks.size() - 1;

    // Every touched or moved block is packed before anything is written, so
    // a block moved further back never overwrites one still to be read.
    auto* in = static_cast<const uint8_t*>(Buffer);
    std::vector<PackedBlock> prepared;
    std::vector<uint8_t> data;
    // The bound is re-tested each pass, so a block that grows here pulls every later block up to
    // lastIndex into repacking and rewriting.
    for (size_t b = first; b <= last || (relayout && b <= lastIndex); ++b) {
        // A full block of zeros, so parts of a new block that nothing writes read back as zeros.
        std::vector<uint8_t> unpacked(size_t(blockSize), 0);
        // Existing blocks are unpacked first to keep their bytes outside the written range.
        if (b < oldCount) {
            LoadBlock(b, data);
            std::memcpy(unpacked.data(), data.data(), data.size());
        }
        if (b >= first && b <= last) {
            // In the example above, block 0 takes bytes 60000 to 65536 and block 1 bytes 0 to
            // 4464: 5536 + 4464 = 10000.
            const int64_t from = b == first ? start % blockSize : 0;
            const int64_t to = b == last ? (start + Count - 1) % blockSize + 1 : blockSize;
            // For block 1 the source starts 65536 + 0 - 60000 = 5536 bytes into Buffer.
            std::memcpy(unpacked.data() + from, in + (int64_t(b) * blockSize + from - start), size_t(to - from));
        }
        // With a new size of 70000 the last block holds 4464 bytes; a size that is an exact
        // multiple gives a full last block.
        const int32_t size =
            b == lastIndex && newSize % blockSize != 0 ? int32_t(newSize % blockSize) : int32_t(blockSize);
        Block& block = Blocks[b];
        const int32_t oldPacked = b < oldCount ? block.Header.PackedSize : 0;
        PackedBlock packed{b, {}};
        PrepareBufferForWriting(unpacked.data(), size, block.Header, packed.Bytes);
        // A block that packs to no more than before is rewritten in place and keeps its
        // NextOffset, leaving any freed bytes unused; only growth or a new block moves later
        // blocks.
        if (b >= oldCount || block.Header.PackedSize > oldPacked)
            relayout = true;
        if (relayout || b == lastIndex) {
            // Its header follows its predecessor's bytes (the first one sits
            // where the file header's skip count puts it).
            if (b > 0)
                block.Offset = Blocks[b - 1].Header.NextOffset;
            const int64_t next = block.Offset + kBlockHeaderSize + block.Header.PackedSize;
            // Offsets are stored in 32 bits, so a chain reaching past INT32_MAX is refused before
            // anything is written.
            if (next > INT32_MAX)
                throw Exception("TSFSAdvancedFileStream.Write - stored file too large.");
            block.Header.NextOffset = int32_t(next);
        }
        prepared.push_back(std::move(packed));
    }
    // Re-derives every Offset from its predecessor's NextOffset, so the Blocks list agrees with
    // the chain about to be written.
    if (relayout)
        for (size_t b = 1; b < Blocks.size(); ++b)
            Blocks[b].Offset = Blocks[b - 1].Header.NextOffset;
    // Blocks are written only now, in index order, after every one has been packed.
    for (const PackedBlock& p : prepared)
        WriteBlock(Blocks[p.Index], p.Bytes);
    // The header's BlockCount is written after the blocks it counts.
    FileHeader.BlockCount = int32_t(Blocks.size());
    WriteFileHeader();
    UncompressedSize = newSize;
    Position = start + Count;
    CurrentBlock = size_t(Position / blockSize);
    CalculateRate();
    Progress(100);
    // A failure inside throws, so any return from this path is the full count.
    return Count;
}

void TSFSAdvancedFileStream::SetSize(int64_t NewSize)
{
    if (!Compressed()) {
        UserStream->SetSize(NewSize);
        return;
    }
    // Negative sizes use the seek error, like negative positions.
    if (NewSize < 0)
        seekError();
    if (NewSize == UncompressedSize)
        return;
    if (NewSize > UncompressedSize) {
        const int64_t extension = NewSize - UncompressedSize;
        Position = UncompressedSize;
        // Zeros are appended in pieces of at most one block; Position ends at NewSize, since each
        // Write moves it.
        std::vector<uint8_t> zeros(size_t(std::min<int64_t>(extension, FileHeader.BlockSize)), 0);
        int64_t written = 0;
        {
            TQuiet quiet(Silent);
            while (written < extension) {
                const int64_t n = std::min<int64_t>(extension - written, int64_t(zeros.size()));
                const int64_t w = Write(zeros.data(), n);
                written += w;
                // A short write stops the loop, and the check below turns it into an exception.
                if (w < n)
                    break;
            }
        }
        if (written < extension)
            throw Exception("TSFSAdvancedFileStream.SetSize - error extending file. NewSize = " +
                            std::to_string(NewSize) + ", extSize = " + std::to_string(extension));
        return;
    }
    const int64_t blockSize = FileHeader.BlockSize;
    // With BlockSize 65536, size 100000 keeps block 0 whole and repacks the first 34464 bytes of
    // block 1; size 131072 keeps two whole blocks and repacks nothing.
    const size_t keptBlock = size_t(NewSize / blockSize);
    const int32_t kept = int32_t(NewSize % blockSize);
    std::vector<uint8_t> packed;
    size_t count = keptBlock;
    if (kept != 0) {
        std::vector<uint8_t> data;
        // Unpacked before the list is shortened, while its offset and header are still known.
        LoadBlock(keptBlock, data);
        PrepareBufferForWriting(data.data(), kept, Blocks[keptBlock].Header, packed);
        count = keptBlock + 1;
    }
    Blocks.resize(count);
    FileHeader.BlockCount = int32_t(count);
    // The header is written before the stored file is cut, so it counts only blocks that remain.
    WriteFileHeader();
    if (kept != 0) {
        Block& block = Blocks[keptBlock];
        // The stored file is cut where this block's header starts, so once the repacked block is
        // written the file ends right after it.
        UserStream->SetSize(block.Offset);
        block.Header.NextOffset = int32_t(block.Offset + kBlockHeaderSize + block.Header.PackedSize);
        WriteBlock(block, packed);
    }
    UncompressedSize = NewSize;
    // Position is clamped to the new size; one past the end stays valid.
    Position = std::min(Position, NewSize);
    CurrentBlock = size_t(Position / blockSize);
    CalculateRate();
}

void TSFSAdvancedFileStream::SaveToStream(TStream& Target)
{
    // Works for plain files too, where it returns the user stream's position.
    const int64_t myPosition = Seek(0, soFromCurrent);
    const int64_t targetPosition = Target.GetPosition();
    const int64_t size = GetSize();
    Seek(0, soFromBeginning);
    // Each read runs quiet, so only the whole copy's progress is reported.
    auto read = [&](uint8_t* b, int64_t n) {
        TQuiet quiet(Silent);
        const int64_t at = Seek(0, soFromCurrent);
        // A read that throws any Exception, ECompressedFileError included, is tried once more from
        // the position where it began; a second failure goes to the caller.
        try {
            ReadBuffer(b, n);
        } catch (const Exception&) {
            Seek(at, soFromBeginning);
            ReadBuffer(b, n);
        }
    };
    auto write = [&](const uint8_t* b, int64_t n) { Target.WriteBuffer(b, n); };
    // For a compressed file each chunk is one block.
    copyChunks(size, CopyBufferSize, read, write, [&](double p) { Progress(p); });
    Seek(myPosition, soFromBeginning);
    Target.Seek(targetPosition, soFromBeginning);
}

void TSFSAdvancedFileStream::LoadFromStream(TStream& Source)
{
    const int64_t myPosition = Seek(0, soFromCurrent);
    const int64_t sourcePosition = Source.GetPosition();
    const int64_t size = Source.GetSize();
    Source.Seek(0, soFromBeginning);
    // The file is emptied before the source is copied in, so no old tail remains.
    if (GetSize() != 0)
        SetSize(0);
    Seek(0, soFromBeginning);
    auto read = [&](uint8_t* b, int64_t n) { Source.ReadBuffer(b, n); };
    auto write = [&](const uint8_t* b, int64_t n) {
        TQuiet quiet(Silent);
        WriteBuffer(b, n);
    };
    copyChunks(size, CopyBufferSize, read, write, [&](double p) { Progress(p); });
    // The old position is clamped to the new size.
    Seek(std::min(myPosition, GetSize()), soFromBeginning);
    Source.Seek(sourcePosition, soFromBeginning);
}

void TSFSAdvancedFileStream::SaveToFile(const std::string& Name)
{
    TFileStream file(Name, fmCreate);
    SaveToStream(file);
}

void TSFSAdvancedFileStream::LoadFromFile(const std::string& Name)
{
    TFileStream file(Name, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

// ---- TSFSFileStream ----

TSFSFileStream::TSFSFileStream(TSingleFileSystem* SFS, const std::string& FileName, uint16_t Mode,
                               const std::string& Password, const std::string& Question, const std::string& Answer,
                               TSFSCompressionLevel Level)
    : Mode(Mode), FileName(FileName), Password(Password), ReadOnly((Mode & 3) == 0)
{
    // Only a new file takes the question, answer and level; an opened file keeps the level found
    // in its own header.
    if (Mode == fmCreate)
        Stream = std::make_unique<TSFSAdvancedFileStream>(SFS, FileName, Mode, Password, Question, Answer, Level);
    else
        Stream = std::make_unique<TSFSAdvancedFileStream>(SFS, FileName, Mode, Password, "", "", sfsNone);
}

TSFSFileStream::~TSFSFileStream() = default;

TSFSAdvancedFileStream& TSFSFileStream::Advanced()
{
    // Copies the handler into the inner stream before each call that reports progress, so a
    // handler set after construction still reaches it; Seek and GetSize go straight to the stream.
    Stream->OnProgress = OnProgress;
    return *Stream;
}

int64_t TSFSFileStream::Read(void* Buffer, int64_t Count) { return Advanced().Read(Buffer, Count); }

int64_t TSFSFileStream::Write(const void* Buffer, int64_t Count)
{
    // The guard sits here because the inner stream does not check how it was opened.
    if (ReadOnly)
        throw Exception("TSFSFileStream.Write - file is in read only mode.");
    return Advanced().Write(Buffer, Count);
}

int64_t TSFSFileStream::Seek(int64_t Offset, int Origin) { return Stream->Seek(Offset, Origin); }

int64_t TSFSFileStream::GetSize() { return Stream->GetSize(); }

void TSFSFileStream::SetSize(int64_t NewSize)
{
    if (ReadOnly)
        throw Exception("TSFSFileStream.SetSize - file is in read only mode.");
    Advanced().SetSize(NewSize);
}

void TSFSFileStream::SaveToStream(TStream& Target) { Advanced().SaveToStream(Target); }

void TSFSFileStream::LoadFromStream(TStream& Source)
{
    if (ReadOnly)
        throw Exception("TSFSFileStream.LoadFromStream - file is in read only mode.");
    Advanced().LoadFromStream(Source);
}

void TSFSFileStream::SaveToFile(const std::string& Name) { Advanced().SaveToFile(Name); }

void TSFSFileStream::LoadFromFile(const std::string& Name)
{
    if (ReadOnly)
        throw Exception("TSFSFileStream.LoadFromFile - file is in read only mode.");
    Advanced().LoadFromFile(Name);
}

void TSFSFileStream::SetCompressionLevel(TSFSCompressionLevel Level)
{
    // Re-encoding to the file's present level is skipped.
    if (ReadOnly || Level == Stream->GetCompressionLevel())
        return;
    Reencode("SetCompressionLevel", &Level, nullptr, "", "");
}

void TSFSFileStream::ChangeEncryption(const std::string& NewPassword, const std::string& Question,
                                      const std::string& Answer)
{
    if (ReadOnly)
        return;
    Reencode("ChangeEncryption", nullptr, &NewPassword, Question, Answer);
}

// The stored file is renamed to a ".bak" copy, made anew under its name and
// filled from the copy. The copy goes only once the new file holds
// everything; a failure on the way puts the copy back under the file's name.
void TSFSFileStream::Reencode(const char* Operation, const TSFSCompressionLevel* NewLevel,
                              const std::string* NewPassword, const std::string& Question,
                              const std::string& Answer)
{
    TSingleFileSystem* sfs = Stream->GetSFSHandle();
    const TSFSCompressionLevel oldLevel = Stream->GetCompressionLevel();
    const std::string prefix = std::string("TSFSFileStream.") + Operation + " - ";
    const std::string backup = FileName + ".bak";
    // Either slash kind splits the path: "docs/a.txt" gives "docs/a.txt.bak", whose name part
    // "a.txt.bak" is 9 characters.
    const size_t slash = backup.find_last_of("\\/");
    const size_t nameLength = slash == std::string::npos ? backup.size() : backup.size() - slash - 1;

    TPasswordHeader header{};
    // Fetched only for a level change: the new file is then created without question and answer,
    // and this header is written over its own afterwards.
    if (NewLevel && !sfs->GetPasswordHeader(FileName, header))
        throw Exception(prefix + "can not retreive password header. Probably file does not exists.File name = \"" +
                        FileName + "\"");
    // Read under a wrong key that passed the 16-bit check, the copy would
    // be noise written out under a good key: the data would be lost.
    if (!sfs->FileKeyConfirmed(Stream->GetHandle()))
        throw Exception(prefix + "the password of \"" + FileName + "\" could not be confirmed");
    // An existing file of the backup's name is refused, never replaced.
    if (nameLength > kMaxFileNameLength || sfs->FileExists(backup))
        throw Exception(prefix + "can not make the copy \"" + backup + "\"");
    // The attributes are read now and put back on the new file after it is created.
    const int32_t attr = sfs->FileGetAttr(FileName);

    // Closes the handle so the file can be renamed.
    Stream.reset();
    if (!sfs->RenameFile(FileName, backup)) {
        // The rename failed, so the original is reopened as it was before the error is raised.
        Stream = std::make_unique<TSFSAdvancedFileStream>(sfs, FileName, Mode, Password, "", "", sfsNone);
        throw Exception(prefix + "can not make the copy \"" + backup + "\"");
    }
    const std::string oldPassword = Password;
    const std::string password = NewPassword ? *NewPassword : Password;
    try {
        // The backup is read under the old password.
        TSFSAdvancedFileStream source(sfs, backup, fmOpenRead, oldPassword, "", "", sfsNone);
        // The create-mode stream is a temporary: building it writes the new file and its header,
        // fixing the level, and destroying it closes the handle.
        if (NewLevel)
            TSFSAdvancedFileStream(sfs, FileName, fmCreate, password, "", "", *NewLevel);
        else
            TSFSAdvancedFileStream(sfs, FileName, fmCreate, password, Question, Answer, oldLevel);
        if (NewLevel)
            sfs->SetPasswordHeader(FileName, header);
        sfs->FileSetAttr(FileName, attr);
        // Reopened for writing at sfsNone, so the level comes from the header the temporary wrote.
        TSFSAdvancedFileStream target(sfs, FileName, fmOpenWrite, password, "", "", sfsNone);
        target.OnProgress = OnProgress;
        target.LoadFromStream(source);
    } catch (...) {
        // Put the untouched copy back; when even that fails it stays as ".bak".
        if (!sfs->FileExists(FileName) || sfs->DeleteFile(FileName))
            sfs->RenameFile(backup, FileName);
        // Whichever file holds the name is reopened under the old password; when none does, Stream
        // stays empty.
        if (sfs->FileExists(FileName))
            Stream = std::make_unique<TSFSAdvancedFileStream>(sfs, FileName, Mode, oldPassword, "", "", sfsNone);
        throw;
    }
    // The password changes only after the copy has succeeded, and the backup is deleted last.
    Password = password;
    Stream = std::make_unique<TSFSAdvancedFileStream>(sfs, FileName, Mode, Password, "", "", sfsNone);
    sfs->DeleteFile(backup);
}

} // namespace kavro
