// The store against its peers: the same website documents saved, loaded and
// half overwritten through the file layer into one container, as plain files
// in a folder tree on the same disk (no fsync, the reference), and in SQLite
// (one table, path primary key, blob, one prepared statement): with a
// rollback journal and synchronous=OFF, and in WAL mode with
// synchronous=NORMAL, both with one transaction a document, as the program
// saves one document at a time; and in WAL mode once more with one
// transaction for the whole batch, which shows what SQLite does when it
// need not make each document durable by itself. A container whose freed
// pages are not wiped (as before they were) shows what wiping them costs
// the overwrite. The ways take turns, one
// after another in every round; each is timed in wall time and in the
// processor time of this process.
//
// Opening is timed as a user meets it: in a fresh process (this program run
// again with --open), the file layer's open and the first lookup of a
// document, beside SQLite opening its database and looking the same path up.
// Each is timed with the file's pages in the system's cache (the file read
// just before) and without them (the file's cached pages written and
// dropped). The same child reports the memory the open container holds: the
// resident anonymous memory the open added. The open is timed as well on a
// container of the website's own shape, where every one of 10,000 page
// folders holds the same few names, against the cost an entry of the
// largest plain count. Last, 2,000 documents are edited at random for 30
// rounds to see whether the container keeps growing.
//
// The run ends with its tables: every figure the median of the rounds with
// their spread (lowest-highest), its ratio to the reference beside it, and
// the goal it is held against.
//
//   bench_store [document counts, comma-separated] [rounds] [work folder]
//   default: 10000 documents (10000,100000 with KAVRO_BENCH_FULL set),
//   5 rounds, the temporary folder
//   bench_store --make plain|website COUNT FILE
//   only writes a container (COUNT documents, or COUNT pages of the
//   website's shape) for profiling the open by hand
#include "bench/BenchReport.h"
#include "bench/Sizes.h"

#include "base/Stream.h"
#include "store/FreeSpaceManager.h"
#include "store/IFileManager.h"
#include "store/SingleFileSystem.h"

#include <QString>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kavro;
using namespace kavro::bench;

namespace {

constexpr int64_t kPageData = 4064; // a page's data bytes

// The layout a website uses: 50 blocks a page, each block a folder holding
// its property document.
struct Document {
    std::string Store; // "\Website1\P<n>\C<m>\C<m>.xml"
    std::string Disk;  // "Website1/P<n>/C<m>/C<m>.xml"
    std::vector<uint8_t> Bytes;
};

std::vector<uint8_t> contents(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(' ' + (x >> 16) % 90);
    }
    return bytes;
}

std::vector<Document> makeDocuments(int count)
{
    std::vector<Document> docs(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string page = std::string("P").append(std::to_string(i / 50 + 1));
        const std::string block = std::string("C").append(std::to_string(i + 1));
        // Built by appending: gcc 12 warns falsely about "literal" + string.
        docs[size_t(i)].Store =
            std::string("\\Website1\\").append(page).append("\\").append(block).append("\\").append(block).append(".xml");
        docs[size_t(i)].Disk =
            std::string("Website1/").append(page).append("/").append(block).append("/").append(block).append(".xml");
        docs[size_t(i)].Bytes = contents(1024 + size_t(uint32_t(i) * 2654435761u % 3073), uint32_t(i));
    }
    return docs;
}

// Entries of the directory that makeDocuments(count) fills: the website's
// folder, the page folders, a folder and a document a block.
int plainEntries(int count) { return 1 + (count + 49) / 50 + 2 * count; }

// The website's own shape: every page folder holds the same names (its page
// document and preview, three blocks' folders with their documents, and the
// original pictures), as the editor writes them. Entries counts the folders
// and documents of the directory.
std::vector<Document> makeWebsiteDocuments(int pages, int& entries)
{
    std::vector<Document> docs;
    docs.reserve(size_t(pages) * 9);
    auto add = [&](const std::string& path) {
        Document d;
        d.Store = path;
        d.Disk = path.substr(1);
        std::replace(d.Disk.begin(), d.Disk.end(), '\\', '/');
        d.Bytes = contents(200 + docs.size() % 400, uint32_t(docs.size()));
        docs.push_back(std::move(d));
    };
    for (int n = 1; n <= pages; ++n) {
        const std::string p = std::to_string(n), folder = "\\Website1\\P" + p;
        add(folder + "\\P" + p + ".xml");
        add(folder + "\\P" + p + ".PRV");
        for (const char* c : {"C10", "C11"}) {
            add(folder + "\\" + c + "\\" + c + ".xml");
            add(folder + "\\" + c + "\\" + c + ".rvf");
        }
        add(folder + "\\C12\\C12.xml");
        add(folder + "\\C12\\C12_two.jpg");
        add(folder + "\\OrigPics\\C12.jpg");
    }
    // The website's folder; a page folder and four folders in it a page.
    entries = int(docs.size()) + 1 + 5 * pages;
    return docs;
}

