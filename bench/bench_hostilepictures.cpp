// The window's longest event-loop turn while the user meets a hostile
// picture: a progressive JPEG of 4000 x 4000 pixels and 5,000 repeated scans
// (a few hundred kilobytes, as a website made elsewhere may hold one). Three
// roads, each with that picture and beside it with a small ordinary one:
// opening a page whose picture block shows it, opening a page whose text
// holds it, and exporting the website, in a window of a website holding the
// picture. A timer asks the loop to run every millisecond; the longest gap
// between two of its calls is the longest time the window could not answer.
// Rounds take the ordinary and the hostile website in turns.
//
//   bench_hostilepictures [rounds]   (3 by default)
//
// The program's data container is the one the build makes (app/Kavro.qrm
// beside this program's folder), copied into a private temporary home.
#include "bench/BenchReport.h"
#include "bench/BenchWebsite.h"
#include "bench/BenchWindow.h"
#include "bench/LongestTurn.h"

#include "controls/PageModel.h"
#include "editor/MainForm.h"
#include "platform/picture/PictureCodec.h"
#include "publish/GenerationService.h"
#include "tests/support/ManyScanJpeg.h"
#include "tests/support/TextPicture.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace kavro;

namespace {

// Pages of each website: a picture block, a text holding the picture.
enum Page : int { kBlockPage = 101, kTextPage };

using bench::TBenchWindow;

// A website made through the start dialog, and the style sheet of its texts.
bool makeBlankWebsite(const QString& file, TRVStyle& text)
{
    TBenchWindow maker;
    maker.NewSite = file;
    maker.WebsiteName = QStringLiteral("Hostile");
    if (!maker.Start({QStringLiteral("kavro")}))
        return false;
    text = maker.Page().RVStyleText();
    maker.close();
    return true;
}

// A copy of the blank website given the two pages that show the picture.
// Both websites are copies of one, so that they differ only in the picture
// (a second website made through the start dialog in the same process is
// made without its theme, and its export fails).
bool makeWebsite(const QString& blank, const TRVStyle& text, const QString& file, const QByteArray& picture)
{
    if (!QFile::copy(blank, file))
        return false;
    TIFileManager site;
    if (site.SetWorkingSFS(file).Status != fmsDone)
        return false;
    const QStringList words{QStringLiteral("A page of the website with one picture.")};
    bench::TPageWriter writer(site);
    writer.Write(kBlockPage, QStringLiteral("A picture block"), words, picture, bench::TPageWriter::AsStored);
    writer.Write(kTextPage, QStringLiteral("A text's picture"), words, {});
    // A navigation bar to the two pages, and the picture in the text.
    bench::save(site, website::NavBarDocumentPath("1"),
                "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"106\" ControlID = \"\" Modified = \"n\">\r\n"
                "   <Data>NavBar.rvf</Data>\r\n</Control>");
    bench::save(site, website::NavBarRichTextPath("1"), bench::rvf(text, true, [&](TRichTextDocument& d) {
                    for (const int page : {1, int(kBlockPage), int(kTextPage)}) {
                        d.Add(QStringLiteral("Page %1").arg(page), 4, QStringLiteral("LOC:%1").arg(page));
                        d.Add(QStringLiteral("  "), 0);
                    }
                }));
    bench::save(site, website::BlockRichTextPath("1", QString::number(kTextPage), bench::TPageWriter::kText),
                bench::rvf(text, true, [&](TRichTextDocument& d) {
                    d.AddNL(words.first(), 0, 0);
                    test::AppendJpegPicture(d, picture);
                }));
    return true;
}

// Runs `road` from the event loop and the loop until `done` and every
// worker has finished, timing the longest turn; a road that does not end
// within ten minutes ends the benchmark, naming it.
bench::TTurns longestTurn(const std::string& road, const std::function<void()>& start,
                          const std::function<bool()>& done)
{
    bench::Awaiting wait(road, 600);
    return bench::MeasureTurns(start,
                               [&] { return done() && QThreadPool::globalInstance()->activeThreadCount() == 0; });
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    const QString built =
        QDir(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath()).filePath(QStringLiteral("../app/Kavro.qrm"));
    if (!QFile::copy(built, home.filePath(QStringLiteral("Kavro.qrm")))) {
        std::fprintf(stderr, "bench_hostilepictures: no data container at %s (build the target kavro_data)\n",
                     qPrintable(built));
        return 1;
    }
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toUtf8());
    qputenv("KAVRO_DATA_CONTAINER", home.filePath(QStringLiteral("Kavro.qrm")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Watchdog::Start(argv[0], 3600);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    const QByteArray hostile = test::ManyScanJpeg(4000, 4000, 5000);
    const QByteArray ordinary = SaveJpeg(QImage(300, 200, QImage::Format_RGB32), 90);
    const QString sites[] = {home.filePath(QStringLiteral("Ordinary.qrz")), home.filePath(QStringLiteral("Hostile.qrz"))};
    TRVStyle text;
    const QString blank = home.filePath(QStringLiteral("Blank.qrz"));
    if (!makeBlankWebsite(blank, text) || !makeWebsite(blank, text, sites[0], ordinary)
        || !makeWebsite(blank, text, sites[1], hostile)) {
        std::fprintf(stderr, "bench_hostilepictures: a website could not be made\n");
        return 1;
    }
    std::printf("hostile picture: 4000 x 4000, 5,000 scans, %lld KB\n", static_cast<long long>(hostile.size() / 1024));

    const char* const roads[] = {"opening a page with a picture block", "opening a page whose text holds a picture",
                                 "exporting the website"};
    std::map<std::string, std::vector<double>> wall, cpu;
    QStringList said;
    int exports = 0;
    for (int r = 0; r < rounds; ++r)
        for (const bool isHostile : {false, true}) {
            TBenchWindow window;
            InstallSiteGeneration(window);
            if (!window.Start({QStringLiteral("kavro"), sites[isHostile ? 1 : 0]})) {
                std::fprintf(stderr, "bench_hostilepictures: the website did not open\n");
                return 1;
            }
            const std::string which = isHostile ? ", hostile" : ", ordinary";
            auto open = [&](int page) {
                return longestTurn(std::string(page == kBlockPage ? roads[0] : roads[1]) + which,
                                   [&window, page] { window.RequestPage(page); },
                                   [&window, page] { return window.Page().PageID == QString::number(page); });
            };
            bool exportEnded = false, exported = false;
            const QString folder = home.filePath(QStringLiteral("export%1/").arg(++exports));
            QDir().mkpath(folder);
            const bench::TTurns turns[] = {
                open(kBlockPage),
                open(kTextPage),
                longestTurn(
                    roads[2] + which,
                    [&] {
                        exported = window.ExportHtml(false, folder);
                        exportEnded = true;
                    },
                    [&] { return exportEnded; }),
            };
            for (int i = 0; i < 3; ++i) {
                const std::string key = std::string(roads[i]) + (isHostile ? ", hostile" : ", ordinary");
                wall[key].push_back(turns[i].Longest);
                cpu[key].push_back(turns[i].LongestCpu);
                std::printf("round %d, %s: longest turn %.1f ms (%.1f ms of processor time)\n", r + 1, key.c_str(),
                            turns[i].Longest * 1e3, turns[i].LongestCpu * 1e3);
            }
            if (!exported)
                std::printf("  the export of round %d failed\n", r + 1);
            std::fflush(stdout);
            QCoreApplication::processEvents();
            said << window.Said;
            window.close();
        }
    said.removeDuplicates();
    std::printf("\nwhat the window said:\n");
    for (const QString& message : said)
        std::printf("  %s\n", qPrintable(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '))));

    using namespace kavro::bench;
    Table table("longest event-loop turn, median of " + std::to_string(rounds)
                + " rounds; the reference is the same road with a small ordinary picture");
    for (const char* road : roads) {
        const std::string name(road);
        const Spread ordinaryWall = SpreadOf(wall[name + ", ordinary"]);
        table.Row(name + ", hostile", SpreadOf(wall[name + ", hostile"]), kMs, ordinaryWall.Median, {Below(100)});
        table.Reference(name + ", ordinary", ordinaryWall, kMs);
        table.Row("  most processor time in one turn, hostile", SpreadOf(cpu[name + ", hostile"]), kMs,
                  SpreadOf(cpu[name + ", ordinary"]).Median);
        table.Reference("  most processor time in one turn, ordinary", SpreadOf(cpu[name + ", ordinary"]), kMs);
    }
    return 0;
}
