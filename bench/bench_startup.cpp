// Start-up of the program as a user meets it: the kavro program itself, in a
// fresh process, opening a website named on its command line, beside a bare
// Qt window in a program of its own, in turns (Kavro, bare window, Kavro,
// bare window, ...). A probe loaded into both (StartupProbe.cpp) notes the
// first paint of the window, Kavro's once its first activation is over and
// its page shown, and then closes the window, so both end as when their user
// closes them. Each start is timed from its launch to its first paint and to
// its exit, in wall time and in the processor time of all its threads, and
// reports its peak resident memory.
//
// Both windows are asked to fill the screen; where nothing makes a window
// fill it (an X display without a window manager) the bare window is given
// the size Kavro's window was painted at, so that both paint as much. Both
// run offscreen and under an X display (Xvfb through xvfb-run when there is
// no display), with websites of 5, 1,000 and 10,000 pages.
//
//   bench_startup [rounds]   default 15
//
// The program's data container is the one the build makes (app/Kavro.qrm
// beside this program's folder), copied into a private temporary home.
#include "bench/BenchReport.h"
#include "bench/BenchWebsite.h"
#include "bench/BenchWindow.h"

#include "editor/MainForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace kavro;

namespace {

const std::vector<int> kSizes{5, 1000, 10000};

// The website the timed starts open: made once through the main window.
int makeWebsite(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavro"));
    bench::TBenchWindow form;
    form.NewSite = qEnvironmentVariable("BENCH_SITE");
    form.Sections = {"Home", "About Us", "Products", "Photo's", "Contact Us"};
    const bool started = form.Start({QStringLiteral("kavro")});
    form.close();
    return started ? 0 : 1;
}

double monotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

struct Start {
    bool Done = false;
    double Paint = 0, PaintProcessor = 0; // launch to first paint
    double Exit = 0, ExitProcessor = 0;   // launch to exit
    double PeakMiB = 0;
    QString Painted; // "<width>x<height>"
    QString Title;
};

// Starts `program` with the probe loaded and waits for it to end.
Start runOnce(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
              const QString& probe, const QString& output)
{
    std::vector<std::string> args{program.toStdString()};
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    QProcessEnvironment probed = env;
    probed.insert(QStringLiteral("LD_PRELOAD"), probe);
    std::vector<std::string> vars;
    for (const QString& v : probed.toStringList())
        vars.push_back(v.toStdString());
    std::vector<char*> argp, envp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string out = output.toStdString(), err = output.toStdString() + ".err";
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Start start;
    pid_t pid = 0;
    const double launched = monotonicSeconds();
    const int spawned = posix_spawn(&pid, argp[0], &files, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return start;
    // The exit is noted when the process ends, not when it is polled for.
    const int exited = int(syscall(SYS_pidfd_open, pid, 0));
    pollfd watch{exited, POLLIN, 0};
    const bool ended = exited >= 0 && poll(&watch, 1, 120000) == 1;
    const double end = monotonicSeconds();
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (exited >= 0)
        close(exited);
    QFile report(output);
    const QByteArray printed = report.open(QIODevice::ReadOnly) ? report.readAll() : QByteArray();
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile errors(output + ".err");
        errors.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "bench_startup: %s did not end well: %s\n", qPrintable(program), errors.readAll().constData());
        return start;
    }
    for (const QByteArray& line : printed.split('\n')) {
        // Five fields, then the title, which may hold blanks.
        const QList<QByteArray> f = line.split(' ');
        if (f.size() >= 5 && f[0] == "probe-painted") {
            start.Painted = QString::fromLatin1(f[1] + 'x' + f[2]);
            start.Paint = f[3].toDouble() / 1e9 - launched;
            start.PaintProcessor = f[4].toDouble();
            start.Title = QString::fromUtf8(f.mid(5).join(' '));
            start.Done = true;
        }
        if (f.size() == 2 && f[0] == "probe-peak-kib")
            start.PeakMiB = f[1].toDouble() / 1024;
    }
    start.Exit = end - launched;
    start.ExitProcessor = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (!start.Done || start.PeakMiB <= 0) {
        std::fprintf(stderr, "bench_startup: %s ended without reporting a first paint and its memory\n",
                     qPrintable(program));
        start.Done = false;
    }
    return start;
}