// The half that is overwritten gets new contents of a new size.
void rewriteHalf(std::vector<Document>& docs, uint32_t round)
{
    for (size_t i = 0; i < docs.size(); i += 2)
        docs[i].Bytes = contents(1024 + (i * 40503u + round * 977u) % 3073, uint32_t(i) + round * 7919u);
}

// The documents' bytes rounded up to whole pages.
int64_t inPages(const std::vector<Document>& docs)
{
    int64_t bytes = 0;
    for (const auto& d : docs)
        bytes += (int64_t(d.Bytes.size()) + kPageData - 1) / kPageData * kPageData;
    return bytes;
}

uint64_t digest(const uint8_t* data, size_t size, uint64_t h)
{
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

uint64_t expectedDigest(const std::vector<Document>& docs)
{
    uint64_t h = 14695981039346656037ull;
    for (const auto& d : docs)
        h = digest(d.Bytes.data(), d.Bytes.size(), h);
    return h;
}

// ---- the ways ----

struct Way {
    std::string Name;
    std::function<void()> Clear;                                   // removes the store, untimed
    std::function<void(const std::vector<Document>&)> SaveAll;     // into a fresh store
    std::function<uint64_t(const std::vector<Document>&)> LoadAll; // digest of what was read
    std::function<void(const std::vector<Document>&)> SaveHalf;    // every second document
    std::function<int64_t()> Size;
};

// Wipe: the pages old contents leave are overwritten with zeros as they
// are freed, as the program does; without, they keep what they held, as
// before.
void saveIntoContainer(const QString& name, const std::vector<Document>& docs, size_t step, bool wipe = true)
{
    // Closing (which flushes the file to the disk) is part of the save.
    TIFileManager layer;
    if (layer.SetWorkingSFS(name).Status != fmsDone)
        std::exit(1);
    if (!wipe)
        layer.Container()->FreeSpace().SetZeroFreedPages(false);
    for (size_t i = 0; i < docs.size(); i += step) {
        TMemoryStream stream(docs[i].Bytes);
        if (layer.Save(stream, QString::fromStdString(docs[i].Store)).Status != fmsDone)
            std::exit(1);
    }
}

Way containerWay(const fs::path& file, bool wipe = true)
{
    const QString name = QString::fromStdString(file.string());
    return {wipe ? "container" : "unwiped container (before)", [=] { fs::remove(file); },
            [=](const std::vector<Document>& docs) { saveIntoContainer(name, docs, 1, wipe); },
            [=](const std::vector<Document>& docs) {
                TIFileManager layer;
                if (layer.SetWorkingSFS(name).Status != fmsDone)
                    std::exit(1);
                uint64_t h = 14695981039346656037ull;
                for (const auto& d : docs) {
                    TMemoryStream stream;
                    if (layer.Load(stream, QString::fromStdString(d.Store)).Status != fmsDone)
                        std::exit(1);
                    h = digest(stream.Bytes().data(), stream.Bytes().size(), h);
                }
                return h;
            },
            [=](const std::vector<Document>& docs) { saveIntoContainer(name, docs, 2, wipe); },
            [=] { return int64_t(fs::file_size(file)); }};
}

Way folderWay(const fs::path& root)
{
    auto save = [root](const std::vector<Document>& docs, size_t step) {
        for (size_t i = 0; i < docs.size(); i += step) {
            const fs::path path = root / docs[i].Disk;
            fs::create_directories(path.parent_path());
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(docs[i].Bytes.data()), std::streamsize(docs[i].Bytes.size()));
            if (!out)
                std::exit(1);
        }
    };
    return {"folder tree", [=] { fs::remove_all(root); }, [=](const std::vector<Document>& docs) { save(docs, 1); },
            [=](const std::vector<Document>& docs) {
                uint64_t h = 14695981039346656037ull;
                std::vector<uint8_t> buffer;
                for (const auto& d : docs) {
                    std::ifstream in(root / d.Disk, std::ios::binary | std::ios::ate);
                    buffer.resize(size_t(in.tellg()));
                    in.seekg(0);
                    in.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(buffer.size()));
                    h = digest(buffer.data(), buffer.size(), h);
                }
                return h;
            },
            [=](const std::vector<Document>& docs) { save(docs, 2); },
            [=] {
                // Blocks the files take on disk, folders included.
                int64_t bytes = 0;
                for (const auto& e : fs::recursive_directory_iterator(root)) {
                    struct stat st {};
                    if (stat(e.path().c_str(), &st) == 0)
                        bytes += int64_t(st.st_blocks) * 512;
                }
                return bytes;
            }};
}

