// The upload's own rules with a scripted client, on a publish job with no
// window: the progress arithmetic, which remote folders are made, and what a
// failing server reply does.
#include "platform/ftp/FtpClient.h"
#include "publish/ConnectionDetails.h"
#include "publish/PublishJob.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>

namespace kavro {
namespace {

// Records what the upload asks for; the remote side is a set of folders.
class ScriptedClient : public TFtpClient {
public:
    QStringList Calls;
    QStringList Folders{"/"};
    QList<TFtpListEntry> Listing;
    std::function<void(const QString&)> OnStore;
    QMap<QString, QByteArray> Stored;  // what each STOR sent
    int FailStoreWith = 0;  // a reply code for every STOR

    // Paths as the real client takes them: absolute, without a final slash.
    QString Path(const QString& path) const
    {
        QString p = AbsolutePath(path);
        while (p.size() > 1 && p.endsWith('/'))
            p.chop(1);
        return p;
    }
    void Connect(const TFtpSettings&) override { connected_ = true; }
    bool Connected() const override { return connected_; }
    int LoginCount() const override { return 1; }
    void ChangeDir(const QString& path) override
    {
        const QString p = Path(path);
        if (!Folders.contains(p))
            throw EFtpReplyError(550, "550 No such folder.");
        current_ = p;
        Calls << "CWD " + p;
    }
    QString CurrentDir() const override { return current_; }
    void MakeDir(const QString& path) override
    {
        Calls << "MKD " + Path(path);
        Folders << Path(path);
    }
    QStringList ListNames(const QString& path) override
    {
        if (!Folders.contains(Path(path)))
            throw EFtpReplyError(550, "550 No such folder.");
        return {};
    }
    QList<TFtpListEntry> List(const QString&) override { return Listing; }
    void SetTransferType(TFtpTransferType) override {}
    void Store(const QByteArray& bytes, const QString& remoteName) override
    {
        if (FailStoreWith)
            throw EFtpReplyError(FailStoreWith, QString::number(FailStoreWith) + " Disk full.");
        Calls << "STOR " + Path(remoteName);
        Stored.insert(Path(remoteName), bytes);
        if (OnStore)
            OnStore(Path(remoteName));
    }
    void Delete(const QString& path) override { Calls << "DELE " + Path(path); }
    void RemoveDir(const QString& path) override { Calls << "RMD " + Path(path); }
    void Disconnect() override { connected_ = false; }

private:
    bool connected_ = false;
    QString current_ = "/";
};

// Where the job's failures go, as the progress window would tell them.
struct Owner : TIPublishAsker {
    QStringList Shown;
    bool AskPassword(TIConnectionDetails&, const QString&, const QString&) override { return false; }
    bool AskConnection(TIConnectionDetails&) override { return false; }
    bool Ask(const QString&) override { return false; }
    void Tell(const QString& text) override { Shown << text; }
};

struct Upload {
    test::TempDir dir;
    Owner owner;
    TIFileManager files;
    TIConnectionDetails details;
    ScriptedClient* client = nullptr;
    std::unique_ptr<TPublishJob> job;
    // The job's progress as it tells it.
    int value = 0;
    int maximum = 0;

