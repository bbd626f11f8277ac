// Loading and saving a page of 10, 40 and 80 blocks from a website
// container through the page model, as the editor does when a page is
// opened and when everything of it is written again. Two of every three
// blocks are headings or text, every third a picture; the main column takes
// five of every eight blocks.
#include "base/Stream.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/PictureControl.h"
#include "controls/TextControl.h"
#include "platform/picture/PictureCodec.h"
#include "store/IFileManager.h"
#include "bench/BenchReport.h"
#include "bench/WidgetBenchmarks.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <memory>

namespace kavro {
namespace {

// One website container with a page model over a grid, holding three stored pages keyed by their
// block count; the temporary folder is declared first so that it exists before the file manager
// opens the container in it.
struct Site {
    QTemporaryDir dir;
    TIFileManager files;
    TGridLayer grid;
    TPageModel model{&grid};
    // Handed out by the random source as 1, 2, 3 and so on, so page and block ids come out the
    // same on every run.
    uint32_t next = 1;
    std::map<int, QString> pages; // blocks -> page number

    Site()
    {
        // The container has to be opened before its folder can be made and before the model is
        // given the file manager.
        bench::Must(files.SetWorkingSFS(dir.filePath("bench.qrz")).Status == fmsDone, "making the website");
        bench::Must(files.CreateDir("\\Website1").Status == fmsDone, "making its folder");
        model.SetFileManager(&files);
        model.SetRandomSource([this] { return next++; });
        model.WebsiteID = "1";
        grid.SetCellSpacing(5);
        grid.resize(800, 600);
        // Each pixel depends on x and y, so the 400 x 300 picture is not a single colour when it
        // is encoded as PNG.
        QImage image(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        const QByteArray png = SavePng(image, 6);
        // For 10 blocks, i runs from 4 to 9: 5 and 8 are pictures, 6 and 9 headings, 4 and 7 text;
        // i % 8 puts 4, 8 and 9 in column 0 and 5, 6 and 7 in column 1.
        for (const int blocks : {10, 40, 80}) {
            const QString id = model.CreatePage(QString(), "Page of blocks");
            // The new page brings four blocks.
            for (int i = 4; i < blocks; ++i) {
                const int col = (i % 8) < 5 ? 0 : 1;
                if (i % 3 == 2) {
                    TMemoryStream picture;
                    picture.WriteBuffer(png.constData(), png.size());
                    model.InsertPictureBlock(col, 1, false, nullptr, ".png", picture, -1);
                } else if (i % 3 == 0) {
                    model.InsertHeadingBlock(col, 1, false, "A heading of the page", -1);
                } else {
                    model.InsertTextBlock(col, 1, false,
                                          "Some text of a block that runs over a line or two, as "
                                          "the text of a page does, with a few more words.",
                                          -1);
                }
            }
            // Each page is stored and left before the next one is created, so the next page starts
            // from an empty grid.
            bench::Must(model.LeavePage(), "storing a page");
            pages[blocks] = id;
        }
    }
};

// A function-local static, built on the first call and shared by every benchmark, so making the
// website is never timed.
Site& site()
{
    static Site instance;
    return instance;
}

void BM_LoadPage(benchmark::State& state)
{
    Site& s = site();
    const QString id = s.pages.at(int(state.range(0)));
    for (auto _ : state) {
        s.model.LoadPage(id);
        // The content height is used so that the load and the layout it causes are not optimized
        // away.
        benchmark::DoNotOptimize(s.grid.ContentHeight());
    }
    if (!s.model.PageLoaded)
        state.SkipWithError("the page did not load");
    // The blocks sit in row 1; cells (0, 1) and (1, 1) hold the main and the side column.
    state.counters["blocks"] = s.grid.GetCell(0, 1)->Count() + s.grid.GetCell(1, 1)->Count();
    // Leaving the page frees the model for the next benchmark, which loads a page of its own.
    if (!s.model.LeavePage())
        state.SkipWithError("the page could not be left");
}
BENCHMARK(BM_LoadPage)->Arg(10)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5);

// Every block and the page document written again.
void BM_SavePage(benchmark::State& state)
{
    Site& s = site();
    // Loaded once, outside the timed loop.
    s.model.LoadPage(s.pages.at(int(state.range(0))));
    for (auto _ : state) {
        for (int col = 0; col < 2; ++col) {
            const TGridLayerCell* cell = s.grid.GetCell(col, 1);
            for (int i = 0; i < cell->Count(); ++i) {
                // Every block is marked modified or changed before its save, so each iteration
                // writes every block again.
                if (auto* text = dynamic_cast<TITextControl*>(cell->GetControl(i))) {
                    text->SetModified(true);
                    s.model.SaveTextBlock(text);
                } else if (auto* picture = dynamic_cast<TIPictureControl*>(cell->GetControl(i))) {
                    picture->SetChanged(true);
                    s.model.SavePictureBlock(picture);
                }
            }
        }
        s.model.SetPageModified(true);
        s.model.SavePage();
    }
    s.model.PreviewCurrent = true;
    if (!s.model.LeavePage())
        state.SkipWithError("the page could not be saved");
}
BENCHMARK(BM_SavePage)->Arg(10)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5);

} // namespace
} // namespace kavro

int main(int argc, char** argv)
{
    using namespace kavro::bench;
    RoundsReporter reporter;
    // The reporter collects each repetition under names such as "BM_LoadPage/10", which the table
    // rows below look up.
    kavro::RunWidgetBenchmarks(argc, argv, false, &reporter);
    // Only loading the full page has a goal; there is no reference to run
    // beside the page model.
    Table table("a page through the page model, from and to a website container, median of 5 repetitions");
    table.Row("load, 10 blocks", reporter.Of("BM_LoadPage/10"), kMs, 0);
    table.Row("load, 40 blocks", reporter.Of("BM_LoadPage/40"), kMs, 0);
    // Only the 80-block load carries a goal, under 100 ms.
    table.Row("load, 80 blocks", reporter.Of("BM_LoadPage/80"), kMs, 0, {Below(100)});
    for (const char* blocks : {"10", "40", "80"})
        table.Row(std::string("save, ") + blocks + " blocks", reporter.Of(std::string("BM_SavePage/") + blocks), kMs, 0);
    return 0;
}
