// The first screen of a picture grid over a folder of 2,000 pictures, and
// opening the theme browser on a website with 50 themes. Each runs beside
// its floor: the system calls that list the folder with each entry's size
// and date (readdir and stat) sorted by date, and reading the 50 theme
// documents alone.
#include "bench/BenchReport.h"

#include "base/Stream.h"
#include "controls/PictureGrid.h"
#include "platform/picture/PictureCodec.h"
#include "store/IFileManager.h"
#include "themes/ThemeBanner.h"
#include "themes/ThemeBrowser.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;
// Holds milliseconds and is only ever raised, never reset, so after all repetitions it is the
// worst turn over every run; main scales it by 1e3 before putting it in the table.
double longestStepMs = 0;

// Each channel is masked to 0..255, so any seed gives a valid pixel; for example x=40 and seed=7
// give red (280 & 255) = 24. The image is encoded at quality 85.
QByteArray jpeg(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * seed) & 255, (y + seed) & 255, (x ^ y) & 255));
    return kavro::SaveJpeg(image, 85);
}

// The folder and its 2,000 files are made only on the first call and kept by the statics, so each
// benchmark that calls this before its timed loop pays nothing for them. Every file holds the same
// bytes, so only their names and dates differ.
QTemporaryDir& pictures()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        const QByteArray bytes = jpeg(640, 480, 7);
        for (int i = 0; i < 2000; ++i) {
            QFile f(dir.filePath(QString("photo%1.jpg").arg(i)));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        made = true;
    }
    return dir;
}

// Builds a website store in its own temporary directory with 50 themes, each saved as a theme
// document and a banner under the same folder path. Must checks each store step with the text
// given.
struct Website {
    QTemporaryDir dir;
    kavro::TIFileManager files;
    Website()
    {
        kavro::bench::Must(files.SetWorkingSFS(dir.filePath("site.qrs")).Status == kavro::fmsDone, "making the website");
        const QByteArray banner = jpeg(762, 110, 3);
        for (int i = 1; i <= 50; ++i) {
            kavro::TThemeBanner theme;
            theme.Texts.Name = QString("Theme %1").arg(i);
            theme.Texts.Author = "Bench";
            theme.Texts.Comment = "A theme among fifty.";
            const QString folder = QString("\\Website1\\Themes\\TH%1\\TH%1").arg(i);
            const QByteArray doc = kavro::WriteThemeDocument(theme);
            kavro::TMemoryStream a, b;
            a.Write(doc.constData(), doc.size());
            b.Write(banner.constData(), banner.size());
            kavro::bench::Must(files.Save(a, folder + ".xml").Status == kavro::fmsDone, "saving a theme document");
            kavro::bench::Must(files.Save(b, folder + ".jpg").Status == kavro::fmsDone, "saving a banner");
        }
    }
};

// The first call builds the site and later calls return the same one. The browser benchmark calls
// this inside its timed loop, so only its first iteration includes the building.
Website& website()
{
    static Website site;
    return site;
}

void BM_FirstScreenOf2000Pictures(benchmark::State& state)
{
    kavro::TIFileManager files;
    files.SetWorkingDir(pictures().path());
    kavro::TIPictureGrid grid;
    grid.SetFilters("jpg");
    grid.FileManager = &files;
    // The grid must be shown, so that repainting the viewport paints the thumbnails at this size.
    grid.resize(770, 419);
    grid.show();
    QApplication::processEvents();
    for (auto _ : state) {
        grid.PopulatePictures();
        grid.viewport()->repaint();
        // The count is set anew on each iteration, so the counter reports the last population.
        state.counters["items"] = grid.GetItemCount();
    }
    // The thumbnails on screen are then made one per turn of the event loop:
    // the longest turn is what the window waits at worst.
    while (grid.PendingThumbnails() > 0) {
        // This loop runs after the timed loop, so these turns count only toward longestStepMs and
        // not toward the benchmark's time.
        const auto t = Clock::now();
        QApplication::processEvents();
        longestStepMs = std::max(longestStepMs, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
}

void BM_ListFolderOnly(benchmark::State& state)
{
    const QByteArray folder = QFile::encodeName(pictures().path());
    struct Entry {
        std::string name;
        off_t size;
        time_t time;
    };
    for (auto _ : state) {
        std::vector<Entry> entries;
        DIR* dir = ::opendir(folder.constData());
        // If opendir fails the loop never starts and the list stays empty.
        while (const dirent* e = dir ? ::readdir(dir) : nullptr) {
            const std::string_view name(e->d_name);
            // Names shorter than four characters are skipped first, so the substr below never
            // starts before the beginning.
            if (name.size() < 4 || name.substr(name.size() - 4) != ".jpg")
                continue;
            struct stat st {};
            // Stat is taken relative to the open directory, so no full path has to be built for
            // each entry.
            if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0)
                entries.push_back({std::string(name), st.st_size, st.st_mtime});
        }
        if (dir)
            ::closedir(dir);
        // Newest first, by modification time.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
        benchmark::DoNotOptimize(entries);
    }
}

void BM_OpenBrowserWith50Themes(benchmark::State& state)
{
    kavro::TIFileManager clipart;
    for (auto _ : state) {
        // A new browser is built on each iteration, so its construction and first paint are timed
        // together.
        kavro::TThemeBrowser browser;
        browser.WebsiteID = "1";
        browser.SetMyComputerFolder(QString());
        browser.SetClipartFileManager(&clipart);
        browser.SetWebsiteFileManager(&website().files);
        browser.show();
        browser.repaint();
        browser.Grid(0)->viewport()->repaint();
        state.counters["cards"] = browser.Grid(0)->GetItemCount();
    }
}

void BM_Read50ThemeDocumentsOnly(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 1; i <= 50; ++i) {
            kavro::TMemoryStream s;
            // A failed read marks the benchmark as failed, but the loop keeps reading the
            // remaining documents.
            if (website().files.Load(s, QString("\\Website1\\Themes\\TH%1\\TH%1.xml").arg(i)).Status != kavro::fmsDone)
                state.SkipWithError("a theme document could not be read");
            benchmark::DoNotOptimize(s.GetSize());
        }
    }
}

BENCHMARK(BM_FirstScreenOf2000Pictures)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_ListFolderOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_OpenBrowserWith50Themes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_Read50ThemeDocumentsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed so the offscreen platform is chosen and widgets can
    // be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace kavro::bench;
    Watchdog::Start(argv[0], 1800);
    RoundsReporter reporter;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each runs beside its floor: the part of its work nothing can avoid.
    Table table("picture grid and theme browser, median of 5 repetitions; the reference is each one's floor");
    // The medians of the two floors are kept, because each one is the reference for the row it
    // sits beside.
    const Spread list = reporter.Of("BM_ListFolderOnly"), documents = reporter.Of("BM_Read50ThemeDocumentsOnly");
    table.Row("first screen of 2,000 pictures", reporter.Of("BM_FirstScreenOf2000Pictures"), kMs, list.Median,
              {Below(200)});
    table.Reference("listing the folder with sizes and dates", list, kMs);
    // The value comes from a single worst case rather than repetitions, so it has no median of its
    // own.
    table.Row("longest event-loop turn making thumbnails", Single(longestStepMs / 1e3), kMs, 0);
    table.Row("theme browser with 50 themes", reporter.Of("BM_OpenBrowserWith50Themes"), kMs, documents.Median,
              {Below(300)});
    table.Reference("reading the 50 theme documents only", documents, kMs);
    return 0;
}