void sqliteCheck(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// In WAL mode (synchronous=NORMAL) or with a rollback journal
// (synchronous=OFF); one transaction a document, or one for the whole batch.
Way sqliteWay(const fs::path& file, bool wal, bool batch)
{
    auto open = [file, wal] {
        sqlite3* db = nullptr;
        sqliteCheck(sqlite3_open(file.c_str(), &db), db);
        const char* setup = wal ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF";
        sqliteCheck(sqlite3_exec(db, setup, nullptr, nullptr, nullptr), db);
        return db;
    };
    auto save = [open, batch](const std::vector<Document>& docs, size_t step) {
        sqlite3* db = open();
        sqliteCheck(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, data BLOB)", nullptr,
                                 nullptr, nullptr),
                    db);
        sqlite3_stmt* put = nullptr;
        sqliteCheck(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO files(path, data) VALUES(?, ?)", -1, &put, nullptr),
                    db);
        if (batch)
            sqliteCheck(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        for (size_t i = 0; i < docs.size(); i += step) {
            if (!batch)
                sqliteCheck(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
            sqlite3_bind_text(put, 1, docs[i].Store.c_str(), int(docs[i].Store.size()), SQLITE_STATIC);
            sqlite3_bind_blob(put, 2, docs[i].Bytes.data(), int(docs[i].Bytes.size()), SQLITE_STATIC);
            sqliteCheck(sqlite3_step(put), db);
            sqlite3_reset(put);
            if (!batch)
                sqliteCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
        if (batch)
            sqliteCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_finalize(put);
        sqlite3_close(db);
    };
    auto remove = [file] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(file.string() + suffix);
    };
    return {std::string(wal ? "SQLite WAL, sync NORMAL" : "SQLite, journal, sync OFF") +
                (batch ? ", one txn" : ", txn a doc"),
            remove, [=](const std::vector<Document>& docs) { save(docs, 1); },
            [=](const std::vector<Document>& docs) {
                sqlite3* db = open();
                sqlite3_stmt* get = nullptr;
                sqliteCheck(sqlite3_prepare_v2(db, "SELECT data FROM files WHERE path = ?", -1, &get, nullptr), db);
                uint64_t h = 14695981039346656037ull;
                for (const auto& d : docs) {
                    sqlite3_bind_text(get, 1, d.Store.c_str(), int(d.Store.size()), SQLITE_STATIC);
                    if (sqlite3_step(get) != SQLITE_ROW)
                        std::exit(1);
                    h = digest(static_cast<const uint8_t*>(sqlite3_column_blob(get, 0)),
                               size_t(sqlite3_column_bytes(get, 0)), h);
                    sqlite3_reset(get);
                }
                sqlite3_finalize(get);
                sqlite3_close(db);
                return h;
            },
            [=](const std::vector<Document>& docs) { save(docs, 2); },
            [=] {
                int64_t bytes = 0;
                for (const char* suffix : {"", "-wal"}) {
                    std::error_code error;
                    const auto size = fs::file_size(file.string() + suffix, error);
                    if (!error)
                        bytes += int64_t(size);
                }
                return bytes;
            }};
}

// ---- opening in a fresh process ----

// Resident anonymous memory of this process (heap and private mappings).
int64_t residentAnonymous()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0)
            return std::atoll(line.c_str() + 8) * 1024;
    return 0;
}

// Bytes this process has read through read calls, and the calls.
struct ReadCount {
    long long Bytes = 0, Calls = 0;
};

