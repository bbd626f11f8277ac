// A publish job with no window, against a real FTP server on loopback: save,
// generate, upload and record, told through its signals.
#include "publish/PublishJob.h"
#include "publish/PublishRoad.h"
#include "tests/publish/FtpFixture.h"
#include "tests/publish/SiteFixture.h"
#include "tests/support/CompressionBomb.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QSignalSpy>

namespace kavro {
namespace {

// Every file below `folder`, by its path from there, with its bytes.
QMap<QString, QByteArray> treeOf(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path), f.readAll());
    }
    return files;
}

// A website of a home page and three pages with a picture each, and its
// account on the server.
struct JobSite : test::SiteFixture {
    TIConnectionDetails details;
    int saves = 0;
    int exports = 0;

    explicit JobSite(int port)
    {
        DefaultTheme();
        NavBar({{"Home", "1"}, {"Two", "2"}, {"Three", "3"}, {"Four", "4"}});
        for (const char* page : {"1", "2", "3", "4"}) {
            const QString block = QString(page) + "00";
            Page(page, QString("Page ") + page, plsTwoColumn, false, {{101, block + "1"}, {102, block + "2"}});
            TextBlock(page, block + "1", [&](TRichTextDocument& d) { d.AddNL(QString("Text of ") + page, 0, 0); });
            PictureBlock(page, block + "2", 701, QByteArray("JPEG of ") + page);
        }
        details.ServerAddress = "127.0.0.1";
        details.ServerPort = QString::number(port);
        details.ServerMode = "Passive";
        details.ServerUsername = "web";
        details.ServerPassword = "secret";
        details.ServerFolder = "site";
    }

    // A job as the publish road makes it: the save counted, the generator
    // run on what is saved.
    std::unique_ptr<TPublishJob> Job()
    {
        auto job = std::make_unique<TPublishJob>(details, Files, Website);
        job->PublishedListFolder = QString::fromStdString(Dir.file("published"));
        job->Save = [this] {
            ++saves;
            return true;
        };
        job->Generate = [this](TGeneratedSite& site) {
            return TSiteGenerator(Context()).GenerateForUpload(false, site).Ok;
        };
        return job;
    }

    // The pages whose documents are marked published.
    QStringList Published()
    {
        QStringList pages;
        for (const char* page : {"1", "2", "3", "4"})
            if (Load(website::PageDocumentPath(Website, page)).contains("Published = \"y\""))
                pages << page;
        return pages;
    }