    Upload()
    {
        EXPECT_EQ(files.SetWorkingSFS(QString::fromStdString(dir.file("site.qrz"))).Status, fmsDone);
        details.ServerAddress = "ftp.example.com";
        details.ServerPassword = "secret";
        auto saved = TPublishJob::ClientFactory;
        TPublishJob::ClientFactory = [this] {
            auto c = std::make_unique<ScriptedClient>();
            client = c.get();
            return c;
        };
        job = std::make_unique<TPublishJob>(details, files, "1");
        TPublishJob::ClientFactory = saved;
        job->SetAsker(&owner);
        job->PublishedListFolder = QString::fromStdString(dir.file("published"));
        QObject::connect(job.get(), &TPublishJob::progressChanged, [this](int v, int m) {
            value = v;
            maximum = m;
        });
    }
    // A generated file, as the generator hands it to the upload.
    void file(const QString& path, const QByteArray& bytes = "x") { ASSERT_TRUE(job->Site().Add(path, bytes)); }
    int progress() const { return value; }
};

// Three root files and two page folders: a maximum of 3000, 300 a root
// file, 1000 after them, 2000 and 3000 after the folders. The listing knows
// folder "2" but only "Abc" in another case, so "abc" is made.
TEST(UploadTest, ProgressAndFolders)
{
    Upload u;
    for (const char* f : {"candy.css", "Header.jpg", "index.html", "2\\index.html", "abc\\index.html"})
        u.file(f);
    u.details.ServerFolder = "/site/";
    u.client->Folders << "/site";
    u.client->Listing = {{true, "2"}, {true, "Abc"}, {false, "abc"}};
    QStringList seen;
    u.client->OnStore = [&](const QString& name) { seen << name + "@" + QString::number(u.progress()); };
    ASSERT_TRUE(u.job->Upload());
    EXPECT_EQ(u.maximum, 3000);
    EXPECT_EQ(u.progress(), 3000);
    // The bar moves after each file: each entry shows the position before it.
    QStringList roots = seen.mid(0, 3);
    EXPECT_EQ(roots.filter("@0").size() + roots.filter("@300").size() + roots.filter("@600").size(), 3);
    EXPECT_TRUE(seen.contains("/site/2/index.html@1000") || seen.contains("/site/abc/index.html@1000"));
    EXPECT_EQ(u.client->Calls.filter("MKD"), QStringList{"MKD /site/abc"});
    EXPECT_EQ(u.job->Status(), "Done");
}

// An empty destination is the root; a missing one is made component by
// component from the root, entering what exists.
TEST(UploadTest, DestinationFolders)
{
    {
        Upload u;
        u.file("index.html");
        ASSERT_TRUE(u.job->Upload());
        EXPECT_TRUE(u.client->Calls.contains("STOR /index.html"));
    }
    Upload u;
    u.file("index.html");
    u.details.ServerFolder = " /a/b/site/ ";
    u.client->Folders << "/a";
    ASSERT_TRUE(u.job->Upload());
    EXPECT_EQ(u.client->Calls.filter("MKD"), (QStringList{"MKD /a/b", "MKD /a/b/site"}));
    EXPECT_TRUE(u.client->Calls.contains("STOR /a/b/site/index.html"));
}

// A full disk stops the upload with the server's words; nothing after it is
// sent and the upload is not done.
TEST(UploadTest, ServerReplyStopsTheUpload)
{
    Upload u;
    u.file("index.html");
    u.file("2\\index.html");
    u.client->FailStoreWith = 552;
    EXPECT_FALSE(u.job->Upload());
    EXPECT_EQ(u.owner.Shown, QStringList{"552 Disk full."});
    EXPECT_TRUE(u.client->Calls.filter("STOR").isEmpty());
}

// Generated files past the memory budget wait on disk, in one file of the
// publish's own that only its user may read and that goes with it; a file
// no longer whole there is not sent (nor sent empty): the upload stops
// saying which file and why.
TEST(UploadTest, AGeneratedFileKeptOnDiskThatCannotBeReadStopsTheUploadAndSaysWhy)
{
    Upload u;
    u.file("candy.css", "in memory");
    u.job->Site().SetMemoryBudget(0);
    u.file("index.html", "on disk");
    u.file("2\\index.html", "on disk too");
    const QString kept = u.job->Site().SpillFile();
    ASSERT_TRUE(QFileInfo(kept).isFile()) << kept.toStdString();
    EXPECT_EQ(QFileInfo(kept).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_EQ(u.job->Site().BytesInMemory(), 9);
    EXPECT_EQ(u.job->Site().BytesOnDisk(), 18);
    ASSERT_TRUE(QFile::resize(kept, 3));
    EXPECT_FALSE(u.job->Upload());
    EXPECT_TRUE(u.client->Calls.contains("STOR /candy.css"));
    EXPECT_FALSE(u.client->Calls.contains("STOR /index.html"));
    EXPECT_TRUE(u.client->Calls.filter("2/index.html").isEmpty());
    EXPECT_EQ(u.owner.Shown,
              QStringList{"The upload stopped: index.html cannot be read: it is no longer whole in " + kept + "."});
    u.job.reset();
    EXPECT_FALSE(QFileInfo::exists(kept));
}

// What the generated files hold, whether in memory or on disk, is what
// goes: the server is sent the same bytes either way, and a file generated
// twice under one name goes once, as it was last made.
TEST(UploadTest, FilesOnDiskGoAsThoseInMemory)
{
    QMap<QString, QByteArray> sent[2];
    for (int budget : {0, 1 << 20}) {
        Upload u;
        u.job->Site().SetMemoryBudget(budget);
        u.file("index.html", "first");
        u.file("2\\a.jpg", QByteArray(3000, 'a'));
        u.file("index.html", "second");
        EXPECT_EQ(u.job->Site().Files(), (QStringList{"index.html", "2\\a.jpg"}));
        QByteArray bytes;
        ASSERT_TRUE(u.job->Site().Read("index.html", bytes));
        EXPECT_EQ(bytes, "second");
        ASSERT_TRUE(u.job->Upload());
        EXPECT_EQ(u.job->FilesSent(), 2);
        sent[budget ? 1 : 0] = u.client->Stored;
    }
    EXPECT_EQ(sent[0], (QMap<QString, QByteArray>{{"/index.html", "second"}, {"/2/a.jpg", QByteArray(3000, 'a')}}));
    EXPECT_EQ(sent[1], sent[0]);
}

// The server holds what the site has: a file goes only when its bytes are
// not those the list says the server holds, and what the program put there
// and the site no longer has goes away (a picture of a page made again, a
// page that is gone, with the folder the program made for it), while a file
// the program did not put there stays, and a page not made again this run
// keeps its pictures. A file someone removed from the server goes again.
TEST(UploadTest, TheServerEndsUpHoldingWhatTheSiteHas)
{
    Upload u;
    for (const char* page : {"P1", "P2", "P3", "P4"})
        test::SaveBytes(u.files, QString("\\Website1\\") + page + "\\" + page + ".xml", "x");
    for (const char* f : {"candy.css", "Header.jpg", "index.html", "1.jpg", "2\\index.html", "2\\a.jpg",
                          "3\\index.html", "3\\b.jpg", "4\\index.html", "4\\c.jpg"})
        u.file(f);
    ASSERT_TRUE(u.job->Upload());
    EXPECT_EQ(u.job->FilesSent(), 10);
    EXPECT_EQ(u.job->FilesRemoved(), 0);
    EXPECT_EQ(u.client->Calls.filter("MKD"), (QStringList{"MKD /2", "MKD /3", "MKD /4"}));

    // What a publish after a few changes generates: the style sheet and the
    // banner as before, the home page without its picture, page 2 changed
    // and without its picture, page 4 gone; page 3 was not made again.
    u.job->Site().Clear();
    ASSERT_TRUE(u.files.DeleteDir("\\Website1\\P4", true).Done());
    for (const char* f : {"candy.css", "Header.jpg", "index.html"})
        u.file(f);
    u.file("2\\index.html", "changed");
    u.client->Listing = {{false, "candy.css"}, {false, "Header.jpg"}, {false, "index.html"}, {false, "1.jpg"},
                         {false, "theirs.html"}, {true, "2"}, {true, "3"}, {true, "4"}};
    u.client->Calls.clear();
    ASSERT_TRUE(u.job->Upload());
    EXPECT_EQ(u.client->Calls.filter(QRegularExpression("^(STOR|DELE|RMD|MKD) ")),
              (QStringList{"STOR /2/index.html", "DELE /1.jpg", "DELE /2/a.jpg", "DELE /4/c.jpg",
                           "DELE /4/index.html", "RMD /4"}));
    EXPECT_EQ(u.job->FilesSent(), 1);
    EXPECT_EQ(u.job->FilesRemoved(), 4);

    // Nothing changed, and someone removed the banner from the server.
    u.client->Listing.removeAt(1);
    u.client->Calls.clear();
    ASSERT_TRUE(u.job->Upload());
    EXPECT_EQ(u.client->Calls.filter(QRegularExpression("^(STOR|DELE|RMD|MKD) ")),
              QStringList{"STOR /Header.jpg"});
}

} // namespace
} // namespace kavro
