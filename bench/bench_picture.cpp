// Rendering a 4000 x 3000 JPEG photograph to a 510 pixel wide picture with a
// soft shadow, side by side with ImageMagick's Lanczos resize of the same
// file on one thread: the median time of each, their ratio and its goal.
//
// Then the quality of what a page publishes from the same photograph, as
// PSNR against ImageMagick's Lanczos resize of the photograph to the same
// size (over the picture, the shadow's margin left out): the rendered
// picture; the JPEG the picture block stores of it; and the same when the
// photograph first became the page's original as an inserted picture does
// (1024 wide, JPEG). ImageMagick runs each road with the same sizes and
// qualities beside it.
#include "bench/BenchReport.h"

#include "controls/PictureControl.h"
#include "model/PageConstants.h"
#include "model/PictureEffect.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/PictureHelpers.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

using namespace kavro::bench;

const char* const kImageMagick = "/usr/bin/convert";
constexpr int kWidth = 510;

QTemporaryDir* tempDir;
QByteArray jpeg;
QString jpegPath;
std::vector<double> oursRounds, imageMagickRounds;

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

kavro::TIPictureEffectInfo softShadow()
{
    kavro::TIPictureEffectInfo style;
    style.DropShadowStyle = kavro::dssSoft;
    style.DropShadowWidth = kavro::DropShadowParams(kavro::dssSoft).Width;
    style.DropShadowIntensity = kavro::DropShadowParams(kavro::dssSoft).Intensity;
    return style;
}

// A picture rendered as a page's 510-pixel column shows it.
bool render(QImage& target, kavro::TIPictureEffectInfo& info, const QByteArray& picture = jpeg)
{
    info = softShadow();
    kavro::TMemoryStream stream;
    stream.WriteBuffer(picture.constData(), picture.size());
    return kavro::RenderPictureEffect(target, info, &stream, kWidth + kavro::GetDecorationSize(info)) &&
           info.CurrentW == kWidth;
}

// The photograph as the page keeps it when the user inserts it.
QByteArray inserted()
{
    kavro::TMemoryStream stream;
    stream.WriteBuffer(jpeg.constData(), jpeg.size());
    QString format = QStringLiteral(".jpg");
    int w = 0, h = 0;
    if (!kavro::NormalizePicture(&stream, format, format, kavro::pagelayout::kOriginalMaxWidth,
                                 kavro::pagelayout::kOriginalJpegQuality, w, h))
        return {};
    QByteArray bytes(int(stream.GetSize()), Qt::Uninitialized);
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

QProcessEnvironment oneThread()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    return env;
}

bool imageMagick(const QStringList& arguments)
{
    QProcess im;
    im.setProcessEnvironment(oneThread());
    im.start(QString::fromLatin1(kImageMagick), arguments);
    return im.waitForFinished(120000) && im.exitStatus() == QProcess::NormalExit && im.exitCode() == 0;
}

void BM_RenderSoftShadow(benchmark::State& state)
{
    for (auto _ : state) {
        RoundTimer round(oursRounds);
        kavro::TIPictureEffectInfo info;
        QImage target;
        if (!render(target, info))
            state.SkipWithError("rendering failed");
        benchmark::DoNotOptimize(target);
    }
}

void BM_ImageMagickResize(benchmark::State& state)
{
    if (!QFile::exists(QString::fromLatin1(kImageMagick))) {
        state.SkipWithError("ImageMagick is not installed");
        return;
    }
    for (auto _ : state) {
        RoundTimer round(imageMagickRounds);
        if (!imageMagick({jpegPath, QStringLiteral("-filter"), QStringLiteral("Lanczos"), QStringLiteral("-resize"),
                          QStringLiteral("%1x").arg(kWidth), QStringLiteral("null:")}))
            state.SkipWithError("ImageMagick failed");
    }
}