ReadCount readSoFar()
{
    ReadCount c;
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("rchar:", 0) == 0)
            c.Bytes = std::atoll(line.c_str() + 6);
        if (line.rfind("syscr:", 0) == 0)
            c.Calls = std::atoll(line.c_str() + 6);
    }
    return c;
}

// The child: opens the store once, looks one document up, and prints the
// seconds of the open and of the lookup, the memory the open container
// holds, and the bytes and the read calls the open and the lookup took.
int openChild(const std::string& kind, const char* file, const std::string& path)
{
    double open = 0, lookup = 0;
    int64_t held = 0;
    const double processor = ProcessorSeconds();
    const ReadCount before = readSoFar();
    ReadCount after;
    if (kind == "container") {
        const int64_t resident = residentAnonymous();
        auto layer = std::make_unique<TIFileManager>();
        open = SecondsOf([&] {
            if (layer->SetWorkingSFS(QString::fromLocal8Bit(file)).Status != fmsDone || !layer->Container())
                std::exit(1);
        });
        lookup = SecondsOf([&] {
            if (!layer->FileExists(QString::fromStdString(path)))
                std::exit(1);
        });
        after = readSoFar();
        held = residentAnonymous() - resident;
    } else {
        sqlite3* db = nullptr;
        sqlite3_stmt* get = nullptr;
        open = SecondsOf([&] {
            if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
                || sqlite3_prepare_v2(db, "SELECT data FROM files WHERE path = ?", -1, &get, nullptr) != SQLITE_OK)
                std::exit(1);
        });
        lookup = SecondsOf([&] {
            sqlite3_bind_text(get, 1, path.c_str(), int(path.size()), SQLITE_STATIC);
            if (sqlite3_step(get) != SQLITE_ROW)
                std::exit(1);
        });
        after = readSoFar();
        sqlite3_finalize(get);
        sqlite3_close(db);
    }
    // The reads of /proc/self/io itself are left out: one call of its size.
    std::printf("%.9f %.9f %lld %.9f %lld %lld\n", open, lookup, (long long)held, ProcessorSeconds() - processor,
                after.Bytes - before.Bytes, after.Calls - before.Calls - 1);
    return 0;
}

// Writes the file's pages and drops them from the system's cache; the part
// of the file still cached afterwards (0 when the drop worked).
double dropFromCache(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    double cached = 1;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const long page = ::sysconf(_SC_PAGESIZE);
    void* map = size > 0 ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (map != MAP_FAILED) {
        std::vector<unsigned char> in((size_t(size) + size_t(page) - 1) / size_t(page));
        if (::mincore(map, size_t(size), in.data()) == 0)
            cached = double(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) / double(in.size());
        ::munmap(map, size_t(size));
    }
    ::close(fd);
    return cached;
}

// Reads the whole file, so that its pages are in the system's cache.
void readThrough(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
    }
}

struct OpenFigures {
    std::vector<double> Warm, Cold; // open and first lookup, seconds
    std::vector<double> WarmProcessor, ColdProcessor; // the same in processor time
    std::vector<double> Lookup;      // the first lookup alone, warm
    std::vector<double> Bytes;       // held open
    std::vector<double> ReadBytes, ReadCalls; // what the open and the first lookup read
    double CachedAfterDrop = 0;      // the most of the file a drop left cached
};

// One child; false when it failed.
bool openOnce(const std::string& kind, const fs::path& file, const std::string& path, double& open, double& lookup,
              long long& bytes, double& processor, long long& readBytes, long long& readCalls)
{
    // Built by appending: gcc 12 warns falsely about "literal" + string.
    const std::string command = std::string("'")
                                    .append(fs::read_symlink("/proc/self/exe").string())
                                    .append("' --open ")
                                    .append(kind)
                                    .append(" '")
                                    .append(file.string())
                                    .append("' '")
                                    .append(path)
                                    .append("'");
    FILE* child = popen(command.c_str(), "r");
    const bool read = child && std::fscanf(child, "%lf %lf %lld %lf %lld %lld", &open, &lookup, &bytes, &processor,
                                           &readBytes, &readCalls) == 6;
    return child && pclose(child) == 0 && read;
}

