// The publish options, hosting and account error windows on their own:
// what they make of what is typed, and how they look.
#include "publish/AuthenticationErrorDialog.h"
#include "publish/ConnectionErrorDialog.h"
#include "publish/HostingDialog.h"
#include "publish/PublishDialogs.h"
#include "publish/PublishManager.h"

#include "controls/FlatPanel.h"
#include "platform/app/CapsLock.h"

#include "ui_AuthenticationErrorDialog.h"
#include "ui_ConnectionErrorDialog.h"
#include "ui_HostingDialog.h"
#include "ui_PublishManager.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTest>

namespace kavro {
namespace {

void saveArtifact(QWidget& w, const QString& name)
{
    QDir().mkpath(KAVRO_ARTIFACTS_DIR "/publish");
    w.grab().save(KAVRO_ARTIFACTS_DIR "/publish/" + name + ".png");
}

TIConnectionDetails account()
{
    TIConnectionDetails d;
    d.ConnectionType = "ThirdParty";
    d.ServerAddress = "ftp.example.com";
    d.ServerFolder = "/public_html/";
    d.ServerUsername = "web";
    d.ServerPassword = "pw";
    return d;
}

TEST(PublishDialogsTest, FirstShowingAndScreenshots)
{
    TPublishManager options;
    options.ConnectionDetails.Assign(TIConnectionDetails());
    options.FillPublishOptions();
    options.show();
    Ui::TPublishManager& ui = *options.Form();
    EXPECT_EQ(options.windowTitle(), "Publish Options");
    EXPECT_EQ(ui.TntEdit2_a->text(), "21");
    EXPECT_TRUE(ui.TntRadioButton2_a->isChecked());
    EXPECT_FALSE(ui.TntEdit3_a->isEnabled());
    EXPECT_EQ(ui.TntEdit1_f->echoMode(), QLineEdit::Password);
    const char* tabs[] = {"options-general", "options-advanced", "options-proxy"};
    for (int i = 0; i < 3; ++i) {
        ui.TntPageControl1->setCurrentIndex(i);
        saveArtifact(options, tabs[i]);
    }
    ui.TntCheckBox3_a->click();
    EXPECT_TRUE(ui.TntEdit3_d->isEnabled());
    EXPECT_TRUE(ui.TntLabel3_a->isEnabled());

    THostingDialog hosting;
    hosting.show();
    saveArtifact(hosting, "hosting");
}

// What the OK button stores: the host without a scheme, the folder with a
// slash at both ends, and whether the server, folder or user changed.
TEST(PublishDialogsTest, ApplyPublishOptions)
{
    struct Case {
        const char* host;
        const char* folder;
        const char* user;
        const char* password;
        const char* port;
        const char* storedHost;
        const char* storedFolder;
        bool changed;
    } cases[] = {
        {"ftp://ftp.example.com", "public_html", "web", "pw", "21", "ftp.example.com", "/public_html/", false},
        {"ftp.example.com", "/public_html/", "web", "new", "2121", "ftp.example.com", "/public_html/", false},
        {"ftp.example.com", "/", "web", "pw", "21", "ftp.example.com", "/", true},
        {"ftp.example.com", "", "web", "pw", "21", "ftp.example.com", "", true},
        {"other.example.com", "public_html", "web", "pw", "21", "other.example.com", "/public_html/", true},
        {"ftp.example.com", "public_html", "Web", "pw", "abc", "ftp.example.com", "/public_html/", true},
    };
    for (const Case& c : cases) {
        TPublishManager options;
        options.ConnectionDetails.Assign(account());
        options.FillPublishOptions();
        Ui::TPublishManager& ui = *options.Form();
        ui.TntEdit1_b->setText(c.host);
        ui.TntEdit1_c->setText(c.folder);
        ui.TntEdit1_e->setText(c.user);
        ui.TntEdit1_f->setText(c.password);
        ui.TntEdit2_a->setText(c.port);
        ui.TntRadioButton2_b->setChecked(true);
        ui.TntButtonOk->click();
        const TIConnectionDetails& d = options.ConnectionDetails;
        SCOPED_TRACE(std::string(c.host) + " " + c.folder + " " + c.user);
        EXPECT_EQ(options.result(), QDialog::Accepted);
        EXPECT_EQ(d.ConnectionType, "ThirdParty");
        EXPECT_EQ(d.ServerAddress, c.storedHost);
        EXPECT_EQ(d.ServerFolder, c.storedFolder);
        EXPECT_EQ(d.ServerPassword, c.password);
        EXPECT_EQ(d.ServerPort, c.port);
        EXPECT_EQ(d.ServerMode, "Passive");
        EXPECT_EQ(options.ServerChanged, c.changed);
    }
}

// No field of the account windows takes a line break or another control
// character, pasted or set: a password pasted with the line break after
// it arrives without it.
TEST(PublishDialogsTest, FieldsKeepControlCharactersOut)
{
    TPublishManager options;
    TAuthenticationErrorDialog authentication;
    TConnectionErrorDialog connection;
    Ui::TPublishManager& ui = *options.Form();
    ui.TntCheckBox3_a->setChecked(true);
    const QList<QLineEdit*> edits{ui.TntEdit1_a, ui.TntEdit1_b, ui.TntEdit1_c, ui.TntEdit1_e, ui.TntEdit1_f,
                                  ui.TntEdit2_a, ui.TntEdit3_a, ui.TntEdit3_b, ui.TntEdit3_c, ui.TntEdit3_d,
                                  authentication.Form()->TntEditUsername, authentication.Form()->TntEditPassword,
                                  connection.Form()->TntEditServerAddress};
    for (QWidget* w : {static_cast<QWidget*>(&options), static_cast<QWidget*>(&authentication),
                       static_cast<QWidget*>(&connection)})
        w->show();
    const struct {
        QString pasted, kept;
    } cases[] = {
        {"secret\n", "secret"},
        {"web\r\nDELE victim.html", "webDELE victim.html"},
        {QString("a") + QChar(0) + "b\x1b[0m\tc\x7f", "ab[0mc"},
        {"plain text", "plain text"},
    };
    for (QLineEdit* edit : edits) {
        SCOPED_TRACE(edit->objectName().toStdString());
        for (const auto& c : cases) {
            edit->clear();
            QGuiApplication::clipboard()->setText(c.pasted);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(edit->text(), c.kept);
            // Set by the program (a value from elsewhere), the same.
            edit->setText(c.pasted);
            EXPECT_EQ(edit->text(), c.kept);
        }
    }
}

TEST(PublishDialogsTest, CapsLockWarningBesideThePassword)
{
    bool caps = true;
    SetCapsLockReader([&caps] { return std::optional<bool>(caps); });
    TPublishManager options;
    options.show();
    QApplication::setActiveWindow(&options);
    options.Form()->TntEdit1_f->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(options.CapsLockWarning()->isVisible());
    options.Form()->TntEdit1_e->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(options.CapsLockWarning()->isVisible());
    caps = false;
    options.Form()->TntEdit1_f->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(options.CapsLockWarning()->isVisible());
    SetCapsLockReader({});
}

TEST(PublishDialogsTest, HostingChoices)
{
    // "Create a Hosting Account" keeps the window open; Cancel closes it
    // with OK and that choice, which opens no publish options.
    THostingDialog hosting;
    hosting.show();
    hosting.Form()->TntButtonDone->click();
    EXPECT_EQ(hosting.result(), QDialog::Accepted);
    EXPECT_EQ(hosting.HostingChoice, "");

    THostingDialog have;
    have.show();
    have.Form()->TntButton2->click();
    EXPECT_EQ(have.result(), QDialog::Accepted);
    EXPECT_EQ(have.HostingChoice, "HaveAccount");

    have.resize(613, 424);
    have.CenterOnRect(QRect(100, 50, 1001, 700));
    EXPECT_EQ(have.pos(), QPoint(100 + (1001 - 613) / 2, 50 + (700 - 424) / 2));
}

} // namespace
} // namespace kavro
