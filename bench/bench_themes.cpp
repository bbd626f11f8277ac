// Saving a theme whose 762-pixel banner holds five layers (three pictures,
// two texts) into a website container, and one repaint of the banner while
// a layer is dragged. Each runs beside its floor: encoding the flattened
// banner alone as JPEG, and painting the bare banner view with no layer.
#include "bench/BenchReport.h"

#include "platform/picture/PictureCodec.h"
#include "store/IFileManager.h"
#include "themes/BannerView.h"
#include "themes/ThemeFiles.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

// Fills every pixel from x, y and seed, so each seed gives different PNG bytes; for example seed 7
// at x 10, y 0 gives red 70, green 7 and blue 17.
QByteArray photo(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * seed) & 255, (y * 3 + seed) & 255, ((x ^ y) + seed) & 255));
    return kavro::SavePng(image, 6);
}

// Builds three 900×400 picture layers at x offsets kFrameLeft, +200 and +400 and y 0, 10 and 20,
// then two text layers at x 40 and 340.
kavro::TThemeBanner fiveLayers()
{
    kavro::TThemeBanner banner;
    banner.FrameTop = 200;
    for (int i = 0; i < 3; ++i) {
        kavro::TBannerLayer layer;
        layer.Pos = QPoint(kavro::kFrameLeft + 200 * i, 10 * i);
        layer.Picture = std::make_unique<kavro::TThemePictureItem>();
        layer.Picture->OriginalPicture = photo(900, 400, 7 + i);
        layer.Picture->OriginalPicFormat = ".png";
        banner.Layers.push_back(std::move(layer));
        // Runs after push_back because it takes the banner and the new layer's index, LayerCount()
        // - 1; the moved-from local layer is not touched again.
        kavro::RefreshLayer(banner, banner.LayerCount() - 1);
    }
    for (int i = 0; i < 2; ++i) {
        kavro::TBannerLayer layer;
        layer.Pos = QPoint(40 + 300 * i, 60);
        layer.Size = QSize(0, 50);
        layer.Text = std::make_unique<kavro::TThemeTextItem>();
        layer.Text->Text = QStringLiteral("Garden notes");
        banner.Layers.push_back(std::move(layer));
        kavro::RefreshLayer(banner, banner.LayerCount() - 1);
    }
    return banner;
}

// Each timed save goes into a fresh website container in a temporary folder whose theme folder
// exists, so a failed setup is reported through Must rather than timed.
void BM_SaveTheme(benchmark::State& state)
{
    QTemporaryDir dir;
    kavro::TIFileManager fm;
    kavro::bench::Must(fm.SetWorkingSFS(dir.filePath(QStringLiteral("site.qrz"))).Status == kavro::fmsDone,
                       "making the website");
    kavro::bench::Must(fm.CreateDir(QStringLiteral("\\Website1\\Themes")).Status == kavro::fmsDone,
                       "making its theme folder");
    kavro::TThemeBanner banner = fiveLayers();
    QString id, error;
    kavro::SaveThemeFolder(fm, QStringLiteral("1"), id, banner, error);  // numbers reserved once
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::SaveThemeFolder(fm, QStringLiteral("1"), id, banner, error));
}

// The banner is flattened once, outside the loop, so only the quality-100 JPEG encode is timed;
// this is the floor the save is compared against.
void BM_EncodeBannerOnly(benchmark::State& state)
{
    const QImage flat = kavro::FlattenBanner(fiveLayers());
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::SaveJpeg(flat, 100));
}

// The banner is declared before the view that holds a pointer to it, so it outlives the view; with
// no layers nothing moves and only the bare render is timed.
void dragRepaint(benchmark::State& state, bool layers)
{
    kavro::TThemeBanner banner = layers ? fiveLayers() : kavro::TThemeBanner();
    kavro::TBannerView view;
    view.SetBanner(&banner);
    view.show();
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        if (layers)
            view.MoveLayer(1, QPoint(kavro::kFrameLeft + (step++ % 40) * 5, 10));
        view.render(&target);
    }
}

void BM_DragRepaint(benchmark::State& state) { dragRepaint(state, true); }
void BM_BareViewRepaint(benchmark::State& state) { dragRepaint(state, false); }

// Five repetitions of at least 0.2 s of wall-clock time each give the five samples whose median
// the table reports.
BENCHMARK(BM_SaveTheme)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_EncodeBannerOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_DragRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_BareViewRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace kavro::bench;
    Watchdog::Start(argv[0], 1800);
    // Collects each benchmark's repetitions so Of() can return their spread by name.
    RoundsReporter reporter;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each runs beside its floor: the part of its work nothing can avoid.
    Table table("theme banner of five layers, 762 wide, median of 5 repetitions; the reference is each one's floor");
    const Spread encode = reporter.Of("BM_EncodeBannerOnly"), bare = reporter.Of("BM_BareViewRepaint");
    // Each row is judged against its floor's median, with an absolute bound: 300 ms to save, 16 ms
    // (about one frame at 60 Hz) to repaint.
    table.Row("saving the theme", reporter.Of("BM_SaveTheme"), kMs, encode.Median, {Below(300)});
    table.Reference("encoding the flattened banner only", encode, kMs);
    table.Row("repaint while dragging a layer", reporter.Of("BM_DragRepaint"), kMs, bare.Median, {Below(16)});
    table.Reference("repainting the bare view", bare, kMs);
    return 0;
}