BENCHMARK(BM_RenderSoftShadow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_ImageMagickResize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Over the colour channels of the w x h picture at (ax, ay) in a and (0, 0) in b.
double psnr(const QImage& a, int ax, int ay, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const QRgb p = a.pixel(ax + x, ay + y), q = b.pixel(x, y);
            const int d[3] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
            for (int v : d)
                sum += double(v) * v;
        }
    const double mse = sum / (3.0 * b.width() * b.height());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

QImage readImage(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? kavro::LoadPicture(f.readAll()) : QImage();
}

void reportQuality()
{
    QImage rendered, renderedFromOriginal;
    kavro::TIPictureEffectInfo info, infoFromOriginal;
    const QByteArray original = inserted();
    if (!render(rendered, info) || !render(renderedFromOriginal, infoFromOriginal, original) ||
        infoFromOriginal.CurrentH != info.CurrentH || !QFile::exists(QString::fromLatin1(kImageMagick))) {
        std::printf("\npicture quality: not measured (rendering failed or ImageMagick missing)\n");
        return;
    }
    // The picture sits inside the shadow's margin, which the shadow only
    // fills to the right and below.
    const int margin = kavro::GetDecorationSize(info) / 2;
    const int w = info.CurrentW, h = info.CurrentH;
    const QString stored = QString::number(kavro::picturedoc::kJpegQuality);
    const QImage originalPicture = kavro::LoadPicture(original);
    const QString file[] = {tempDir->filePath(QStringLiteral("im.png")), tempDir->filePath(QStringLiteral("im.jpg")),
                            tempDir->filePath(QStringLiteral("im-original.jpg")),
                            tempDir->filePath(QStringLiteral("im-published.jpg"))};
    auto resize = [](const QString& from, int width, int height) {
        return QStringList{from, QStringLiteral("-filter"), QStringLiteral("Lanczos"), QStringLiteral("-resize"),
                           QStringLiteral("%1x%2!").arg(width).arg(height)};
    };
    const bool ran =
        imageMagick(resize(jpegPath, w, h) << QStringLiteral("PNG24:") + file[0]) &&
        imageMagick(resize(jpegPath, w, h) << QStringLiteral("-quality") << stored << file[1]) &&
        imageMagick(resize(jpegPath, originalPicture.width(), originalPicture.height())
                    << QStringLiteral("-quality") << QString::number(kavro::pagelayout::kOriginalJpegQuality)
                    << file[2]) &&
        imageMagick(resize(file[2], w, h) << QStringLiteral("-quality") << stored << file[3]);
    if (!ran) {
        std::printf("\npicture quality: ImageMagick failed\n");
        return;
    }
    const QImage reference = readImage(file[0]), theirJpeg = readImage(file[1]), theirPublished = readImage(file[3]);
    const QImage ourJpeg = kavro::LoadPicture(kavro::SaveJpeg(rendered, kavro::picturedoc::kJpegQuality));
    const QImage ourPublished =
        kavro::LoadPicture(kavro::SaveJpeg(renderedFromOriginal, kavro::picturedoc::kJpegQuality));
    if (reference.size() != QSize(w, h) || theirJpeg.size() != QSize(w, h) || theirPublished.size() != QSize(w, h) ||
        ourJpeg.size() != rendered.size() || ourPublished.size() != rendered.size()) {
        std::printf("\npicture quality: the pictures differ in size\n");
        return;
    }
    using namespace kavro;
    Table table(QStringLiteral("picture quality at %1 x %2 from the 4000 x 3000 photograph: PSNR against "
                               "ImageMagick's Lanczos resize of it (higher is closer)")
                    .arg(w)
                    .arg(h)
                    .toStdString());
    // The resample test holds our Lanczos3 to 35 dB of ImageMagick's.
    table.Row("rendered picture (Lanczos3)", Single(psnr(rendered, margin, margin, reference)), kDb, 0,
              {AtLeast(35)});
    const std::string jpegText = "JPEG " + stored.toStdString();
    const double ours = psnr(ourJpeg, margin, margin, reference), theirs = psnr(theirJpeg, 0, 0, reference);
    table.Row("stored " + jpegText, Single(ours), kDb, 0);
    table.Reference("ImageMagick, " + jpegText, Single(theirs), kDb);
    const std::string road = "original " + std::to_string(originalPicture.width()) + " wide JPEG " +
                             std::to_string(pagelayout::kOriginalJpegQuality);
    const double oursRoad = psnr(ourPublished, margin, margin, reference);
    const double theirsRoad = psnr(theirPublished, 0, 0, reference);
    table.Row("stored " + jpegText + ", " + road, Single(oursRoad), kDb, 0);
    table.Reference("ImageMagick, the same road", Single(theirsRoad), kDb);
    std::printf("  ours against ImageMagick's: %+.2f dB stored, %+.2f dB via the inserted original\n", ours - theirs,
                oursRoad - theirsRoad);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    tempDir = &dir;
    makePhotograph();
    RoundsReporter reporter;
    if (RunBenchmarks(argc, argv, reporter) != 0)
        return 1;
    const Spread im = SpreadOf(imageMagickRounds);
    Table table("4000 x 3000 JPEG to 510 pixels wide, time of each round");
    table.Row("render with soft shadow", SpreadOf(oursRounds), kMs, im.Median, {RatioAtMost(1.0)});
    table.Reference("ImageMagick Lanczos resize, one thread", im, kMs);
    reportQuality();
    return 0;
}
