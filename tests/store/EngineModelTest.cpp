// A randomized run of the engine against a model kept in memory: files are
// created, written, grown, shrunk, renamed and deleted as the file system
// does it (directory records, page maps, data pages), then the container is
// reopened and compared with the model, and checked page by page.
#include "base/Win1252.h"
#include "store/DIRManager.h"
#include "store/FilePageMap.h"
#include "store/FreeSpaceManager.h"
#include "store/PageFileManager.h"
#include "tests/store/ContainerChecker.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace kavro {
namespace {

// Builds the page file first and the managers on top of it, each taking references to those made
// before it, so the order of construction matters.
struct Engine {
    std::string path;
    std::unique_ptr<TPageFileManager> pfm;
    std::unique_ptr<TFreeSpaceManager> fsm;
    std::unique_ptr<TDIRManager> dm;
    std::unique_ptr<TUserFilePageMapManager> maps;

    Engine(const std::string& p, uint16_t mode) : path(p)
    {
        pfm = std::make_unique<TPageFileManager>(path, mode, "", "", "", false, 4096, 8, -1);
        fsm = std::make_unique<TFreeSpaceManager>(*pfm);
        dm = std::make_unique<TDIRManager>(*pfm, *fsm);
        maps = std::make_unique<TUserFilePageMapManager>(*pfm, *fsm);
    }
    // Releases the managers before the page file they hold references to, in the reverse of the
    // order they were built.
    ~Engine()
    {
        maps.reset();
        dm.reset();
        fsm.reset();
        pfm.reset();
    }
};

// Gives each byte from the seed and its position alone, so content can be checked without storing
// it; the i >> 12 term shifts the pattern every 4096 bytes so equal offsets in different pages
// differ. With seed 1, byte 0 is 31 and byte 1 is 38.
uint8_t contentByte(uint32_t seed, int64_t i) { return uint8_t(seed * 31 + uint32_t(i) * 7 + uint32_t(i >> 12)); }

// Holds only size and seed, since expectContent rebuilds every expected byte from them.
struct ModelFile {
    std::string name;  // full path as created
    int64_t size = 0;
    uint32_t seed = 0;
};

// Sets the file's size and writes its whole content from `seed`.
void writeFile(Engine& e, int item, int64_t size, uint32_t seed)
{
    TDirectoryElement rec;
    e.dm->ReadItem(item, rec);
    // Writes the record back to the directory each time pages are unlinked, so the directory
    // follows the page map while it shrinks.
    e.maps->OnUnlinkPages = [&](const TDirectoryElement& r) { e.dm->WriteItem(item, r); };
    // Shrinking gives pages back; growing goes through GetPages in one call,
    // as the file system writes.
    if (size < rec.Size) {
        // Frees the pages past the new size first, and the lowered rec.Size is what GetPages then
        // sees.
        ASSERT_TRUE(e.maps->SetSize(rec, false, size));
        rec.Size = size;
    }
    TIntegerArray pages;
    ASSERT_TRUE(e.maps->GetPages(rec, true, pages, size, 0));
    const int D = e.pfm->GetPageDataSize();
    TFFPage page{};
    e.pfm->AllocPageBuffer(page);
    // Each covering page is written whole: with a size of 5000 and 4064 data bytes a page, the
    // second page holds 936 content bytes and a zero tail.
    for (int k = 0; k < pages.Count(); ++k) {
        page.PageType = ptFileData;
        for (int b = 0; b < D; ++b) {
            const int64_t at = int64_t(k) * D + b;
            page.pData[b] = at < size ? contentByte(seed, at) : 0;
        }
        ASSERT_TRUE(e.pfm->WritePage(page, pages[k], -1, ""));
    }
    e.pfm->FreePageBuffer(page);
    // The new size is stored only after every page is written.
    rec.Size = size;
    e.dm->WriteItem(item, rec);
    // Cleared because the callback captures locals of this call.
    e.maps->OnUnlinkPages = nullptr;
}

// Gives back every page through SetSize(0), then leaves the record marked deleted with no map
// page.
void deleteFile(Engine& e, int item)
{
    TDirectoryElement rec;
    e.dm->ReadItem(item, rec);
    e.maps->OnUnlinkPages = [&](const TDirectoryElement& r) { e.dm->WriteItem(item, r); };
    ASSERT_TRUE(e.maps->SetSize(rec, false, 0));
    e.maps->OnUnlinkPages = nullptr;
    rec.FirstMapPageNo = -1;
    rec.Size = 0;
    rec.Deleted = 1;
    e.dm->WriteItem(item, rec);
}

// Checks the stored size, that the map covers exactly GetCoverPageCount pages, and every byte
// below the size; the tail past the size is not compared.
void expectContent(Engine& e, const ModelFile& f)
{
    const int item = e.dm->FindByName(f.name);
    ASSERT_GE(item, 0) << f.name;
    TDirectoryElement rec;
    e.dm->ReadItem(item, rec);
    ASSERT_EQ(int64_t(rec.Size), f.size) << f.name;
    TIntegerArray pages;
    ASSERT_TRUE(e.maps->GetPages(rec, false, pages, f.size, 0));
    const int D = e.pfm->GetPageDataSize();
    ASSERT_EQ(pages.Count(), e.maps->GetCoverPageCount(f.size));
    TFFPage page{};
    e.pfm->AllocPageBuffer(page);
    for (int k = 0; k < pages.Count(); ++k) {
        ASSERT_TRUE(e.pfm->ReadPage(page, pages[k], -1, "", false)) << f.name;
        for (int b = 0; b < D && int64_t(k) * D + b < f.size; ++b)
            ASSERT_EQ(page.pData[b], contentByte(f.seed, int64_t(k) * D + b)) << f.name << " @" << k * D + b;
    }
    e.pfm->FreePageBuffer(page);
}

TEST(EngineModel, RandomOperationsMatchTheModelAfterReopening)
{
    test::TempDir dir;
    const std::string path = dir.file("model.qrz");
    // A fixed seed makes any failure repeat on the next run.
    std::mt19937 rng(20261212);
    // Keying by the upper-cased path makes names that differ only in case one model entry.
    std::map<std::string, ModelFile> files;  // keyed by the upper-cased path
    auto key = [](const std::string& p) { return AnsiUpperCase(p); };
    // Needs a non-empty map; the loop creates a file whenever the map is empty before any pick.
    auto pick = [&]() -> ModelFile& {
        auto it = files.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, files.size() - 1)(rng));
        return it->second;
    };
    // About 10% empty files, 80% up to six pages, 9% up to two hundred pages, and 1% within 5000
    // bytes of 1016 pages.
    auto randomSize = [&]() -> int64_t {
        const int r = std::uniform_int_distribution<int>(0, 99)(rng);
        if (r < 10)
            return 0;
        if (r < 90)
            return std::uniform_int_distribution<int64_t>(1, 6 * 4064)(rng);
        if (r < 99)
            return std::uniform_int_distribution<int64_t>(6 * 4064, 200 * 4064)(rng);
        return int64_t(1016) * 4064 + std::uniform_int_distribution<int64_t>(-5000, 5000)(rng);
    };

    {
        Engine e(path, fmCreate);
        for (const char* folder : {"\\P1", "\\P2", "\\P3", "\\P2\\C9"})
            ASSERT_TRUE(e.dm->CreateDir(folder));
        const char* folders[] = {"\\P1\\", "\\P2\\", "\\P3\\", "\\P2\\C9\\"};
        int serial = 0;
        for (int op = 0; op < 3000; ++op) {
            const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
            if (files.empty() || kind < 3) {  // create and write
                ModelFile f;
                // Folders are taken in turn and the serial keeps every name unique.
                f.name = std::string(folders[serial % 4]) + "C" + std::to_string(serial) + ".xml";
                ++serial;
                const int item = e.dm->FileCreate(f.name, "", "", "");
                ASSERT_GE(item, 0);
                f.size = randomSize();
                f.seed = rng();
                writeFile(e, item, f.size, f.seed);
                files[key(f.name)] = f;
            } else if (kind < 6) {  // rewrite at a new size
                ModelFile& f = pick();
                f.size = randomSize();
                f.seed = rng();
                writeFile(e, e.dm->FindByName(f.name), f.size, f.seed);
            } else if (kind < 8) {  // rename or move
                // A copy, because erasing the old key would leave a reference dangling.
                ModelFile f = pick();
                const std::string to =
                    std::string(folders[rng() % 4]) + "R" + std::to_string(serial++) + ".xml";
                ASSERT_TRUE(e.dm->RenameFile(f.name, to)) << f.name << " -> " << to;
                files.erase(key(f.name));
                f.name = to;
                files[key(to)] = f;
            } else {  // delete
                ModelFile f = pick();
                deleteFile(e, e.dm->FindByName(f.name));
                files.erase(key(f.name));
            }
            // Every 500th operation spot-checks about one file in eight while the container is
            // still open.
            if (op % 500 == 0)
                for (const auto& [k, f] : files)
                    if (rng() % 8 == 0)
                        expectContent(e, f);
        }
        SCOPED_TRACE("before reopening");
        for (const auto& [k, f] : files)
            expectContent(e, f);
    }
    {
        // Reopens the existing container, so only what reached the file is compared.
        Engine e(path, 0x12);
        for (const auto& [k, f] : files)
            expectContent(e, f);
        // Counts non-directory entries across all four folders; deleted records must not show up,
        // so the count has to equal the model's.
        int live = 0;
        TSearchRec sr;
        for (const char* folder : {"\\P1\\*.*", "\\P2\\*.*", "\\P3\\*.*", "\\P2\\C9\\*.*"})
            for (int r = e.dm->FindFirst(folder, faAnyFile & ~faDirectory, sr); r == 0; r = e.dm->FindNext(sr))
                live += (sr.Attr & faDirectory) ? 0 : 1;
        e.dm->FindClose(sr);
        EXPECT_EQ(live, int(files.size()));
    }
    // Checks the closed container page by page and demands that no page is leaked.
    const test::ContainerReport report = test::CheckContainer(path);
    EXPECT_TRUE(report.ok()) << report.text();
    EXPECT_TRUE(report.leaked.empty()) << report.text();
}

} // namespace
} // namespace kavro
