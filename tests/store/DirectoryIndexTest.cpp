// The index a large container keeps of its directory: a container closed
// with one opens reading a few pages and answers every name as reading the
// whole directory does; a write by any other program, an index that lies and
// a close cut short at any write all leave a container that opens with every
// document as it was, read whole where the index can't be trusted.
#include "store/DIRManager.h"
#include "store/DirectoryIndex.h"
#include "store/PageFileManager.h"
#include "store/SingleFileSystem.h"
#include "tests/store/ContainerChecker.h"
#include "tests/store/FaultyDisk.h"
#include "tests/store/SfsTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kavro {
namespace {

namespace fs = std::filesystem;

// Pages of a website's shape: a page folder, its page document and three
// blocks each of a folder, a document and a rich text: 11 records a page.
constexpr int kPages = 200;
static_assert(kPages * 11 > kDirIndexMinRecords);

std::vector<std::string> documentsOf(int page)
{
    const std::string p = "\\Website1\\P" + std::to_string(page);
    std::vector<std::string> docs{p + "\\P" + std::to_string(page) + ".xml"};
    for (const char* c : {"C10", "C11", "C12"})
        for (const char* ext : {".xml", ".rvf"})
            docs.push_back(p + "\\" + c + "\\" + c + ext);
    return docs;
}

std::vector<uint8_t> contentsOf(const std::string& path)
{
    return std::vector<uint8_t>(path.begin(), path.end());
}

void makeWebsite(const std::string& file)
{
    TSingleFileSystem sfs(file, fmCreate, "", "", "", sfsNone);
    for (int page = 1; page <= kPages; ++page)
        for (const std::string& doc : documentsOf(page)) {
            ASSERT_TRUE(sfs.ForceDirectories(doc.substr(0, doc.rfind('\\'))));
            const std::vector<uint8_t> bytes = contentsOf(doc);
            ASSERT_TRUE(sfs.WriteWholeFile(doc, bytes.data(), int64_t(bytes.size())));
        }
}

TDirIndexSeal sealOf(const std::string& file)
{
    TPageFileManager pfm(file, 0, "", "", "", false, 4096, 8, -1);
    TDirIndexSeal seal;
    std::memcpy(&seal, pfm.Header.Reserved, sizeof seal);
    return seal;
}

bool sealed(const std::string& file)
{
    return std::memcmp(sealOf(file).Magic, kDirIndexSealMagic, sizeof kDirIndexSealMagic) == 0;
}

// What the directory answers for the documents of a few pages, their page
// folders' listings and a few names that are not there: few enough that
// the directory read on demand answers them all on demand.
struct Answers {
    std::map<std::string, int> Items;
    std::map<std::string, std::string> Paths;
    std::map<std::string, std::vector<std::pair<std::string, int32_t>>> Listings;
    bool operator==(const Answers&) const = default;
};

Answers ask(TSingleFileSystem& sfs)
{
    Answers a;
    TDIRManager& dir = sfs.Directory();
    for (int page : {1, 77, kPages}) {
        for (const std::string& doc : documentsOf(page)) {
            const int item = dir.FindByName(doc);
            a.Items[doc] = item;
            a.Paths[doc] = dir.GetFullFilePath(item);
        }
        const std::string folder = "\\Website1\\P" + std::to_string(page);
        for (const std::string& mask : {folder + "\\*.*", folder + "\\c1?", std::string("\\*.*")})
            dir.FindNames(mask, faAnyFile, a.Listings[mask]);
        for (const std::string& missing : {folder + "\\P0.xml", folder + "\\C10\\C11.xml", folder + "\\C99\\C99.xml"})
            a.Items[missing] = dir.FindByName(missing) < 0 ? -2 : 0;
    }
    return a;
}

// Reads every document back.
void expectDocuments(TSingleFileSystem& sfs)
{
    for (int page = 1; page <= kPages; ++page)
        for (const std::string& doc : documentsOf(page)) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(sfs.ReadWholeFile(doc, 1 << 20, bytes)) << doc;
            EXPECT_EQ(bytes, contentsOf(doc));
        }
}

TEST(DirectoryIndex, AClosedLargeContainerIsReadOnDemandAndAnswersAsTheWholeDirectory)
{
    test::TempDir dir;
    const std::string file = dir.file("site.qrz");
    makeWebsite(file);
    ASSERT_TRUE(sealed(file));
    const test::ContainerReport report = test::CheckContainer(file);
    EXPECT_TRUE(report.ok()) << report.text();
    EXPECT_TRUE(report.leaked.empty());

    TSingleFileSystem sfs(file, 0x12, "", "", "", sfsNone);
    ASSERT_TRUE(sfs.Directory().OnDemand());
    EXPECT_TRUE(sfs.FileExists("\\Website1\\P150\\C11\\C11.rvf"));
    // The index's header, its fence and entry blocks, their map page, the
    // page numbers of the chain and one directory page a name of the path.
    EXPECT_LE(sfs.Directory().PagesReadOnDemand(), 16);
    // The index itself is no file a listing of folders shows.
    std::vector<std::pair<std::string, int32_t>> root;
    sfs.FindNames("\\*", faDirectory, root);
    EXPECT_EQ(root, (std::vector<std::pair<std::string, int32_t>>{{"Website1", faDirectory}}));

    const Answers onDemand = ask(sfs);
    ASSERT_TRUE(sfs.Directory().OnDemand());
    sfs.Directory().Materialize();
    EXPECT_EQ(ask(sfs), onDemand);
    expectDocuments(sfs);
}

