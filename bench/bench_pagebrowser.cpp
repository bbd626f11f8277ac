// The page browser over a website of 1,000 pages, each with its page
// document and its JPEG preview, against the response times a user expects:
//
//   search        from the search timer firing to the matching cards drawn
//                 (goal 100 ms)
//   first screen  reading every page's summary, showing the dialog and
//                 drawing the first ten cards with the newest page's
//                 preview (goal 200 ms)
//   listing       reading the summaries of 10,000 pages, one in ten of them
//                 with a damaged document whose title the card still
//                 shows, beside the same pages whole, rounds alternating
//                 (goal: no slower than 1.10x the whole pages, and at most
//                 1.05x the bytes read from the website file: every
//                 document is read once)
//
// Each figure is the median of its rounds, printed with its spread and its
// goal; there is no reference program to run beside it.
#include "bench/BenchReport.h"

#include "controls/PageSummary.h"
#include "editor/dialogs/PageBrowser.h"
#include "model/PageDocument.h"
#include "platform/picture/PictureCodec.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"

#include "ui_PageBrowser.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace kavro;

namespace {

constexpr int kPages = 1000;
constexpr int kRounds = 15;

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

const char* const kTopics[] = {"garden", "recipes", "holiday", "football", "music",   "family",
                               "painting", "cycling", "books",  "science",  "travel", "history"};

void makeWebsite(TIFileManager& files)
{
    bench::Must(files.CreateDir(QStringLiteral("\\Website1")).Status == fmsDone, "making the website's folder");
    QImage preview(320, 240, QImage::Format_RGB32);
    for (int n = 1; n <= kPages; ++n) {
        const QString id = QString::number(n);
        const QString folder = QStringLiteral("\\Website1\\P") + id;
        bench::Must(files.CreateDir(folder).Status == fmsDone, "making a page folder");
        TPageDocumentData data;
        data.PageID = id;
        data.Title = QStringLiteral("Page %1 about %2").arg(n).arg(kTopics[n % 12]);
        data.KeyWordString = QStringLiteral("%1 %2 notes number%3 and more words of the page")
                                 .arg(kTopics[n % 12], kTopics[(n * 7) % 12])
                                 .arg(n);
        data.Summary = QStringLiteral("What page %1 tells about %2.").arg(n).arg(kTopics[n % 12]);
        data.ModifiedDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(60 * n);
        TXmlDocument document;
        WritePageDocument(data, document);
        TMemoryStream stream;
        document.SaveToStream(stream);
        bench::Must(files.Save(stream, folder + QStringLiteral("\\P") + id + QStringLiteral(".xml")).Status == fmsDone,
                    "saving a page document");
        preview.fill(QColor::fromHsv(n % 360, 120, 200));
        const QByteArray jpeg = SaveJpeg(preview, 80);
        TMemoryStream previewStream;
        previewStream.Write(jpeg.constData(), jpeg.size());
        bench::Must(
            files.Save(previewStream, folder + QStringLiteral("\\P") + id + QStringLiteral(".PRV")).Status == fmsDone,
            "saving a page preview");
    }
}

constexpr int kListedPages = 10000;
constexpr int kListRounds = 7;

// kListedPages page documents without previews in \Website<websiteID>;
// every tenth one, when `damaged`, cut short after its title, as a write
// that never finished leaves it.
void makeListedWebsite(TIFileManager& files, const QString& websiteID, bool damaged)
{
    const QString website = QStringLiteral("\\Website") + websiteID;
    bench::Must(files.CreateDir(website).Status == fmsDone, "making the website's folder");
    for (int n = 1; n <= kListedPages; ++n) {
        const QString id = QString::number(n);
        const QString folder = website + QStringLiteral("\\P") + id;
        bench::Must(files.CreateDir(folder).Status == fmsDone, "making a page folder");
        TPageDocumentData data;
        data.PageID = id;
        data.Title = QStringLiteral("Page %1 about %2").arg(n).arg(kTopics[n % 12]);
        data.KeyWordString = QStringLiteral("%1 %2 notes number%3").arg(kTopics[n % 12], kTopics[(n * 7) % 12]).arg(n);
        data.Summary = QStringLiteral("What page %1 tells about %2.").arg(n).arg(kTopics[n % 12]);
        data.ModifiedDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(60 * n);
        for (int b = 0; b < 12; ++b)
            data.MainColumn.append({101, QString::number(n * 100 + b)});
        TXmlDocument document;
        WritePageDocument(data, document);
        QByteArray bytes = document.SaveToBytes();
        if (damaged && n % 10 == 0)
            bytes = bytes.left(bytes.indexOf("<KeyWordString"));
        TMemoryStream stream;
        stream.Write(bytes.constData(), bytes.size());
        bench::Must(files.Save(stream, folder + QStringLiteral("\\P") + id + QStringLiteral(".xml")).Status == fmsDone,
                    "saving a page document");
    }
}

// Bytes this process has read through read calls so far.
long long bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return 0;
}

