// Listing a folder of 50 hostile theme packages in the theme browser: text
// layers by the hundred, texts of thousands of characters, a compression
// bomb of every codec in a theme document or a banner, banners claiming
// huge sizes, files that are no package. Each round opens the browser on
// the folder as the user does, in a fresh process of its own (so that no
// earlier listing has already grown the heap), and runs the event loop
// until every card has been read, timing its longest turn; the peak memory is
// taken above what that process held with the browser open before the
// folder was chosen. The reference is the same listing of 50 good packages.
//
//   bench_themepackages [rounds]   (5 by default)
//   bench_themepackages --list <folder>   (one listing; prints its figures)
#include "bench/BenchReport.h"
#include "bench/LongestTurn.h"

#include "controls/FolderListView.h"
#include "controls/PictureGrid.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/ThemePackages.h"
#include "themes/ThemeBrowser.h"
#include "themes/ThemeCards.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using namespace kavro;
using Clock = std::chrono::steady_clock;

// 50 packages no theme may be, of every kind listing must not suffer.
void makeHostile(const QString& folder)
{
    int n = 0;
    auto write = [&](const test::ThemeFiles& files) {
        test::WritePackage(QString("%1/hostile%2.qrt").arg(folder).arg(++n, 2, 10, QChar('0')), "5", files);
    };
    for (int i = 0; i < 10; ++i)
        write({{"TH5.xml", test::ThemeDocument("Layers", "X", 400 + i)}, {"TH5.jpg", test::BannerJpeg()}});
    for (int i = 0; i < 10; ++i)
        write({{"TH5.xml", test::ThemeDocument("Long", "X", 1, QString(5000 + i, 'W'))}, {"TH5.jpg", test::BannerJpeg()}});
    for (TSFSCompressionLevel level : test::kPackingLevels) {
        write({{"TH5.xml", test::ThemeFileBomb(level)}, {"TH5.jpg", test::BannerJpeg()}});
        write({{"TH5.xml", test::ThemeDocument("Bomb")}, {"TH5.jpg", test::ThemeFileBomb(level)}});
    }
    for (int i = 0; i < 6; ++i)
        write({{"TH5.xml", test::ThemeDocument("Claim")}, {"TH5.jpg", test::BmpClaiming(60000 + i, 60000)}});
    for (int i = 0; i < 6; ++i) {
        QFile junk(QString("%1/hostile%2.qrt").arg(folder).arg(++n, 2, 10, QChar('0')));
        junk.open(QIODevice::WriteOnly);
        junk.write(QByteArray(20000 + i, char('a' + i)));
    }
}

void makeGood(const QString& folder)
{
    for (int i = 1; i <= 50; ++i)
        test::WritePackage(QString("%1/good%2.qrt").arg(folder).arg(i), "5",
                           test::GoodTheme("5", QString("Theme %1").arg(i)));
}

struct Round {
    double longestTurn = 0;  // seconds
    double longestTurnCpu = 0;  // the most processor time the window's thread used in one turn
    double total = 0;        // seconds until every card was read
    double peakAboveIdle = 0;  // MB
    int cards = 0, refused = 0;
    int turns = 0;             // the timer's calls
};

// Opens the browser on the folder as a user does and runs the event loop
// until every card has been read, timing its longest turn.
Round listFolder(const QString& folder)
{
    Round round;
    TThemeBrowser browser;
    browser.show();
    browser.Tabs()->setCurrentIndex(2);
    QApplication::processEvents();
    test::ResetPeakMemory();  // the peak starts from here
    const int64_t idle = test::ResidentMemory();
    TIPictureGrid* grid = browser.Grid(2);

    const auto start = Clock::now();
    const bench::TTurns turns = bench::MeasureTurns([&] { browser.FolderList()->SetFolder(folder); }, // the click on the folder
                                                    [&] { return ThemeCardsRead(*grid); });
    round.longestTurn = turns.Longest;
    round.longestTurnCpu = turns.LongestCpu;
    round.turns = turns.Beats;
    const auto paint = Clock::now();
    const double paintCpu = bench::ThreadCpuSeconds();
    grid->viewport()->repaint();
    round.longestTurn = std::max(round.longestTurn, std::chrono::duration<double>(Clock::now() - paint).count());
    round.longestTurnCpu = std::max(round.longestTurnCpu, bench::ThreadCpuSeconds() - paintCpu);
    round.total = std::chrono::duration<double>(Clock::now() - start).count();
    round.peakAboveIdle = double(test::PeakMemory() - idle) / readceiling::kMB;
    round.cards = grid->GetItemCount();
    for (int i = 0; i < grid->GetItemCount(); ++i)
        round.refused += static_cast<TIThemePictureItem*>(grid->GetItem(i))->Refusal.isEmpty() ? 0 : 1;
    return round;
}

