// The site generator at 100, 1,000 and 10,000 pages (a heading, three
// paragraphs and a picture each), measured as a user feels it:
//
// - generating every page into the website's own container, timed as a
//   whole process (start, open the website file, generate, exit), and
//   exporting the website to a disk folder, also a whole process (a
//   program of its own, bench/GeneratorRun.cpp, that loads what generating
//   takes and no more, as Hugo's does), each beside Hugo building the
//   same number of pages with a picture each, in turns (ours, Hugo, ours,
//   Hugo ...);
// - regenerating after one page changed, with the website open, which
//   should cost the same at any size: it is held to the same "< 10 ms" at
//   every size, and its ratio to the 100-page figure shows how flat it is;
// - the first such run after the website was opened again, with what the
//   generator kept in the website from its last run: right after a run that
//   marked every page published (the pages marked in the two seconds the
//   states were kept in are read again), and on a later opening;
// - a full generation into the container, inside the process with the
//   website open, per page: a figure of its own.
//
// Each figure is the median of the rounds with its spread and its goal.
//
//   bench_generator [largest page count] [rounds]
//   default: 1,000 pages (10,000 with KAVRO_BENCH_FULL set), 5 rounds
//   bench_generator --make PAGES FILE
//   only writes the website of PAGES pages, for profiling by hand
#include "bench/BenchReport.h"
#include "bench/BenchWebsite.h"
#include "bench/Sizes.h"

#include "publish/PageStates.h"
#include "publish/SiteGenerator.h"
#include "model/WebsiteLayout.h"
#include "store/IFileManager.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

using namespace kavro;

namespace {

const char* const kParagraphs[3] = {
    "Our club meets every Tuesday evening in the old town hall. Members bring their own projects, and "
    "newcomers are always welcome to watch before they join.",
    "The workshop has three lathes, a band saw and a well-stocked cupboard of hand tools; the safety "
    "briefing takes ten minutes and is given at every first visit.",
    "Fees are kept low on purpose: a yearly subscription covers insurance, the room and the coffee. "
    "Ask at the door for a form, or write to us and we will send one.",
};

double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e9;
}

TGeneratorContext contextFor(TIFileManager& fm)
{
    TGeneratorContext context;
    context.Files = &fm;
    context.WebsiteID = QStringLiteral("1");
    context.ThemeID = QStringLiteral("1");
    return context;
}

// What a generation into the container left: how many pages it holds, and
// the folder taken out again so that every round starts alike.
int takeGenerated(const QString& site)
{
    TIFileManager fm;
    if (fm.SetWorkingSFS(site).Status != fmsDone)
        return 0;
    const QString html = website::Folder(QStringLiteral("1")) + QStringLiteral("\\HTML");
    int n = fm.FileExists(html + QStringLiteral("\\index.html")) ? 1 : 0;
    QStringList folders;
    fm.FindFolders(html + QStringLiteral("\\*"), QString(), folders);
    for (const QString& folder : folders)
        n += fm.FileExists(html + QLatin1Char('\\') + folder + QStringLiteral("\\index.html")) ? 1 : 0;
    (void)fm.DeleteDir(html, true);
    return n;
}

// The website of `pages` pages the benchmark generates.
void makeWebsite(const QString& site, int pages)
{
    const QByteArray jpeg = bench::picture(300, 200);
    QStringList paragraphs;
    for (const char* para : kParagraphs)
        paragraphs << QString::fromLatin1(para);
    TIFileManager fm;
    bench::Must(fm.SetWorkingSFS(site).Status == fmsDone, "making the website");
    bench::writeSiteFrame(fm, pages, bench::picture(762, 150));
    bench::TPageWriter writer(fm);
    for (int i = 1; i <= pages; ++i)
        writer.Write(i, QStringLiteral("Page %1").arg(i), paragraphs, jpeg);
}

