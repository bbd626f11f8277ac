// Publishing from the main window as a user does it: the Publish Options
// button, the account windows, the Publish button, the progress window and
// the error windows, against pyftpdlib on 127.0.0.1.
#include "FtpFixture.h"

// Forms the shared main-window fixture uses.
#include "ui_NewWebsiteWizard.h"

#include "tests/app/EditingFixture.h"

#include "platform/app/CapsLock.h"
#include "platform/secrets/SecretStore.h"
#include "tests/support/X11Keyboard.h"
#include "publish/FTPProgressDialog.h"
#include "publish/GenerationService.h"
#include "publish/AuthenticationErrorDialog.h"
#include "publish/ConnectionErrorDialog.h"
#include "publish/HostingDialog.h"
#include "publish/PublishDialogs.h"
#include "publish/PublishManager.h"
#include "publish/PublishRoad.h"
#include "publish/ServerTrust.h"

#include "ui_AuthenticationErrorDialog.h"
#include "ui_ConnectionErrorDialog.h"
#include "ui_FTPProgressDialog.h"
#include "ui_HostingDialog.h"
#include "ui_MainForm.h"
#include "ui_PublishManager.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QSignalSpy>
#include <QLabel>
#include <QFile>
#include <QTimer>

#include <csignal>

namespace kavro {

// Notes the web pages the desktop is asked to open, in place of opening
// them.
class WebPages : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
    WebPages()
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~WebPages() override
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
public slots:
    void Open(const QUrl& url) { Opened << url; }
};

namespace {

using test::FtpServer;

void saveArtifact(QWidget& w, const QString& name)
{
    QDir().mkpath(KAVRO_ARTIFACTS_DIR "/publish");
    w.grab().save(KAVRO_ARTIFACTS_DIR "/publish/" + name + ".png");
}

// Runs the action on the first visible window of that class, once it shows
// (the windows here are modal, so the test cannot act on them in line).
template <typename T>
void whenShown(std::function<void(T&)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<T*>(w); window && window->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(*window);
                return;
            }
        }
    });
    timer->start();
}

// Runs the action as a window of that class is being shown, before its
// own work starts.
template <typename T>
class OnShow : public QObject {
public:
    explicit OnShow(std::function<void(T&)> action) : action_(std::move(action))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* window = dynamic_cast<T*>(watched))
                action_(*window);
        return false;
    }

private:
    std::function<void(T&)> action_;
};

// What the publish generated, as the upload is about to send it, by the
// paths the files take on the server.
QMap<QString, QByteArray> generatedSite(TFTPProgressDialog& progress)
{
    QMap<QString, QByteArray> files;
    const TGeneratedSite& site = progress.Job().Site();
    for (const QString& name : site.Files()) {
        QByteArray bytes;
        EXPECT_TRUE(site.Read(name, bytes));
        files.insert(QString(name).replace('\\', '/'), bytes);
    }
    return files;
}

// Whether the home page is marked published in the website.
bool homePublished(TIFileManager& site)
{
    return test::LoadBytes(site, "\\Website1\\P1\\P1.xml").contains("Published = \"y\"");
}

// The secret store's key of the test server's password.
QString serverKey(int port)
{
    TIConnectionDetails account;
    account.ServerAddress = "127.0.0.1";
    account.ServerPort = QString::number(port);
    account.ServerUsername = "web";
    return SecretKey(account, kAccountPasswords[0]);
}

// The account documents a website file from elsewhere may hold, written
// into the open website: each element with its text as given (already in
// XML, so "&#13;&#10;" is a line break), every other element absent.
void writeAccount(TIFileManager& site, const QMap<QString, QByteArray>& server, bool useProxy,
                  const QMap<QString, QByteArray>& proxy = {})
{
    auto document = [](const QByteArray& root, const QByteArray& attribute, const QMap<QString, QByteArray>& fields) {
        QByteArray xml = "<?xml version=\"1.0\"?>\r\n<" + root + " " + attribute + ">";
        for (auto it = fields.begin(); it != fields.end(); ++it)
            xml += "<" + it.key().toUtf8() + ">" + it.value() + "</" + it.key().toUtf8() + ">";
        return xml + "</" + root + ">";
    };
    test::SaveBytes(site, "\\ServerSettings.xml",
                    document("ServerSettings", "ConnectionType=\"ThirdParty\"", server));
    test::SaveBytes(site, "\\ProxySettings.xml",
                    document("ProxySettings", useProxy ? "Use=\"y\"" : "Use=\"n\"", proxy));
}

// The Publish button; true when the upload ended with OK and its end
// message.
bool publishFrom(TestForm& form)
{
    const qsizetype done = form.publishedTexts.size();
    form.Actions().Action(CmdPublish)->setEnabled(true);
    form.Form()->GButtonPublish->click();
    return form.publishedTexts.size() > done;
}

// The Publish button, waited on as long as the secret store takes to
// answer: true when a publish ended with its end message.
bool publishOnceAnswered(TestForm& form)
{
    const qsizetype done = form.publishedTexts.size();
    form.Actions().Action(CmdPublish)->setEnabled(true);
    form.Form()->GButtonPublish->click();
    return QTest::qWaitFor([&] { return form.publishedTexts.size() > done || !form.messages.isEmpty(); }, 20000)
        && form.publishedTexts.size() > done;
}

// The Publish Options button with the account typed in; a website without
// an account goes through the hosting window first.
void enterAccountIn(TestForm& form, int port, const QString& password, const QString& folder, bool passive = true,
                    const QString& address = "www.club.example", int protocol = 0)
{
    whenShown<THostingDialog>([](THostingDialog& d) { d.Form()->TntButton2->click(); });
    whenShown<TPublishManager>([=](TPublishManager& d) {
        Ui::TPublishManager& ui = *d.Form();
        QTest::keyClicks(ui.TntEdit1_b, "ftp://127.0.0.1");
        QTest::keyClicks(ui.TntEdit1_e, "web");
        QTest::keyClicks(ui.TntEdit1_f, password);
        QTest::keyClicks(ui.TntEdit1_c, folder);
        QTest::keyClicks(ui.TntEdit1_a, address);
        ui.TntPageControl1->setCurrentIndex(1);
        ui.TntComboBox2_c->setCurrentIndex(protocol);
        ui.TntEdit2_a->clear();
        QTest::keyClicks(ui.TntEdit2_a, QString::number(port));
        (passive ? ui.TntRadioButton2_b : ui.TntRadioButton2_a)->setChecked(true);
        ui.TntButtonOk->click();
    });
    form.Form()->GButtonHosting->click();
}

// Counts the authentication windows shown, and cancels each.
struct AuthenticationWatch : OnShow<TAuthenticationErrorDialog> {
    int shown = 0;
    AuthenticationWatch()
        : OnShow([this](TAuthenticationErrorDialog& d) {
              ++shown;
              QTimer::singleShot(0, d.Form()->TntButtonCancel, &QPushButton::click);
          })
    {
    }
};

struct Road {
    test::PrivateUser user;
    TMemorySecretStore secrets;
    std::optional<EditorForm> program{std::in_place};
    // Until end().
    EditorForm& form = *program;
    // desktopStore: the session's real secret service instead of one in
    // memory.
    explicit Road(bool desktopStore = false)
    {
        if (!desktopStore)
            SetSecretStore(&secrets);
        makeClub(user);
        InstallSiteGeneration(form);
        InstallPublishing(form);
        form.Start();
    }
    ~Road()
    {
        if (program)
            program->close();
        SetSecretStore(nullptr);
    }
    // The program ends: the window closes and goes, and its files with it.
    void end()
    {
        program->close();
        program.reset();
    }
    TIFileManager& site() { return form.IFileManagerWebsite(); }
    QByteArray file(const QString& path) { return test::LoadBytes(site(), path); }

    // The Publish Options button with the account typed in; a website
    // without an account goes through the hosting window first.
    // protocol: the Protocol box's choice (0 FTP, 1 FTP with TLS, 2 SFTP).
    void enterAccount(int port, const QString& password, const QString& folder, bool passive = true,
                      const QString& address = "www.club.example", int protocol = 0)
    {
        enterAccountIn(form, port, password, folder, passive, address, protocol);
    }

    // The port typed anew on the Advanced tab of Publish Options; asked
    // whether the password shown goes to the new port too, the answer is
    // `samePassword` (none: no question is expected).
    void changePort(int port, std::optional<bool> samePassword = true)
    {
        if (samePassword) {
            answerNextDialog<QMessageBox>([yes = *samePassword](QMessageBox* box) {
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            });
        }
        whenShown<TPublishManager>([=](TPublishManager& d) {
            Ui::TPublishManager& ui = *d.Form();
            ui.TntPageControl1->setCurrentIndex(1);
            ui.TntEdit2_a->clear();
            QTest::keyClicks(ui.TntEdit2_a, QString::number(port));
            ui.TntButtonOk->click();
        });
        form.Form()->GButtonHosting->click();
    }

