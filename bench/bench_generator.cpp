// The site generator at 100, 1,000 and 10,000 pages (a heading, three
// paragraphs and a picture each), measured as a user feels it:
//
// - exporting the website to a disk folder, timed as a whole process (start,
//   open the website file, generate, write every file, exit), beside Hugo
//   building the same number of pages with a picture each, also timed as a
//   whole process, in turns;
// - regenerating after one page changed, with the website open, which
//   should cost the same at any size: its reference is the same figure at
//   100 pages; beside it the first such run after the website was opened,
//   which reads every page document once;
// - a full generation into the website's own container, inside the process
//   with the website open, per page: a figure of its own.
//
// Each figure is the median of the rounds with its spread and its goal.
//
//   bench_generator [largest page count] [rounds]
#include "bench/BenchReport.h"
#include "bench/BenchWebsite.h"

#include "publish/PageStates.h"
#include "publish/SiteGenerator.h"
#include "store/IFileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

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

// The child process of a timed export: opens the website file, exports it
// to the folder and ends, as the program's export would.
int exportChild(const QString& site, const QString& target)
{
    TIFileManager fm;
    if (fm.SetWorkingSFS(site).Status != fmsDone)
        return 2;
    return TSiteGenerator(contextFor(fm)).ExportHtml(true, target).Ok ? 0 : 1;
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

// Seconds of a whole process, or -1 when it failed.
double processSeconds(const QString& program, const QStringList& arguments)
{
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
    if (argc == 4 && QByteArray(argv[1]) == "--export")
        return exportChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QCoreApplication app(argc, argv);
    // Arguments that are not numbers (another benchmark's options, passed to
    // every benchmark alike) are left alone.
    QList<int> numbers;
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const int n = QByteArray(argv[i]).toInt(&ok);
        if (ok)
            numbers << n;
    }
    const int largest = numbers.value(0, 10000);
    const int rounds = std::max(1, numbers.value(1, 5));
    const QString self = QCoreApplication::applicationFilePath();
    const QString hugo = QStandardPaths::findExecutable(QStringLiteral("hugo"));
    const QByteArray jpeg = bench::picture(300, 200);
    const QByteArray banner = bench::picture(762, 150);
    QStringList paragraphs;
    for (const char* para : kParagraphs)
        paragraphs << QString::fromLatin1(para);
    const TRVStyle text = MakeRVStyleText();
    const TRVStyle heading = MakeRVStyleHeading();
    using namespace kavro::bench;
    bool failed = false;

    struct Figures {
        Spread exportTime, hugoTime, incremental, firstIncremental, perPage;
        int hugoPages = 0;
    };
    std::map<int, Figures> figures;
    for (const int pages : {100, 1000, 10000}) {
        if (pages > largest)
            break;
        std::printf("%d pages: making the website\n", pages);
        std::fflush(stdout);
        QTemporaryDir dir;
        const QString site = dir.filePath(QStringLiteral("site.qrz"));
        {
            TIFileManager fm;
            bench::Must(fm.SetWorkingSFS(site).Status == fmsDone, "making the website");
            bench::writeSiteFrame(fm, text, pages, banner);
            for (int i = 1; i <= pages; ++i)
                bench::writePage(fm, text, heading, i, QStringLiteral("Page %1").arg(i), paragraphs, jpeg);
        }
        Figures& f = figures[pages];

        // Whole processes, in turns, so that a burst of load on the machine
        // falls on both.
        QTemporaryDir hugoSite;
        if (!hugo.isEmpty())
            makeHugoSite(hugoSite.path(), pages, jpeg);
        std::vector<double> ours, theirs;
        for (int round = 0; round < rounds; ++round) {
            const QString target = dir.filePath(QStringLiteral("export%1").arg(round));
            const double s = processSeconds(self, {QStringLiteral("--export"), site, target});
            const int written = countPages(target);
            if (s < 0 || written != pages) {
                std::printf("the export failed (%d pages written)\n", written);
                failed = true;
            } else {
                ours.push_back(s);
            }
            QDir(target).removeRecursively();
            if (hugo.isEmpty())
                continue;
            const QString output = hugoSite.filePath(QStringLiteral("public"));
            QDir(output).removeRecursively();
            const double h = processSeconds(hugo, {"--quiet", "-s", hugoSite.path(), "-d", output});
            if (h >= 0)
                theirs.push_back(h);
            f.hugoPages = countPages(output);
        }
        f.exportTime = SpreadOf(ours);
        f.hugoTime = SpreadOf(theirs);

        // In the process, with the website open, keeping what it knows of
        // the pages from run to run as the main window does.
        TIFileManager fm;
        bench::Must(fm.SetWorkingSFS(site).Status == fmsDone, "opening the website");
        TPageStates states;
        TGeneratorContext context = contextFor(fm);
        context.PageStates = &states;
        std::vector<double> full, incremental, firstIncremental;
        for (int round = 0; round < rounds; ++round) {
            TGenerateResult r;
            full.push_back(secondsOf([&] { r = Generate(context, true); }) / pages);
            if (!r.Ok || r.Files.size() != 2 + 2 * pages) {
                std::printf("full generation failed (%lld files)\n", static_cast<long long>(r.Files.size()));
                return 1;
            }
            bench::writePage(fm, text, heading, pages / 2 + 1, QStringLiteral("Changed %1").arg(round), paragraphs,
                             jpeg);
            // The full run's list of 20,000 files is let go before the clock
            // starts: it is no part of the next run.
            r = {};
            incremental.push_back(secondsOf([&] { r = Generate(context, false); }));
            if (!r.Ok || r.Files.size() != 4) {
                std::printf("incremental generation wrote %lld files\n", static_cast<long long>(r.Files.size()));
                return 1;
            }
            // The same after the website was opened: nothing known yet.
            bench::writePage(fm, text, heading, pages / 2 + 1, QStringLiteral("Opened %1").arg(round), paragraphs,
                             jpeg);
            TPageStates opened;
            TGeneratorContext first = context;
            first.PageStates = &opened;
            r = {};
            firstIncremental.push_back(secondsOf([&] { r = Generate(first, false); }));
            if (!r.Ok || r.Files.size() != 4) {
                std::printf("incremental generation wrote %lld files\n", static_cast<long long>(r.Files.size()));
                return 1;
            }
        }
        f.perPage = SpreadOf(full);
        f.incremental = SpreadOf(incremental);
        f.firstIncremental = SpreadOf(firstIncremental);
    }

    Table table(hugo.isEmpty() ? "site generation and export (Hugo is not installed: no reference)"
                               : "site generation and export beside Hugo building the same pages, whole processes");
    const double flat = figures.count(100) ? figures[100].incremental.Median : 0;
    for (auto& [pages, f] : figures) {
        const std::string at = ", " + std::to_string(pages) + " pages";
        if (pages >= 1000)
            table.Row("export to a folder, whole process" + at, f.exportTime, kMs, f.hugoTime.Median,
                      {RatioAtMost(0.7)});
        else
            table.Row("export to a folder, whole process" + at, f.exportTime, kMs, f.hugoTime.Median);
        table.Reference("Hugo, whole process" + at + " (" + std::to_string(f.hugoPages) + " written)", f.hugoTime,
                        kMs);
        if (pages == 100)
            table.Row("one page changed, regenerated" + at, f.incremental, kMs, 0, {Below(10)});
        else
            table.Row("one page changed, regenerated" + at, f.incremental, kMs, flat, {Below(10), RatioAtMost(1.5)});
        table.Row("first such run after opening" + at, f.firstIncremental, kMs, 0);
        table.Row("in-container generation per page" + at, f.perPage, kMs, 0);
    }
    return failed ? 1 : 0;
}
