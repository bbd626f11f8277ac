// Start-up of the program as a user sees it: a fresh process that takes the
// single-instance lock, opens the data container and a website named on the
// command line, and ends once its home page has been painted, beside a bare
// Qt window of the same size in a fresh process that ends once it has been
// painted. Both are asked to fill the screen; where nothing makes a window
// fill it (an X display without a window manager) the bare window is given
// the size Kavro's window was painted at, so that both paint as much. Both
// run in turns, offscreen and under an X display (Xvfb through xvfb-run when
// there is no display), with a website of five pages and one of 10,000.
// Each child reports its peak resident memory, so the table also holds the
// memory of the open website against the bare window's.
//
//   bench_startup [runs]
//
// The program's data container is the one the build makes (app/Kavro.qrm
// beside this program's folder), copied into a private temporary home.
#include "bench/BenchReport.h"
#include "bench/BenchWebsite.h"

#include "editor/MainForm.h"
#include "controls/PageModel.h"
#include "platform/app/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace kavro;

namespace {

constexpr int kLargePages = 10000;

// The website the timed starts open: made once through the main window.
class MakerForm : public TMainForm {
protected:
    bool ExecStartDialog(QString& result, QString& file, QStringList& sections, QString& name) override
    {
        result = QStringLiteral("New");
        file = qEnvironmentVariable("BENCH_SITE");
        sections = {"Home", "About Us", "Products", "Photo's", "Contact Us"};
        name = QStringLiteral("Bench");
        return true;
    }
};

// Ends the application after the first paint of a widget of `window` that
// comes once `armed` is set, when the painted window has reached the screen.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& window, bool armed)
        : window_(window)
        , armed_(armed)
    {
        qApp->installEventFilter(this);
    }
    void Arm() { armed_ = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed_ && !done_ && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == &window_) {
                done_ = true;
                std::printf("painted %d %d\n", window_.width(), window_.height());
                QTimer::singleShot(0, &window_, [this] { window_.close(); });
            }
        }
        return false;
    }

private:
    QWidget& window_;
    bool armed_;
    bool done_ = false;
};

// VmHWM of this process in KiB.
long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

int runChild(const QString& mode, const QString& argument, int argc, char** argv)
{
    const QStringList arguments{QString::fromLocal8Bit(argv[0]), argument};
    if (mode == QLatin1String("kavro"))
        TMainForm::PrepareCommandLine(arguments);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavro"));
    int status = 0;
    if (mode == QLatin1String("bare")) {
        QWidget window;
        const QStringList size = argument.split(QLatin1Char('x'));
        if (size.size() == 2)
            window.resize(size[0].toInt(), size[1].toInt());
        FirstPaint painted(window, true);
        window.showMaximized();
        status = app.exec();
    } else if (mode == QLatin1String("make")) {
        MakerForm form;
        form.show();
        QObject::connect(&form, &TMainForm::started, &form, [&] { form.close(); });
        status = app.exec();
    } else {
        TSingleInstance instance;
        if (!instance.Acquire())
            return 3;
        TMainForm form;
        form.SetCommandLine(arguments);
        FirstPaint painted(form, false);
        QObject::connect(&form, &TMainForm::started, &app, [&] {
            if (!form.Page().PageLoaded) {
                std::fprintf(stderr, "bench_startup: no page was shown\n");
                QApplication::exit(4);
            }
            painted.Arm();
            // Painting is asked for, in case the page was drawn before.
            form.update();
        });
        form.show();
        status = app.exec();
    }
    std::printf("peak-kib %ld\n", peakResidentKiB());
    return status;
}

struct Start {
    double Seconds = -1;
    double PeakMiB = 0;
    // The painted window's size, "<width>x<height>".
    QString Painted;
};

