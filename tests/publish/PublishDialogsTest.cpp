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

#include <functional>

namespace kavro {
namespace {

// Grabs the widget as it is drawn now into a PNG under the artifacts folder; the folder is made
// first because saving the image does not create it.
void saveArtifact(QWidget& w, const QString& name)
{
    QDir().mkpath(KAVRO_ARTIFACTS_DIR "/publish");
    w.grab().save(KAVRO_ARTIFACTS_DIR "/publish/" + name + ".png");
}

// The stored account the dialog tests start from: its folder already has a slash at both ends, so
// a typed "public_html" that normalises to "/public_html/" counts as unchanged.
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

// An empty account fills in the defaults: port 21, the second radio button checked, TntEdit3_a
// disabled, the password masked. Each of the three tabs is then saved as a screenshot.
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
    // The names follow the page control's tab order, so index i is saved as tabs[i].
    const char* tabs[] = {"options-general", "options-advanced", "options-proxy"};
    for (int i = 0; i < 3; ++i) {
        ui.TntPageControl1->setCurrentIndex(i);
        saveArtifact(options, tabs[i]);
    }
    // Checking this box enables the proxy fields, shown here by TntEdit3_d and its label.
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
    // One typed set of fields and what OK must store. changed is the expected ServerChanged. A new
    // password or port alone leaves it false (second row); "Web" for "web" sets it, so the user is
    // compared case-sensitively.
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
    // A fresh dialog for each case, filled from account(), so no edit carries over from the last
    // case.
    for (const Case& c : cases) {
        TPublishManager options;
        options.ConnectionDetails.Assign(account());
        options.FillPublishOptions();
        // Every question is answered yes so the test never blocks on a window; in the
        // other.example.com row that keeps "pw" as the password.
        options.ConfirmSamePassword = [](const QString&) { return true; };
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

// A password kept for the route the window showed goes to a changed
// route only when typed again or confirmed: the question names the new
// route and the old, and No leaves the password empty.
TEST(PublishDialogsTest, APasswordIsCarriedToAChangedRouteOnlyWhenConfirmed)
{
    // asked is the question's first line; password and proxyPassword are the values expected after
    // OK.
    struct Case {
        const char* what;
        std::function<void(Ui::TPublishManager&)> change;
        bool answer;
        QString asked;  // the question's first line, "" when none
        QString password;
        QString proxyPassword;
    };
    // Key presses rather than setText. In the "typed again" case the value is still "pw", so it is
    // the typing that stops the question being asked.
    auto type = [](QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    // Built from the proxy address and port set for each case at 776–777.
    const QString proxied = "ftp.example.com through the proxy gate.example.com:8021";
    // A folder or mode change keeps the same route. A port change names host:port, a user change
    // names only the host, and moving the proxy empties the proxy password as well.
    const Case cases[] = {
        {"nothing changed", [](Ui::TPublishManager&) {}, false, "", "pw", "gatepw"},
        {"folder and mode: same route", [](Ui::TPublishManager& ui) {
             ui.TntEdit1_c->setText("other");
             ui.TntRadioButton2_b->setChecked(true);
         }, false, "", "pw", "gatepw"},
        {"host, declined", [](Ui::TPublishManager& ui) { ui.TntEdit1_b->setText("new.example.com"); }, false,
         "Use the same password for new.example.com?", "", "gatepw"},
        {"host, confirmed", [](Ui::TPublishManager& ui) { ui.TntEdit1_b->setText("new.example.com"); }, true,
         "Use the same password for new.example.com?", "pw", "gatepw"},
        {"port", [](Ui::TPublishManager& ui) { ui.TntEdit2_a->setText("2121"); }, false,
         "Use the same password for ftp.example.com:2121?", "", "gatepw"},
        {"user", [](Ui::TPublishManager& ui) { ui.TntEdit1_e->setText("admin"); }, false,
         "Use the same password for ftp.example.com?", "", "gatepw"},
        {"host, password typed again",
         [&](Ui::TPublishManager& ui) {
             ui.TntEdit1_b->setText("new.example.com");
             type(ui.TntEdit1_f, "pw");
         },
         false, "", "pw", "gatepw"},
        {"proxy turned on", [](Ui::TPublishManager& ui) { ui.TntCheckBox3_a->setChecked(true); }, false,
         "Use the same password for " + proxied + "?", "", "gatepw"},
        {"proxy turned on, confirmed", [](Ui::TPublishManager& ui) { ui.TntCheckBox3_a->setChecked(true); }, true,
         "Use the same password for " + proxied + "?", "pw", "gatepw"},
        {"proxy moved",
         [](Ui::TPublishManager& ui) {
             ui.TntCheckBox3_a->setChecked(true);
             ui.TntEdit3_a->setText("other.example.com");
         },
         false, "Use the same password for ftp.example.com through the proxy other.example.com:8021?", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPublishManager options;
        TIConnectionDetails d = account();
        d.ProxyAddress = "gate.example.com";
        d.ProxyPort = "8021";
        d.ProxyUsername = "gate";
        d.ProxyPassword = "gatepw";
        options.ConnectionDetails.Assign(d);
        options.FillPublishOptions();
        QStringList asked;
        // Records each question and returns the case's answer; an empty list means the dialog
        // never asked.
        options.ConfirmSamePassword = [&](const QString& question) {
            asked << question;
            return c.answer;
        };
        c.change(*options.Form());
        options.Form()->TntButtonOk->click();
        EXPECT_EQ(options.result(), QDialog::Accepted);
        // value(0) gives an empty string when nothing was asked, which matches the "" of the cases
        // without a question.
        EXPECT_EQ(asked.value(0).section('\n', 0, 0), c.asked);
        if (!c.asked.isEmpty()) {
            // Besides the new route, the question has to name the route the password was kept for.
            EXPECT_TRUE(asked.value(0).contains("It was kept for ")) << asked.value(0).toStdString();
        }
        EXPECT_EQ(options.ConnectionDetails.ServerPassword, c.password);
        EXPECT_EQ(options.ConnectionDetails.ProxyPassword, c.proxyPassword);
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
    // TntEdit3_a starts disabled, as the first test shows, and a disabled edit takes no paste.
    // Checking the box lets the proxy edits be tested too.
    ui.TntCheckBox3_a->setChecked(true);
    const QList<QLineEdit*> edits{ui.TntEdit1_a, ui.TntEdit1_b, ui.TntEdit1_c, ui.TntEdit1_e, ui.TntEdit1_f,
                                  ui.TntEdit2_a, ui.TntEdit3_a, ui.TntEdit3_b, ui.TntEdit3_c, ui.TntEdit3_d,
                                  authentication.Form()->TntEditUsername, authentication.Form()->TntEditPassword,
                                  connection.Form()->TntEditServerAddress};
    // The windows are shown so that focus and the Ctrl+V key click reach the edits.
    for (QWidget* w : {static_cast<QWidget*>(&options), static_cast<QWidget*>(&authentication),
                       static_cast<QWidget*>(&connection)})
        w->show();
    // Traced: "a", NUL, "b", ESC, "[0m", tab, "c", DEL keeps "ab[0mc". Only the control characters
    // go; the printable "[0m" after ESC stays, in place.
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
            // Cleared first, or the paste would be added to the previous case's text.
            edit->clear();
            QGuiApplication::clipboard()->setText(c.pasted);
            edit->setFocus();
            // A real paste through the key event, as opposed to the setText at 833.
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
    // Captured by reference, so setting caps to false at 852 changes what the reader reports.
    bool caps = true;
    SetCapsLockReader([&caps] { return std::optional<bool>(caps); });
    TPublishManager options;
    options.show();
    // Made active so that setFocus moves the focus and the warning follows it.
    QApplication::setActiveWindow(&options);
    options.Form()->TntEdit1_f->setFocus();
    // Lets the focus events run before the warning's visibility is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(options.CapsLockWarning()->isVisible());
    options.Form()->TntEdit1_e->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(options.CapsLockWarning()->isVisible());
    caps = false;
    options.Form()->TntEdit1_f->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(options.CapsLockWarning()->isVisible());
    // Resets the reader so later tests do not see this fake Caps Lock.
    SetCapsLockReader({});
}

TEST(PublishDialogsTest, HostingChoices)
{
    // "Create a Hosting Account" keeps the window open; Cancel closes it
    // with OK and that choice, which opens no publish options.
    THostingDialog hosting;
    // The Done button accepts with no choice, leaving HostingChoice empty.
    hosting.show();
    hosting.Form()->TntButtonDone->click();
    EXPECT_EQ(hosting.result(), QDialog::Accepted);
    EXPECT_EQ(hosting.HostingChoice, "");

    THostingDialog have;
    have.show();
    // TntButton2 accepts with "HaveAccount" as the choice.
    have.Form()->TntButton2->click();
    EXPECT_EQ(have.result(), QDialog::Accepted);
    EXPECT_EQ(have.HostingChoice, "HaveAccount");

    // Traced: (1001 - 613) / 2 = 194 and (700 - 424) / 2 = 138, so the window is expected at (294,
    // 188), centred within the rect.
    have.resize(613, 424);
    have.CenterOnRect(QRect(100, 50, 1001, 700));
    EXPECT_EQ(have.pos(), QPoint(100 + (1001 - 613) / 2, 50 + (700 - 424) / 2));
}

} // namespace
} // namespace kavro
