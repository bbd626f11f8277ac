// The store against its peers: the same website documents saved, loaded and
// half overwritten through the file layer into one container, as plain files
// in a folder tree on the same disk (no fsync), and in SQLite (one table,
// path primary key, blob; synchronous=OFF, one transaction per save). Prints
// time per operation, the ratios, the sizes, peak memory and the time to open
// the full container, and whether each goal is met.
//
//   bench_store [documents] [rounds] [work folder]
#include "base/Stream.h"
#include "store/IFileManager.h"

#include <QString>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kavro;

namespace {

constexpr int64_t kPageData = 4064; // a page's data bytes

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory now, from /proc/self/statm.
double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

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

// ---- the three ways ----

struct Way {
    const char* Name;
    std::function<void(const std::vector<Document>&)> SaveAll;      // into a fresh store
    std::function<uint64_t(const std::vector<Document>&)> LoadAll;  // digest of what was read
    std::function<void(const std::vector<Document>&)> SaveHalf;     // every second document
    std::function<int64_t()> Size;
};

// Seconds the container took to close (it flushes the file to the disk)
// after the last full save; counted in its save time.
double containerClose = 0;

Way containerWay(const fs::path& file)
{
    const QString name = QString::fromStdString(file.string());
    auto save = [name](const std::vector<Document>& docs, size_t step) {
        auto layer = std::make_unique<TIFileManager>();
        if (layer->SetWorkingSFS(name).Status != fmsDone)
            std::exit(1);
        for (size_t i = 0; i < docs.size(); i += step) {
            TMemoryStream stream(docs[i].Bytes);
            if (layer->Save(stream, QString::fromStdString(docs[i].Store)).Status != fmsDone)
                std::exit(1);
        }
        containerClose = secondsOf([&] { layer.reset(); });
    };
    return {"container",
            [=](const std::vector<Document>& docs) {
                fs::remove(file);
                save(docs, 1);
            },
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
            [=](const std::vector<Document>& docs) { save(docs, 2); },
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
    return {"folder tree",
            [=](const std::vector<Document>& docs) {
                fs::remove_all(root);
                save(docs, 1);
            },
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

sqlite3* sqliteOpen(const fs::path& file)
{
    sqlite3* db = nullptr;
    sqliteCheck(sqlite3_open(file.c_str(), &db), db);
    sqliteCheck(sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), db);
    return db;
}

Way sqliteWay(const fs::path& file)
{
    auto save = [file](const std::vector<Document>& docs, size_t step) {
        sqlite3* db = sqliteOpen(file);
        sqliteCheck(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, data BLOB)", nullptr,
                                 nullptr, nullptr),
                    db);
        sqlite3_stmt* put = nullptr;
        sqliteCheck(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO files(path, data) VALUES(?, ?)", -1, &put, nullptr),
                    db);
        for (size_t i = 0; i < docs.size(); i += step) {
            sqliteCheck(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
            sqlite3_bind_text(put, 1, docs[i].Store.c_str(), int(docs[i].Store.size()), SQLITE_STATIC);
            sqlite3_bind_blob(put, 2, docs[i].Bytes.data(), int(docs[i].Bytes.size()), SQLITE_STATIC);
            sqliteCheck(sqlite3_step(put), db);
            sqlite3_reset(put);
            sqliteCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
        sqlite3_finalize(put);
        sqlite3_close(db);
    };
    return {"SQLite",
            [=](const std::vector<Document>& docs) {
                fs::remove(file);
                save(docs, 1);
            },
            [=](const std::vector<Document>& docs) {
                sqlite3* db = sqliteOpen(file);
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
            [=] { return int64_t(fs::file_size(file)); }};
}

struct Figures {
    double Save = 1e9, Load = 1e9, Overwrite = 1e9; // best seconds per operation
    int64_t SizeSaved = 0; // after the full save
    int64_t Size = 0;      // after the overwrite of half
    double PeakMB = 0;
};

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string base = ((argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path()) / "kavro-bench-store-XXXXXX").string();
    if (!mkdtemp(base.data()))
        return 1;
    const fs::path root(base);

    std::vector<Document> docs = makeDocuments(count);
    int64_t payload = 0;
    for (const auto& d : docs)
        payload += int64_t(d.Bytes.size());
    const int64_t rounded = inPages(docs);
    std::printf("%d documents of 1-4 KB, %.2f MB (%.2f MB in whole %lld-byte pages), %d rounds, in %s\n", count,
                double(payload) / 1e6, double(rounded) / 1e6, (long long)kPageData, rounds, root.c_str());

    std::vector<Way> ways = {containerWay(root / "site.qrz"), folderWay(root / "tree"), sqliteWay(root / "site.db")};
    std::vector<Figures> figures(ways.size());
    std::vector<double> opens;
    double closeAfterSave = 1e9;
    double openResident = 0; // memory the open container holds
    const std::vector<Document> original = docs;
    bool intact = true;
    for (int r = 0; r < rounds; ++r) {
        for (size_t w = 0; w < ways.size(); ++w) {
            Way& way = ways[w];
            Figures& f = figures[w];
            docs = original;
            f.Save = std::min(f.Save, secondsOf([&] { way.SaveAll(docs); }) / count);
            f.SizeSaved = way.Size();
            if (w == 0) {
                closeAfterSave = std::min(closeAfterSave, containerClose);
                // Opening the full container, alone.
                const QString name = QString::fromStdString((root / "site.qrz").string());
                for (int i = 0; i < 10; ++i) {
                    const double before = residentMegabytes();
                    TIFileManager layer;
                    opens.push_back(secondsOf([&] {
                        if (layer.SetWorkingSFS(name).Status != fmsDone)
                            std::exit(1);
                    }));
                    openResident = std::max(openResident, residentMegabytes() - before);
                }
            }
            uint64_t h = 0;
            f.Load = std::min(f.Load, secondsOf([&] { h = way.LoadAll(docs); }) / count);
            intact = intact && h == expectedDigest(docs);
            rewriteHalf(docs, uint32_t(r + 1));
            f.Overwrite = std::min(f.Overwrite, secondsOf([&] { way.SaveHalf(docs); }) / ((count + 1) / 2));
            intact = intact && way.LoadAll(docs) == expectedDigest(docs);
            f.Size = way.Size();
            f.PeakMB = peakMegabytes();
        }
    }

    const int64_t roundedEnd = inPages(docs);
    std::sort(opens.begin(), opens.end());
    const Figures& c = figures[0];
    const Figures& t = figures[1];
    const Figures& s = figures[2];
    std::printf("\nbest of %d rounds, microseconds per document\n", rounds);
    std::printf("  %-12s %9s %9s %11s %10s %10s %13s\n", "", "save", "load", "overwrite", "saved MB", "at end MB",
                "peak RSS MB");
    for (size_t w = 0; w < ways.size(); ++w)
        std::printf("  %-12s %9.1f %9.1f %11.1f %10.2f %10.2f %13.1f\n", ways[w].Name, figures[w].Save * 1e6,
                    figures[w].Load * 1e6, figures[w].Overwrite * 1e6, double(figures[w].SizeSaved) / 1e6,
                    double(figures[w].Size) / 1e6, figures[w].PeakMB);
    std::printf("  (peak RSS is the process's peak so far, measured after each way in this order)\n");
    std::printf("\ncontainer / folder tree: save %.2fx, load %.2fx, overwrite %.2fx\n", c.Save / t.Save,
                c.Load / t.Load, c.Overwrite / t.Overwrite);
    std::printf("container / SQLite:      save %.2fx, load %.2fx, overwrite %.2fx\n", c.Save / s.Save,
                c.Load / s.Load, c.Overwrite / s.Overwrite);
    std::printf("closing the container after the full save (it flushes to the disk): %.1f ms, %.1f us a "
                "document of its save time\n",
                closeAfterSave * 1e3, closeAfterSave * 1e6 / count);
    std::printf("container size / documents in whole pages: %.2fx after the full save, %.2fx after the "
                "overwrite of half\n",
                double(c.SizeSaved) / double(rounded), double(c.Size) / double(roundedEnd));
    std::printf("opening the full container: best %.2f ms, median %.2f ms, worst %.2f ms; it then holds %.1f MB "
                "more resident memory\n",
                opens.front() * 1e3, opens[opens.size() / 2] * 1e3, opens.back() * 1e3, openResident);

    std::printf("\ngoals\n");
    std::printf("  save within 1.5x of the folder tree     %s\n", verdict(c.Save <= 1.5 * t.Save));
    std::printf("  load within 1.5x of the folder tree     %s\n", verdict(c.Load <= 1.5 * t.Load));
    std::printf("  save faster than SQLite                 %s\n", verdict(c.Save < s.Save));
    std::printf("  size at most 1.3x the documents' pages  %s\n",
                verdict(double(c.SizeSaved) <= 1.3 * double(rounded) && double(c.Size) <= 1.3 * double(roundedEnd)));
    std::printf("  opening under 50 ms                     %s\n", verdict(opens[opens.size() / 2] < 0.050));
    std::printf("every document read back %s\n", intact ? "intact" : "DAMAGED");
    fs::remove_all(root);
    return intact ? 0 : 1;
}
