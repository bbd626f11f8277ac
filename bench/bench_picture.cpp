// Rendering a 4000 x 3000 JPEG photograph to a 510 pixel wide picture with a
// soft shadow, side by side with ImageMagick's Lanczos resize of the same
// file on one thread, in turns (ours, ImageMagick, ours, ...): the median
// wall and processor time of each, their ratios and the goal.
//
//   bench_picture [rounds]   (8 by default)
//
// Then the quality of what a page publishes from the same photograph, as
// PSNR against ImageMagick's Lanczos resize of the photograph to the same
// size (over the picture, the shadow's margin left out): the rendered
// picture; the JPEG the picture block stores of it; and the same when the
// photograph first became the page's original as an inserted picture does
// (1024 wide, JPEG). ImageMagick runs each road with the same sizes and
// qualities beside it. Last, the render against the render of the same
// photograph decoded at full size (a lossless copy of its full decode), as
// the photograph is decoded at a reduced scale where it is shown smaller.
#include "bench/BenchReport.h"

#include "controls/PictureControl.h"
#include "model/PageConstants.h"
#include "model/PictureEffect.h"
#include "platform/picture/PictureCodec.h"
#include "platform/picture/PictureHelpers.h"

#include "tests/support/PictureBytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace kavro::bench;

const char* const kImageMagick = "/usr/bin/convert";
constexpr int kWidth = 510;

QTemporaryDir* tempDir;
QByteArray jpeg;
QString jpegPath;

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

// Processor seconds, user and system, of this process or of its children
// that have ended.
double processorSeconds(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// One round of a side: its wall and processor seconds.
struct Round {
    double Wall = 0, Processor = 0;
};

template <typename F>
Round timed(int who, F work)
{
    const double cpu = processorSeconds(who);
    Round round;
    round.Wall = SecondsOf(work);
    round.Processor = processorSeconds(who) - cpu;
    return round;
}

bool imageMagickResize()
{
    return imageMagick({jpegPath, QStringLiteral("-filter"), QStringLiteral("Lanczos"), QStringLiteral("-resize"),
                        QStringLiteral("%1x").arg(kWidth), QStringLiteral("null:")});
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
    table.Row("rendered picture (Lanczos3)", Single(test::Psnr(rendered, reference, QPoint(margin, margin))), kDb, 0,
              {AtLeast(45)});
    const std::string jpegText = "JPEG " + stored.toStdString();
    const double ours = test::Psnr(ourJpeg, reference, QPoint(margin, margin)), theirs = test::Psnr(theirJpeg, reference);
    table.Row("stored " + jpegText, Single(ours), kDb, 0);
    table.Reference("ImageMagick, " + jpegText, Single(theirs), kDb);
    const std::string road = "original " + std::to_string(originalPicture.width()) + " wide JPEG " +
                             std::to_string(pagelayout::kOriginalJpegQuality);
    const double oursRoad = test::Psnr(ourPublished, reference, QPoint(margin, margin));
    const double theirsRoad = test::Psnr(theirPublished, reference);
    table.Row("stored " + jpegText + ", " + road, Single(oursRoad), kDb, 0);
    table.Reference("ImageMagick, the same road", Single(theirsRoad), kDb);
    std::printf("  ours against ImageMagick's: %+.2f dB stored, %+.2f dB via the inserted original\n", ours - theirs,
                oursRoad - theirsRoad);

    // The same render from the photograph's full decode, kept losslessly so
    // that it is decoded at full size whatever its size.
    QImage fromFull;
    kavro::TIPictureEffectInfo fullInfo;
    if (!render(fromFull, fullInfo, kavro::SavePng(kavro::LoadPicture(jpeg), 1)) || fromFull.size() != rendered.size()) {
        std::printf("\nrender against the full decode's: not measured (rendering failed)\n");
        return;
    }
    Table full("the render against the render of the photograph's full-size decode, over the whole canvas");
    full.Row("rendered picture, against the full decode's", Single(test::Psnr(rendered, fromFull)), kDb, 0,
             {AtLeast(45)});
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kavro::bench::Watchdog::Start(argv[0], 1800);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    QTemporaryDir dir;
    tempDir = &dir;
    makePhotograph();
    if (!QFile::exists(QString::fromLatin1(kImageMagick))) {
        std::fprintf(stderr, "bench_picture: ImageMagick is not installed\n");
        return 1;
    }
    // One of each first, so that neither pays for a cold start.
    QImage target;
    kavro::TIPictureEffectInfo info;
    if (!render(target, info) || !imageMagickResize()) {
        std::fprintf(stderr, "bench_picture: a render failed\n");
        return 1;
    }
    std::vector<double> oursWall, oursCpu, theirsWall, theirsCpu;
    for (int r = 0; r < rounds; ++r) {
        const Round ours = timed(RUSAGE_SELF, [&] { render(target, info); });
        const Round theirs = timed(RUSAGE_CHILDREN, [] { imageMagickResize(); });
        oursWall.push_back(ours.Wall);
        oursCpu.push_back(ours.Processor);
        theirsWall.push_back(theirs.Wall);
        theirsCpu.push_back(theirs.Processor);
    }
    const Spread imWall = SpreadOf(theirsWall), imCpu = SpreadOf(theirsCpu);
    Table table("4000 x 3000 JPEG to 510 pixels wide, " + std::to_string(rounds)
                + " rounds of each in turns; the reference is ImageMagick's Lanczos resize, one thread");
    table.Row("render with soft shadow, wall time", SpreadOf(oursWall), kMs, imWall.Median, {RatioAtMost(0.35)});
    table.Reference("ImageMagick, wall time", imWall, kMs);
    table.Row("render with soft shadow, processor time", SpreadOf(oursCpu), kMs, imCpu.Median, {RatioAtMost(0.35)});
    table.Reference("ImageMagick, processor time", imCpu, kMs);
    reportQuality();
    return 0;
}
