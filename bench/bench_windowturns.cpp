// The longest turn of the window's event loop while the user does something
// with an input at the program's limits, beside the same road with a small
// normal input: opening a website whose navigation bar holds 100,000
// entries (refused) and 4,000 (the most a bar may hold), and wearing a theme
// package of 32 banner items whose 8 pictures and their originals are 15.9
// MB each. A timer asks the loop to run every millisecond; the longest gap
// between two of its calls is the longest time the window could not answer.
// The wear is also timed as it ran before, on the window's thread, for the
// figure it replaces.
//
//   bench_windowturns [rounds]   (3 by default)
#include "bench/BenchReport.h"
#include "bench/BenchWindow.h"

#include "base/Stream.h"
#include "editor/MainForm.h"
#include "editor/ThemeEditing.h"
#include "editor/ThemePackage.h"
#include "model/ThemeImport.h"
#include "model/WebsiteLayout.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/richtext/RVFormat.h"
#include "platform/richtext/RVStyle.h"
#include "store/IFileManager.h"
#include "store/ReadCeilings.h"
#include "tests/support/ThemePackages.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace kavro {
namespace {

using Clock = std::chrono::steady_clock;

// Runs `work` from the event loop and returns the longest gap between two
// beats of a 1 ms timer while it ran, `work`'s own turn included.
double longestTurn(const std::function<void()>& work)
{
    double longest = 0;
    QEventLoop loop;
    QTimer beat;
    beat.setInterval(1);
    auto last = Clock::now();
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
    });
    beat.start();
    QTimer::singleShot(0, &loop, [&] {
        work();
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        loop.quit();
    });
    loop.exec();
    return longest;
}

// A navigation bar as the new-website wizard builds it: a link to a page
// and two blanks after it, `entries` items in all.
QByteArray navigationBar(int entries)
{
    const TRVStyle sheet = MakeRVStyleText();
    TRichTextDocument bar(&sheet);
    bar.RVFOptions = kTextBlockRVFOptions;
    for (int i = 0; i < entries; ++i) {
        const QString tag = QStringLiteral("LOC:") + QString::number(i / 2 + 1);
        if (i % 2)
            bar.Add(QStringLiteral("  "), 0);
        else if (i == 0)
            bar.AddNL(QStringLiteral("Page"), 4, 0, tag);
        else
            bar.Add(QStringLiteral("Page"), 4, tag);
    }
    TMemoryStream stream;
    bar.SaveRVFToStream(stream, false);
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
}

void save(TIFileManager& files, const QString& path, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    if (files.Save(stream, path).Status != fmsDone) {
        std::fprintf(stderr, "bench_windowturns: %s can't be written\n", qPrintable(path));
        std::exit(1);
    }
}

// A theme browser that always chooses the package it is given.
class PackageChooser : public TIThemeEditing {
public:
    QString Package;
    bool RunThemeEditor(TThemeEditorContext&) override { return false; }
    bool RunThemeBrowser(TThemeEditorContext& context) override
    {
        context.ThemeSource = QStringLiteral("MyComputer");
        context.SelectedFileName = Package;
        return true;
    }
};

QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// A package of `items` banner layers, `pictures` of them pictures whose
// files and originals hold `pictureBytes` each.
void writePackage(const QString& file, int items, int pictures, qint64 pictureBytes)
{
    test::ThemeFiles files{
        {QStringLiteral("TH3.xml"), test::ThemeDocument(QStringLiteral("Hills"), QStringLiteral("Kavro"),
                                                        items - pictures, QStringLiteral("Hills"), pictures)},
        {QStringLiteral("TH3.jpg"), test::BannerJpeg()}};
    for (int i = 1; i <= pictures; ++i) {
        files.push_back({QStringLiteral("pic%1.png").arg(i), randomBytes(pictureBytes, quint32(i))});
        files.push_back({QStringLiteral("OrigPics\\pic%1.png").arg(i), randomBytes(pictureBytes, quint32(i + 100))});
    }
    if (!test::WritePackage(file, QStringLiteral("3"), files)) {
        std::fprintf(stderr, "bench_windowturns: the package %s can't be made\n", qPrintable(file));
        std::exit(1);
    }
}

} // namespace
} // namespace kavro

