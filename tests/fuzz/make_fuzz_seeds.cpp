// Writes a few small, valid containers into a folder: starting points from
// which the fuzzer reaches the directory, page maps and file data.
//   make_fuzz_seeds <folder>
#include "base/Stream.h"
#include "store/IFileManager.h"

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
            layer.Save(doc, QString::fromLatin1(name));
        }
        if (seed.Deleted)
            layer.DeleteFile(QString::fromLatin1(seed.Deleted));
    }
    return 0;
}