// Three opens with the file cached and one without, each in a fresh process.
void openInFreshProcesses(const std::string& kind, const fs::path& file, const std::string& path,
                          OpenFigures& figures)
{
    double open = 0, lookup = 0, processor = 0;
    long long bytes = 0, readBytes = 0, readCalls = 0;
    figures.CachedAfterDrop = std::max(figures.CachedAfterDrop, dropFromCache(file));
    Watchdog::Await("the open of " + file.string() + " in a fresh process", 300);
    bool done = openOnce(kind, file, path, open, lookup, bytes, processor, readBytes, readCalls);
    figures.Cold.push_back(open + lookup);
    figures.ColdProcessor.push_back(processor);
    readThrough(file);
    for (int i = 0; done && i < 3; ++i) {
        done = openOnce(kind, file, path, open, lookup, bytes, processor, readBytes, readCalls);
        figures.Warm.push_back(open + lookup);
        figures.WarmProcessor.push_back(processor);
        figures.Lookup.push_back(lookup);
        figures.Bytes.push_back(double(bytes));
        figures.ReadBytes.push_back(double(readBytes));
        figures.ReadCalls.push_back(double(readCalls));
    }
    Watchdog::Done();
    if (!done) {
        std::fprintf(stderr, "opening %s in a fresh process failed\n", file.c_str());
        std::exit(1);
    }
}

// ---- one document count ----

struct WayFigures {
    std::vector<double> Save, Load, Overwrite; // seconds per document, one a round
    std::vector<double> SaveProcessor, LoadProcessor, OverwriteProcessor; // the same in processor time
    int64_t SizeSaved = 0; // after the full save
    int64_t Size = 0;      // after the overwrite of half
};

struct CountFigures {
    int Count = 0;
    std::string Load; // the system's load averages once the count was measured
    std::vector<std::string> Names; // of the ways
    int64_t Payload = 0;
    std::vector<WayFigures> Ways;
    OpenFigures Open, SqliteOpen;
    int64_t Rounded = 0, RoundedEnd = 0;
    bool Intact = true;
};

enum { kContainer, kTree, kSqlite, kWal, kWalBatch, kNotWiped };

struct WebsiteFigures {
    int Pages = 0, Entries = 0;
    OpenFigures Open;
};

WebsiteFigures runWebsite(int pages, int rounds, const fs::path& root)
{
    WebsiteFigures result;
    result.Pages = pages;
    const std::vector<Document> docs = makeWebsiteDocuments(pages, result.Entries);
    std::printf("%d pages of the website's shape, %d rounds of opening ...\n", pages, rounds);
    std::fflush(stdout);
    const fs::path container = root / "website.qrz";
    saveIntoContainer(QString::fromStdString(container.string()), docs, 1);
    for (int r = 0; r < rounds; ++r)
        openInFreshProcesses("container", container, docs[docs.size() / 2].Store, result.Open);
    fs::remove(container);
    return result;
}

CountFigures runCount(int count, int rounds, const fs::path& root)
{
    CountFigures result;
    result.Count = count;
    std::vector<Document> docs = makeDocuments(count);
    for (const auto& d : docs)
        result.Payload += int64_t(d.Bytes.size());
    result.Rounded = inPages(docs);
    std::printf("%d documents, %d rounds ...\n", count, rounds);
    std::fflush(stdout);

    const fs::path container = root / "site.qrz", database = root / "site.db";
    std::vector<Way> ways = {containerWay(container), folderWay(root / "tree"), sqliteWay(database, false, false),
                             sqliteWay(root / "wal.db", true, false), sqliteWay(root / "batch.db", true, true),
                             containerWay(root / "kept.qrz", false)};
    result.Ways.resize(ways.size());
    for (const Way& way : ways)
        result.Names.push_back(way.Name);
    const std::vector<Document> original = docs;
    // The document looked up after opening: one in the middle of the site.
    const std::string looked = docs[docs.size() / 2].Store;
    for (int r = 0; r < rounds; ++r) {
        for (size_t w = 0; w < ways.size(); ++w) {
            Way& way = ways[w];
            WayFigures& f = result.Ways[w];
            docs = original;
            way.Clear();
            ::sync();  // what the last way left unwritten must not slow this one
            const Times save = TimesOf([&] { way.SaveAll(docs); });
            f.Save.push_back(save.Wall / count);
            f.SaveProcessor.push_back(save.Processor / count);
            f.SizeSaved = way.Size();
            if (w == kContainer)
                openInFreshProcesses("container", container, looked, result.Open);
            if (w == kSqlite)
                openInFreshProcesses("sqlite", database, looked, result.SqliteOpen);
            uint64_t h = 0;
            const Times load = TimesOf([&] { h = way.LoadAll(docs); });
            f.Load.push_back(load.Wall / count);
            f.LoadProcessor.push_back(load.Processor / count);
            result.Intact = result.Intact && h == expectedDigest(docs);
            rewriteHalf(docs, uint32_t(r + 1));
            const Times overwrite = TimesOf([&] { way.SaveHalf(docs); });
            f.Overwrite.push_back(overwrite.Wall / ((count + 1) / 2));
            f.OverwriteProcessor.push_back(overwrite.Processor / ((count + 1) / 2));
            result.Intact = result.Intact && way.LoadAll(docs) == expectedDigest(docs);
            f.Size = way.Size();
        }
    }
    result.RoundedEnd = inPages(docs);
    result.Load = LoadAverage();
    for (Way& way : ways)
        way.Clear();
    return result;
}