void report(kavro::bench::Table& table, const char* what, std::vector<double> ms, double goalMs)
{
    for (double& t : ms)
        t /= 1e3;
    table.Row(what, kavro::bench::SpreadOf(std::move(ms)), kavro::bench::kMs, 0, {kavro::bench::Below(goalMs)});
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    kavro::bench::Watchdog::Start(argv[0], 1800);
    QTemporaryDir dir;
    TIFileManager files;
    if (files.SetWorkingSFS(dir.filePath(QStringLiteral("bench.qrz"))).Status != fmsDone)
        return 1;
    makeWebsite(files);
    kavro::bench::Table table("page browser over " + std::to_string(kPages) + " pages, " + std::to_string(kRounds) +
                              " rounds each");

    std::vector<double> firstScreen;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        TPageBrowser browser;
        browser.WebsiteID = QStringLiteral("1");
        browser.FileManager = &files;
        browser.LoadPages();
        browser.show();
        browser.repaint();
        QCoreApplication::processEvents();
        firstScreen.push_back(ms(start, Clock::now()));
        if (browser.Results.size() != kPages || !browser.Card(10)->isVisible())
            return 2;
        browser.reject();
    }
    report(table, "first screen (LoadPages + show)", firstScreen, 200);

    TPageBrowser browser;
    browser.WebsiteID = QStringLiteral("1");
    browser.FileManager = &files;
    browser.LoadPages();
    browser.show();
    QCoreApplication::processEvents();
    struct Query {
        const char* label;
        QString text;
        int expected;
    };
    const std::vector<Query> queries{
        {"search, one page (NUMBER537)", QStringLiteral("NUMBER537"), 1},
        {"search, a topic (Garden)", QStringLiteral("Garden"), -1},
        {"search, no page (zebra)", QStringLiteral("zebra"), 0},
    };
    for (const Query& query : queries) {
        std::vector<double> times;
        for (int round = 0; round < kRounds; ++round) {
            browser.Form()->TntEditFind->clear();
            browser.TimerSearch.stop();
            browser.Form()->TntEditFind->setText(query.text);
            // The timer's own wait is the pause the user leaves; the answer
            // is timed from its firing.
            const auto start = Clock::now();
            browser.TimerSearchTimer();
            browser.repaint();
            QCoreApplication::processEvents();
            times.push_back(ms(start, Clock::now()));
            if (query.expected >= 0 && browser.Results.size() != query.expected)
                return 3;
        }
        report(table, query.label, times, 100);
    }
    browser.reject();

    // Listing many pages, some damaged, beside the same pages whole.
    makeListedWebsite(files, QStringLiteral("2"), false);
    makeListedWebsite(files, QStringLiteral("3"), true);
    std::vector<double> listed[2];
    long long read[2] = {0, 0};
    for (int round = 0; round < kListRounds; ++round)
        for (int damaged = 0; damaged < 2; ++damaged) {
            TPageBrowser lister;
            lister.WebsiteID = damaged ? QStringLiteral("3") : QStringLiteral("2");
            lister.FileManager = &files;
            const long long before = bytesReadSoFar();
            const auto start = Clock::now();
            lister.LoadPages();
            listed[damaged].push_back(ms(start, Clock::now()) / 1e3);
            read[damaged] = bytesReadSoFar() - before;
            if (lister.AllPages.size() != size_t(kListedPages))
                return 4;
            if (damaged && lister.AllPages[0]->Title != QStringLiteral("Page %1 about %2 (%1, Corrupted)")
                                                            .arg(lister.AllPages[0]->PageID)
                                                            .arg(kTopics[lister.AllPages[0]->PageID.toInt() % 12]))
                return 5;
        }
    kavro::bench::Table list("page browser listing " + std::to_string(kListedPages) + " pages, " +
                             std::to_string(kListRounds) + " rounds each, alternating");
    const kavro::bench::Spread whole = kavro::bench::SpreadOf(listed[0]);
    list.Reference("LoadPages, every document whole", whole, kavro::bench::kMs);
    list.Row("LoadPages, one document in ten damaged", kavro::bench::SpreadOf(listed[1]), kavro::bench::kMs,
             whole.Median, {kavro::bench::RatioAtMost(1.10)});
    list.Reference("bytes read, every document whole (last round)", kavro::bench::Single(double(read[0])),
                   kavro::bench::kBytes);
    // Reading each damaged document a second time would add a tenth of
    // what the documents cost to read.
    list.Row("bytes read, one document in ten damaged (last round)", kavro::bench::Single(double(read[1])),
             kavro::bench::kBytes, double(read[0]), {kavro::bench::RatioAtMost(1.05)});
    std::printf("  load average: %s\n", kavro::bench::LoadAverage().c_str());
    return 0;
}