    bool publish() { return publishFrom(form); }
};

// The program ended, its website file moved to another name, and the
// program started on it. The second start must have the website open:
// the first one's files are let go only as its window goes.
struct Moved {
    TestForm form;
    Moved(Road& from, const QString& path)
    {
        const QString file = from.form.IFileManagerWebsite().GetWorkingSFS();
        from.end();
        EXPECT_TRUE(QFile::rename(file, path));
        InstallSiteGeneration(form);
        InstallPublishing(form);
        form.Start({"kavro", path});
        EXPECT_TRUE(form.warnings.isEmpty()) << form.warnings.join("\n").toStdString();
        EXPECT_EQ(form.IFileManagerWebsite().GetWorkingSFS(), path);
    }
    ~Moved() { form.close(); }
};

TEST(PublishRoadTest, NewUserSetsUpTheAccountAndPublishes)
{
    FtpServer server;
    Road r;
    EXPECT_EQ(r.form.Form()->TntEditPageAddress->text(), "(website address is not set) /");

    // Publishing before there is an account: the message, nothing else.
    r.form.PublishWebsite(0);
    ASSERT_EQ(r.form.messages.size(), 1);
    EXPECT_TRUE(r.form.messages[0].startsWith("Your hosting account details have not been specified."));
    EXPECT_FALSE(r.site().FileExists("\\ServerSettings.xml"));

    r.enterAccount(server.Port(), "secret", "a/b/site");
    EXPECT_TRUE(r.form.Website().FTPModified);
    EXPECT_TRUE(r.form.Form()->GButtonPublish->isEnabled());
    EXPECT_EQ(r.form.Website().WebsiteAddress, "http://www.club.example/");
    EXPECT_EQ(r.form.Form()->TntEditPageAddress->text(), "http://www.club.example/");
    const QByteArray settings = r.file("\\ServerSettings.xml");
    EXPECT_TRUE(settings.contains("<ServerAddress>127.0.0.1</ServerAddress>"));
    EXPECT_TRUE(settings.contains("<ServerFolder>/a/b/site/</ServerFolder>"));
    EXPECT_TRUE(settings.contains("<ServerPassword/>"));
    EXPECT_FALSE(settings.contains("secret"));
    EXPECT_EQ(r.secrets.Read(serverKey(server.Port())), "secret");

    QMap<QString, QByteArray> generated;
    QStringList statuses;
    OnShow<TFTPProgressDialog> watch([&](TFTPProgressDialog& d) {
        if (generated.isEmpty())
            generated = generatedSite(d);
        QObject::connect(&d, &TFTPProgressDialog::statusChanged, [&](const QString& s) {
            statuses << s;
            if (s == "Transferring pages")
                saveArtifact(d, "progress");
        });
    });
    r.form.showPublishWindow = true;
    WebPages pages;
    QString shownText;
    answerNextDialog<QMessageBox>([&](QMessageBox* box) {
        shownText = box->text();
        saveArtifact(*box, "published");
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Open Website")
                b->click();
    });
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    r.form.showPublishWindow = false;
    EXPECT_EQ(pages.Opened, QList<QUrl>{QUrl("http://www.club.example/")});
    EXPECT_EQ(shownText, r.form.publishedTexts.value(0));
    ASSERT_TRUE(generated.contains("candy.css") && generated.contains("Header.jpg")
                && generated.contains("index.html"));
    ASSERT_GT(generated.size(), 4);
    EXPECT_EQ(server.Tree("/a/b/site"), generated);
    const QStringList made = server.Events("MKD");
    ASSERT_GE(made.size(), 4);
    EXPECT_EQ(made.mid(0, 3), (QStringList{"MKD /a", "MKD /a/b", "MKD /a/b/site"}));
    EXPECT_EQ(server.Events("LOGIN").size(), 1);
    // The end says what went where, with the website's address, and opens
    // it in the browser when asked.
    EXPECT_EQ(r.form.publishedTexts,
              QStringList{QString("Published %1 files to 127.0.0.1 (0 removed).\n\nThe website's address is "
                                  "http://www.club.example/")
                              .arg(generated.size())});
    EXPECT_EQ(r.form.publishedAddresses, QStringList{"http://www.club.example/"});
    EXPECT_EQ(statuses.first(), "Preparing");
    EXPECT_TRUE(statuses.contains("Transferring pages"));
    EXPECT_EQ(statuses.last(), "Done");
    EXPECT_FALSE(r.form.Form()->GButtonPublish->isEnabled());
    EXPECT_FALSE(r.form.Website().FTPModified);
    EXPECT_FALSE(r.form.Page().WebsiteModified);
    EXPECT_TRUE(homePublished(r.site()));

    // One page changed: only it goes, not the style sheet and the banner
    // that are made again with it the same; the page folders that exist
    // are entered, not made again.
    server.ClearEvents();
    TITextControl* text = r.form.Block(0, 1);
    ASSERT_NE(text, nullptr);
    r.form.activateWindow();
    QApplication::setActiveWindow(&r.form);
    text->setFocus();
    QTest::keyClicks(text, " Fresh news");
    r.form.Form()->TntEditTitle->setFocus();
    ASSERT_TRUE(r.publish());
    EXPECT_TRUE(server.Events("MKD").isEmpty());
    EXPECT_EQ(server.Events("STOR"), QStringList{"STOR /a/b/site/index.html"});
    EXPECT_TRUE(server.Tree("/a/b/site").value("index.html").contains("Fresh news"))
        << server.Tree("/a/b/site").value("index.html").constData();
    EXPECT_EQ(server.Events("LOGIN").size(), 1);

    // The navigation bar marked changed (as the page commands leave it when
    // a page is added or renamed): every page is made again, and the same
    // bytes do not go again.
    server.ClearEvents();
    QByteArray navBar = r.file("\\Website1\\NavBar.xml");
    ASSERT_TRUE(navBar.contains("Modified = \"n\""));
    navBar.replace("Modified = \"n\"", "Modified = \"y\"");
    test::SaveBytes(r.site(), "\\Website1\\NavBar.xml", navBar);
    QMap<QString, QByteArray> remade;
    OnShow<TFTPProgressDialog> remaking([&](TFTPProgressDialog& d) { remade = generatedSite(d); });
    ASSERT_TRUE(r.publish());
    EXPECT_EQ(remade.keys(), generated.keys());
    EXPECT_TRUE(server.Events("STOR").isEmpty()) << server.Events("STOR").join(" ").toStdString();
}

constexpr char kKilledAfterPublishSites[] = "KAVRO_KILLED_AFTER_PUBLISH_SITES";
constexpr char kKilledAfterPublishPort[] = "KAVRO_KILLED_AFTER_PUBLISH_PORT";

// Run by AKilledProgramStillKnowsWhatIsUnpublished in a process of its own:
// publishes Club and closes; then, in a new session, changes a page, waits
// until the page is saved, says so with a file beside the website, and
// waits to be killed.
TEST(PublishRoadTest, ChildOfTheKilledAfterPublishRoad)
{
    const QString sites = qEnvironmentVariable(kKilledAfterPublishSites);
    if (sites.isEmpty())
        GTEST_SKIP() << "runs only inside AKilledProgramStillKnowsWhatIsUnpublished";
    TMemorySecretStore secrets;
    SetSecretStore(&secrets);
    {
        TestForm form;
        InstallSiteGeneration(form);
        InstallPublishing(form);
        form.Start();
        enterAccountIn(form, qEnvironmentVariableIntValue(kKilledAfterPublishPort), "secret", "");
        ASSERT_TRUE(publishFrom(form)) << form.messages.join("\n").toStdString();
        form.close();
    }
    TestForm form;
    InstallSiteGeneration(form);
    InstallPublishing(form);
    form.Start();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_FALSE(form.Form()->GButtonPublish->isEnabled());
    TITextControl* text = form.Block(0, 1);
    ASSERT_NE(text, nullptr);
    form.Form()->TntButtonDisableLinks->click();
    clickAt(text);
    QSignalSpy saved(&form.Page().TimerSavePage, &QTimer::timeout);
    QTest::keyClicks(text, " after the publish");
    clickAt(form.Block(0, 0));
    ASSERT_TRUE(processUntil([&] { return !saved.isEmpty(); }, 20000)) << "the page was never saved";
    QFile marker(sites + "saved");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Killed by the parent long before this ends.
    processUntil([] { return false; }, 60000);
}

