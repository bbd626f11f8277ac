// The store against its peers: the same website documents saved, loaded and
// half overwritten through the file layer into one container, as plain files
// in a folder tree on the same disk (no fsync, the reference), and in SQLite
// (one table, path primary key, blob; one transaction per save) both as set
// up so far (synchronous=OFF, rollback journal) and in WAL mode
// (journal_mode=WAL, synchronous=NORMAL). Every figure is the median of the
// rounds with their spread (lowest-highest), its ratio to the folder tree and
// the goal it is held against.
//
// Opening the container is timed in a fresh process each time (this program
// run again with --open), so no cache of this process helps it; the same
// child reports the heap the open container holds. Last, 2,000 documents are
// edited at random for 30 rounds to see whether the container keeps growing.
//
//   bench_store [document counts, comma-separated] [rounds] [work folder]
//   default: 10000,100000 documents, 5 rounds, the temporary folder
#include "base/Stream.h"
#include "store/IFileManager.h"

#include <QString>

#include <malloc.h>
#include <sqlite3.h>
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

namespace {

constexpr int64_t kPageData = 4064; // a page's data bytes

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median and spread of a set of measurements.
struct Spread {
    double Median = 0, Low = 0, High = 0;
};

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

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

// ---- the ways ----

struct Way {
    std::string Name;
    std::function<void()> Clear;                                   // removes the store, untimed
    std::function<void(const std::vector<Document>&)> SaveAll;     // into a fresh store
    std::function<uint64_t(const std::vector<Document>&)> LoadAll; // digest of what was read
    std::function<void(const std::vector<Document>&)> SaveHalf;    // every second document
    std::function<int64_t()> Size;
};

void saveIntoContainer(const QString& name, const std::vector<Document>& docs, size_t step)
{
    // Closing (which flushes the file to the disk) is part of the save.
    TIFileManager layer;
    if (layer.SetWorkingSFS(name).Status != fmsDone)
        std::exit(1);
    for (size_t i = 0; i < docs.size(); i += step) {
        TMemoryStream stream(docs[i].Bytes);
        if (layer.Save(stream, QString::fromStdString(docs[i].Store)).Status != fmsDone)
            std::exit(1);
    }
}

Way containerWay(const fs::path& file)
{
    const QString name = QString::fromStdString(file.string());
    return {"container", [=] { fs::remove(file); },
            [=](const std::vector<Document>& docs) { saveIntoContainer(name, docs, 1); },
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
            [=](const std::vector<Document>& docs) { saveIntoContainer(name, docs, 2); },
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

Way sqliteWay(const fs::path& file, bool wal)
{
    auto open = [file, wal] {
        sqlite3* db = nullptr;
        sqliteCheck(sqlite3_open(file.c_str(), &db), db);
        const char* setup = wal ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF";
        sqliteCheck(sqlite3_exec(db, setup, nullptr, nullptr, nullptr), db);
        return db;
    };
    auto save = [open](const std::vector<Document>& docs, size_t step) {
        sqlite3* db = open();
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
    auto remove = [file] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(file.string() + suffix);
    };
    return {wal ? "SQLite WAL" : "SQLite", remove, [=](const std::vector<Document>& docs) { save(docs, 1); },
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

// Heap bytes in use now (small blocks and mapped ones).
int64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

// The child: opens the container once, prints the seconds it took and the
// heap the open container holds, and closes it.
int openChild(const char* file)
{
    const QString name = QString::fromLocal8Bit(file);
    malloc_trim(0);
    const int64_t before = heapInUse();
    auto layer = std::make_unique<TIFileManager>();
    const double seconds = secondsOf([&] {
        if (layer->SetWorkingSFS(name).Status != fmsDone || !layer->Container())
            std::exit(1);
    });
    const int64_t held = heapInUse() - before;
    std::printf("%.9f %lld\n", seconds, (long long)held);
    return 0;
}

struct OpenFigures {
    std::vector<double> Seconds;
    std::vector<double> Bytes;
};

void openInFreshProcess(const fs::path& file, OpenFigures& figures)
{
    const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' --open '" + file.string() + "'";
    FILE* child = popen(command.c_str(), "r");
    double seconds = 0;
    long long bytes = 0;
    const bool read = child && std::fscanf(child, "%lf %lld", &seconds, &bytes) == 2;
    if (!child || pclose(child) != 0 || !read) {
        std::fprintf(stderr, "opening %s in a fresh process failed\n", file.c_str());
        std::exit(1);
    }
    figures.Seconds.push_back(seconds);
    figures.Bytes.push_back(double(bytes));
}

// ---- one document count ----

struct WayFigures {
    std::vector<double> Save, Load, Overwrite; // seconds per document, one a round
    int64_t SizeSaved = 0; // after the full save
    int64_t Size = 0;      // after the overwrite of half
};

struct CountFigures {
    int Count = 0;
    std::vector<WayFigures> Ways;
    OpenFigures Open;
    int64_t Rounded = 0, RoundedEnd = 0;
    bool Intact = true;
};

void printRow(const char* label, const Spread& s, double reference, const char* unit, double scale)
{
    std::printf("    %-12s %9.1f %s  (%.1f-%.1f)  %5.2fx\n", label, s.Median * scale, unit, s.Low * scale, s.High * scale,
                s.Median / reference);
}

CountFigures runCount(int count, int rounds, const fs::path& root)
{
    CountFigures result;
    result.Count = count;
    std::vector<Document> docs = makeDocuments(count);
    int64_t payload = 0;
    for (const auto& d : docs)
        payload += int64_t(d.Bytes.size());
    result.Rounded = inPages(docs);
    std::printf("\n== %d documents of 1-4 KB, %.2f MB (%.2f MB in whole %lld-byte pages), %d rounds\n", count,
                double(payload) / 1e6, double(result.Rounded) / 1e6, (long long)kPageData, rounds);
    std::fflush(stdout);

    const fs::path container = root / "site.qrz";
    std::vector<Way> ways = {containerWay(container), folderWay(root / "tree"), sqliteWay(root / "site.db", false),
                             sqliteWay(root / "wal.db", true)};
    result.Ways.resize(ways.size());
    const std::vector<Document> original = docs;
    for (int r = 0; r < rounds; ++r) {
        for (size_t w = 0; w < ways.size(); ++w) {
            Way& way = ways[w];
            WayFigures& f = result.Ways[w];
            docs = original;
            way.Clear();
            ::sync();  // what the last way left unwritten must not slow this one
            f.Save.push_back(secondsOf([&] { way.SaveAll(docs); }) / count);
            f.SizeSaved = way.Size();
            if (w == 0)
                for (int i = 0; i < 3; ++i)
                    openInFreshProcess(container, result.Open);
            uint64_t h = 0;
            f.Load.push_back(secondsOf([&] { h = way.LoadAll(docs); }) / count);
            result.Intact = result.Intact && h == expectedDigest(docs);
            rewriteHalf(docs, uint32_t(r + 1));
            f.Overwrite.push_back(secondsOf([&] { way.SaveHalf(docs); }) / ((count + 1) / 2));
            result.Intact = result.Intact && way.LoadAll(docs) == expectedDigest(docs);
            f.Size = way.Size();
        }
    }
    result.RoundedEnd = inPages(docs);
    for (Way& way : ways)
        way.Clear();

    const WayFigures& tree = result.Ways[1];
    const Spread treeSave = spreadOf(tree.Save), treeLoad = spreadOf(tree.Load),
                 treeOverwrite = spreadOf(tree.Overwrite);
    std::printf("  median of %d rounds (lowest-highest), and the ratio to the folder tree\n", rounds);
    for (const auto& [title, pick, reference] :
         {std::tuple{"save, us a document", &WayFigures::Save, treeSave.Median},
          std::tuple{"load, us a document", &WayFigures::Load, treeLoad.Median},
          std::tuple{"overwrite, us a document", &WayFigures::Overwrite, treeOverwrite.Median}}) {
        std::printf("  %s\n", title);
        for (size_t w = 0; w < ways.size(); ++w)
            printRow(ways[w].Name.c_str(), spreadOf(result.Ways[w].*pick), reference, "us", 1e6);
    }
    std::printf("  size after the full save and after the overwrite of half, MB, and the ratio to the documents "
                "in whole pages\n");
    for (size_t w = 0; w < ways.size(); ++w)
        std::printf("    %-12s %9.2f  %5.2fx   %9.2f  %5.2fx\n", ways[w].Name.c_str(),
                    double(result.Ways[w].SizeSaved) / 1e6, double(result.Ways[w].SizeSaved) / double(result.Rounded),
                    double(result.Ways[w].Size) / 1e6, double(result.Ways[w].Size) / double(result.RoundedEnd));
    const Spread open = spreadOf(result.Open.Seconds);
    const Spread held = spreadOf(result.Open.Bytes);
    std::printf("  opening the container in a fresh process, %zu times: %.2f ms (%.2f-%.2f); the open container "
                "holds %.1f MB, %.0f bytes a document\n",
                result.Open.Seconds.size(), open.Median * 1e3, open.Low * 1e3, open.High * 1e3, held.Median / 1e6,
                held.Median / count);
    std::fflush(stdout);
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

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--open")
        return openChild(argv[2]);

    std::vector<int> counts;
    {
        std::stringstream list(argc > 1 ? argv[1] : "10000,100000");
        for (std::string item; std::getline(list, item, ',');)
            if (std::atoi(item.c_str()) > 0)
                counts.push_back(std::atoi(item.c_str()));
    }
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    std::string base = ((argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path()) / "kavro-bench-store-XXXXXX").string();
    if (counts.empty() || !mkdtemp(base.data()))
        return 1;
    const fs::path root(base);
    std::printf("store benchmark in %s; the folder tree is the reference of every ratio\n", root.c_str());

    std::vector<CountFigures> all;
    for (int count : counts)
        all.push_back(runCount(count, rounds, root));
    const EditFigures edits = runEdits(2000, 30, root);
    std::printf("\n== 2000 documents, 30 rounds each rewriting a random quarter at random sizes\n");
    std::printf("  container size: %.2f MB saved, %.2f MB after the first round, %.2f MB after the last "
                "(%.2fx the documents in whole pages)\n",
                double(edits.Saved) / 1e6, double(edits.AfterFirst) / 1e6, double(edits.AfterLast) / 1e6,
                double(edits.AfterLast) / double(edits.Rounded));

    std::printf("\ngoals (figure, goal, verdict)\n");
    bool intact = true;
    for (const CountFigures& c : all) {
        intact = intact && c.Intact;
        const double save = spreadOf(c.Ways[0].Save).Median, load = spreadOf(c.Ways[0].Load).Median;
        const double treeSave = spreadOf(c.Ways[1].Save).Median, treeLoad = spreadOf(c.Ways[1].Load).Median;
        const double walSave = spreadOf(c.Ways[3].Save).Median;
        const double open = spreadOf(c.Open.Seconds).Median;
        const double held = spreadOf(c.Open.Bytes).Median / c.Count;
        const double openGoal = c.Count <= 10000 ? 0.030 : 0.150;
        const double sizeRatio = double(c.Ways[0].Size) / double(c.RoundedEnd);
        std::printf("  %d documents\n", c.Count);
        std::printf("    save / folder tree            %6.2fx   <= 1.20x   %s\n", save / treeSave,
                    verdict(save <= 1.2 * treeSave));
        std::printf("    save / SQLite WAL             %6.2fx   <= 1.00x   %s\n", save / walSave,
                    verdict(save <= walSave));
        std::printf("    load / folder tree            %6.2fx   <= 1.20x   %s\n", load / treeLoad,
                    verdict(load <= 1.2 * treeLoad));
        std::printf("    opening, fresh process        %6.1f ms  < %.0f ms   %s\n", open * 1e3, openGoal * 1e3,
                    verdict(open < openGoal));
        std::printf("    held open, bytes a document   %6.0f    <= 200     %s\n", held, verdict(held <= 200));
        std::printf("    size after half overwritten   %6.2fx   <= 2.40x   %s   (of the documents in whole pages)\n",
                    sizeRatio, verdict(sizeRatio <= 2.4));
    }
    // Cost per document at the largest count against the smallest.
    if (all.size() > 1) {
        const CountFigures& small = all.front();
        const CountFigures& large = all.back();
        for (const auto& [what, pick] : {std::pair{"save", &WayFigures::Save}, std::pair{"load", &WayFigures::Load}}) {
            const double ratio =
                spreadOf(large.Ways[0].*pick).Median / spreadOf(small.Ways[0].*pick).Median;
            std::printf("  %s a document at %d / at %d    %6.2fx   <= 1.30x   %s\n", what, large.Count, small.Count,
                        ratio, verdict(ratio <= 1.3));
        }
    }
    const double growth = double(edits.AfterLast) / double(edits.AfterFirst) - 1;
    std::printf("  growth over 30 rounds of edits   %5.1f %%   <= 10 %%    %s   (last round against the first)\n",
                growth * 100, verdict(growth <= 0.10));
    std::printf("every document read back %s\n", intact ? "intact" : "DAMAGED");
    fs::remove_all(root);
    return intact ? 0 : 1;
}