// Another program (here the page layer alone, as a program that knows no
// index writes) renames a record in its directory page: the file's time
// moves past the seal, and the next open reads the directory whole.
TEST(DirectoryIndex, AWriteByAnotherProgramBreaksTheSeal)
{
    test::TempDir dir;
    const std::string file = dir.file("site.qrz");
    makeWebsite(file);
    int item = -1;
    {
        TSingleFileSystem sfs(file, 0x12, "", "", "", sfsNone);
        item = sfs.Directory().FindByName("\\Website1\\P9\\P9.xml");
    }
    ASSERT_GE(item, 0);
    {
        TPageFileManager pfm(file, 0x12, "", "", "", false, 4096, 8, -1);
        const int perPage = pfm.GetPageDataSize() / int(sizeof(TDirectoryElement));
        int32_t pageNo = pfm.Header.FirstDIRPageNo;
        TPageBuffer buffer(pfm);
        for (int i = 0; i <= item / perPage; ++i) {
            ASSERT_TRUE(pfm.ReadPage(buffer.page, pageNo, perPage * 512, "", false));
            if (i < item / perPage)
                pageNo = buffer.page.NextPageNo;
        }
        TDirectoryElement record;
        std::memcpy(&record, buffer.page.pData + (item % perPage) * 512, sizeof record);
        ASSERT_STREQ(record.Name, "P9.xml");
        std::strcpy(record.Name, "Renamed.xml");
        std::memcpy(buffer.page.pData + (item % perPage) * 512, &record, sizeof record);
        ASSERT_TRUE(pfm.WritePage(buffer.page, pageNo, perPage * 512, ""));
    }
    for (bool again : {false, true}) {
        TSingleFileSystem sfs(file, 0x12, "", "", "", sfsNone);
        EXPECT_EQ(sfs.Directory().OnDemand(), again);
        EXPECT_FALSE(sfs.FileExists("\\Website1\\P9\\P9.xml"));
        EXPECT_EQ(sfs.Directory().FindByName("\\Website1\\P9\\Renamed.xml"), item);
        // The first open wrote nothing: it seals only after a write.
        const std::vector<uint8_t> bytes{'x'};
        ASSERT_TRUE(sfs.WriteWholeFile("\\Website1\\P9\\C10\\C10.xml", bytes.data(), 1));
    }
}

// Contents written, on demand or with the whole directory read, leave the
// index as it is: the close seals it again without writing it. A new name
// has it written again.
TEST(DirectoryIndex, OnlyANewNameHasTheIndexWrittenAgain)
{
    test::TempDir dir;
    const std::string file = dir.file("site.qrz");
    makeWebsite(file);
    const std::vector<uint8_t> changed{'n', 'e', 'w'};
    for (const bool wholeRead : {false, true}) {
        const uint32_t id = sealOf(file).IndexId;
        {
            TSingleFileSystem sfs(file, 0x12, "", "", "", sfsNone);
            if (wholeRead)
                sfs.Directory().Materialize();
            ASSERT_TRUE(sfs.WriteWholeFile("\\Website1\\P4\\P4.xml", changed.data(), 3));
        }
        EXPECT_EQ(sealOf(file).IndexId, id);
        TSingleFileSystem sfs(file, 0x12, "", "", "", sfsNone);
        EXPECT_TRUE(sfs.Directory().OnDemand());
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(sfs.ReadWholeFile("\\Website1\\P4\\P4.xml", 1 << 20, bytes));
        EXPECT_EQ(bytes, changed);
    }
    const uint32_t id = sealOf(file).IndexId;
    {
        TSingleFileSystem sfs(file, 0x12, "", "", "", sfsNone);
        ASSERT_TRUE(sfs.WriteWholeFile("\\Website1\\P4\\New.xml", changed.data(), 3));
    }
    EXPECT_NE(sealOf(file).IndexId, id);
    TSingleFileSystem sfs(file, 0x12, "", "", "", sfsNone);
    EXPECT_TRUE(sfs.Directory().OnDemand());
    EXPECT_GE(sfs.Directory().FindByName("\\Website1\\P4\\New.xml"), 0);
}