// A publish, then changes, then the program is killed: the next start still
// knows there is something to publish, and publishing sends the change.
TEST(PublishRoadTest, AKilledProgramStillKnowsWhatIsUnpublished)
{
    FtpServer server;
    test::PrivateUser user;
    makeClub(user);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kKilledAfterPublishSites, user.Sites());
    env.insert(kKilledAfterPublishPort, QString::number(server.Port()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=PublishRoadTest.ChildOfTheKilledAfterPublishRoad"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(processUntil([&] { return QFile::exists(user.Sites() + "saved") || child.state() != QProcess::Running; },
                             60000))
        << "the child never said that its page was saved";
    ASSERT_EQ(child.state(), QProcess::Running) << "the child ended on its own";
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(5000));

    TMemorySecretStore secrets;
    SetSecretStore(&secrets);
    secrets.Write(serverKey(server.Port()), "secret");
    TestForm form;
    InstallSiteGeneration(form);
    InstallPublishing(form);
    form.Start();
    EXPECT_TRUE(form.Page().WebsiteModified);
    EXPECT_TRUE(form.Form()->GButtonPublish->isEnabled());
    server.ClearEvents();
    form.Form()->GButtonPublish->click();
    EXPECT_TRUE(server.Tree().value("index.html").contains("after the publish"));
    EXPECT_FALSE(form.Form()->GButtonPublish->isEnabled());
    form.close();
    SetSecretStore(nullptr);
}

// A publish that went whole but whose published marks could not be written
// in the website file (made read-only while the files went) leaves the
// pages unmarked and Publish enabled: the next publish finishes the job,
// with nothing more to send.
TEST(PublishRoadTest, MarksThatCouldNotBeWrittenKeepPublishEnabled)
{
    FtpServer server;
    Road r;
    r.enterAccount(server.Port(), "secret", "");
    const QString file = r.site().GetWorkingSFS();
    const QFile::Permissions writable = QFile::permissions(file);
    bool first = true;
    OnShow<TFTPProgressDialog> watch([&](TFTPProgressDialog&) {
        if (std::exchange(first, false))
            QFile::setPermissions(file, writable & ~(QFile::WriteOwner | QFile::WriteUser));
    });
    r.form.Actions().Action(CmdPublish)->setEnabled(true);
    r.form.Form()->GButtonPublish->click();
    QFile::setPermissions(file, writable);
    ASSERT_TRUE(server.Tree().contains("index.html")) << r.form.messages.join("\n").toStdString();
    EXPECT_FALSE(homePublished(r.site()));
    EXPECT_TRUE(r.form.Actions().Action(CmdPublish)->isEnabled());

    server.ClearEvents();
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    EXPECT_TRUE(server.Events("STOR").isEmpty()) << server.Events("STOR").join(" ").toStdString();
    EXPECT_TRUE(homePublished(r.site()));
    EXPECT_FALSE(r.form.Actions().Action(CmdPublish)->isEnabled());
}

TEST(PublishRoadTest, WrongPasswordIsCorrectedInTheAuthenticationWindow)
{
    FtpServer server;
    Road r;
    r.enterAccount(server.Port(), "typo", "");
    QMap<QString, QByteArray> generated;
    OnShow<TFTPProgressDialog> watch([&](TFTPProgressDialog& d) { generated = generatedSite(d); });
    int shown = 0;
    whenShown<TAuthenticationErrorDialog>([&](TAuthenticationErrorDialog& d) {
        ++shown;
        saveArtifact(d, "authentication-error");
        EXPECT_EQ(d.Form()->TntEditUsername->text(), "web");
        d.Form()->TntEditPassword->clear();
        QTest::keyClicks(d.Form()->TntEditPassword, "secret");
        d.Form()->TntButtonTryAgain->click();
    });
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    EXPECT_EQ(shown, 1);
    // An empty destination folder is the server's root.
    EXPECT_EQ(server.Tree(), generated);
    EXPECT_EQ(r.secrets.Read(serverKey(server.Port())), "secret");
    EXPECT_TRUE(r.file("\\ServerSettings.xml").contains("<ServerPassword/>"));
}

TEST(PublishRoadTest, UnreachableHostShowsTheConnectionWindow)
{
    FtpServer server;
    Road r;
    r.enterAccount(test::ClosedPort(), "secret", "site");
    // "Try Again" with the corrected address reaches it; the address is
    // saved with the account. The port was wrong too, so the second attempt
    // fails as well and the user gives up.
    int shown = 0;
    std::function<void(TConnectionErrorDialog&)> answer = [&](TConnectionErrorDialog& d) {
        ++shown;
        if (shown == 1) {
            saveArtifact(d, "connection-error");
            EXPECT_EQ(d.Form()->TntEditServerAddress->text(), "127.0.0.1");
            d.Form()->TntEditServerAddress->setText("localhost");
            d.Form()->TntButtonTryAgain->click();
            whenShown<TConnectionErrorDialog>(answer);
        } else {
            EXPECT_EQ(d.Form()->TntEditServerAddress->text(), "localhost");
            d.Form()->TntButtonCancel->click();
        }
    };
    whenShown<TConnectionErrorDialog>(answer);
    EXPECT_FALSE(r.publish());
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(r.form.messages.isEmpty());
    EXPECT_FALSE(homePublished(r.site()));
    EXPECT_TRUE(r.file("\\ServerSettings.xml").contains("<ServerAddress>localhost</ServerAddress>"));
}

TEST(PublishRoadTest, DroppedConnectionLeavesTheRestForTheNextPublish)
{
    FtpServer server("web", "secret", 2);
    Road r;
    r.enterAccount(server.Port(), "secret", "site");
    QMap<QString, QByteArray> generated;
    OnShow<TFTPProgressDialog> watch([&](TFTPProgressDialog& d) {
        if (generated.isEmpty())
            generated = generatedSite(d);
    });
    EXPECT_FALSE(r.publish());
    ASSERT_EQ(r.form.messages.size(), 1);
    EXPECT_EQ(server.Tree("/site").size(), 2);
    EXPECT_FALSE(homePublished(r.site()));
    r.form.UpdatePublishButton();
    EXPECT_TRUE(r.form.Form()->GButtonPublish->isEnabled());

    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    EXPECT_EQ(server.Tree("/site"), generated);
}