// Hugo writes no page without layouts of the site's own.
void makeHugoSite(const QString& root, int pages, const QByteArray& jpeg)
{
    auto write = [&](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(root + "/" + path).path());
        QFile f(root + "/" + path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    write("config.toml", "baseURL = \"http://example.org/\"\ntitle = \"Club\"\ndisableKinds = [\"taxonomy\", \"term\", \"RSS\", \"sitemap\"]\n");
    write("layouts/_default/baseof.html",
          "<!DOCTYPE html>\n<html><head><title>{{ .Title }}</title><link rel=\"stylesheet\" href=\"/candy.css\"></head>\n"
          "<body><img src=\"/Header.jpg\" alt=\"\"><div class=\"nav\">{{ range first 10 .Site.RegularPages }}"
          "<a href=\"{{ .RelPermalink }}\">{{ .Title }}</a> {{ end }}</div>{{ block \"main\" . }}{{ end }}</body></html>\n");
    write("layouts/_default/single.html", "{{ define \"main\" }}<div class=\"main\">{{ .Content }}</div>{{ end }}\n");
    write("layouts/_default/list.html", "{{ define \"main\" }}{{ .Content }}{{ end }}\n");
    write("layouts/index.html", "{{ define \"main\" }}<div class=\"main\">{{ .Content }}</div>{{ end }}\n");
    write("static/candy.css", "body {margin:0}\n");
    write("static/Header.jpg", jpeg);
    for (int i = 1; i <= pages; ++i) {
        QByteArray md = "---\ntitle: \"Page " + QByteArray::number(i) + "\"\n---\n\n# Page " + QByteArray::number(i) + "\n\n";
        for (const char* para : kParagraphs)
            md += QByteArray(para) + "\n\n";
        md += "![picture](/p" + QByteArray::number(i) + ".jpg)\n";
        write(i == 1 ? QStringLiteral("content/_index.md") : "content/p" + QString::number(i) + ".md", md);
        write("static/p" + QString::number(i) + ".jpg", jpeg);
    }
}

int countPages(const QString& folder)
{
    int n = 0;
    QDirIterator it(folder, {"index.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// Seconds of a whole process, or -1 when it failed; `what` names it to the
// watchdog.
double processSeconds(const std::string& what, const QString& program, const QStringList& arguments)
{
    bench::Awaiting wait(what, 600);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    const bool ended = p.waitForFinished(600000);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // The website is made by the editor's block controls: widgets, drawn
    // nowhere.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--make") {
        makeWebsite(QString::fromLocal8Bit(argv[3]), std::atoi(argv[2]));
        return 0;
    }
    bench::Watchdog::Start(argv[0], 5400);
    // Arguments that are not numbers (another benchmark's options, passed to
    // every benchmark alike) are left alone.
    QList<int> numbers;
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const int n = QByteArray(argv[i]).toInt(&ok);
        if (ok)
            numbers << n;
    }
    const int largest = numbers.value(0, bench::FullSizes() ? 10000 : 1000);
    const int rounds = std::max(1, numbers.value(1, 5));
    // The timed processes: a program that opens the website file, generates
    // or exports and ends (bench/GeneratorRun.cpp).
    const QString run = QStringLiteral(KAVRO_GENERATOR_RUN);
    const QString hugo = QStandardPaths::findExecutable(QStringLiteral("hugo"));
    const QByteArray jpeg = bench::picture(300, 200);
    QStringList paragraphs;
    for (const char* para : kParagraphs)
        paragraphs << QString::fromLatin1(para);
    using namespace kavro::bench;
    bool failed = false;

    struct Figures {
        Spread generateTime, exportTime, hugoTime, incremental, afterPublishing, firstIncremental, perPage;
        int hugoPages = 0;
    };
    std::map<int, Figures> figures;
    for (const int pages : {100, 1000, 10000}) {
        if (pages > largest)
            break;
        std::printf("%d pages: making the website\n", pages);
        std::fflush(stdout);
        QTemporaryDir dir;
        Watchdog::RemoveOnTimeOut(dir.path().toStdString());
        const QString site = dir.filePath(QStringLiteral("site.qrz"));
        {
            Awaiting wait("the website of " + std::to_string(pages) + " pages to be made", 1200);
            makeWebsite(site, pages);
        }
        Figures& f = figures[pages];

        // Whole processes, in turns, so that a burst of load on the machine
        // falls on both.
        QTemporaryDir hugoSite;
        if (!hugo.isEmpty())
            makeHugoSite(hugoSite.path(), pages, jpeg);
        std::vector<double> generated, ours, theirs;
        // A round counts when its process wrote every page.
        const auto keep = [&](const char* what, double seconds, int written, std::vector<double>& into) {
            if (seconds >= 0 && written == pages) {
                into.push_back(seconds);
                return;
            }
            std::printf("the %s failed (%d pages written)\n", what, written);
            failed = true;
        };
        for (int round = 0; round < rounds; ++round) {
            const std::string at = " of " + std::to_string(pages) + " pages, round " + std::to_string(round + 1);
            const double g = processSeconds("the generation" + at, run, {QStringLiteral("--generate"), site});
            keep("generation", g, takeGenerated(site), generated);
            const QString target = dir.filePath(QStringLiteral("export%1").arg(round));
            const double s = processSeconds("the export" + at, run, {QStringLiteral("--export"), site, target});
            keep("export", s, countPages(target), ours);
            QDir(target).removeRecursively();
            if (hugo.isEmpty())
                continue;
            const QString output = hugoSite.filePath(QStringLiteral("public"));
            QDir(output).removeRecursively();
            const double h = processSeconds("Hugo's build" + at, hugo, {"--quiet", "-s", hugoSite.path(), "-d", output});
            if (h >= 0)
                theirs.push_back(h);
            f.hugoPages = countPages(output);
        }
        f.generateTime = SpreadOf(generated);
        f.exportTime = SpreadOf(ours);
        f.hugoTime = SpreadOf(theirs);

        // In the process, with the website open, keeping what it knows of
        // the pages from run to run as the main window does; then the
        // website closed and opened again, with nothing in memory.
        auto open = [&site] {
            auto fm = std::make_unique<TIFileManager>();
            bench::Must(fm->SetWorkingSFS(site).Status == fmsDone, "opening the website");
            return fm;
        };
        std::vector<double> full, incremental, afterPublishing, firstIncremental;
        for (int round = 0; round < rounds; ++round) {
            std::unique_ptr<TIFileManager> fm = open();
            TPageStates states;
            TGeneratorContext context = contextFor(*fm);
            context.PageStates = &states;
            TGenerateResult r;
            full.push_back(secondsOf([&] { r = Generate(context, true); }) / pages);
            if (!r.Ok || r.Files.size() != 2 + 2 * pages) {
                std::printf("full generation failed (%lld files)\n", static_cast<long long>(r.Files.size()));
                return 1;
            }
            bench::writePage(*fm, pages / 2 + 1, QStringLiteral("Changed %1").arg(round), paragraphs, jpeg);
            // The full run's list of 20,000 files is let go before the clock
            // starts: it is no part of the next run.
            r = {};
            incremental.push_back(secondsOf([&] { r = Generate(context, false); }));
            if (!r.Ok || r.Files.size() != 4) {
                std::printf("incremental generation wrote %lld files\n", static_cast<long long>(r.Files.size()));
                return 1;
            }
            // The website opened again, twice: first after the run that
            // marked every page published, whose last pages share the kept
            // states' two seconds and are read again (and kept again, now
            // that those seconds are over); then as a user meets it any
            // other day.
            QThread::msleep(2100);
            for (std::vector<double>* opening : {&afterPublishing, &firstIncremental}) {
                bench::writePage(*fm, pages / 2 + 1, QStringLiteral("Opened %1").arg(round), paragraphs, jpeg);
                fm.reset();
                fm = open();
                TPageStates opened;
                TGeneratorContext first = contextFor(*fm);
                first.PageStates = &opened;
                r = {};
                opening->push_back(secondsOf([&] { r = Generate(first, false); }));
                if (!r.Ok || r.Files.size() != 4) {
                    std::printf("the first regeneration after opening wrote %lld files\n",
                                static_cast<long long>(r.Files.size()));
                    return 1;
                }
            }
        }
        f.perPage = SpreadOf(full);
        f.incremental = SpreadOf(incremental);
        f.afterPublishing = SpreadOf(afterPublishing);
        f.firstIncremental = SpreadOf(firstIncremental);
    }

    Table table(hugo.isEmpty() ? "site generation and export (Hugo is not installed: no reference)"
                               : "site generation and export beside Hugo building the same pages, whole processes");
    const double flat = figures.count(100) ? figures[100].incremental.Median : 0;
    for (auto& [pages, f] : figures) {
        const std::string at = ", " + std::to_string(pages) + " pages";
        // Goals for the thousands: a hundred pages are over before either
        // process has much to do.
        if (pages >= 1000) {
            table.Row("generation into the website, whole process" + at, f.generateTime, kMs, f.hugoTime.Median,
                      {RatioAtMost(0.5)});
            table.Row("export to a folder, whole process" + at, f.exportTime, kMs, f.hugoTime.Median,
                      {RatioAtMost(0.4)});
        } else {
            table.Row("generation into the website, whole process" + at, f.generateTime, kMs, f.hugoTime.Median);
            table.Row("export to a folder, whole process" + at, f.exportTime, kMs, f.hugoTime.Median);
        }
        table.Reference("Hugo, whole process" + at + " (" + std::to_string(f.hugoPages) + " written)", f.hugoTime,
                        kMs);
        // Flat is the same "< 10 ms" at every size: the ratio to the
        // 100-page figure shows the growth and carries no verdict of its own.
        table.Row("one page changed, regenerated" + at, f.incremental, kMs, pages == 100 ? 0 : flat, {Below(10)});
        table.Row("first such run after opening, after publishing all" + at, f.afterPublishing, kMs, 0);
        table.Row("first such run after opening again" + at, f.firstIncremental, kMs, 0, {Below(50)});
        table.Row("in-container generation per page" + at, f.perPage, kMs, 0);
    }
    return failed ? 1 : 0;
}
