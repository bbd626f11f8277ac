// Publishing a generated website of 1,000 small pages and 50 pictures to a
// loopback pyftpdlib server, beside lftp's "mirror -R" of the same folder to
// the same server, in the same run, the two in turns; then an incremental
// publish after one page changed. The server's log counts the logins, the
// files stored and the commands each client sent, so a wasted round trip per
// file shows as a higher "commands per file". Each side's processor time is
// given beside its wall time (Kavro's whole process; lftp's own). The
// incremental publish's time includes generating the changed page.
//
// The same full publish over FTP with TLS (explicit, AUTH TLS) and over
// SFTP, beside lftp's "mirror -R" over each to the same loopback server (a
// certificate and a host key the benchmark makes; both sides check them, as
// trusted once), and for each a publish of the unchanged site: the files it
// sends and the time it takes to find out there is nothing to send.
//
// The generated files reach the upload without passing through the website
// file: what that hand-over costs (each file kept, then read to be sent) in
// memory and in a private file on disk is timed beside the trip through
// the website file that publishes once took (written into it, read back
// out, removed), in turns.
//
// The window's longest event-loop turn is measured through every full
// publish, and through a publish to a server that takes a file and never
// sends the reply that ends the transfer, stopped after a second, beside
// the same publish to a server that answers: the window must keep turning
// whatever the server does, and Stop must answer at once. It all ends with
// the benchmarks' table.
//
//   bench_publish [pages] [rounds]
//   default: 1,000 pages, 3 rounds (5 with KAVRO_BENCH_FULL set)
#include "bench/BenchReport.h"
#include "bench/BenchWebsite.h"
#include "bench/Sizes.h"

#include "base/Stream.h"
#include "model/PageDocument.h"
#include "model/ThemeLook.h"
#include "model/WebsiteLayout.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/xml/XmlDocument.h"
#include "publish/ConnectionDetails.h"
#include "publish/FTPProgressDialog.h"
#include "publish/GeneratedSite.h"
#include "publish/ServerTrust.h"
#include "publish/SiteGenerator.h"
#include "store/IFileManager.h"
#include "tests/publish/LoopbackServers.h"

#include "ui_FTPProgressDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace kavro;