// The server ends up holding what an export of the site holds, and no more
// of what the program put there: a picture taken off the home page and a
// page that is gone leave the server with the next publish, a file the
// program did not put there stays, whatever its place; an unchanged site
// sends nothing.
TEST(PublishRoadTest, TheServerHoldsWhatTheSiteHasAndNoMore)
{
    FtpServer server;
    Road r;
    r.enterAccount(server.Port(), "secret", "site");
    r.form.pictureFile = r.user.Path("photo.png");
    ASSERT_TRUE(gradientPicture(300, 200).save(r.form.pictureFile));
    r.form.Form()->TntButtonDisableLinks->click();
    r.form.Block(0, 1)->setFocus();
    r.form.Send(MsgInsertPicture);
    ASSERT_TRUE(r.form.messages.isEmpty()) << r.form.messages.join("|").toStdString();
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    QStringList pictures = server.Tree("/site").keys().filter(QRegularExpression("^[0-9]+\\.jpg$"));
    ASSERT_EQ(pictures.size(), 1);
    const QString other = r.form.OtherPage();
    ASSERT_TRUE(server.Tree("/site").contains(other + "/index.html"));

    // Someone else's files, beside ours and inside a page folder.
    for (const QString& theirs : {QString("/site/guestbook.php"), "/site/" + other + "/notes.txt"}) {
        QFile f(server.Root() + theirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not the program's");
    }
    // The picture deleted; the other page gone, as deleting a page leaves
    // the website: without its folder, its place in the navigation bar
    // changed.
    // (A publish leaves the editor in links mode.)
    r.form.Form()->TntButtonDisableLinks->click();
    TIPictureControl* picture = nullptr;
    for (int i = 0; !picture && i < r.form.CellCount(0); ++i)
        picture = r.form.Picture(0, i);
    ASSERT_NE(picture, nullptr);
    r.form.activateWindow();
    QApplication::setActiveWindow(&r.form);
    picture->setFocus();
    QCoreApplication::processEvents();
    const int blocks = r.form.CellCount(0);
    r.form.Send(MsgDeleteBlock);
    ASSERT_EQ(r.form.CellCount(0), blocks - 1) << r.form.messages.join("|").toStdString();
    ASSERT_TRUE(r.site().DeleteDir("\\Website1\\P" + other, true).Done());
    QByteArray navBar = r.file("\\Website1\\NavBar.xml");
    navBar.replace("Modified = \"n\"", "Modified = \"y\"");
    test::SaveBytes(r.site(), "\\Website1\\NavBar.xml", navBar);
    server.ClearEvents();
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();

    ASSERT_TRUE(r.form.SiteGeneration()->ExportHtml(false, r.user.Path("export")));
    ASSERT_EQ(r.form.exportedTo.size(), 1);
    QMap<QString, QByteArray> exported;
    QDirIterator it(r.form.exportedTo[0], QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        exported.insert(QDir(r.form.exportedTo[0]).relativeFilePath(f.fileName()), f.readAll());
    }
    QMap<QString, QByteArray> online = server.Tree("/site");
    EXPECT_EQ(online.take("guestbook.php"), "not the program's");
    EXPECT_EQ(online.take(other + "/notes.txt"), "not the program's");
    EXPECT_EQ(online.keys(), exported.keys());
    EXPECT_EQ(online, exported);
    QStringList removed = server.Events("DELE");
    removed.sort();
    QStringList expected{"DELE /site/" + other + "/index.html", "DELE /site/" + pictures[0]};
    expected.sort();
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(r.form.publishedTexts.last().section("\n", 0, 0).section(" to ", 1),
              "127.0.0.1 (2 removed).");

    // Nothing changed since: nothing goes.
    server.ClearEvents();
    ASSERT_TRUE(r.publish());
    EXPECT_TRUE(server.Events("STOR").isEmpty()) << server.Events("STOR").join(" ").toStdString();
    EXPECT_EQ(r.form.publishedTexts.last().section("\n", 0, 0), "Published 0 files to 127.0.0.1 (0 removed).");
}

// Answers the questions a publish asks, in turn, noting each; one past the
// answers given is answered No.
struct Questions : OnShow<QMessageBox> {
    QStringList asked;
    QList<bool> answers;
    Questions()
        : OnShow([this](QMessageBox& box) {
              asked << box.text();
              const bool yes = !answers.isEmpty() && answers.takeFirst();
              QTimer::singleShot(0, box.button(yes ? QMessageBox::Yes : QMessageBox::No), &QAbstractButton::click);
          })
    {
    }
};

// FTP with TLS from the Publish Options, to a server that takes no login in
// the clear: the account typed in as plain FTP is offered the switch; the
// first publish then shows the server's certificate (for whom, signed by
// whom, its fingerprint) and goes on once it is trusted; the next publish
// asks nothing; another certificate in its place is asked about as a
// changed one, and refused, nothing is sent.
TEST(PublishRoadTest, FtpWithTlsAsksToTrustTheCertificateOnce)
{
    test::TempDir dir;
    // Made before the program's private user, whose PATH has no tools.
    const test::TestCertificate first = test::MakeCertificate(QString::fromStdString(dir.path()), "first");
    const test::TestCertificate second = test::MakeCertificate(QString::fromStdString(dir.path()), "second");
    FtpServer server(FtpServer::Tls(first, true));
    Road r;
    r.enterAccount(server.Port(), "secret", "site");
    Questions questions;
    questions.answers = {true, true};
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    ASSERT_EQ(questions.asked.size(), 2);
    EXPECT_TRUE(questions.asked[0].startsWith("127.0.0.1 accepts only encrypted connections (it answered \"550 "
                                              "SSL/TLS required on the control channel.\")"))
        << questions.asked[0].toStdString();
    EXPECT_EQ(questions.asked[1], "The server's certificate could not be checked: self-signed certificate.\n\n"
                                  "Issued to: 127.0.0.1 (Kavro Test)\nIssued by: 127.0.0.1 (Kavro Test)\n"
                                  "SHA-256 fingerprint: " + first.Sha256 + "\n\nIf your host provider gave you this "
                                  "fingerprint, the server is the one you mean. Trust this certificate for this server "
                                  "and publish?");
    EXPECT_TRUE(server.Tree("/site").contains("index.html"));
    EXPECT_TRUE(r.file("\\ServerSettings.xml").contains("<ServerProtocol>FTPS</ServerProtocol>"));
    TIConnectionDetails account;
    account.ServerAddress = "127.0.0.1";
    account.ServerPort = QString::number(server.Port());
    account.ServerUsername = "web";
    account.ServerProtocol = "FTPS";
    EXPECT_EQ(r.secrets.Read(SecretKey(account, kAccountPasswords[0])), "secret");

    // Trusted from now on.
    questions.asked.clear();
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    EXPECT_TRUE(questions.asked.isEmpty()) << questions.asked.join("\n").toStdString();

    ASSERT_TRUE(server.Restart(FtpServer::Tls(second, true)));
    server.ClearEvents();
    EXPECT_FALSE(r.publish());
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked[0].startsWith("This is not the certificate you chose to trust for this server"));
    EXPECT_TRUE(questions.asked[0].contains(second.Sha256));
    EXPECT_TRUE(server.Events("LOGIN").isEmpty());
}

// SFTP from the Publish Options: the first
// publish shows the server's host key and goes on once it is agreed to; the
// next asks nothing; a changed key is refused with a message that says so,
// and nothing is sent.
TEST(PublishRoadTest, SftpAsksAboutTheHostKeyOnceAndRefusesAChangedOne)
{
    test::SftpServer server;
    const QByteArray toolsPath = qgetenv("PATH");
    Road r;
    r.enterAccount(server.Port(), "secret", "site", true, "www.club.example", 2);
    EXPECT_TRUE(r.file("\\ServerSettings.xml").contains("<ServerProtocol>SFTP</ServerProtocol>"));
    Questions questions;
    questions.answers = {true};
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked[0].contains("ssh-ed25519 " + server.HostKey.Fingerprint))
        << questions.asked[0].toStdString();
    EXPECT_TRUE(server.Tree("/site").contains("index.html"));

    questions.asked.clear();
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    EXPECT_TRUE(questions.asked.isEmpty());

    {
        // The tools the test runs are on its own PATH, not the private user's.
        const QByteArray privatePath = qgetenv("PATH");
        qputenv("PATH", toolsPath);
        ASSERT_TRUE(server.NewHostKey());
        qputenv("PATH", privatePath);
    }
    server.ClearEvents();
    EXPECT_FALSE(r.publish());
    EXPECT_TRUE(questions.asked.isEmpty());
    ASSERT_EQ(r.form.messages.size(), 1);
    EXPECT_TRUE(r.form.messages[0].contains("has changed since Kavro last connected to it")) << r.form.messages[0].toStdString();
    EXPECT_TRUE(server.Events("LOGIN").isEmpty());
}

// SFTP with the user's own key: in Publish Options the key file is chosen
// with Browse (in ~/.ssh) beside the Protocol box and its passphrase typed;
// no password is typed or asked for. A wrong passphrase says so and the
// server sees no login; the right one, typed again in Publish Options, logs
// in with the key. The key file and its passphrase stay on this computer:
// neither is in the website file, the passphrase is kept in the secret
// store by account, the key file in the program's settings.
TEST(PublishRoadTest, SftpLogsInWithTheKeyFileChosenInPublishOptions)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    // Made before the program's private user, whose PATH has no tools.
    const test::TestSshKey key = test::MakeSshKey(folder, "id_ed25519", "unlock");
    QFile::copy(key.Public, folder + "/authorized_keys");
    test::SftpServer server(folder + "/authorized_keys");
    Road r;
    const QString chosen = r.user.Path("home/.ssh/id_ed25519");
    QDir().mkpath(r.user.Path("home/.ssh"));
    ASSERT_TRUE(QFile::copy(key.Private, chosen));

    // Publish Options with the key file chosen and the passphrase typed.
    auto options = [&](const QString& passphrase, bool browse) {
        whenShown<TPublishManager>([&server, &r, chosen, passphrase, browse](TPublishManager& d) {
            Ui::TPublishManager& ui = *d.Form();
            if (browse) {
                QTest::keyClicks(ui.TntEdit1_b, "127.0.0.1");
                QTest::keyClicks(ui.TntEdit1_e, "web");
                QTest::keyClicks(ui.TntEdit1_c, "site");
            }
            ui.TntPageControl1->setCurrentIndex(1);
            if (browse) {
                EXPECT_FALSE(ui.TntComboBox2_d->isEnabled());
                ui.TntComboBox2_c->setCurrentIndex(2);
                ui.TntEdit2_a->clear();
                QTest::keyClicks(ui.TntEdit2_a, QString::number(server.Port()));
                ASSERT_TRUE(ui.TntComboBox2_d->isEnabled());
                EXPECT_FALSE(ui.TntButton2_e->isEnabled());
                ui.TntComboBox2_d->setCurrentIndex(2);
                ASSERT_TRUE(ui.TntButton2_e->isEnabled());
                whenShown<QFileDialog>([&r, chosen](QFileDialog& files) {
                    EXPECT_EQ(QDir(files.directory()).canonicalPath(), QDir(r.user.Path("home/.ssh")).canonicalPath());
                    files.selectFile(chosen);
                    QMetaObject::invokeMethod(&files, "accept");
                });
                ui.TntButton2_e->click();
                saveArtifact(d, "sftp-key-file");
            } else {
                EXPECT_EQ(ui.TntComboBox2_d->currentIndex(), 2);
                EXPECT_EQ(ui.TntEdit2_f->text(), "wrong");
            }
            EXPECT_EQ(ui.TntEdit2_e->text(), chosen);
            ui.TntEdit2_f->clear();
            QTest::keyClicks(ui.TntEdit2_f, passphrase);
            ui.TntButtonOk->click();
        });
    };
    whenShown<THostingDialog>([](THostingDialog& d) { d.Form()->TntButton2->click(); });
    options("wrong", true);
    r.form.Form()->GButtonHosting->click();

    AuthenticationWatch asked;
    Questions questions;
    questions.answers = {true};
    EXPECT_FALSE(r.publish());
    EXPECT_EQ(questions.asked.size(), 1);
    ASSERT_EQ(r.form.messages.size(), 1);
    EXPECT_EQ(r.form.messages[0], "The SSH key file " + chosen + " could not be unlocked: the passphrase is wrong. "
                                  "Nothing was published.\n\nThe key file and its passphrase are set in Publish "
                                  "Options, on the Advanced tab.");
    EXPECT_TRUE(server.Events("LOGIN").isEmpty());

    options("unlock", false);
    r.form.Form()->GButtonHosting->click();
    r.form.messages.clear();
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    EXPECT_EQ(asked.shown, 0);
    EXPECT_EQ(server.Events("LOGIN"), QStringList{"LOGIN web"});
    EXPECT_TRUE(server.Tree("/site").contains("index.html"));

    TIConnectionDetails account;
    account.ServerAddress = "127.0.0.1";
    account.ServerPort = QString::number(server.Port());
    account.ServerUsername = "web";
    account.ServerProtocol = "SFTP";
    EXPECT_EQ(r.secrets.Read(SecretKey(account, kKeyPassphrase)), "unlock");
    EXPECT_TRUE(r.secrets.Read(SecretKey(account, kAccountPasswords[0])).isEmpty());
    for (const char* file : {"\\ServerSettings.xml", "\\ProxySettings.xml"}) {
        EXPECT_FALSE(r.file(file).contains("id_ed25519")) << file;
        EXPECT_FALSE(r.file(file).contains("unlock")) << file;
    }
    ReadSshLogin(account);
    EXPECT_EQ(account.SshLogin, TSshLogin::KeyFile);
    EXPECT_EQ(account.SshKeyFile, chosen);
}