// One listing in a child process: its figures, or none when it failed.
std::optional<Round> listInChild(const QString& self, const QString& folder)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--list"), folder});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    Round round;
    const QByteArray line = child.readAllStandardOutput().trimmed();
    if (std::sscanf(line.constData(), "%lf %lf %lf %lf %d %d %d", &round.longestTurn, &round.longestTurnCpu,
                    &round.total, &round.peakAboveIdle, &round.cards, &round.refused, &round.turns)
        != 7)
        return std::nullopt;
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--list") {
        const Round r = listFolder(QString::fromLocal8Bit(argv[2]));
        std::printf("%.6f %.6f %.6f %.3f %d %d %d\n", r.longestTurn, r.longestTurnCpu, r.total, r.peakAboveIdle, r.cards,
                    r.refused, r.turns);
        return 0;
    }
    kavro::bench::Watchdog::Start(argv[0], 1800);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir hostile, good;
    makeHostile(hostile.path());
    makeGood(good.path());
    const QString self = QCoreApplication::applicationFilePath();

    std::vector<double> turns, cpus, totals, peaks, goodTurns, goodCpus, goodTotals, goodPeaks;
    Round last;
    for (int r = 0; r < rounds; ++r) {
        const std::optional<Round> g = listInChild(self, good.path());
        const std::optional<Round> h = listInChild(self, hostile.path());
        if (!g || !h) {
            std::fprintf(stderr, "round %d: a listing failed\n", r + 1);
            return 1;
        }
        goodTurns.push_back(g->longestTurn);
        goodCpus.push_back(g->longestTurnCpu);
        goodTotals.push_back(g->total);
        goodPeaks.push_back(g->peakAboveIdle);
        last = *h;
        turns.push_back(last.longestTurn);
        cpus.push_back(last.longestTurnCpu);
        totals.push_back(last.total);
        peaks.push_back(last.peakAboveIdle);
        std::printf("round %d: %d hostile cards (%d refused) in %.0f ms, %d beats, longest turn %.1f ms "
                    "(%.1f ms of processor time at most), peak %.1f MB above idle\n",
                    r + 1, last.cards, last.refused, last.total * 1e3, last.turns, last.longestTurn * 1e3,
                    last.longestTurnCpu * 1e3, last.peakAboveIdle);
    }

    using namespace kavro::bench;
    constexpr Unit kMB{"MB", 1, false};
    Table table("theme browser listing a folder of 50 packages, median of " + std::to_string(rounds)
                + " rounds; the reference is 50 good packages");
    const Spread goodTurn = SpreadOf(goodTurns), goodPeak = SpreadOf(goodPeaks), goodTotal = SpreadOf(goodTotals);
    table.Row("longest event-loop turn, 50 hostile packages", SpreadOf(turns), kMs, goodTurn.Median, {Below(50)});
    table.Reference("longest event-loop turn, 50 good packages", goodTurn, kMs);
    const Spread goodCpu = SpreadOf(goodCpus);
    table.Row("most processor time in one turn, 50 hostile packages", SpreadOf(cpus), kMs, goodCpu.Median);
    table.Reference("most processor time in one turn, 50 good packages", goodCpu, kMs);
    table.Row("peak memory above idle, 50 hostile packages", SpreadOf(peaks), kMB, goodPeak.Median, {Below(100)});
    table.Reference("peak memory above idle, 50 good packages", goodPeak, kMB);
    table.Row("every card read, 50 hostile packages", SpreadOf(totals), kMs, goodTotal.Median);
    table.Reference("every card read, 50 good packages", goodTotal, kMs);
    table.Row("hostile cards that say why they can't be worn", Single(last.refused), Unit{"cards", 1, true}, 0,
              {AtLeast(50)});
    return 0;
}