// An index whose seal matches but whose entries name the wrong records (a
// file made to mislead): every name still leads to its own record.
TEST(DirectoryIndex, AnIndexThatLiesIsCaughtAndTheDirectoryReadWhole)
{
    test::TempDir dir;
    const std::string file = dir.file("site.qrz");
    makeWebsite(file);
    const TDirIndexSeal seal = sealOf(file);
    {
        // Every entry of every entry block names the next record.
        TPageFileManager pfm(file, 0x12, "", "", "", false, 4096, 8, -1);
        TPageBuffer map(pfm), data(pfm);
        ASSERT_TRUE(pfm.ReadPage(map.page, seal.IndexMapPageNo, -1, "", true));
        int32_t firstPage;
        std::memcpy(&firstPage, map.page.pData, sizeof firstPage);
        ASSERT_TRUE(pfm.ReadPage(data.page, firstPage, -1, "", true));
        TDirIndexHeader header;
        std::memcpy(&header, data.page.pData, sizeof header);
        for (int b = header.EntryFirstBlock; b < header.EntryFirstBlock + header.EntryBlockCount; ++b) {
            int32_t pageNo;
            std::memcpy(&pageNo, map.page.pData + 4 * b, sizeof pageNo);
            ASSERT_TRUE(pfm.ReadPage(data.page, pageNo, -1, "", true));
            uint16_t count;
            std::memcpy(&count, data.page.pData, sizeof count);
            size_t at = sizeof count;
            for (int i = 0; i < count; ++i) {
                TDirIndexEntry e;
                std::memcpy(&e, data.page.pData + at, sizeof e);
                e.ItemNo = (e.ItemNo + 1) % header.DIRItemCount;
                std::memcpy(data.page.pData + at, &e, sizeof e);
                at += sizeof e + e.NameLength;
            }
            ASSERT_TRUE(pfm.WritePage(data.page, pageNo, -1, ""));
        }
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seal.ModifiedNs / 1000000000), long(seal.ModifiedNs % 1000000000)}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    TSingleFileSystem sfs(file, 0x12, "", "", "", sfsNone);
    ASSERT_TRUE(sfs.Directory().OnDemand());
    const Answers misled = ask(sfs);
    EXPECT_FALSE(sfs.Directory().OnDemand());
    sfs.Directory().Load();
    EXPECT_EQ(ask(sfs), misled);
    expectDocuments(sfs);
}

// A close cut short at any of its writes (the index, the maps, the seal)
// leaves every document as it was and the maps whole; the container is
// read on demand only when its seal was written.
TEST(DirectoryIndex, ACloseCutShortAtAnyWriteLeavesTheContainerWhole)
{
    test::TempDir dir;
    const std::string made = dir.file("made.qrz");
    makeWebsite(made);
    const std::string file = dir.file("site.qrz");
    const std::vector<uint8_t> changed{'n', 'e', 'w'};
    for (int n = 0;; ++n) {
        SCOPED_TRACE(std::to_string(n) + " writes of the close reached the disk");
        fs::remove(file);
        fs::copy_file(made, file);
        bool cut = false;
        {
            test::ScopedFaultyDisk disk;
            {
                TSingleFileSystem sfs(file, 0x12, "", "", "", sfsNone);
                // A new name: the directory is read whole, and the index written again.
                ASSERT_TRUE(sfs.RenameFile("\\Website1\\P3\\P3.xml", "\\Website1\\P3\\Moved.xml"));
                ASSERT_TRUE(sfs.WriteWholeFile("\\Website1\\P4\\P4.xml", changed.data(), 3));
                disk.faults.writes = 0;
                disk.faults.writeCalls = n;
            }
            cut = disk.faults.writes > n;
        }
        {
            TSingleFileSystem sfs(file, 0x12, "", "", "", sfsNone);
            EXPECT_EQ(sfs.Directory().OnDemand(), !cut);
            EXPECT_EQ(sfs.Directory().FindByName("\\Website1\\P3\\P3.xml"), kNameNotFound);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(sfs.ReadWholeFile("\\Website1\\P3\\Moved.xml", 1 << 20, bytes));
            EXPECT_EQ(bytes, contentsOf("\\Website1\\P3\\P3.xml"));
            ASSERT_TRUE(sfs.ReadWholeFile("\\Website1\\P4\\P4.xml", 1 << 20, bytes));
            EXPECT_EQ(bytes, changed);
            ASSERT_TRUE(sfs.ReadWholeFile("\\Website1\\P200\\C12\\C12.rvf", 1 << 20, bytes));
            EXPECT_EQ(bytes, contentsOf("\\Website1\\P200\\C12\\C12.rvf"));
        }
        // A cut close may leave pages in use that nobody owns; a whole one
        // seals the container, and leaves none.
        const test::ContainerReport report = test::CheckContainer(file);
        EXPECT_TRUE(report.ok()) << report.text();
        if (!cut) {
            EXPECT_TRUE(report.leaked.empty()) << report.text();
            break;
        }
    }
}

} // namespace
} // namespace kavro