// Stop closes the window at once, and the window keeps turning while the
// upload waits, whether the server reads it slowly or takes every byte and
// then never sends the reply that ends the transfer.
TEST(PublishRoadTest, StopDuringATransferClosesTheWindowAtOnce)
{
    auto stopFrom = [](int port, bool passive) {
        Road r;
        r.enterAccount(port, "secret", "", passive);
        // A large picture of the home page, so the upload takes a while.
        OnShow<TFTPProgressDialog> enlarge(
            [](TFTPProgressDialog& d) { ASSERT_TRUE(d.Job().Site().Add("big.jpg", QByteArray(4 << 20, 'j'))); });
        QElapsedTimer clock;
        qint64 stoppedAt = -1;
        // The window's own timer, as it fires through the publish.
        qint64 lastBeat = 0;
        qint64 longestGap = 0;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastBeat);
            lastBeat = clock.elapsed();
        });
        whenShown<TFTPProgressDialog>([&](TFTPProgressDialog& d) {
            QTimer::singleShot(500, &d, [&] {
                stoppedAt = clock.elapsed();
                d.Form()->TntButtonStop->click();
            });
        });
        OnShow<TFTPProgressDialog> started([&](TFTPProgressDialog&) {
            lastBeat = clock.elapsed();
            beat.start();
        });
        clock.start();
        EXPECT_FALSE(r.publish());
        beat.stop();
        ASSERT_GE(stoppedAt, 0);
        // Without the client's own thread both are a minute (the transfer's
        // time-out); the bound leaves room for a loaded machine running the
        // sanitizers, where a well-behaved window has paused for just over a
        // second.
        constexpr qint64 kHeld = 5000;
        EXPECT_LT(clock.elapsed() - stoppedAt, kHeld);
        EXPECT_LT(longestGap, kHeld);
        EXPECT_TRUE(r.form.messages.isEmpty()) << r.form.messages.join('\n').toStdString();
        EXPECT_FALSE(homePublished(r.site()));
        r.form.UpdatePublishButton();
        EXPECT_TRUE(r.form.Form()->GButtonPublish->isEnabled());
    };
    {
        SCOPED_TRACE("reads slowly");
        FtpServer server("web", "secret", 0, true);
        stopFrom(server.Port(), false);
    }
    {
        SCOPED_TRACE("never ends the transfer");
        test::ScriptedFtpServer server(QStringList{"--hold-226"});
        stopFrom(server.Port(), true);
    }
}

// Every way a server can end a publish, each from the Publish button:
// the user hears what happened, with the server's own words where it said
// something. Only an unreachable host has the connection window and only a
// refused login (530) the authentication window, with the server's own
// words in it (bounded, and printable); a busy server is not an unreachable
// one, nor is a server whose passive reply cannot be used. What a server
// sends without end is read up to a ceiling and no further.
TEST(PublishRoadTest, EveryFailedPublishSaysWhatHappened)
{
    struct Case {
        const char* what;
        QStringList server;  // scripted_ftp.py's options
        const char* window;  // the error window shown, if any
        QStringList says;    // parts of the one message the user sees
        bool endless = false;
        QString answered = QString();  // the server's reply shown in the authentication window
    };
    const QString login = "Logging in to 127.0.0.1 failed";
    const QString overlong = "the server's reply went on past 64 KB";
    const Case cases[] = {
        {"greets and closes", {"--reply", "USER=@close"}, "", {login + ": the server closed the connection."}},
        {"closes in the middle of a reply", {"--reply", "PWD=@partial"}, "",
         {login + ": the server closed the connection."}},
        {"busy", {"--greeting", "421 Too many connections (8) from this IP"}, "",
         {login + "; the server answered:\n\n421 Too many connections (8) from this IP"}},
        {"endless greeting line", {"--greeting", "@endless-line:220"}, "", {login + ": " + overlong}, true},
        {"endless greeting", {"--greeting", "@endless-lines:220"}, "", {login + ": " + overlong}, true},
        {"user name refused", {"--reply", "USER=501 No anonymous users"}, "",
         {login + "; the server answered:\n\n501 No anonymous users"}},
        {"password answered 500", {"--reply", "PASS=500 Syntax error"}, "",
         {login + "; the server answered:\n\n500 Syntax error"}},
        {"wrong password", {"--reply", "PASS=530 Login incorrect."}, "authentication", {}, false,
         "530 Login incorrect."},
        {"login refused, not for the password", {"--reply", "PASS=530 This account is disabled."},
         "authentication", {}, false, "530 This account is disabled."},
        {"login refused at length, with control characters",
         {"--reply", "PASS=530 \x1b[2J\x07Refused " + QString(2000, 'y')}, "authentication", {}, false,
         "530  [2J Refused " + QString(300 - 17, 'y') + "…"},
        {"folder refused", {"--reply", "CWD /site=550 No such folder", "--reply", "MKD=550 Permission denied"}, "",
         {"Making the folder /site failed; the server answered:\n\n550 Permission denied"}},
        {"file refused", {"--reply", "STOR=553 Could not create file."}, "",
         {"Sending the file /site/", "553 Could not create file."}},
        {"session closed mid-way", {"--reply", "STOR=421 Timeout."}, "",
         {"Sending the file /site/", "421 Timeout."}},
        {"data connection closed mid-reply", {"--reply", "EPSV=@partial", "--reply", "PASV=@partial"}, "",
         {"Listing the folder / failed: the server closed the connection."}},
        {"endless reply line", {"--reply", "EPSV=@endless-line:229"}, "", {"Listing the folder / failed: " + overlong},
         true},
        {"endless reply", {"--reply", "CWD=@endless-lines:250"}, "", {"Entering the folder / failed: " + overlong},
         true},
        {"endless listing", {"--endless-listing"}, "",
         {"Listing the folder / failed: the server's listing went on past 8 MB"}, true},
        {"passive reply names port 0",
         {"--reply", "EPSV=229 Entering Extended Passive Mode (|||0|)", "--reply",
          "PASV=227 Entering Passive Mode (127,0,0,1,0,0)"},
         "",
         {"Listing the folder / failed: the server's passive reply could not be used. It answered:\n\n"
          "227 Entering Passive Mode (127,0,0,1,0,0)"}},
        {"passive reply names where nobody answers",
         {"--reply", "EPSV=500 No", "--reply", "PASV=227 Entering Passive Mode (0,0,0,0,0,1)"}, "",
         {"Listing the folder / failed: the server's passive reply could not be used. It answered:\n\n"
          "227 Entering Passive Mode (0,0,0,0,0,1)"}},
        {"passive reply that does not parse", {"--reply", "EPSV=229 Entering Extended Passive Mode (|||99999|)"}, "",
         {"Listing the folder / failed: the server's passive reply could not be used. It answered:\n\n"
          "229 Entering Extended Passive Mode (|||99999|)"}},
    };
    Road r;
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedFtpServer server(c.server);
        if (first)
            r.enterAccount(server.Port(), "secret", "site");
        else
            r.changePort(server.Port());
        first = false;
        QStringList windows;
        QString answered;
        OnShow<TAuthenticationErrorDialog> authentication([&](TAuthenticationErrorDialog& d) {
            windows << "authentication";
            QTimer::singleShot(0, &d, [&] {
                QLabel* reply = d.Form()->TntLabelServerReply;
                answered = reply->isVisible() ? reply->text() : QString();
                d.Form()->TntButtonCancel->click();
            });
        });
        OnShow<TConnectionErrorDialog> connection([&](TConnectionErrorDialog& d) {
            windows << "connection";
            QTimer::singleShot(0, d.Form()->TntButtonCancel, &QPushButton::click);
        });
        r.form.messages.clear();
        EXPECT_FALSE(r.publish());
        EXPECT_EQ(windows, *c.window ? QStringList{c.window} : QStringList{});
        EXPECT_EQ(answered, c.answered.isEmpty() ? QString() : "The server answered: " + c.answered);
        if (c.says.isEmpty()) {
            EXPECT_TRUE(r.form.messages.isEmpty()) << r.form.messages.join("\n").toStdString();
        } else {
            EXPECT_EQ(r.form.messages.size(), 1) << r.form.messages.join("\n").toStdString();
            for (const QString& part : c.says)
                EXPECT_TRUE(r.form.messages.value(0).contains(part)) << r.form.messages.join("\n").toStdString();
        }
        EXPECT_FALSE(r.form.messages.join("\n").contains("secret"));
        if (c.endless) {
            // What the client read stopped near its ceiling (the socket
            // buffers hold a few megabytes more); the server would have
            // sent 256 MB.
            const qint64 sent = server.BytesSent();
            EXPECT_GT(sent, 0);
            EXPECT_LT(sent, 40 << 20);
        }
        EXPECT_FALSE(homePublished(r.site()));
    }
}

