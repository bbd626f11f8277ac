// Saving a theme whose 762-pixel banner holds five layers (three pictures,
// two texts) into a website container, and one repaint of the banner while
// a layer is dragged. Each runs beside its floor: encoding the flattened
// banner alone as JPEG, and painting the bare banner view with no layer.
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

using Clock = std::chrono::steady_clock;
double saveMs = 0, encodeMs = 0, dragMs = 0, bareMs = 0;

QByteArray photo(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * seed) & 255, (y * 3 + seed) & 255, ((x ^ y) + seed) & 255));
    return kavro::SavePng(image, 6);
}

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

double msPerIteration(Clock::time_point start, const benchmark::State& state)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / double(state.iterations());
}

void BM_SaveTheme(benchmark::State& state)
{
    QTemporaryDir dir;
    kavro::TIFileManager fm;
    fm.SetWorkingSFS(dir.filePath(QStringLiteral("site.qrz")));
    fm.CreateDir(QStringLiteral("\\Website1"));
    fm.CreateDir(QStringLiteral("\\Website1\\Themes"));
    kavro::TThemeBanner banner = fiveLayers();
    QString id, error;
    kavro::SaveThemeFolder(fm, QStringLiteral("1"), id, banner, error);  // numbers reserved once
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::SaveThemeFolder(fm, QStringLiteral("1"), id, banner, error));
    saveMs = msPerIteration(start, state);
}

void BM_EncodeBannerOnly(benchmark::State& state)
{
    const QImage flat = kavro::FlattenBanner(fiveLayers());
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::SaveJpeg(flat, 100));
    encodeMs = msPerIteration(start, state);
}

void dragRepaint(benchmark::State& state, bool layers, double& out)
{
    kavro::TThemeBanner banner = layers ? fiveLayers() : kavro::TThemeBanner();
    kavro::TBannerView view;
    view.SetBanner(&banner);
    view.show();
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        if (layers)
            view.MoveLayer(1, QPoint(kavro::kFrameLeft + (step++ % 40) * 5, 10));
        view.render(&target);
    }
    out = msPerIteration(start, state);
}

void BM_DragRepaint(benchmark::State& state) { dragRepaint(state, true, dragMs); }
void BM_BareViewRepaint(benchmark::State& state) { dragRepaint(state, false, bareMs); }

BENCHMARK(BM_SaveTheme)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBannerOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareViewRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("save theme (5 layers): %.2f ms (aim < 300), floor (banner JPEG only): %.2f ms\n", saveMs, encodeMs);
    std::printf("drag repaint: %.2f ms (aim < 16), floor (bare view): %.2f ms\n", dragMs, bareMs);
    return 0;
}