    // The website file as it is on disk.
    QByteArray WebsiteFile()
    {
        QFile file(Files.GetWorkingSFS());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // What an export of the site holds, made anew.
    QMap<QString, QByteArray> Exported()
    {
        const QString folder = QString::fromStdString(Dir.file("export")) + QString::number(++exports);
        EXPECT_TRUE(TSiteGenerator(Context()).ExportHtml(true, folder).Ok);
        return treeOf(folder);
    }
};

// A publish saves once, generates, sends the whole site and records it:
// the server then holds what an export holds, and the job told its steps
// and its end. The generated files go to the server without passing
// through the website file, which generating leaves as it was; the pages
// are marked published only once they are on the server. A second publish
// of the unchanged site sends nothing and still ends well.
TEST(PublishJobTest, PublishesTheSiteAndThenNothingWhileItIsUnchanged)
{
    test::FtpServer server;
    JobSite site(server.Port());
    auto job = site.Job();
    QStringList statuses;
    QObject::connect(job.get(), &TPublishJob::statusChanged, [&](const QString& s) { statuses << s; });
    QSignalSpy progress(job.get(), &TPublishJob::progressChanged);
    QSignalSpy finished(job.get(), &TPublishJob::finished);

    const QByteArray before = site.WebsiteFile();
    ASSERT_TRUE(job->Prepare());
    EXPECT_EQ(site.saves, 1);
    EXPECT_TRUE(site.WebsiteFile() == before) << "generating wrote into the website file";
    EXPECT_FALSE(site.Files.DirExists(TSiteGenerator::HtmlFolder(site.Website)));
    ASSERT_TRUE(job->Upload()) << job->Failure().toStdString();
    EXPECT_TRUE(site.Published().isEmpty());
    ASSERT_TRUE(job->Record());
    EXPECT_EQ(site.Published(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(server.Tree("/site"), site.Exported());
    EXPECT_EQ(job->FilesSent(), server.Tree("/site").size());
    EXPECT_TRUE(statuses.contains("Transferring pages"));
    EXPECT_EQ(statuses.last(), "Done");
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last()[0], progress.last()[1]);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toBool());

    server.ClearEvents();
    auto again = site.Job();
    ASSERT_TRUE(again->Run()) << again->Failure().toStdString();
    EXPECT_EQ(again->FilesSent(), 0);
    EXPECT_EQ(again->FilesRemoved(), 0);
    EXPECT_EQ(server.Events("LOGIN").size(), 1);
    EXPECT_TRUE(server.Events("STOR").isEmpty()) << server.Events().join("\n").toStdString();
    EXPECT_EQ(server.Tree("/site"), site.Exported());
}

// Stopped after its first file, a publish ends without a word and is not
// done; no page is marked published, and the next publish finishes the
// job: the server then holds what an export holds.
TEST(PublishJobTest, AStopHalfWayIsFinishedByTheNextPublish)
{
    test::FtpServer server;
    JobSite site(server.Port());
    auto job = site.Job();
    QObject::connect(job.get(), &TPublishJob::progressChanged, [&](int value, int) {
        if (value > 0 && !job->Stopped())
            job->Stop();
    });
    QSignalSpy finished(job.get(), &TPublishJob::finished);
    EXPECT_FALSE(job->Run());
    EXPECT_TRUE(job->Failure().isEmpty()) << job->Failure().toStdString();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished[0][0].toBool());
    const QMap<QString, QByteArray> exported = site.Exported();
    EXPECT_LT(server.Tree("/site").size(), exported.size());
    EXPECT_TRUE(site.Published().isEmpty());

    auto next = site.Job();
    ASSERT_TRUE(next->Run()) << next->Failure().toStdString();
    EXPECT_EQ(server.Tree("/site"), exported);
    EXPECT_EQ(site.Published().size(), 4);
}

// A website file from an older version may hold the generated folder of a
// publish that never finished, its pages already marked published (and a
// file in it that no longer unpacks): the next publish sends every page as
// the website has it, never the folder's files, and the folder goes.
TEST(PublishJobTest, AGeneratedFolderLeftByAnOlderVersionIsReplacedByTheWholeSite)
{
    test::FtpServer server;
    JobSite site(server.Port());
    ASSERT_TRUE(TSiteGenerator(site.Context()).RegenerateSite(true, true).Ok);
    ASSERT_EQ(site.Published().size(), 4);
    const std::vector<uint8_t> bomb = test::CompressionBomb(zlibMax, 300 * readceiling::kMB);
    site.Save(site.Html("stale.html"), QByteArray(reinterpret_cast<const char*>(bomb.data()), qsizetype(bomb.size())));

    auto job = site.Job();
    ASSERT_TRUE(job->Run()) << job->Failure().toStdString();
    const QMap<QString, QByteArray> exported = site.Exported();
    EXPECT_EQ(server.Tree("/site"), exported);
    EXPECT_EQ(job->FilesSent(), exported.size());
    EXPECT_FALSE(site.Files.DirExists(TSiteGenerator::HtmlFolder(site.Website)));
}