// The website's theme gone from its file: Publish says so, nothing reaches
// the server, and the website does not look published.
TEST(PublishRoadTest, APublishWithoutTheWebsitesThemeSaysSoAndSendsNothing)
{
    FtpServer server;
    Road r;
    r.enterAccount(server.Port(), "secret", "site");
    QStringList themes;
    r.site().FindFolders("\\Website1\\Themes\\*", "", themes);
    ASSERT_FALSE(themes.isEmpty());
    for (const QString& theme : themes)
        ASSERT_TRUE(r.site().DeleteDir("\\Website1\\Themes\\" + theme, true).Done());
    r.form.messages.clear();
    bool progressShown = false;
    OnShow<TFTPProgressDialog> watch([&](TFTPProgressDialog&) { progressShown = true; });

    // Nothing was generated, so the generated folder is missing as after
    // an upload: what the progress window and the server saw tell.
    (void)r.publish();
    ASSERT_EQ(r.form.messages.size(), 1) << r.form.messages.join("\n").toStdString();
    EXPECT_TRUE(r.form.messages[0].contains("the website's theme could not be found"))
        << r.form.messages[0].toStdString();
    EXPECT_FALSE(progressShown);
    EXPECT_TRUE(server.Events("LOGIN").isEmpty());
    EXPECT_TRUE(r.form.Form()->GButtonPublish->isEnabled());
    EXPECT_TRUE(r.form.Website().FTPModified);
}