// ---- random edits ----

struct EditFigures {
    int64_t Saved = 0, AfterFirst = 0, AfterLast = 0, Rounded = 0;
    int Rounds = 0;
};

EditFigures runEdits(int count, int rounds, const fs::path& root)
{
    EditFigures result;
    result.Rounds = rounds;
    std::vector<Document> docs = makeDocuments(count);
    const fs::path file = root / "edits.qrz";
    const QString name = QString::fromStdString(file.string());
    saveIntoContainer(name, docs, 1);
    result.Saved = int64_t(fs::file_size(file));
    std::mt19937 rng(7);
    for (int r = 0; r < rounds; ++r) {
        // A quarter of the documents, chosen at random, get new contents of a
        // random size; the rest stay.
        std::vector<Document> edited;
        for (int i = 0; i < count / 4; ++i) {
            Document& d = docs[std::uniform_int_distribution<size_t>(0, docs.size() - 1)(rng)];
            d.Bytes = contents(std::uniform_int_distribution<size_t>(1024, 4096)(rng), uint32_t(rng()));
            edited.push_back(d);
        }
        saveIntoContainer(name, edited, 1);
        (r == 0 ? result.AfterFirst : result.AfterLast) = int64_t(fs::file_size(file));
    }
    result.Rounded = inPages(docs);
    fs::remove(file);
    return result;
}

// ---- the tables ----

