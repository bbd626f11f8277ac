// Writes a few small, valid containers into a folder: starting points from
// which the fuzzer reaches the directory, page maps and file data, every
// codec family through a compressed stored file, and the deciphering of an
// enciphered container. With a second folder it also writes packed blocks of
// every compression level for the block decoding target.
//   make_fuzz_seeds <container folder> [block folder]
#include "base/Stream.h"
#include "store/Compression.h"
#include "store/IFileManager.h"
#include "store/SFSFileStreams.h"
#include "store/SingleFileSystem.h"
#include "tests/fuzz/BlockInput.h"
#include "tests/fuzz/ContainerWalk.h"
#include "tests/support/CompressionBomb.h"

#include <QString>

#include <cstdio>
#include <string>
#include <vector>

using namespace kavro;

namespace {

TMemoryStream Document(size_t Size, uint8_t Seed)
{
    std::vector<uint8_t> bytes(Size);
    for (size_t i = 0; i < Size; ++i)
        bytes[i] = uint8_t(Seed + i * 13 + i / 97);
    return TMemoryStream(std::move(bytes));
}

// Text that every codec packs well, so that the seeds stay small.
std::vector<uint8_t> Text(size_t Size, uint8_t Seed)
{
    static const char words[] = "<block left=\"12\" top=\"40\"><text>Kavro page</text></block>\n";
    std::vector<uint8_t> bytes(Size);
    for (size_t i = 0; i < Size; ++i)
        bytes[i] = uint8_t(words[(i * (Seed % 3 + 1)) % (sizeof words - 1)]);
    return bytes;
}

void Store(TSingleFileSystem& Sfs, const std::string& Name, const std::vector<uint8_t>& Bytes,
           TSFSCompressionLevel Level, const std::string& Password = "")
{
    TSFSFileStream stream(&Sfs, Name, fmCreate, Password, "", "", Level);
    stream.Write(Bytes.data(), int64_t(Bytes.size()));
}

// One container per codec family, a stored file at each of its levels, and
// one of bombs at the same levels; and an enciphered container holding a
// plain, a compressed and a file with its own password.
bool WriteCodecSeeds(const std::string& Folder)
{
    struct Family {
        const char* Name;
        std::vector<TSFSCompressionLevel> Levels;
    };
    const std::vector<Family> families = {{"seed-zlib.qrz", {zlibFastest, zlibNormal, zlibMax}},
                                          {"seed-ppmd.qrz", {ppmFastest, ppmNormal, ppmMax}},
                                          {"seed-bzip.qrz", {bzipFastest, bzipNormal, bzipMax}}};
    try {
        for (const Family& family : families) {
            const std::string path = Folder + family.Name;
            std::remove(path.c_str());
            TSingleFileSystem sfs(path, fmCreate, "", "", "", sfsNone);
            uint8_t n = 0;
            for (TSFSCompressionLevel level : family.Levels) {
                Store(sfs, "\\C" + std::to_string(level) + ".xml", Text(1500 + 700 * n, n), level);
                ++n;
            }
        }
        // The same families once more, each level's file a bomb that names
        // a block more than the walk's ceiling.
        for (const Family& family : families) {
            const std::string path = Folder + "bomb-" + (family.Name + 5);
            std::remove(path.c_str());
            TSingleFileSystem sfs(path, fmCreate, "", "", "", sfsNone);
            for (TSFSCompressionLevel level : family.Levels) {
                const std::vector<uint8_t> bomb = test::CompressionBomb(level, test::kWalkCeiling.Bytes + 1);
                if (!sfs.WriteWholeFile("\\B" + std::to_string(level) + ".xml", bomb.data(), int64_t(bomb.size())))
                    return false;
            }
        }
        const std::string path = Folder + "seed-enciphered.qrz";
        std::remove(path.c_str());
        TSingleFileSystem sfs(path, fmCreate, test::kFuzzPassword, "question", "answer", sfsNone);
        Store(sfs, "\\plain.xml", Text(900, 1), sfsNone);
        Store(sfs, "\\packed.xml", Text(3000, 2), zlibNormal);
        Store(sfs, "\\own.xml", Text(500, 3), sfsNone, test::kFuzzPassword);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return false;
    }
    return true;
}

bool WriteBlockSeeds(const std::string& Folder)
{
    for (uint8_t level = 1; level <= kLastCompressionLevel; ++level) {
        const std::vector<uint8_t> text = Text(2000 + 300 * level, level);
        std::vector<uint8_t> packed;
        int packedSize = 0;
        if (!SFSInternalCompressBuffer(text.data(), int(text.size()), packed, level, packedSize))
            return false;
        packed.resize(size_t(packedSize));
        const std::vector<uint8_t> input = fuzzblock::Encode(level, uint32_t(text.size()), packed);
        FILE* f = std::fopen((Folder + "block-" + std::to_string(level)).c_str(), "wb");
        if (!f)
            return false;
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');

    struct Seed {
        const char* Name;
        std::vector<std::pair<const char*, size_t>> Files;
        const char* Deleted;
    };
    const std::vector<Seed> seeds = {
        {"seed-empty.qrz", {}, nullptr},
        {"seed-one.qrz", {{"\\A.xml", 300}}, nullptr},
        {"seed-site.qrz",
         {{"\\Website1\\P1\\C1\\C1.xml", 900},
          {"\\Website1\\P1\\C2\\C2.rvf", 5000},
          {"\\Website1\\P2\\P2.xml", 0},
          {"\\Profile.xml", 120}},
         "\\Website1\\P1\\C1\\C1.xml"},
        {"seed-large.qrz", {{"\\big.jpg", 20000}, {"\\small.txt", 10}}, nullptr},
    };
    for (const Seed& seed : seeds) {
        const QString path = folder + QString::fromLatin1(seed.Name);
        std::remove(path.toLocal8Bit().constData());
        TIFileManager layer;
        if (layer.SetWorkingSFS(path).Status != fmsDone)
            return 1;
        uint8_t n = 0;
        for (const auto& [name, size] : seed.Files) {
            TMemoryStream doc = Document(size, n++);
            if (layer.Save(doc, QString::fromLatin1(name)).Status != fmsDone)
                return 1;
        }
        if (seed.Deleted)
            (void)layer.DeleteFile(QString::fromLatin1(seed.Deleted));
    }
    const std::string containers = std::string(argv[1]) + "/";
    if (!WriteCodecSeeds(containers))
        return 1;
    if (argc > 2 && !WriteBlockSeeds(std::string(argv[2]) + "/"))
        return 1;
    return 0;
}