// The five-page website with pages added until it has `pages`.
bool growWebsite(const QString& from, const QString& to, int pages)
{
    if (!QFile::copy(from, to))
        return false;
    TIFileManager fm;
    if (fm.SetWorkingSFS(to).Status != fmsDone)
        return false;
    const QByteArray jpeg = bench::picture(300, 200);
    const QStringList paragraphs{QStringLiteral("Our club meets every Tuesday evening in the old town hall."),
                                 QStringLiteral("Newcomers are always welcome to watch before they join.")};
    bench::TPageWriter writer(fm);
    // Numbers above those the editor draws for new pages.
    for (int i = 5; i < pages; ++i)
        writer.Write(10000 + i, QStringLiteral("Page %1").arg(i), paragraphs, jpeg);
    return true;
}

// Figures of one kind of start, one a round.
struct Rounds {
    std::vector<double> Paint, PaintProcessor, Exit, ExitProcessor, PeakMiB;
    void Add(const Start& s)
    {
        Paint.push_back(s.Paint);
        PaintProcessor.push_back(s.PaintProcessor);
        Exit.push_back(s.Exit);
        ExitProcessor.push_back(s.ExitProcessor);
        PeakMiB.push_back(s.PeakMiB);
    }
};

std::string pagesText(int pages) { return pages == 1000 ? "1,000" : pages == 10000 ? "10,000" : std::to_string(pages); }

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--make"))
        return makeWebsite(argc, argv);
    bench::Watchdog::Start(argv[0], 3600);

    // Without a display the whole benchmark runs again under Xvfb, so that
    // the X figures are measured too.
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("KAVRO_BENCH_UNDER_XVFB")
        && !xvfbRun.isEmpty()) {
        QCoreApplication app(argc, argv);
        QProcess again;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KAVRO_BENCH_UNDER_XVFB"), QStringLiteral("1"));
        again.setProcessEnvironment(env);
        again.setProcessChannelMode(QProcess::ForwardedChannels);
        again.start(xvfbRun, QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                         QStringLiteral("-screen 0 1280x1024x24 -nolisten tcp"),
                                         QCoreApplication::applicationFilePath()}
                                 + QCoreApplication::arguments().mid(1));
        again.waitForFinished(-1);
        return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : 1;
    }

    // The larger websites are made by the editor's block controls: widgets,
    // drawn nowhere. The programs timed get a platform of their own.
    const QProcessEnvironment launched = QProcessEnvironment::systemEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QString program = QStringLiteral(KAVRO_PROGRAM), probe = QStringLiteral(KAVRO_STARTUP_PROBE);
    const QString bare = QStringLiteral(KAVRO_BARE_WINDOW);
    const QString built = QFileInfo(program).dir().filePath(QStringLiteral("Kavro.qrm"));
    QTemporaryDir home;
    if (!QFile::copy(built, home.filePath(QStringLiteral("Kavro.qrm")))) {
        std::fprintf(stderr, "bench_startup: no data container at %s (build the target kavro_data)\n",
                     qPrintable(built));
        return 1;
    }
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = launched;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("KAVRO_DATA_CONTAINER"), home.filePath(QStringLiteral("Kavro.qrm")));
    std::map<int, QString> sites;
    for (int pages : kSizes)
        sites[pages] = home.filePath(QStringLiteral("Bench%1.qrz").arg(pages));
    const QString output = home.filePath(QStringLiteral("child.out"));

    QProcessEnvironment offscreen = env;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    {
        QProcess maker;
        QProcessEnvironment makerEnv = offscreen;
        makerEnv.insert(QStringLiteral("BENCH_SITE"), sites[5]);
        maker.setProcessEnvironment(makerEnv);
        maker.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--make")});
        if (!maker.waitForFinished(120000) || maker.exitCode() != 0 || !QFile::exists(sites[5])) {
            std::fprintf(stderr, "bench_startup: the website could not be made: %s\n",
                         maker.readAllStandardError().constData());
            return 1;
        }
    }
    for (int pages : kSizes)
        if (pages != 5 && !growWebsite(sites[5], sites[pages], pages)) {
            std::fprintf(stderr, "bench_startup: the website of %d pages could not be made\n", pages);
            return 1;
        }

    struct Platform {
        const char* Name;
        QProcessEnvironment Env;
    };
    std::vector<Platform> platforms{{"offscreen", offscreen}};
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        QProcessEnvironment x = env;
        x.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        platforms.push_back({"xcb", x});
    }
    using namespace kavro::bench;
    const Unit mib{"MiB", 1, false};
    std::printf("start-up, %d rounds, load %s\n", runs, LoadAverage().c_str());
    std::fflush(stdout);
    struct Measured {
        std::string Platform;
        std::map<int, Rounds> Kavro; // by pages
        Rounds Bare;                 // every start of the bare window, each in turn with one of Kavro's
    };
    std::vector<Measured> measured;
    bool failed = false;
    for (const Platform& platform : platforms) {
        auto kavro = [&](int pages) {
            Awaiting wait("Kavro's start on the website of " + pagesText(pages) + " pages, " + platform.Name, 150);
            return runOnce(program, {sites[pages]}, platform.Env, probe, output);
        };
        // One start of each to warm the file cache, then the measured turns.
        const QString size = kavro(5).Painted;
        Watchdog::Await(std::string("the bare window's start, ") + platform.Name, 150);
        const Start warm = runOnce(bare, {size}, platform.Env, probe, output);
        std::fprintf(stderr, "%s: Kavro's window painted at %s, the bare window at %s\n", platform.Name,
                     qPrintable(size), qPrintable(warm.Painted));
        Measured m{platform.Name, {}, {}};
        for (int i = 0; i < runs; ++i) {
            for (int pages : kSizes) {
                if (i == 0 && pages != 5)
                    kavro(pages);
                const Start k = kavro(pages);
                Watchdog::Await(std::string("the bare window's start, ") + platform.Name, 150);
                const Start b = runOnce(bare, {size}, platform.Env, probe, output);
                const bool shown = k.Title.contains(QStringLiteral(" - (Kavro"));
                if (k.Done && !shown)
                    std::fprintf(stderr, "bench_startup: no website was shown (%s)\n", qPrintable(k.Title));
                failed = failed || !k.Done || !shown || !b.Done;
                if (k.Done && shown)
                    m.Kavro[pages].Add(k);
                if (b.Done)
                    m.Bare.Add(b);
            }
        }
        measured.push_back(std::move(m));
    }

    Table table("start-up: launch to the first painted page and to exit, in turns with a bare window; load " +
                LoadAverage());
    for (Measured& m : measured) {
        const std::string on = ", " + m.Platform;
        const Rounds& b = m.Bare;
        const Spread bp = SpreadOf(b.Paint), bpc = SpreadOf(b.PaintProcessor);
        const Spread be = SpreadOf(b.Exit), bec = SpreadOf(b.ExitProcessor), bm = SpreadOf(b.PeakMiB);
        for (int pages : kSizes) {
            const Rounds& k = m.Kavro[pages];
            const std::string site = "Kavro, " + pagesText(pages) + " pages";
            if (pages == 5)
                table.Row(site + ", first paint" + on, SpreadOf(k.Paint), kMs, bp.Median, {RatioAtMost(1.2), Below(200)});
            else if (pages == 10000)
                table.Row(site + ", first paint" + on, SpreadOf(k.Paint), kMs, bp.Median, {RatioAtMost(1.2)});
            else
                table.Row(site + ", first paint" + on, SpreadOf(k.Paint), kMs, bp.Median);
            table.Row("  processor" + on, SpreadOf(k.PaintProcessor), kMs, bpc.Median);
            table.Row(site + ", exit" + on, SpreadOf(k.Exit), kMs, be.Median);
            table.Row("  processor" + on, SpreadOf(k.ExitProcessor), kMs, bec.Median);
            // Memory is shown in MiB, a unit of its own: Scale 1 on a value
            // already in MiB.
            if (pages == 10000) {
                table.Row(site + ", peak resident" + on, SpreadOf(k.PeakMiB), mib, bm.Median, {RatioAtMost(1.3)});
                // Each round's large start against its start of 5 pages.
                const std::vector<double>& small = m.Kavro[5].PeakMiB;
                std::vector<double> added;
                for (size_t i = 0; i < std::min(small.size(), k.PeakMiB.size()); ++i)
                    added.push_back(k.PeakMiB[i] - small[i]);
                table.Row("  above 5 pages" + on, SpreadOf(added), mib, 0, {Below(2)});
            } else {
                table.Row(site + ", peak resident" + on, SpreadOf(k.PeakMiB), mib, bm.Median);
            }
        }
        table.Reference("bare window, first paint" + on, bp, kMs);
        table.Reference("  processor" + on, bpc, kMs);
        table.Reference("bare window, exit" + on, be, kMs);
        table.Reference("  processor" + on, bec, kMs);
        table.Reference("bare window, peak resident" + on, bm, mib);
    }
    return failed ? 1 : 0;
}
