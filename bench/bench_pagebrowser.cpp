// The page browser over a website of 1,000 pages, each with its page
// document and its JPEG preview, against the response times a user expects:
//
//   search        from the search timer firing to the matching cards drawn
//                 (goal 100 ms)
//   first screen  reading every page's summary, showing the dialog and
//                 drawing the first ten cards with the newest page's
//                 preview (goal 200 ms)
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
    return 0;
}
