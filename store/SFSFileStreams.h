// Streams over a file stored in a container.
//
// TSFSUserFileStream moves the stored bytes through one container file
// handle. TSFSAdvancedFileStream sits on it and, when the stored file is in
// the compressed "AACS" form, presents the unpacked contents; other stored
// files pass through unchanged. TSFSFileStream wraps the advanced stream
// with a read-only guard and can re-encode the file under another level or
// password. Every document the program stores passes through the last.
//
// Positions and sizes are 64-bit; a position below 0 is refused with the
// stream's seek error.
#pragma once

#include "base/Stream.h"
#include "store/CompressedFileFormat.h"
#include "store/SingleFileSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavro {

// A compressed stored file that cannot be unpacked: its block chain or its
// packed bytes are wrong although the container gave them back as stored.
// No repair of the container can mend that, so the file layer reports it
// and starts none.
class ECompressedFileError : public Exception {
public:
    using Exception::Exception;
};

class TSFSUserFileStream : public TStream {
public:
    // Opens (mode fmCreate: creates) the stored file.
    TSFSUserFileStream(TSingleFileSystem* SFS, const std::string& FileName, uint16_t Mode,
                       const std::string& Password, const std::string& Question, const std::string& Answer);
    ~TSFSUserFileStream() override;
    TSFSUserFileStream(const TSFSUserFileStream&) = delete;
    TSFSUserFileStream& operator=(const TSFSUserFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    void SetSize(int64_t NewSize) override;

    bool GetEncrypted();
    // Whole-stream copies in 1 MiB chunks; both streams keep their positions.
    void SaveToStream(TStream& Target);
    void LoadFromStream(TStream& Source);
    void SaveToFile(const std::string& Name);
    void LoadFromFile(const std::string& Name);

    int GetHandle() const { return Handle; }
    TSingleFileSystem* GetSFSHandle() const { return SFS; }

    TSFSNoCancelProgressEvent OnProgress;

private:
    void Progress(double Percent);

    TSingleFileSystem* SFS;
    std::string FileName;
    int Handle = -1;
};

class TSFSAdvancedFileStream : public TStream {
public:
    // Level sfsNone takes the container's default; it matters only when the
    // file is created (mode fmCreate): an opened file keeps the level it has.
    TSFSAdvancedFileStream(TSingleFileSystem* SFS, const std::string& FileName, uint16_t Mode,
                           const std::string& Password, const std::string& Question, const std::string& Answer,
                           TSFSCompressionLevel Level);
    ~TSFSAdvancedFileStream() override;
    TSFSAdvancedFileStream(const TSFSAdvancedFileStream&) = delete;
    TSFSAdvancedFileStream& operator=(const TSFSAdvancedFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;

    void SaveToStream(TStream& Target);
    void LoadFromStream(TStream& Source);
    void SaveToFile(const std::string& Name);
    void LoadFromFile(const std::string& Name);

    TSFSCompressionLevel GetCompressionLevel() const { return Level; }
    int64_t GetPackedSize() { return UserStream->GetSize(); }
    double GetCompressionRate() const { return CompressionRate; }
    bool GetEncrypted() { return UserStream->GetEncrypted(); }
    int GetHandle() const { return UserStream->GetHandle(); }
    TSingleFileSystem* GetSFSHandle() const { return UserStream->GetSFSHandle(); }
    int BlockCount() const { return int(Blocks.size()); }

    TSFSNoCancelProgressEvent OnProgress;

private:
    struct Block {
        TSFSBlockHeader Header{};
        int64_t Offset = 0;  // of its block header in the stored file
    };
    struct PackedBlock {
        size_t Index;
        std::vector<uint8_t> Bytes;
    };

    // Whether the stored file is in block form (an "AACS" header was found);
    // its blocks may be at any level, the copy level included.
    bool Compressed() const { return Blocked; }
    void Prepare(bool Create, TSFSCompressionLevel CreateLevel);
    void LoadHeaders();
    void WriteFileHeader();
    void LoadBlock(size_t Index, std::vector<uint8_t>& Data);
    void PrepareBufferForWriting(const uint8_t* Data, int32_t Size, TSFSBlockHeader& Header,
                                 std::vector<uint8_t>& Packed);
    void WriteBlock(const Block& B, const std::vector<uint8_t>& Packed);
    void CalculateRate();
    int64_t FirstBlockOffset() const { return kCompressedHeaderSize + int64_t(FileHeader.SkipCount); }
    void Progress(double Percent);

    int CopyBufferSize = 1048576;
    double ProgressCounter = 0;
    double ProgressSteps = 0;
    std::vector<Block> Blocks;
    int64_t UncompressedSize = 0;
    int64_t PackedSize = 0;
    size_t CurrentBlock = 0;
    int64_t Position = 0;
    TSFSCompressionLevel Level = sfsNone;
    bool Blocked = false;
    bool ReadOnlyOpen = false;  // opened for reading only: loading changes nothing
    double CompressionRate = 0;
    bool Silent = false;
    std::string FileName;
    std::unique_ptr<TSFSUserFileStream> UserStream;
    TSFSCompressedFileHeader FileHeader{};
};

class TSFSFileStream : public TStream {
public:
    TSFSFileStream(TSingleFileSystem* SFS, const std::string& FileName, uint16_t Mode, const std::string& Password,
                   const std::string& Question, const std::string& Answer, TSFSCompressionLevel Level);
    ~TSFSFileStream() override;
    TSFSFileStream(const TSFSFileStream&) = delete;
    TSFSFileStream& operator=(const TSFSFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;

    void SaveToStream(TStream& Target);
    void LoadFromStream(TStream& Source);
    void SaveToFile(const std::string& Name);
    void LoadFromFile(const std::string& Name);

    TSFSCompressionLevel GetCompressionLevel() const { return Stream->GetCompressionLevel(); }
    int64_t GetPackedSize() { return Stream->GetPackedSize(); }
    double GetCompressionRate() const { return Stream->GetCompressionRate(); }
    bool GetEncrypted() { return Stream->GetEncrypted(); }
    int GetHandle() const { return Stream->GetHandle(); }
    TSingleFileSystem* GetSFSHandle() const { return Stream->GetSFSHandle(); }

    // Re-encode the stored file through a ".bak" copy; nothing happens for
    // a stream opened for reading.
    void SetCompressionLevel(TSFSCompressionLevel Level);
    void ChangeEncryption(const std::string& Password, const std::string& Question, const std::string& Answer);

    TSFSNoCancelProgressEvent OnProgress;

private:
    TSFSAdvancedFileStream& Advanced();
    void Reencode(const char* Operation, const TSFSCompressionLevel* NewLevel, const std::string* NewPassword,
                  const std::string& Question, const std::string& Answer);

    std::unique_ptr<TSFSAdvancedFileStream> Stream;
    uint16_t Mode;
    std::string FileName;
    std::string Password;
    bool ReadOnly;
};

} // namespace kavro
