// Rendering a 4000 x 3000 JPEG photograph to a 510 pixel wide picture with a
// soft shadow, side by side with ImageMagick's Lanczos resize of the same
// file on one thread. Prints the ratio of the two times at the end.
#include "model/PictureEffect.h"
#include "platform/picture/PictureCodec.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

const char* const kImageMagick = "/usr/bin/convert";
constexpr int kWidth = 510;

QTemporaryDir* tempDir;
QByteArray jpeg;
QString jpegPath;
double oursMs = 0, imageMagickMs = 0;

// Shading, texture and grain, so the JPEG is as costly to decode as a photo.
void makePhotograph()
{
    QImage img(4000, 3000, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const double cy = std::cos(y / 71.0);
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const int r = int(128 + 90 * std::sin(x / 97.0) * cy) + grain;
            const int g = (x / 16 + y / 12) % 256;
            const int b = ((x ^ y) & 63) + 100 + grain;
            line[x] = qRgb(std::clamp(r, 0, 255), g, std::clamp(b, 0, 255));
        }
    }
    jpeg = kavro::SaveJpeg(img, 90);
    jpegPath = tempDir->filePath(QStringLiteral("photo.jpg"));
    QFile f(jpegPath);
    f.open(QIODevice::WriteOnly);
    f.write(jpeg);
}

void BM_RenderSoftShadow(benchmark::State& state)
{
    kavro::TIPictureEffectInfo style;
    style.DropShadowStyle = kavro::dssSoft;
    style.DropShadowWidth = kavro::DropShadowParams(kavro::dssSoft).Width;
    style.DropShadowIntensity = kavro::DropShadowParams(kavro::dssSoft).Intensity;
    const int maxWidth = kWidth + kavro::GetDecorationSize(style);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        kavro::TMemoryStream stream;
        stream.WriteBuffer(jpeg.constData(), jpeg.size());
        kavro::TIPictureEffectInfo info = style;
        QImage target;
        if (!kavro::RenderPictureEffect(target, info, &stream, maxWidth) ||
            info.CurrentW != kWidth)
            state.SkipWithError("rendering failed");
        benchmark::DoNotOptimize(target);
    }
    oursMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                 .count() / double(state.iterations());
}

void BM_ImageMagickResize(benchmark::State& state)
{
    if (!QFile::exists(QString::fromLatin1(kImageMagick))) {
        state.SkipWithError("ImageMagick is not installed");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QProcess im;
        im.setProcessEnvironment(env);
        im.start(QString::fromLatin1(kImageMagick),
                 {jpegPath, QStringLiteral("-filter"), QStringLiteral("Lanczos"),
                  QStringLiteral("-resize"), QStringLiteral("%1x").arg(kWidth),
                  QStringLiteral("null:")});
        if (!im.waitForFinished(120000) || im.exitCode() != 0)
            state.SkipWithError("ImageMagick failed");
    }
    imageMagickMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start)
                        .count() / double(state.iterations());
}

BENCHMARK(BM_RenderSoftShadow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_ImageMagickResize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    tempDir = &dir;
    makePhotograph();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (oursMs > 0 && imageMagickMs > 0)
        std::printf("render %.1f ms, ImageMagick %.1f ms: ours takes %.2f of ImageMagick's time\n",
                    oursMs, imageMagickMs, oursMs / imageMagickMs);
    return 0;
}