namespace {

using bench::rvf;
using bench::save;

// A heading and one paragraph; every pictureEvery-th page also a picture.
void writePage(bench::TPageWriter& writer, int n, const QString& title, const QByteArray& jpeg, bool withPicture)
{
    const QString paragraph = QStringLiteral("Our club meets every Tuesday evening in the old town hall; newcomers are "
                                             "welcome to watch before they join. This is page %1.")
                                  .arg(n);
    writer.Write(n, title, {paragraph}, withPicture ? jpeg : QByteArray());
}

const QString kWebsite = QStringLiteral("1");

using test::FtpServer;

// The server's log lines since the last call, which empties it.
QStringList take(FtpServer& server)
{
    const QStringList lines = server.Events();
    server.ClearEvents();
    return lines;
}

struct Run {
    double ms = 0;
    double cpu = 0;        // processor seconds, user and system
    double longestTurn = 0;  // seconds the window's event loop waited at most
    double stopAnswer = 0;   // seconds from Stop to the window closed
    bool ok = false;
    int logins = 0;
    QStringList stored;   // remote paths
    QMap<QString, int> commands;
    int commandCount = 0;
};

Run summarise(FtpServer& server, double ms, bool ok)
{
    Run r;
    r.ms = ms;
    r.ok = ok;
    for (const QString& line : take(server)) {
        if (line.startsWith("LOGIN "))
            ++r.logins;
        else if (line.startsWith("STOR "))
            r.stored << line.mid(5);
        else if (line.startsWith("CMD ")) {
            ++r.commands[line.mid(4)];
            ++r.commandCount;
        }
    }
    return r;
}

// Processor seconds, user and system, of this process or of its children
// that have ended.
double cpuSeconds(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The longest time the window's event loop was kept from its turn: a timer
// asks for a turn every millisecond, and the longest gap between two of its
// calls is the longest turn, whatever ran in it.
class TurnWatch {
public:
    TurnWatch()
    {
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(1);
        QObject::connect(&beat_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void Start()
    {
        longest_ = 0;
        clock_.start();
        last_ = 0;
        beat_.start();
    }
    // Seconds.
    double Stop()
    {
        beat_.stop();
        longest_ = std::max(longest_, clock_.nsecsElapsed() - last_);
        return double(longest_) / 1e9;
    }

private:
    QTimer beat_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Where the publishes keep their lists of what they put on the servers: a
// folder of the run's own, so no run finds one of an earlier run.
QString listFolder;

// The account on a loopback server, over "FTP", "FTPS" or "SFTP".
TIConnectionDetails accountOn(const FtpServer& server, const QString& protocol, const QString& folder = QString())
{
    TIConnectionDetails details;
    details.ServerProtocol = protocol;
    details.ServerAddress = "127.0.0.1";
    details.ServerPort = QString::number(server.Port());
    details.ServerMode = "Passive";
    details.ServerUsername = "web";
    details.ServerPassword = "secret";
    details.ServerFolder = folder;
    return details;
}

// The generated files of `from` in `to`, sharing their bytes.
void copySite(const TGeneratedSite& from, TGeneratedSite& to)
{
    for (const QString& file : from.Files()) {
        QByteArray bytes;
        bench::Must(from.Read(file, bytes) && to.Add(file, bytes), "handing a generated file over");
    }
    for (const TGeneratedSite::Page& page : from.Pages())
        to.AddPage(page.PageID, page.Print);
    to.Complete = from.Complete;
    to.ThemeID = from.ThemeID;
}

// The publish of `site`, as generated beforehand. stopAfterMs > 0: Stop is
// pressed that long after the upload started. With `record`, a publish that
// went marks its pages published, as the publish road does, in its time.
Run publishOurs(FtpServer& server, TIFileManager& fm, const QString& folder, const TGeneratedSite& site,
                int stopAfterMs = 0, const QString& protocol = QStringLiteral("FTP"), bool record = false)
{
    TIConnectionDetails details = accountOn(server, protocol, folder);
    bench::Awaiting waiting(("Kavro's publish over " + protocol + " to " + folder).toStdString(), 900);
    TPublishJob job(details, fm, kWebsite);
    job.PublishedListFolder = listFolder;
    job.Generate = [&site](TGeneratedSite& into) {
        copySite(site, into);
        return true;
    };
    bench::Must(job.Prepare(), "handing the generated site to the publish");
    TFTPProgressDialog dialog(job);
    server.ClearEvents();
    TurnWatch turns;
    QElapsedTimer clock;
    qint64 stoppedAt = -1;
    if (stopAfterMs > 0) {
        QTimer::singleShot(stopAfterMs, &dialog, [&] {
            stoppedAt = clock.nsecsElapsed();
            dialog.Form()->TntButtonStop->click();
        });
    }
    const double cpu = cpuSeconds(RUSAGE_SELF);
    clock.start();
    turns.Start();
    // As the publish road runs it: the progress window shown modally, the
    // upload started from its first activation, its bar and status drawn.
    bool ok = dialog.exec() == QDialog::Accepted;
    if (ok && record)
        ok = job.Record();
    const qint64 closedAt = clock.nsecsElapsed();
    Run r = summarise(server, double(closedAt) / 1e6, ok);
    r.longestTurn = turns.Stop();
    r.cpu = cpuSeconds(RUSAGE_SELF) - cpu;
    // From the moment the user pressed Stop, whether or not the window
    // could take the click then.
    r.stopAnswer = stoppedAt >= 0 ? double(closedAt) / 1e9 - stopAfterMs / 1e3 : 0;
    return r;
}

// How lftp reaches a server: its settings and the address's scheme.
struct LftpRoute {
    QString Name;
    QString Settings;
    QString Scheme;
};

Run publishLftp(FtpServer& server, const QString& lftp, const LftpRoute& route, const QString& local,
                const QString& folder)
{
    bench::Awaiting waiting(("lftp's mirror -R over " + route.Name + " to " + folder).toStdString(), 900);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LFTP_PASSWORD", "secret");
    p.setProcessEnvironment(env);
    server.ClearEvents();
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    p.start(lftp, {"-e",
                   "set net:max-retries 1; set net:reconnect-interval-base 1; set ftp:passive-mode on; " + route.Settings
                       + "mirror -R --no-perms " + local + " " + folder + "; quit",
                   "-u", "web", "--env-password", route.Scheme + "://127.0.0.1:" + QString::number(server.Port())});
    p.waitForFinished(900000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        std::printf("lftp over %s failed: %s\n", qPrintable(route.Name),
                    p.readAllStandardError().simplified().left(500).constData());
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    Run r = summarise(server, ms, p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0);
    r.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    return r;
}

bench::Spread spreadOf(const std::vector<Run>& runs, double Run::*seconds = nullptr)
{
    std::vector<double> values;
    for (const Run& r : runs)
        values.push_back(seconds ? r.*seconds : r.ms / 1e3);
    return bench::SpreadOf(std::move(values));
}

// The largest count over the rounds, so that one bad round shows.
template <typename Count>
bench::Spread worstOf(const std::vector<Run>& runs, Count count)
{
    std::vector<double> values;
    for (const Run& r : runs)
        values.push_back(double(count(r)));
    return bench::Single(values.empty() ? 0 : *std::max_element(values.begin(), values.end()));
}

// One round of two sides, the first going first in even rounds and second
// in odd ones, so that a burst of load on the machine falls on both.
void inTurns(int round, const std::function<void()>& first, const std::function<void()>& second)
{
    (round % 2 ? second : first)();
    (round % 2 ? first : second)();
}

double commandsPerFile(const Run& r)
{
    return double(r.commandCount) / double(std::max<qsizetype>(1, r.stored.size()));
}

QString commandsText(const Run& r)
{
    QStringList parts;
    for (auto it = r.commands.begin(); it != r.commands.end(); ++it)
        parts << it.key() + " " + QString::number(it.value());
    return parts.join(", ");
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The certificate and host key trusted here go to settings of the run's
    // own, never to the user's.
    QTemporaryDir home;
    setenv("HOME", qPrintable(home.path()), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(home.filePath("config")), 1);
    setenv("XDG_DATA_HOME", qPrintable(home.filePath("data")), 1);
    QApplication app(argc, argv);
    bench::Watchdog::Start(argv[0], 3600);
    // Arguments that are not numbers (another benchmark's options, passed to
    // every benchmark alike) are left alone.
    QList<int> numbers;
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const int n = QByteArray(argv[i]).toInt(&ok);
        if (ok)
            numbers << n;
    }
    const int pages = std::max(2, numbers.value(0, 1000));
    const int rounds = std::max(1, numbers.value(1, bench::FullSizes() ? 5 : 3));
    const int pictureEvery = std::max(1, pages / 50);
    const QString lftp = QStandardPaths::findExecutable("lftp");

    // The website and its generated folder, as a full publish makes it.
    QTemporaryDir dir;
    listFolder = dir.filePath("published");
    TIFileManager fm;
    bench::Must(fm.SetWorkingSFS(dir.filePath("site.qrz")).Status == fmsDone, "making the website");
    const QByteArray banner = bench::picture(762, 150);
    const QByteArray jpeg = bench::picture(200, 150);
    bench::writeSiteFrame(fm, pages, banner);
    bench::TPageWriter writer(fm);
    for (int i = 1; i <= pages; ++i)
        writePage(writer, i, QStringLiteral("Page %1").arg(i), jpeg, (i - 1) % pictureEvery == 0);
    TGeneratorContext context;
    context.Files = &fm;
    context.WebsiteID = kWebsite;
    context.ThemeID = QStringLiteral("1");
    // The whole site as a first publish generates it; its pages marked
    // published, as that publish's end does.
    TGeneratedSite fullSite;
    const TGenerateResult generated = TSiteGenerator(context).GenerateForUpload(true, fullSite);
    if (!generated.Ok) {
        std::printf("generation failed\n");
        return 1;
    }
    bench::Must(RecordPublished(fm, kWebsite, fullSite), "marking the pages published");
    // The same files in a folder, for lftp.
    const QString local = dir.filePath("export");
    const QString localHtml = local + "/HTML";
    bench::Must(TSiteGenerator(context).ExportHtml(true, localHtml).Ok, "exporting the site for lftp");
    const int fileCount = int(generated.Files.size());

    // A window that asks (the connection or login error windows) would wait
    // for an answer forever here: it is answered with Cancel and the run
    // counts as failed.
    bool asked = false;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal && !qobject_cast<TFTPProgressDialog*>(modal)) {
            std::printf("a window asked during the publish: %s\n", qPrintable(modal->windowTitle()));
            asked = true;
            modal->reject();
        }
    });
    watchdog.start(200);

    FtpServer server("web", "secret", 0, false, true);
    if (server.Port() <= 0) {
        std::printf("the FTP server did not start\n");
        return 1;
    }
    std::printf("website: %d pages, %d pictures, %d files to upload; %d rounds\n", pages,
                (pages + pictureEvery - 1) / pictureEvery, fileCount, rounds);

    // Full publishes into fresh folders, the two clients in turns so that a
    // burst of load on the machine falls on both.
    std::vector<Run> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        auto oursNow = [&] { ours.push_back(publishOurs(server, fm, "/kavro" + QString::number(round) + "/", fullSite)); };
        auto theirsNow = [&] {
            if (!lftp.isEmpty())
                theirs.push_back(publishLftp(server, lftp, {"FTP", {}, "ftp"}, localHtml, "/lftp" + QString::number(round)));
        };
        inTurns(round, oursNow, theirsNow);
    }
    bool failed = false;
    for (const Run& r : ours)
        failed = failed || !r.ok || r.stored.size() != fileCount;
    for (const Run& r : theirs)
        failed = failed || !r.ok || r.stored.size() != fileCount;

    std::printf("Kavro's commands in a full publish: %s\n", qPrintable(commandsText(ours.back())));
    if (!theirs.empty())
        std::printf("lftp's commands in a full publish:  %s\n", qPrintable(commandsText(theirs.back())));

    // The generated files' way from the generator to the upload: each file
    // kept as the generator makes it, then read to be sent, then let go.
    // Through the website file (the way publishes once took: written into
    // it, read back out, removed) beside the two ways they take now, kept
    // in memory or in a private file on disk, in turns.
    std::vector<Run> roundTrips, inMemory, onDisk;
    qint64 spilled = 0;
    {
        QList<QPair<QString, QByteArray>> copies;
        const QString scratch = TSiteGenerator::HtmlFolder(kWebsite) + QStringLiteral("Trip");
        for (const QString& file : fullSite.Files()) {
            QByteArray bytes;
            bench::Must(fullSite.Read(file, bytes), "reading a generated file");
            copies.append({file, bytes});
        }
        auto throughFile = [&] {
            QList<QPair<QString, QByteArray>> stored;
            for (const auto& copy : copies)
                stored.append({scratch + u'\\' + copy.first, copy.second});
            QElapsedTimer clock;
            clock.start();
            bench::Must(fm.SaveAll(stored).Status == fmsDone, "writing the generated files into the website file");
            for (const auto& copy : stored) {
                TMemoryStream stream;
                bench::Must(fm.Load(stream, copy.first).Status == fmsDone, "reading a generated file back");
            }
            bench::Must(fm.DeleteDir(scratch, true).Status != fmsFailed, "removing the generated files");
            Run trip;
            trip.ms = double(clock.nsecsElapsed()) / 1e6;
            roundTrips.push_back(trip);
        };
        auto handedOver = [&](qsizetype budget, std::vector<Run>& into) {
            QElapsedTimer clock;
            clock.start();
            {
                TGeneratedSite site(budget);
                for (const auto& copy : copies)
                    bench::Must(site.Add(copy.first, QByteArray(copy.second.constData(), copy.second.size())),
                                "keeping a generated file");
                for (const auto& copy : copies) {
                    QByteArray bytes;
                    bench::Must(site.Read(copy.first, bytes) && bytes.size() == copy.second.size(),
                                "reading a generated file to send it");
                }
                spilled = std::max(spilled, site.BytesOnDisk());
            }
            Run trip;
            trip.ms = double(clock.nsecsElapsed()) / 1e6;
            into.push_back(trip);
        };
        for (int round = 0; round < rounds; ++round) {
            inTurns(round, throughFile, [&] {
                handedOver(TGeneratedSite::kMemoryBudget, inMemory);
                handedOver(0, onDisk);
            });
        }
        qint64 bytes = 0;
        for (const auto& copy : copies)
            bytes += copy.second.size();
        std::printf("generated files: %lld bytes; kept on disk past a budget of 0: %lld bytes\n",
                    static_cast<long long>(bytes), static_cast<long long>(spilled));
    }

    // Incremental publishes into the first round's folder: what the publish
    // road does after a successful upload (the generated folder goes), then
    // one page changes and the next publish regenerates and uploads.
    const int changed = pages / 2 + 1;
    const QString page = QString::number(changed);
    std::vector<Run> increments;
    int strays = 0;       // files sent that are not the changed page's, the style sheet or the banner
    bool pageSent = true; // the changed page went in every round
    QStringList lastSent;
    TGeneratedSite lastIncrement;
    for (int round = 0; round < rounds; ++round) {
        writePage(writer, changed, QStringLiteral("Changed %1").arg(round), jpeg, (changed - 1) % pictureEvery == 0);
        QElapsedTimer clock;
        clock.start();
        const TGenerateResult r = TSiteGenerator(context).GenerateForUpload(false, lastIncrement);
        const double generateMs = double(clock.nsecsElapsed()) / 1e6;
        Run run = publishOurs(server, fm, "/kavro0/", lastIncrement, 0, QStringLiteral("FTP"), true);
        run.ms += generateMs;
        run.stored.sort();
        int stray = 0;
        for (const QString& path : run.stored) {
            const bool inPage = path.startsWith("/kavro0/" + page + "/");
            stray += inPage || path == "/kavro0/candy.css" || path == "/kavro0/Header.jpg" ? 0 : 1;
        }
        strays = std::max(strays, stray);
        pageSent = pageSent && run.stored.contains("/kavro0/" + page + "/index.html");
        failed = failed || !run.ok || !r.Ok;
        lastSent = run.stored;
        increments.push_back(run);
    }
    std::printf("uploaded by the last incremental publish: %s\n", qPrintable(lastSent.join(' ')));

    // Nothing changed since: what the publish finds to send, and how long
    // it takes to find that out (generating included).
    std::vector<Run> unchanged;
    qsizetype unchangedSent = 0;
    for (int round = 0; round < rounds; ++round) {
        TGeneratedSite site;
        QElapsedTimer clock;
        clock.start();
        const TGenerateResult r = TSiteGenerator(context).GenerateForUpload(false, site);
        const double generateMs = double(clock.nsecsElapsed()) / 1e6;
        Run run = publishOurs(server, fm, "/kavro0/", site, 0, QStringLiteral("FTP"), true);
        run.ms += generateMs;
        unchangedSent = std::max(unchangedSent, run.stored.size());
        failed = failed || !run.ok || !r.Ok;
        unchanged.push_back(run);
    }

    // What the last incremental publish left to send (the changed page, the
    // style sheet and the banner), to a server that takes a file and never
    // sends the reply that ends the transfer, stopped after a second, beside
    // the same publish to one that answers, in turns.
    const int smallFiles = int(lastSent.size());
    std::vector<Run> held, answered;
    {
        test::ScriptedFtpServer holding(QStringList{"--hold-226"});
        test::ScriptedFtpServer answering(QStringList{});
        for (int round = 0; round < rounds; ++round) {
            auto heldNow = [&] { held.push_back(publishOurs(holding, fm, "/held/", lastIncrement, 1000)); };
            auto answeredNow = [&] {
                answered.push_back(publishOurs(answering, fm, "/answered/", lastIncrement));
                failed = failed || !answered.back().ok;
            };
            inTurns(round, heldNow, answeredNow);
        }
        for (const Run& r : held)
            std::printf("held transfer: longest turn %.1f ms, Stop answered in %.1f ms, %lld files stored\n",
                        r.longestTurn * 1e3, r.stopAnswer * 1e3, static_cast<long long>(r.stored.size()));
    }

    // FTP with TLS and SFTP, each against its own loopback server with a
    // certificate or host key made here, trusted beforehand on both sides
    // (what a user's Yes to the first publish's question keeps), so that
    // every round measures a publish as it runs from then on.
    struct Secure {
        std::string Name;
        std::vector<Run> Ours, Theirs, Unchanged;
    };
    std::vector<Secure> secure;
    {
        const QString keys = dir.filePath("keys");
        QDir().mkpath(keys);
        const test::TestCertificate certificate = test::MakeCertificate(keys, "server");
        FtpServer tls(FtpServer::Tls(certificate));
        test::SftpServer sftp;
        bench::Must(tls.Port() > 0 && sftp.Port() > 0, "starting the FTP with TLS and SFTP servers");
        bench::Must(TrustCertificate(accountOn(tls, "FTPS"), certificate.Pin()), "trusting the server's certificate");
        // One known hosts file for both clients: the program's own, and
        // lftp's ssh reads it too, so host checking stays on for both.
        QFile publicKey(sftp.HostKey.Public);
        bench::Must(publicKey.open(QIODevice::ReadOnly), "reading the server's host key");
        const QByteArray hostKey = publicKey.readAll().simplified().split(' ').mid(0, 2).join(' ');
        QDir().mkpath(QFileInfo(KnownHostsFile()).path());
        QFile known(KnownHostsFile());
        bench::Must(known.open(QIODevice::WriteOnly)
                        && known.write("[127.0.0.1]:" + QByteArray::number(sftp.Port()) + ' ' + hostKey + '\n') > 0,
                    "writing the known hosts file");
        known.close();
        const QString ssh = QStringLiteral("ssh -a -x -F /dev/null -o UserKnownHostsFile=") + KnownHostsFile()
                            + " -o StrictHostKeyChecking=yes -o PubkeyAuthentication=no"
                              " -o PreferredAuthentications=password,keyboard-interactive";
        struct Route {
            FtpServer& Server;
            QString Protocol;
            LftpRoute Lftp;
        };
        const Route routes[] = {
            {tls, "FTPS",
             {"FTP with TLS",
              "set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file " + certificate.Certificate
                  + "; ",
              "ftp"}},
            {sftp, "SFTP", {"SFTP", "set sftp:connect-program \"" + ssh + "\"; ", "sftp"}},
        };
        for (const Route& route : routes) {
            Secure& side = secure.emplace_back();
            side.Name = route.Lftp.Name.toStdString();
            for (int round = 0; round < rounds; ++round) {
                auto oursNow = [&] {
                    side.Ours.push_back(publishOurs(route.Server, fm, "/kavro" + QString::number(round) + "/",
                                                    fullSite, 0, route.Protocol));
                };
                auto theirsNow = [&] {
                    if (!lftp.isEmpty())
                        side.Theirs.push_back(
                            publishLftp(route.Server, lftp, route.Lftp, localHtml, "/lftp" + QString::number(round)));
                };
                inTurns(round, oursNow, theirsNow);
            }
            for (int round = 0; round < rounds; ++round) {
                TGeneratedSite site;
                QElapsedTimer clock;
                clock.start();
                const TGenerateResult r = TSiteGenerator(context).GenerateForUpload(false, site);
                const double generateMs = double(clock.nsecsElapsed()) / 1e6;
                Run run = publishOurs(route.Server, fm, "/kavro0/", site, 0, route.Protocol, true);
                run.ms += generateMs;
                failed = failed || !run.ok || !r.Ok;
                side.Unchanged.push_back(run);
            }
            for (const Run& r : side.Ours)
                failed = failed || !r.ok || r.stored.size() != fileCount;
            for (const Run& r : side.Theirs)
                failed = failed || !r.ok || r.stored.size() != fileCount;
            std::printf("over %s: Kavro stored %lld files, lftp %lld, the unchanged site %lld (last rounds)\n",
                        side.Name.c_str(), static_cast<long long>(side.Ours.back().stored.size()),
                        static_cast<long long>(side.Theirs.empty() ? 0 : side.Theirs.back().stored.size()),
                        static_cast<long long>(side.Unchanged.back().stored.size()));
        }
    }

    using namespace kavro::bench;
    const Unit logins{"logins", 1, false};
    const Unit files{"files", 1, false};
    const Unit commands{"commands", 1, false};
    const std::string site = std::to_string(pages) + " pages, " + std::to_string(fileCount) + " files";
    Table table(theirs.empty() ? "publishing to a loopback FTP server (lftp is not installed: no reference)"
                               : "publishing to a loopback FTP server beside lftp's mirror -R of the same folder");
    const Spread lftpTime = spreadOf(theirs);
    table.Row("full publish, " + site, spreadOf(ours), kMs, lftpTime.Median, {RatioAtMost(0.5)});
    table.Reference("lftp mirror -R, " + site, lftpTime, kMs);
    const Spread lftpCpu = spreadOf(theirs, &Run::cpu);
    const Spread trip = spreadOf(roundTrips);
    table.Row("generated files handed to the upload in memory", spreadOf(inMemory), kMs, trip.Median);
    table.Row("generated files handed to the upload through a private file on disk", spreadOf(onDisk), kMs,
              trip.Median);
    table.Reference("generated files through the website file (write, read back, remove)", trip, kMs);
    table.Row("processor time, full publish", spreadOf(ours, &Run::cpu), kMs, lftpCpu.Median);
    table.Reference("processor time, lftp mirror -R", lftpCpu, kMs);
    table.Row("longest event-loop turn, full publish", spreadOf(ours, &Run::longestTurn), kMs, 0, {Below(100)});
    table.Row("logins per full publish (worst round)", worstOf(ours, [](const Run& r) { return r.logins; }), logins,
              0, {Below(2)});
    table.Row("FTP commands per file, full publish", Single(commandsPerFile(ours.back())), commands,
              theirs.empty() ? 0 : commandsPerFile(theirs.back()));
    table.Reference("lftp's FTP commands per file", theirs.empty() ? Spread{} : Single(commandsPerFile(theirs.back())),
                    commands);
    // The incremental time includes generating the changed page.
    table.Row("incremental publish, page " + std::to_string(changed) + " changed",
              spreadOf(increments), kMs, 0);
    table.Row("logins per incremental publish (worst round)", worstOf(increments, [](const Run& r) { return r.logins; }),
              logins, 0, {Below(2)});
    // Anything but that page's folder, the style sheet and the banner.
    table.Row("incremental: other files sent",
              Single(strays), files, 0, {Below(1)});
    table.Row("unchanged site: files sent (worst round)", Single(double(unchangedSent)), files, 0, {Below(1)});
    table.Row("unchanged site: publish that finds nothing to send", spreadOf(unchanged), kMs, 0, {Below(1000)});
    const std::string small = std::to_string(smallFiles) + " files";
    const Spread answeredTurn = spreadOf(answered, &Run::longestTurn);
    table.Row("longest turn, " + small + ", no reply ends a transfer", spreadOf(held, &Run::longestTurn), kMs,
              answeredTurn.Median, {Below(100)});
    table.Reference("longest turn, " + small + ", server that answers", answeredTurn, kMs);
    table.Row("Stop answered, no reply ends a transfer", spreadOf(held, &Run::stopAnswer), kMs, 0, {Below(200)});
    for (const Secure& side : secure) {
        const Spread reference = spreadOf(side.Theirs);
        table.Row("full publish over " + side.Name + ", " + site, spreadOf(side.Ours), kMs, reference.Median,
                  {RatioAtMost(0.5)});
        table.Reference("lftp mirror -R over " + side.Name, reference, kMs);
        table.Row("processor time, full publish over " + side.Name, spreadOf(side.Ours, &Run::cpu), kMs,
                  spreadOf(side.Theirs, &Run::cpu).Median);
        table.Reference("processor time, lftp over " + side.Name, spreadOf(side.Theirs, &Run::cpu), kMs);
        table.Row("unchanged site over " + side.Name + ": files sent (worst round)",
                  worstOf(side.Unchanged, [](const Run& r) { return r.stored.size(); }), files, 0, {Below(1)});
        table.Row("unchanged site over " + side.Name + ": publish that finds nothing to send",
                  spreadOf(side.Unchanged), kMs, 0, {Below(1000)});
    }
    if (!pageSent) {
        std::printf("the changed page was not uploaded by an incremental publish\n");
        failed = true;
    }
    failed = failed || asked;
    if (failed)
        std::printf("\nA publish failed or stored a different number of files than were generated.\n");
    return failed ? 1 : 0;
}