// A page changed between the run that made it and the end of its upload is
// not what went: it is not marked published, and the next publish sends it.
TEST(PublishJobTest, APageChangedDuringTheUploadWaitsForTheNextPublish)
{
    test::FtpServer server;
    JobSite site(server.Port());
    auto job = site.Job();
    ASSERT_TRUE(job->Prepare());
    ASSERT_TRUE(job->Upload()) << job->Failure().toStdString();
    site.Page("3", "Page three, renamed", plsTwoColumn, false, {{101, "3001"}, {102, "3002"}});
    ASSERT_TRUE(job->Record());
    EXPECT_EQ(site.Published(), (QStringList{"1", "2", "4"}));

    auto next = site.Job();
    ASSERT_TRUE(next->Run()) << next->Failure().toStdString();
    EXPECT_EQ(server.Tree("/site"), site.Exported());
    EXPECT_TRUE(server.Tree("/site").value("3/index.html").contains("Page three, renamed"));
    EXPECT_EQ(site.Published().size(), 4);
}

// A page made without a block whose text is gone still goes, and the end
// message says what was left out, as an export's does: a publish never
// reads as whole when it was not. The page stays unpublished.
TEST(PublishJobTest, WhatARunLeftOutIsNamedInTheEndMessage)
{
    test::FtpServer server;
    JobSite site(server.Port());
    // Settings that name the block's text, and the text gone.
    site.Save(website::BlockDocumentPath(site.Website, "2", "2001"),
              "<?xml version = \"1.0\"?>\r\n<Control ControlType = \"101\" ControlID = \"2001\">\r\n"
              "   <Data>C2001.RVF</Data>\r\n</Control>");
    ASSERT_TRUE(site.Files.DeleteFile(website::BlockRichTextPath(site.Website, "2", "2001")).Done());
    auto job = site.Job();
    ASSERT_TRUE(job->Run()) << job->Failure().toStdString();
    const QStringList leftOut = {"page 2: the text in block 1 of the main column is missing from the website file"};
    EXPECT_EQ(job->Site().LeftOut, leftOut);
    EXPECT_EQ(PublishDoneText(job->FilesSent(), 0, "127.0.0.1", "", job->Site().LeftOut),
              QString("Published %1 files to 127.0.0.1 (0 removed).\n\nLeft out of the site:\n").arg(job->FilesSent())
                  + leftOut[0]);
    EXPECT_EQ(site.Published(), (QStringList{"1", "3", "4"}));
    EXPECT_EQ(PublishDoneText(1, 2, "ftp.example.org", "http://example.org/"),
              "Published 1 file to ftp.example.org (2 removed).\n\nThe website's address is http://example.org/");
}

// A publish that fails says why, in the job's result and its signal, and
// marks no page published: a refused login, a server that can't be
// reached, a site that could not be generated.
TEST(PublishJobTest, AFailureIsReportedWithItsReason)
{
    test::FtpServer server;
    const struct {
        const char* name;
        std::function<void(JobSite&)> arrange;
        QString reason;
        bool generated;
    } cases[] = {
        {"wrong password", [](JobSite& s) { s.details.ServerPassword = "wrong"; }, "530", true},
        {"no server", [](JobSite& s) { s.details.ServerPort = QString::number(test::ClosedPort()); },
         "Could not connect to 127.0.0.1.", true},
        {"no theme", [](JobSite& s) { s.Theme = "99"; }, "The site was not made", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSite site(server.Port());
        c.arrange(site);
        auto job = site.Job();
        QSignalSpy finished(job.get(), &TPublishJob::finished);
        EXPECT_FALSE(job->Run());
        if (c.generated) {
            EXPECT_TRUE(job->Failure().contains(c.reason)) << job->Failure().toStdString();
            ASSERT_EQ(finished.size(), 1);
            EXPECT_FALSE(finished[0][0].toBool());
        } else {
            ASSERT_EQ(site.Messages.size(), 1);
            EXPECT_TRUE(site.Messages[0].startsWith(c.reason)) << site.Messages[0].toStdString();
            EXPECT_TRUE(finished.isEmpty());
        }
        EXPECT_EQ(job->FilesSent(), 0);
        EXPECT_TRUE(site.Published().isEmpty());
    }
    EXPECT_TRUE(server.Tree("/site").isEmpty());
}

} // namespace
} // namespace kavro
