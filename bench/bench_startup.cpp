// Start-up time of the program: a fresh process that takes the single-
// instance lock, opens the data container and the last website (five
// pages), shows its home page and quits, beside a bare Qt window in a fresh
// process that quits as soon as it is shown. Both run offscreen, in turns,
// in one run; the medians are printed with their ratio.
//
//   bench_startup [runs]
//
// The program's data container is the one the build makes (app/Kavro.qrm
// beside this program's folder), copied into a private temporary home.
#include "bench/BenchReport.h"

#include "editor/MainForm.h"
#include "controls/PageModel.h"
#include "platform/app/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavro;

namespace {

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

int runChild(const QString& mode, int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavro"));
    if (mode == QLatin1String("bare")) {
        QWidget window;
        window.resize(800, 570);
        window.show();
        QTimer::singleShot(0, &app, &QApplication::quit);  // after the first show has been handled
        return app.exec();
    }
    if (mode == QLatin1String("make")) {
        MakerForm form;
        form.show();
        QObject::connect(&form, &TMainForm::started, &form, [&] { form.close(); });
        return app.exec();
    }
    TSingleInstance instance;
    if (!instance.Acquire())
        return 3;
    TMainForm form;
    form.SetCommandLine(QApplication::arguments().mid(0, 1));
    QObject::connect(&form, &TMainForm::started, &app, [&] {
        // Quit once the first page has been shown (the next event round).
        if (!form.Page().PageLoaded)
            std::fprintf(stderr, "bench_startup: no page was shown\n");
        QTimer::singleShot(0, &app, [&] { form.close(); });
    });
    form.show();
    return app.exec();
}

double runOnce(const QString& self, const QString& mode, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {QStringLiteral("--child=") + mode});
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_startup: the %s start failed\n", qPrintable(mode));
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]).startsWith(QLatin1String("--child=")))
            return runChild(QString::fromLocal8Bit(argv[i]).mid(8), argc, argv);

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
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("KAVRO_DATA_CONTAINER"), home.filePath(QStringLiteral("Kavro.qrm")));
    env.insert(QStringLiteral("BENCH_SITE"), home.filePath(QStringLiteral("Bench.qrz")));

    if (runOnce(self, QStringLiteral("make"), env) < 0)
        return 1;
    // One start of each to warm the file cache, then the measured turns.
    runOnce(self, QStringLiteral("kavro"), env);
    runOnce(self, QStringLiteral("bare"), env);
    std::vector<double> program, bare;
    bool failed = false;
    for (int i = 0; i < runs; ++i) {
        for (auto [mode, times] : {std::pair{"kavro", &program}, std::pair{"bare", &bare}}) {
            const double ms = runOnce(self, QString::fromLatin1(mode), env);
            if (ms < 0)
                failed = true;
            else
                times->push_back(ms / 1e3);
        }
    }
    using namespace kavro::bench;
    const Spread b = SpreadOf(bare);
    Table table("start-up to the first page shown, process start to exit, in turns");
    table.Row("Kavro, five-page website", SpreadOf(program), kMs, b.Median, {RatioAtMost(10.0), Below(200)});
    table.Reference("bare Qt window", b, kMs);
    return failed ? 1 : 0;
}