// `argument` is the website for Kavro, the size to paint for the bare window.
Start runOnce(const QString& self, const QString& mode, const QString& argument, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {QStringLiteral("--child=") + mode, argument});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_startup: the %s start failed: %s\n", qPrintable(mode),
                     child.readAllStandardError().constData());
        return {};
    }
    Start start;
    start.Seconds = double(clock.nsecsElapsed()) / 1e9;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("peak-kib "))
            start.PeakMiB = line.mid(9).toDouble() / 1024;
        if (line.startsWith("painted "))
            start.Painted = QString::fromLatin1(line.mid(8).replace(' ', 'x'));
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
    const TRVStyle text = MakeRVStyleText();
    const TRVStyle heading = MakeRVStyleHeading();
    const QByteArray jpeg = bench::picture(300, 200);
    const QStringList paragraphs{QStringLiteral("Our club meets every Tuesday evening in the old town hall."),
                                 QStringLiteral("Newcomers are always welcome to watch before they join.")};
    // Numbers above those the editor draws for new pages.
    for (int i = 5; i < pages; ++i)
        bench::writePage(fm, text, heading, 10000 + i, QStringLiteral("Page %1").arg(i), paragraphs, jpeg);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]).startsWith(QLatin1String("--child=")))
            return runChild(QString::fromLocal8Bit(argv[i]).mid(8), i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString(),
                            argc, argv);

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

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QString self = QCoreApplication::applicationFilePath();
    const QString built = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../app/Kavro.qrm"));
    QTemporaryDir home;
    if (!QFile::copy(built, home.filePath(QStringLiteral("Kavro.qrm")))) {
        std::fprintf(stderr, "bench_startup: no data container at %s (build the target kavro_data)\n",
                     qPrintable(built));
        return 1;
    }
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("KAVRO_DATA_CONTAINER"), home.filePath(QStringLiteral("Kavro.qrm")));
    const QString small = home.filePath(QStringLiteral("Bench.qrz"));
    const QString large = home.filePath(QStringLiteral("Large.qrz"));
    env.insert(QStringLiteral("BENCH_SITE"), small);

    QProcessEnvironment offscreen = env;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (runOnce(self, QStringLiteral("make"), QString(), offscreen).Seconds < 0)
        return 1;
    if (!growWebsite(small, large, kLargePages)) {
        std::fprintf(stderr, "bench_startup: the large website could not be made\n");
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
    Table table("start-up to the first painted page, process start to exit, in turns with a bare window");
    bool failed = false;
    for (const Platform& platform : platforms) {
        const std::string on = std::string(", ") + platform.Name;
        // One start of each to warm the file cache, then the measured turns.
        const QString size = runOnce(self, QStringLiteral("kavro"), small, platform.Env).Painted;
        const Start warm = runOnce(self, QStringLiteral("bare"), size, platform.Env);
        std::fprintf(stderr, "%s: Kavro's window painted at %s, the bare window at %s\n", platform.Name,
                     qPrintable(size), qPrintable(warm.Painted));
        std::vector<double> bareTime, bareMemory;
        std::map<int, std::vector<double>> time, memory;
        for (int i = 0; i < runs; ++i) {
            for (const auto& [pages, site] : {std::pair{5, small}, std::pair{kLargePages, large}}) {
                if (i == 0 && pages == kLargePages)
                    runOnce(self, QStringLiteral("kavro"), site, platform.Env);
                const Start s = runOnce(self, QStringLiteral("kavro"), site, platform.Env);
                failed = failed || s.Seconds < 0;
                if (s.Seconds >= 0) {
                    time[pages].push_back(s.Seconds);
                    memory[pages].push_back(s.PeakMiB);
                }
            }
            const Start b = runOnce(self, QStringLiteral("bare"), size, platform.Env);
            failed = failed || b.Seconds < 0;
            if (b.Seconds >= 0) {
                bareTime.push_back(b.Seconds);
                bareMemory.push_back(b.PeakMiB);
            }
        }
        const Spread bt = SpreadOf(bareTime), bm = SpreadOf(bareMemory);
        table.Row("Kavro, 5 pages" + on, SpreadOf(time[5]), kMs, bt.Median, {RatioAtMost(1.2), Below(200)});
        table.Row("Kavro, 10,000 pages" + on, SpreadOf(time[kLargePages]), kMs, bt.Median, {RatioAtMost(1.2)});
        table.Reference("bare Qt window" + on, bt, kMs);
        // Memory is shown in MiB, a unit of its own: Scale 1 on a value
        // already in MiB.
        table.Row("peak resident, 5 pages" + on, SpreadOf(memory[5]), mib, bm.Median);
        table.Row("peak resident, 10,000 pages" + on, SpreadOf(memory[kLargePages]), mib, bm.Median,
                  {RatioAtMost(1.3)});
        table.Reference("peak resident, bare Qt window" + on, bm, mib);
    }
    return failed ? 1 : 0;
}