void countTable(const CountFigures& c, int rounds)
{
    Table table(std::to_string(c.Count) + " documents of 1-4 KB (" + std::to_string(c.Payload / 1000000) +
                " MB), median of " + std::to_string(rounds) +
                " rounds in turns; save, load and overwrite against the folder tree, opening against SQLite"
                " (SQLite: one table, path primary key, blob, one prepared statement; a transaction a"
                " document, or one for the whole batch); load " + c.Load);
    const std::vector<std::string>& names = c.Names;
    struct Kind {
        const char* What;
        std::vector<double> WayFigures::*Wall;
        std::vector<double> WayFigures::*Processor;
    };
    for (const Kind& kind : {Kind{"save", &WayFigures::Save, &WayFigures::SaveProcessor},
                             Kind{"load", &WayFigures::Load, &WayFigures::LoadProcessor},
                             Kind{"overwrite", &WayFigures::Overwrite, &WayFigures::OverwriteProcessor}}) {
        const std::string what = kind.What;
        const std::string a = what + ", a document, ";
        auto wall = [&](int w) { return SpreadOf(c.Ways[size_t(w)].*kind.Wall); };
        auto processor = [&](int w) { return SpreadOf(c.Ways[size_t(w)].*kind.Processor); };
        // Each figure in wall time, then in processor time, against the
        // reference in the same time.
        auto rows = [&](const std::string& label, int w, int reference, std::initializer_list<Goal> goals) {
            table.Row(label, wall(w), kUs, wall(reference).Median, goals);
            table.Row("  processor", processor(w), kUs, processor(reference).Median, goals);
        };
        if (what != "overwrite")
            rows(a + "container", kContainer, kTree, {RatioAtMost(1.0)});
        else
            rows(a + "container", kContainer, kTree, {});
        if (what == "save") {
            rows("save, container against " + names[kWal], kContainer, kWal, {RatioAtMost(0.5)});
            rows("save, container against " + names[kWalBatch], kContainer, kWalBatch, {});
        }
        // Wiping the pages an overwrite frees costs the overwrite little.
        if (what == "overwrite")
            rows("overwrite, container against " + names[kNotWiped], kContainer, kNotWiped, {RatioAtMost(1.15)});
        table.Reference(a + names[kTree], wall(kTree), kUs);
        table.Reference("  processor", processor(kTree), kUs);
        for (int w : {kSqlite, kWal, kWalBatch})
            rows(a + names[w], w, kTree, {});
    }

    // Opening: the open and the first lookup of a document.
    const double goal = c.Count == 10000 ? 20 : c.Count == 100000 ? 100 : 0;
    const Spread sqliteWarm = SpreadOf(c.SqliteOpen.Warm), sqliteCold = SpreadOf(c.SqliteOpen.Cold);
    const Spread sqliteWarmProcessor = SpreadOf(c.SqliteOpen.WarmProcessor);
    const Spread sqliteColdProcessor = SpreadOf(c.SqliteOpen.ColdProcessor);
    if (goal > 0) {
        table.Row("open + first lookup, fresh process, container", SpreadOf(c.Open.Warm), kMs, sqliteWarm.Median,
                  {Below(goal)});
        table.Row("  processor", SpreadOf(c.Open.WarmProcessor), kMs, sqliteWarmProcessor.Median, {Below(goal)});
    } else {
        table.Row("open + first lookup, fresh process, container", SpreadOf(c.Open.Warm), kMs, sqliteWarm.Median);
        table.Row("  processor", SpreadOf(c.Open.WarmProcessor), kMs, sqliteWarmProcessor.Median);
    }
    table.Row("  of which the first lookup", SpreadOf(c.Open.Lookup), kMs, 0);
    table.Row("  bytes read by the open and the first lookup", SpreadOf(c.Open.ReadBytes), kMB,
              SpreadOf(c.SqliteOpen.ReadBytes).Median, {Below(1)});
    table.Row("  read calls", SpreadOf(c.Open.ReadCalls), kCalls, SpreadOf(c.SqliteOpen.ReadCalls).Median);
    table.Reference("open + first lookup, fresh process, SQLite", sqliteWarm, kMs);
    table.Reference("  processor", sqliteWarmProcessor, kMs);
    char cached[32];
    std::snprintf(cached, sizeof cached, "%.0f %%",
                  100 * std::max(c.Open.CachedAfterDrop, c.SqliteOpen.CachedAfterDrop));
    table.Row(std::string("the same, file not cached (") + cached + " left), container", SpreadOf(c.Open.Cold), kMs,
              sqliteCold.Median);
    table.Row("  processor", SpreadOf(c.Open.ColdProcessor), kMs, sqliteColdProcessor.Median);
    table.Reference("the same, file not cached, SQLite", sqliteCold, kMs);
    table.Reference("  processor", sqliteColdProcessor, kMs);
    Spread held = SpreadOf(c.Open.Bytes);
    held.Median /= c.Count;
    held.Low /= c.Count;
    held.High /= c.Count;
    table.Row("held open, a document", held, kBytes, 0, {AtMost(200)});

    // Sizes after half the documents were overwritten.
    const Spread pages = Single(double(c.RoundedEnd));
    const Spread sqlite = Single(double(c.Ways[kSqlite].Size));
    table.Row("size, container", Single(double(c.Ways[kContainer].Size)), kMB, pages.Median, {RatioAtMost(2.4)});
    table.Row("size, container against SQLite", Single(double(c.Ways[kContainer].Size)), kMB, sqlite.Median);
    table.Reference("size, the documents in whole 4064-byte pages", pages, kMB);
    for (int w : {kTree, kSqlite, kWal, kWalBatch})
        table.Row("size, " + names[size_t(w)], Single(double(c.Ways[size_t(w)].Size)), kMB, pages.Median);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--open")
        return openChild(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::string(argv[1]) == "--make") {
        int entries = 0;
        const int count = std::atoi(argv[3]);
        const std::vector<Document> docs = std::string(argv[2]) == "website" ? makeWebsiteDocuments(count, entries)
                                                                             : makeDocuments(count);
        fs::remove(argv[4]);
        saveIntoContainer(QString::fromLocal8Bit(argv[4]), docs, 1);
        std::printf("%s (%zu documents), looked up: %s\n", argv[4], docs.size(), docs[docs.size() / 2].Store.c_str());
        return 0;
    }
    Watchdog::Start(argv[0], 5400);

    std::vector<int> counts;
    {
        std::stringstream list(argc > 1 ? argv[1] : FullSizes() ? "10000,100000" : "10000");
        for (std::string item; std::getline(list, item, ',');)
            if (std::atoi(item.c_str()) > 0)
                counts.push_back(std::atoi(item.c_str()));
    }
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    std::string base = ((argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path()) / "kavro-bench-store-XXXXXX").string();
    if (counts.empty() || !mkdtemp(base.data()))
        return 1;
    const fs::path root(base);
    Watchdog::RemoveOnTimeOut(root.string());
    std::printf("store benchmark in %s, load %s\n", root.c_str(), LoadAverage().c_str());

    std::vector<CountFigures> all;
    for (int count : counts)
        all.push_back(runCount(count, rounds, root));
    const WebsiteFigures website = runWebsite(10000, rounds, root);
    std::printf("2000 documents, 30 rounds of edits ...\n");
    const EditFigures edits = runEdits(2000, 30, root);

    bool intact = true;
    for (const CountFigures& c : all) {
        intact = intact && c.Intact;
        countTable(c, rounds);
    }
    // Cost a document at the largest count against the smallest.
    if (all.size() > 1) {
        const CountFigures& small = all.front();
        const CountFigures& large = all.back();
        Table table("a document at " + std::to_string(large.Count) + " documents against one at " +
                    std::to_string(small.Count));
        for (const auto& [what, pick] : {std::pair{"save", &WayFigures::Save}, std::pair{"load", &WayFigures::Load},
                                         std::pair{"save, processor", &WayFigures::SaveProcessor},
                                         std::pair{"load, processor", &WayFigures::LoadProcessor}}) {
            const Spread reference = SpreadOf(small.Ways[kContainer].*pick);
            table.Reference(std::string(what) + ", container, at " + std::to_string(small.Count), reference, kUs);
            table.Row(std::string(what) + ", container, at " + std::to_string(large.Count),
                      SpreadOf(large.Ways[kContainer].*pick), kUs, reference.Median, {RatioAtMost(1.3)});
        }
        auto perDocument = [](const CountFigures& c) {
            std::vector<double> v = c.Open.Warm;
            for (double& x : v)
                x /= c.Count;
            return SpreadOf(v);
        };
        const Spread reference = perDocument(small);
        table.Reference("open + first lookup, container, at " + std::to_string(small.Count), reference, kUs);
        table.Row("open + first lookup, container, at " + std::to_string(large.Count), perDocument(large), kUs,
                  reference.Median, {RatioAtMost(1.3)});
    }
    {
        // Names repeated in every folder cost an open no more than names
        // each used once.
        const CountFigures& plain = all.back();
        Table table(std::to_string(website.Pages) + " pages of the website's shape (" +
                    std::to_string(website.Entries) + " entries, every page folder holding the same names), against " +
                    std::to_string(plain.Count) + " documents of unique names (" +
                    std::to_string(plainEntries(plain.Count)) + " entries)");
        table.Row("open + first lookup, fresh process, website", SpreadOf(website.Open.Warm), kMs, 0, {Below(100)});
        table.Row("  processor", SpreadOf(website.Open.WarmProcessor), kMs, 0, {Below(100)});
        table.Row("  bytes read", SpreadOf(website.Open.ReadBytes), kMB, 0, {Below(1)});
        table.Row("  read calls", SpreadOf(website.Open.ReadCalls), kCalls, 0);
        auto perEntry = [](std::vector<double> v, int entries) {
            for (double& x : v)
                x /= entries;
            return SpreadOf(v);
        };
        const Spread reference = perEntry(plain.Open.Warm, plainEntries(plain.Count));
        table.Reference("open + first lookup, an entry, unique names", reference, kUs);
        table.Row("open + first lookup, an entry, website", perEntry(website.Open.Warm, website.Entries), kUs,
                  reference.Median, {RatioAtMost(1.3)});
    }
    Table table("2000 documents, 30 rounds each rewriting a random quarter at random sizes");
    table.Reference("container after the first round", Single(double(edits.AfterFirst)), kMB);
    table.Row("container after the last round", Single(double(edits.AfterLast)), kMB, double(edits.AfterFirst),
              {RatioAtMost(1.1)});
    table.Row("container after the last round, against whole pages", Single(double(edits.AfterLast)), kMB,
              double(edits.Rounded));
    std::printf("\nevery document read back %s\n", intact ? "intact" : "DAMAGED");
    fs::remove_all(root);
    return intact ? 0 : 1;
}