// A website file from elsewhere with a line break (or another control
// character) in a field of its account: Publish Options names the field,
// which was left empty, and a publish sends nothing of it. A server that
// logs every line it gets never receives the command after the break.
TEST(PublishRoadTest, AWebsiteFileCannotMakePublishSendACommand)
{
    test::ScriptedFtpServer server;
    Road r;
    const QByteArray port = QByteArray::number(server.Port());
    const struct {
        const char* element;
        QByteArray control;
        const char* caption;
    } cases[] = {
        {"ServerUsername", "&#13;&#10;", "Username"},
        {"ServerUsername", "&#10;", "Username"},
        {"ServerPassword", "&#13;&#10;", "Password"},
        {"ServerPassword", "&#13;", "Password"},
        {"ServerFolder", "&#13;&#10;", "Destination folder"},
        {"ServerAddress", "&#10;", "FTP host address"},
        {"ProxyUsername", "&#13;&#10;", "proxy username"},
        {"ProxyPassword", "&#13;&#10;", "proxy password"},
        {"ProxyAddress", "&#27;", "proxy address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.control.toStdString());
        const bool proxied = QString(c.element).startsWith("Proxy");
        QMap<QString, QByteArray> account{{"ServerAddress", proxied ? "ftp.example.com" : "127.0.0.1"},
                                          {"ServerPort", proxied ? "21" : port},
                                          {"ServerMode", "Passive"},
                                          {"ServerFolder", "/site/"},
                                          {"ServerUsername", "web"},
                                          {"ServerPassword", "secret"}};
        QMap<QString, QByteArray> proxy{
            {"ProxyAddress", "127.0.0.1"}, {"ProxyPort", port}, {"ProxyUsername", "gate"}, {"ProxyPassword", "keeper"}};
        (proxied ? proxy : account)[c.element] += c.control + "DELE victim.html";
        writeAccount(r.site(), account, proxied, proxy);

        QString note;
        OnShow<THostingDialog> hosting(
            [](THostingDialog& d) { QTimer::singleShot(0, d.Form()->TntButton2, &QPushButton::click); });
        whenShown<TPublishManager>([&](TPublishManager& d) {
            saveArtifact(d, "options-refused-field");
            note = d.Form()->TntLabelRefused->isVisible() ? d.Form()->TntLabelRefused->text() : QString();
            d.Form()->TntButtonCancel->click();
        });
        r.form.Form()->GButtonHosting->click();
        EXPECT_EQ(note, QString("Left empty, as the website file held line breaks or other control characters in "
                                "them: ") + c.caption + ".");

        // Whatever asks for a password is given the right one.
        OnShow<TAuthenticationErrorDialog> asked([](TAuthenticationErrorDialog& d) {
            QTimer::singleShot(0, &d, [&d] {
                d.Form()->TntEditPassword->setText("secret");
                d.Form()->TntButtonTryAgain->click();
            });
        });
        OnShow<TConnectionErrorDialog> unreachable(
            [](TConnectionErrorDialog& d) { QTimer::singleShot(0, d.Form()->TntButtonCancel, &QPushButton::click); });
        r.publish();
        const QStringList lines = server.Commands();
        EXPECT_TRUE(lines.filter(QRegularExpression("DELE|victim", QRegularExpression::CaseInsensitiveOption)).isEmpty())
            << lines.join('\n').toStdString();
    }
}

// The secret store's key of a password for account "web" at 127.0.0.1 on
// the port, through a proxy on 127.0.0.1 when a proxy port is given.
QString routeKey(int port, int proxyPort = 0)
{
    TIConnectionDetails route;
    route.ServerAddress = "127.0.0.1";
    route.ServerPort = QString::number(port);
    route.ServerUsername = "web";
    route.UseProxy = proxyPort > 0;
    route.ProxyAddress = "127.0.0.1";
    route.ProxyPort = QString::number(proxyPort);
    return SecretKey(route, kAccountPasswords[0]);
}

// A password goes only over the route it was typed for. The store holds
// the password of account A (as the previous version kept it, by account
// alone); a website file names A but adds a proxy of its own: the proxy
// never receives the password, and the user is asked, naming the proxy.
// What the user types is kept for that route alone. A password in clear in
// a file replaces nothing that is kept, and is kept only for the route that
// file names.
TEST(PublishRoadTest, AStoredPasswordGoesOnlyWhereItWasTypedFor)
{
    FtpServer account;
    Road r;
    r.enterAccount(account.Port(), "secret", "site");
    ASSERT_EQ(r.secrets.Read(routeKey(account.Port())), "secret");
    const QByteArray port = QByteArray::number(account.Port());
    const QMap<QString, QByteArray> a{{"ServerAddress", "127.0.0.1"}, {"ServerPort", port},
                                      {"ServerMode", "Passive"}, {"ServerUsername", "web"}};
    auto through = [](const test::ScriptedFtpServer& proxy) {
        return QMap<QString, QByteArray>{{"ProxyAddress", "127.0.0.1"},
                                         {"ProxyPort", QByteArray::number(proxy.Port())}};
    };
    // The authentication window: what it says, then the password typed (or
    // Cancel when none is given).
    QStringList problems;
    QString typed;
    OnShow<TAuthenticationErrorDialog> asked([&](TAuthenticationErrorDialog& d) {
        QTimer::singleShot(0, &d, [&] {
            problems << d.Form()->TntLabel2->text();
            if (typed.isEmpty()) {
                d.Form()->TntButtonCancel->click();
                return;
            }
            d.Form()->TntEditPassword->setText(typed);
            d.Form()->TntButtonTryAgain->click();
        });
    });
    auto passwordsSeen = [](const test::ScriptedFtpServer& proxy) {
        return proxy.Commands().filter(QRegularExpression("^PASS "));
    };

    test::ScriptedFtpServer proxy1;
    writeAccount(r.site(), a, true, through(proxy1));
    EXPECT_FALSE(r.publish());
    EXPECT_EQ(problems, QStringList{"No password has been given for this account through the proxy 127.0.0.1:"
                                    + QString::number(proxy1.Port()) + "."});
    EXPECT_TRUE(proxy1.Commands().isEmpty()) << proxy1.Commands().join('\n').toStdString();

    // Typed for that route, it goes there and is kept for it.
    problems.clear();
    typed = "typed";
    EXPECT_TRUE(r.publish()) << r.form.messages.join('\n').toStdString();
    EXPECT_EQ(problems.size(), 1);
    EXPECT_EQ(passwordsSeen(proxy1), QStringList{"PASS typed"});
    EXPECT_EQ(r.secrets.Read(routeKey(account.Port(), proxy1.Port())), "typed");
    EXPECT_EQ(r.secrets.Read(routeKey(account.Port())), "secret");

    // Another proxy gets neither.
    problems.clear();
    typed.clear();
    test::ScriptedFtpServer proxy2;
    writeAccount(r.site(), a, true, through(proxy2));
    EXPECT_FALSE(r.publish());
    EXPECT_EQ(problems.size(), 1);
    EXPECT_TRUE(passwordsSeen(proxy2).isEmpty()) << passwordsSeen(proxy2).join('\n').toStdString();

    // A password in clear for the direct route does not replace the one
    // kept for it (the server takes only that one).
    problems.clear();
    QMap<QString, QByteArray> clear = a;
    clear["ServerPassword"] = "from the file";
    clear["ServerFolder"] = "/site/";
    writeAccount(r.site(), clear, false);
    EXPECT_TRUE(r.publish()) << r.form.messages.join('\n').toStdString();
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(r.secrets.Read(routeKey(account.Port())), "secret");

    // In a file that names a proxy, it goes to that proxy and is kept for
    // that route only.
    test::ScriptedFtpServer proxy3;
    writeAccount(r.site(), clear, true, through(proxy3));
    EXPECT_TRUE(r.publish()) << r.form.messages.join('\n').toStdString();
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(passwordsSeen(proxy3), QStringList{"PASS from the file"});
    EXPECT_EQ(r.secrets.Read(routeKey(account.Port(), proxy3.Port())), "from the file");
    EXPECT_EQ(r.secrets.Read(routeKey(account.Port())), "secret");
    EXPECT_EQ(r.secrets.Read(routeKey(account.Port(), proxy1.Port())), "typed");
    EXPECT_FALSE(r.file("\\ServerSettings.xml").contains("from the file"));
}

// A password kept for one server goes to another only when the user says
// so. Publish Options shows the kept password; the server is changed (the
// port, here) and OK pressed: asked, No keeps it from the new server, which
// is then asked for; Yes sends it there. The end message and the page line
// name no address while none was typed.
TEST(PublishRoadTest, AKeptPasswordGoesToAChangedServerOnlyWhenConfirmed)
{
    FtpServer first;
    Road r;
    r.enterAccount(first.Port(), "secret", "site", true, "");
    EXPECT_EQ(r.form.Form()->TntEditPageAddress->text(), "(website address is not set) /");
    ASSERT_TRUE(r.publish()) << r.form.messages.join('\n').toStdString();
    EXPECT_EQ(r.form.publishedAddresses, QStringList{""});
    EXPECT_FALSE(r.form.publishedTexts.value(0).contains("address")) << r.form.publishedTexts.value(0).toStdString();

    test::ScriptedFtpServer listener;
    r.changePort(listener.Port(), false);
    AuthenticationWatch asked;
    EXPECT_FALSE(r.publish());
    EXPECT_EQ(asked.shown, 1);
    EXPECT_TRUE(listener.Commands().filter(QRegularExpression("^(USER|PASS) ")).isEmpty())
        << listener.Commands().join('\n').toStdString();

    // Back on the first server the kept password shows again; to a second
    // server it goes when confirmed.
    r.changePort(first.Port(), std::nullopt);
    FtpServer second;
    r.changePort(second.Port(), true);
    ASSERT_TRUE(r.publish()) << r.form.messages.join('\n').toStdString();
    EXPECT_EQ(asked.shown, 1);
    EXPECT_EQ(second.Events("LOGIN").size(), 1);
    EXPECT_EQ(r.secrets.Read(serverKey(second.Port())), "secret");
}

// Passwords are kept by account, not by the website file: a website moved
// and renamed publishes without asking again, and a password an older
// version kept by the file's path moves to its account the first time it is
// read.
TEST(PublishRoadTest, AMovedWebsiteKeepsItsPassword)
{
    FtpServer server;
    Road r;
    r.enterAccount(server.Port(), "secret", "site");
    const QString account = serverKey(server.Port());
    r.secrets.Write(account, QString());
    r.secrets.Write(PathSecretKey(r.form, "ServerPassword"), "secret");
    AuthenticationWatch asked;
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    EXPECT_EQ(asked.shown, 0);
    EXPECT_EQ(r.secrets.Values(), (QHash<QString, QString>{{account, "secret"}}));

    QDir().mkpath(r.user.Path("elsewhere"));
    Moved moved(r, r.user.Path("elsewhere/Club 2.qrz"));
    EXPECT_TRUE(publishOnceAnswered(moved.form)) << moved.form.messages.join("\n").toStdString();
    EXPECT_EQ(asked.shown, 0);
    EXPECT_FALSE(test::LoadBytes(moved.form.IFileManagerWebsite(), "\\ServerSettings.xml").contains("secret"));
}

// A desktop keyring that takes its time, as the test says: reads are
// answered at once or held, writes held until the test answers them.
class SlowKeyring : public TISecretService {
public:
    // What the keyring keeps, shared with a later start of the program.
    std::shared_ptr<QHash<QString, QString>> kept = std::make_shared<QHash<QString, QString>>();
    bool holdReads = false;
    struct Request {
        TRequest request;
        QString key, value;
        std::function<void(const TSecretAnswer&)> done;
    };
    QList<Request> held;

    void Start(TRequest request, const QString& key, const QString& value,
               std::function<void(const TSecretAnswer&)> done) override
    {
        held << Request{request, key, value, std::move(done)};
        if (request == TRequest::Read && !holdReads)
            answer(held.takeLast(), TSecretAnswer::TOutcome::Done, {});
    }
    int Writes() const
    {
        return int(std::count_if(held.begin(), held.end(), [](const Request& r) { return r.request != TRequest::Read; }));
    }
    // Answers every request held: done as asked, or as the outcome says.
    void Answer(TSecretAnswer::TOutcome outcome, const QString& why = {})
    {
        for (const Request& r : std::exchange(held, {}))
            answer(r, outcome, why);
    }

private:
    void answer(const Request& r, TSecretAnswer::TOutcome outcome, const QString& why)
    {
        TSecretAnswer a{outcome, {}, why};
        if (outcome == TSecretAnswer::TOutcome::Done) {
            if (r.request == TRequest::Write)
                kept->insert(r.key, r.value);
            else if (r.request == TRequest::Remove)
                kept->remove(r.key);
            else if (kept->contains(r.key))
                a.Value = kept->value(r.key);
            else
                a.Outcome = TSecretAnswer::TOutcome::NotFound;
        }
        r.done(a);
    }
};

// The desktop's keyring may ask the user first, and take as long as the
// user does: nothing waits for it. The password typed in Publish Options
// is there for the session at once and publishes while the keyring still
// asks; it is in the keyring once the keyring answers, for the next start.
// A keyring that declines, or none at all, is told with its reason, and the
// session goes on with the password. At the next start a Publish clicked
// while the keyring asks to be unlocked publishes once it answers, once
// however often it is clicked.
TEST(PublishRoadTest, AKeyringThatTakesItsTimeNeverHoldsTheWindow)
{
    FtpServer server;
    // Before the road, which they outlive.
    auto* keyring = new SlowKeyring;
    const auto kept = keyring->kept;
    TKeychainSecretStore store{std::unique_ptr<TISecretService>(keyring)};
    auto* later = new SlowKeyring;
    later->kept = kept;
    TKeychainSecretStore next{std::unique_ptr<TISecretService>(later)};
    Road r(true);
    SetSecretStore(&store);
    const QString key = serverKey(server.Port());

    r.enterAccount(server.Port(), "secret", "site");
    ASSERT_EQ(keyring->Writes(), 1);
    EXPECT_EQ(store.Read(key), "secret");
    EXPECT_TRUE(r.form.messages.isEmpty());
    ASSERT_TRUE(r.publish()) << r.form.messages.join("\n").toStdString();
    EXPECT_EQ(server.Events("LOGIN").size(), 1);
    EXPECT_TRUE(kept->isEmpty());
    // The user answers the keyring's own window.
    keyring->Answer(TSecretAnswer::TOutcome::Done);
    EXPECT_EQ(kept->value(key), "secret");
    EXPECT_TRUE(r.form.messages.isEmpty()) << r.form.messages.join("\n").toStdString();

    // A new password, the keyring declines it, then one with no keyring.
    const struct {
        const char* password;
        TSecretAnswer::TOutcome outcome;
        QString why;
        QString told;
    } refusals[] = {
        {"secret2", TSecretAnswer::TOutcome::Declined, "The prompt was dismissed",
         "Your password for 127.0.0.1 was not put in the desktop's password store: its request was declined (The "
         "prompt was dismissed).\n\nKavro keeps it until it ends; after that it will be asked for again."},
        {"secret3", TSecretAnswer::TOutcome::NoStore, "No keychain service available",
         "Your password for 127.0.0.1 could not be put in the desktop's password store, as there is none on this "
         "desktop (No keychain service available).\n\nKavro keeps it until it ends; after that it will be asked "
         "for again."},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.password);
        r.form.messages.clear();
        whenShown<TPublishManager>([&](TPublishManager& d) {
            d.Form()->TntEdit1_f->clear();
            QTest::keyClicks(d.Form()->TntEdit1_f, refusal.password);
            d.Form()->TntButtonOk->click();
        });
        r.form.Form()->GButtonHosting->click();
        ASSERT_EQ(keyring->Writes(), 1);
        keyring->Answer(refusal.outcome, refusal.why);
        EXPECT_EQ(r.form.messages, QStringList{refusal.told});
        EXPECT_EQ(store.Read(key), refusal.password);
    }
    EXPECT_EQ(kept->value(key), "secret");
    EXPECT_FALSE(store.Reachable());

    // The next start: the keyring is asked for the password as Publish is
    // clicked, and asks the user to unlock it first.
    later->holdReads = true;
    SetSecretStore(&next);
    server.ClearEvents();
    r.form.messages.clear();
    AuthenticationWatch asked;
    r.form.Actions().Action(CmdPublish)->setEnabled(true);
    for (int click = 0; click < 2; ++click) {
        r.form.Form()->GButtonPublish->click();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(server.Events("LOGIN").isEmpty());
    EXPECT_TRUE(r.form.publishedTexts.size() == 1);  // the first publish's, above
    later->holdReads = false;
    later->Answer(TSecretAnswer::TOutcome::Done);
    EXPECT_EQ(server.Events("LOGIN").size(), 1) << r.form.messages.join("\n").toStdString();
    EXPECT_EQ(asked.shown, 0);
    EXPECT_EQ(r.form.publishedTexts.size(), 2);
}

// Without a secret store the window where the password is typed says, next
// to it, that the password lasts until the program ends; with one it says
// nothing.
TEST(PublishRoadTest, WithoutASecretStoreThePasswordFieldSaysItLastsTheSession)
{
    FtpServer server;
    Road r;
    r.enterAccount(server.Port(), "secret", "site");
    for (const bool reachable : {false, true}) {
        r.secrets.SetReachable(reachable);
        bool shown = false;
        QString note;
        QRect field, beside;
        whenShown<TPublishManager>([&](TPublishManager& d) {
            Ui::TPublishManager& ui = *d.Form();
            shown = ui.TntLabelPasswordSession->isVisible();
            note = ui.TntLabelPasswordSession->text();
            field = ui.TntEdit1_f->geometry();
            beside = ui.TntLabelPasswordSession->geometry();
            if (!reachable)
                saveArtifact(d, "password-without-store");
            EXPECT_EQ(ui.TntEdit1_f->text(), "secret");
            ui.TntButtonCancel->click();
        });
        r.form.Form()->GButtonHosting->click();
        EXPECT_EQ(shown, !reachable);
        EXPECT_EQ(note, "No password store is available: this password will be kept only until Kavro ends.");
        EXPECT_FALSE(note.contains("secret"));
        EXPECT_TRUE(beside.top() <= field.bottom() && beside.bottom() >= field.top() && beside.left() >= field.right());
    }
    EXPECT_TRUE(r.form.messages.isEmpty());
}

// Caps Lock as the user left it: on an X server its real lock (this test
// also runs on Xvfb by its own entry), elsewhere the state the window
// system would report.
void setCapsLock(bool on)
{
    if (!test::SetX11CapsLock(on))
        SetCapsLockReader([on] { return std::optional<bool>(on); });
}

// The user goes into either password field with Caps Lock on, and out
// again, then once more with it off.
void enterPasswordFields(TPublishManager& d)
{
    Ui::TPublishManager& ui = *d.Form();
    d.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    QWidget* warning = d.CapsLockWarning();
    EXPECT_FALSE(warning->isVisible());

    // Into the password from the user name with Tab: nothing typed yet.
    QTest::mouseClick(ui.TntEdit1_e, Qt::LeftButton);
    QTest::keyClicks(ui.TntEdit1_e, "web");
    QTest::keyClick(ui.TntEdit1_e, Qt::Key_Tab);
    EXPECT_TRUE(ui.TntEdit1_f->hasFocus());
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(d.rect().contains(warning->geometry()));
    EXPECT_FALSE(warning->geometry().intersects(ui.TntEdit1_f->geometry()));
    EXPECT_TRUE(ui.TntEdit1_f->text().isEmpty());
    saveArtifact(d, "caps-lock-warning-" + QGuiApplication::platformName());
    // Caps Lock pressed in the field: the X server unlocks it as the key
    // comes up, and the warning goes then.
    QTest::keyPress(ui.TntEdit1_f, Qt::Key_CapsLock);
    EXPECT_TRUE(warning->isVisible());
    setCapsLock(false);
    QTest::keyRelease(ui.TntEdit1_f, Qt::Key_CapsLock);
    EXPECT_FALSE(warning->isVisible());
    setCapsLock(true);
    QTest::keyClick(ui.TntEdit1_f, Qt::Key_Tab);
    EXPECT_FALSE(warning->isVisible());

    // The proxy's password, clicked into.
    ui.TntPageControl1->setCurrentIndex(2);
    QTest::mouseClick(ui.TntCheckBox3_a, Qt::LeftButton, {}, QPoint(6, ui.TntCheckBox3_a->height() / 2));
    ASSERT_TRUE(ui.TntEdit3_d->isEnabled());
    QTest::mouseClick(ui.TntEdit3_d, Qt::LeftButton);
    EXPECT_TRUE(ui.TntEdit3_d->hasFocus());
    EXPECT_TRUE(warning->isVisible());
    QTest::mouseClick(ui.TntEdit3_a, Qt::LeftButton);
    EXPECT_FALSE(warning->isVisible());

    // Caps Lock off: entering shows nothing.
    setCapsLock(false);
    QTest::mouseClick(ui.TntEdit3_d, Qt::LeftButton);
    EXPECT_TRUE(ui.TntEdit3_d->hasFocus());
    EXPECT_FALSE(warning->isVisible());
}

TEST(PublishRoadTest, CapsLockWarningShowsOnEnteringEitherPasswordField)
{
    Road r;
    setCapsLock(true);
    bool done = false;
    whenShown<THostingDialog>([](THostingDialog& d) { d.Form()->TntButton2->click(); });
    whenShown<TPublishManager>([&](TPublishManager& d) {
        enterPasswordFields(d);
        d.Form()->TntButtonCancel->click();
        done = true;
    });
    r.form.Form()->GButtonHosting->click();
    EXPECT_TRUE(done);
    setCapsLock(false);
    SetCapsLockReader({});
}

// Run by its own test entry inside a private D-Bus session with an unlocked
// gnome-keyring (see CMakeLists.txt); skipped elsewhere.
TEST(KeyringRoadTest, CorrectedPasswordGoesToTheDesktopStore)
{
    if (qEnvironmentVariableIsEmpty("KAVRO_REAL_KEYRING"))
        GTEST_SKIP() << "needs a private keyring session";
    FtpServer server;
    Road r(true);
    // The keyring answers in its own time: Publish Options shows once it
    // did, and a publish runs then.
    r.enterAccount(server.Port(), "typo", "site");
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.site().FileExists("\\ServerSettings.xml"); }, 20000));
    whenShown<TAuthenticationErrorDialog>([](TAuthenticationErrorDialog& d) {
        d.Form()->TntEditPassword->clear();
        QTest::keyClicks(d.Form()->TntEditPassword, "secret");
        d.Form()->TntButtonTryAgain->click();
    });
    ASSERT_TRUE(publishOnceAnswered(r.form)) << r.form.messages.join("\n").toStdString();
    EXPECT_FALSE(r.file("\\ServerSettings.xml").contains("secret"));
    EXPECT_FALSE(r.file("\\ServerSettings.xml").contains("typo"));
    // A fresh reader of the desktop store, as the next start of the program
    // would be, finds the corrected password.
    TKeychainSecretStore desktop("Kavro");
    bool fetched = false;
    desktop.Fetch({serverKey(server.Port())}, nullptr, [&] { fetched = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetched; }, 20000));
    EXPECT_EQ(desktop.Read(serverKey(server.Port())), "secret");
    EXPECT_TRUE(desktop.Reachable());

    // Moved and renamed, the website publishes without asking again.
    Moved moved(r, r.user.Sites() + "Renamed.qrz");
    AuthenticationWatch asked;
    EXPECT_TRUE(publishOnceAnswered(moved.form)) << moved.form.messages.join("\n").toStdString();
    EXPECT_EQ(asked.shown, 0);
}

} // namespace
} // namespace kavro

#include "PublishRoadTest.moc"
