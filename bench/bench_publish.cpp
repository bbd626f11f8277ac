// Publishing a generated website of 1,000 small pages and 50 pictures to a
// loopback pyftpdlib server, beside lftp's "mirror -R" of the same folder to
// the same server, in one run. Each side's "logins" counter is the number of
// logins the server saw for one upload.
#include "WidgetBenchmarks.h"

#include "publish/ConnectionDetails.h"
#include "publish/FTPProgressDialog.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace kavro {
namespace {

const QString kScript = QString::fromStdString(
    (std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "publish" / "ftp_server.py").string());

struct Site {
    QTemporaryDir dir;
    TIFileManager files;
    QString diskCopy;
    QString root;
    QString log;
    QProcess server;
    int port = 0;

    Site()
    {
        files.SetWorkingSFS(dir.filePath("site.qrz"));
        const QString html = "\\Website1\\HTML\\";
        auto save = [&](const QString& path, int size, char fill) {
            QByteArray bytes(size, fill);
            test::SaveBytes(files, html + path, bytes);
        };
        save("candy.css", 4000, 'c');
        save("Header.jpg", 40000, 'h');
        save("index.html", 2500, 'i');
        for (int p = 2; p <= 1000; ++p)
            save(QString::number(p) + "\\index.html", 2500, 'p');
        for (int k = 0; k < 50; ++k) {
            const QString folder = k < 10 ? QString() : QString::number(k * 19 + 2) + "\\";
            save(folder + "P" + QString::number(k) + ".jpg", 20000, 'j');
        }
        diskCopy = dir.filePath("export");
        QDir().mkpath(diskCopy);
        files.ExportFolder("\\Website1\\HTML", diskCopy);
        diskCopy += "/HTML";

        root = dir.filePath("root");
        log = dir.filePath("events.log");
        QDir().mkpath(root);
        server.start("/usr/bin/python3", {kScript, root, "web", "secret", log});
        server.waitForReadyRead(10000);
        port = server.readLine().trimmed().toInt();
    }
    ~Site()
    {
        server.kill();
        server.waitForFinished(3000);
    }
    int Logins()
    {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        const int n = f.readAll().count("LOGIN ");
        f.close();
        QFile::remove(log);
        return n;
    }
};

Site& site()
{
    static Site s;
    return s;
}

void BM_KavroPublish(benchmark::State& state)
{
    Site& s = site();
    int run = 0;
    int logins = 0;
    for (auto _ : state) {
        TIConnectionDetails details;
        details.ServerAddress = "127.0.0.1";
        details.ServerPort = QString::number(s.port);
        details.ServerMode = "Passive";
        details.ServerUsername = "web";
        details.ServerPassword = "secret";
        details.ServerFolder = "/kavro" + QString::number(run++) + "/";
        TFTPProgressDialog dialog;
        dialog.ConnectionDetails = &details;
        dialog.FileManager = &s.files;
        dialog.WebsiteID = "1";
        if (!dialog.UploadWebsite())
            state.SkipWithError("upload failed");
        state.PauseTiming();
        logins = s.Logins();
        state.ResumeTiming();
    }
    state.counters["logins"] = logins;
}

void BM_LftpMirror(benchmark::State& state)
{
    Site& s = site();
    const QString lftp = QStandardPaths::findExecutable("lftp");
    if (lftp.isEmpty()) {
        state.SkipWithError("lftp is not installed");
        for (auto _ : state) {
        }
        return;
    }
    int run = 0;
    int logins = 0;
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LFTP_PASSWORD", "secret");
        p.setProcessEnvironment(env);
        const QString target = "/lftp" + QString::number(run++);
        p.start(lftp, {"-e",
                       "set net:max-retries 1; set net:reconnect-interval-base 1; set ftp:passive-mode on; "
                       "mirror -R --no-perms " + s.diskCopy + " " + target + "; quit",
                       "-u", "web", "--env-password", "ftp://127.0.0.1:" + QString::number(s.port)});
        p.waitForFinished(600000);
        if (p.exitCode() != 0)
            state.SkipWithError("lftp failed");
        state.PauseTiming();
        logins = s.Logins();
        state.ResumeTiming();
    }
    state.counters["logins"] = logins;
}

BENCHMARK(BM_KavroPublish)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LftpMirror)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace kavro

int main(int argc, char** argv)
{
    kavro::RunWidgetBenchmarks(argc, argv);
    return 0;
}