int main(int argc, char** argv)
{
    using namespace kavro;
    using namespace kavro::bench;
    QTemporaryDir home;
    // Nothing of the user's own settings is read or written.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Watchdog::Start(argv[0], 3600);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QString built = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../app/Kavro.qrm"));
    const QString data = home.filePath(QStringLiteral("Kavro.qrm"));
    if (!QFile::copy(built, data)) {
        std::fprintf(stderr, "bench_windowturns: no data container at %s (build the target kavro_data)\n",
                     qPrintable(built));
        return 1;
    }

    TBenchWindow window;
    window.resize(1000, 800);
    window.show();
    window.SetActivated();  // no start road: the websites are made here
    if (window.Website().IFileManagerMain.SetWorkingSFS(data).Status != fmsDone) {
        std::fprintf(stderr, "bench_windowturns: the data container can't be opened\n");
        return 1;
    }
    auto chooser = std::make_unique<PackageChooser>();
    PackageChooser& choose = *chooser;
    window.SetThemeEditing(std::move(chooser));

    // One website for each bar, made by the program and its bar replaced.
    struct Bar {
        const char* label;
        int entries;
        QString site;
        std::vector<double> turns;
    };
    std::vector<Bar> bars{{"open, bar of 20 entries", 20, {}, {}},
                          {"open, bar of 4,000 entries (the most)", readceiling::kNavBarEntries, {}, {}},
                          {"open, bar of 100,000 entries (refused)", 100000, {}, {}}};
    for (Bar& bar : bars) {
        bar.site = home.filePath(QStringLiteral("Bar%1.qrz").arg(bar.entries));
        if (!window.CreateWebsite(bar.site, {QStringLiteral("About")}, QStringLiteral("Club"))) {
            std::fprintf(stderr, "bench_windowturns: no website can be made\n");
            return 1;
        }
    }
    // The website the themes are worn by; the bars' websites are left, and
    // take their bars.
    const QString wearing = home.filePath(QStringLiteral("Wear.qrz"));
    if (!window.CreateWebsite(wearing, {QStringLiteral("About")}, QStringLiteral("Club"))) {
        std::fprintf(stderr, "bench_windowturns: no website can be made\n");
        return 1;
    }
    for (const Bar& bar : bars) {
        TIFileManager files;
        if (files.SetWorkingSFS(bar.site).Status != fmsDone || !files.FileExists(website::NavBarRichTextPath("1"))) {
            std::fprintf(stderr, "bench_windowturns: %s holds no navigation bar\n", qPrintable(bar.site));
            return 1;
        }
        save(files, website::NavBarRichTextPath(QStringLiteral("1")), navigationBar(bar.entries));
    }

    // The packages, and a website for each wear.
    const QString small = home.filePath(QStringLiteral("Small.qrt"));
    const QString large = home.filePath(QStringLiteral("Large.qrt"));
    writePackage(small, 2, 1, 64 * 1024);
    writePackage(large, 32, 8, qint64(15.9 * readceiling::kMB));
    std::vector<double> wearSmall, wearLarge, wearOnWindow;

    // The first open of any website lays out fonts and styles once for the
    // program's life: it is made before the rounds.
    for (const Bar& bar : bars)
        window.OpenWebsite(bar.site);
    for (int round = 0; round < rounds; ++round) {
        // Leaving the website the themes were worn by, whose container has
        // grown by hundreds of megabytes, is no part of opening a bar.
        window.OpenWebsite(bars.back().site);
        for (Bar& bar : bars) {
            Awaiting wait(std::string("the website with the ") + bar.label, 300);
            bar.turns.push_back(longestTurn([&] { window.OpenWebsite(bar.site); }));
        }
        // Each wear adds a theme to its own website; the bars' websites stay
        // as they were made.
        window.OpenWebsite(wearing);
        choose.Package = small;
        Awaiting wait("the wear of the small theme package", 300);
        wearSmall.push_back(longestTurn([&] { window.ChooseTheme(); }));
        choose.Package = large;
        Watchdog::Await("the wear of the large theme package", 300);
        wearLarge.push_back(longestTurn([&] { window.ChooseTheme(); }));
        // As the copy ran before: in one turn of the window's thread.
        Watchdog::Await("the copy of the large theme package on the window's thread", 300);
        wearOnWindow.push_back(longestTurn([&] {
            TThemePackage package;
            if (package.Open(large))
                (void)window.Website().ImportTheme(&package.Files(), package.ThemeFolder(), package.ThemeNumber());
        }));
    }
    if (!window.Said.isEmpty())
        std::printf("The window said: %s\n", qPrintable(window.Said.join(QStringLiteral(" | "))));

    std::printf("load: %s", [] {
        QFile file(QStringLiteral("/proc/loadavg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("unknown\n");
    }().c_str());
    Table table("the window's longest event-loop turn");
    const Spread normalBar = SpreadOf(bars[0].turns);
    table.Reference(bars[0].label, normalBar, kMs);
    for (size_t i = 1; i < bars.size(); ++i)
        table.Row(bars[i].label, SpreadOf(bars[i].turns), kMs, normalBar.Median, {Below(100)});
    const Spread normalWear = SpreadOf(wearSmall);
    table.Reference("wear, package of 2 items, 64 KB picture", normalWear, kMs);
    table.Row("wear, package of 32 items, 8 x 2 x 15.9 MB", SpreadOf(wearLarge), kMs, normalWear.Median, {Below(100)});
    table.Row("the same copy on the window's thread (before)", SpreadOf(wearOnWindow), kMs, normalWear.Median);
    return 0;
}
