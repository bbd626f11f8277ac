/*
 * A modal dialog for a website's publishing account: it copies connection details in, shows them
 * across three tabs, and writes the edits back into its public ConnectionDetails when the user
 * clicks OK. ShowPublishOptions assigns the details, and FillPublishOptions loads every field and
 * keeps a snapshot in filled_ before exec runs. OK runs ApplyPublishOptions, then
 * KeepPasswordsToTheirRoutes, then accept. Together, the textEdited flags and filled_ tell a
 * password that was kept for the old route apart from one typed here, so the user is asked through
 * ConfirmSamePassword before a kept password follows a changed route. An event filter on the two
 * password edits moves, shows and hides the caps lock panel.
 */
#include "publish/PublishManager.h"

#include "controls/FlatPanel.h"
#include "model/VendorAddresses.h"
#include "platform/app/CapsLock.h"
#include "platform/app/UserMessage.h"
#include "platform/secrets/SecretStore.h"
#include "publish/PublishDialogs.h"

#include "ui_PublishManager.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QUrl>

#include <algorithm>

namespace kavro {

namespace {

// Where a password goes, as the user knows it: the server (with its port
// when it is not the usual one) and the proxy it passes through.
QString RouteText(const TIConnectionDetails& d, const TAccountPassword& p)
{
    // Builds "host" or "host:port". The port is left out when PortNumber gives 21, so port "2121"
    // gives "example.org:2121" and port "21" gives "example.org". The host is cut to 200
    // characters.
    auto endpoint = [](const QString& host, const QString& port) {
        const int number = PortNumber(port);
        return number == 21 ? host.left(200) : host.left(200) + QLatin1Char(':') + QString::number(number);
    };
    // A password whose ThroughProxy is false is the proxy's own, so its whole route is the proxy
    // endpoint read through the member pointers Host and Port.
    if (!p.ThroughProxy)
        return QStringLiteral("the proxy ") + endpoint(d.*p.Host, d.*p.Port);
    QString text = endpoint(d.*p.Host, d.*p.Port);
    // The proxy suffix is added only when ThroughProxy(d, p) says this server route passes the
    // proxy.
    if (ThroughProxy(d, p))
        text += QStringLiteral(" through the proxy ") + endpoint(d.ProxyAddress, d.ProxyPort);
    return text;
}

// The protocols in the order the Protocol box lists them, by the names the
// details keep.
const QLatin1String kProtocols[] = {QLatin1String("FTP"), QLatin1String("FTPS"), QLatin1String("SFTP")};

// Gives the Protocol box index, which is also the index into kProtocols. Ftp, and any value the
// switch does not name, falls through to 0.
int ProtocolIndex(const TIConnectionDetails& d)
{
    switch (ProtocolOf(d)) {
    case TFtpProtocol::FtpTls: return 1;
    case TFtpProtocol::Sftp: return 2;
    case TFtpProtocol::Ftp: break;
    }
    return 0;
}

} // namespace

TPublishManager::TPublishManager(QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TPublishManager>())
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The panel is a Qt child of the dialog and starts hidden. TntEdit1_fEnter positions it each
    // time a password edit takes focus or sees a key.
    capsLockWarning_ = new TFlatPanel(this);
    capsLockWarning_->SetPanelShape(ipsRoundRect);
    capsLockWarning_->SetRoundingSize(14);
    capsLockWarning_->SetBorderColor(Qt::black);
    capsLockWarning_->SetBorderWidth(1);
    capsLockWarning_->SetColor(palette().color(QPalette::ToolTipBase));
    capsLockWarning_->resize(220, 72);
    capsLockLabel_ = new QLabel(capsLockWarning_);
    capsLockLabel_->setWordWrap(true);
    capsLockLabel_->setGeometry(10, 8, 200, 56);
    capsLockLabel_->setPalette(QPalette(palette().color(QPalette::ToolTipText), palette().color(QPalette::ToolTipBase)));
    capsLockWarning_->hide();

    connect(ui_->TntButtonOk, &QPushButton::clicked, this, &TPublishManager::TntButtonOkClick);
    connect(ui_->TntButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->TntButtonCreate, &QPushButton::clicked, this, &TPublishManager::TntButtonCreateClick);
    connect(ui_->TntCheckBox3_a, &QCheckBox::toggled, this, &TPublishManager::TntCheckBox3_aClick);
    connect(ui_->TntPageControl1, &QTabWidget::currentChanged, this, &TPublishManager::TntPageControl1Change);
    connect(ui_->TntComboBox2_c, &QComboBox::currentIndexChanged, this, &TPublishManager::TntComboBox2_cChange);
    connect(ui_->TntComboBox2_d, &QComboBox::currentIndexChanged, this, &TPublishManager::EnableSshLogin);
    connect(ui_->TntButton2_e, &QPushButton::clicked, this, &TPublishManager::TntButton2_eClick);

    // The filter goes only on the server and proxy password edits, so the caps lock warning
    // appears only beside them.
    for (QLineEdit* edit : {ui_->TntEdit1_f, ui_->TntEdit3_d})
        edit->installEventFilter(this);
    // textEdited fires for user edits but not for setText, so filling the form leaves both flags
    // false.
    connect(ui_->TntEdit1_f, &QLineEdit::textEdited, this, [this] { serverPasswordTyped_ = true; });
    connect(ui_->TntEdit3_d, &QLineEdit::textEdited, this, [this] { proxyPasswordTyped_ = true; });
    ConfirmSamePassword = [this](const QString& question) {
        return AskUser(this, TMessageKind::Information, question);
    };
    for (QLineEdit* edit : {ui_->TntEdit1_a, ui_->TntEdit1_b, ui_->TntEdit1_c, ui_->TntEdit1_e, ui_->TntEdit1_f,
                            ui_->TntEdit2_a, ui_->TntEdit2_e, ui_->TntEdit2_f, ui_->TntEdit3_a, ui_->TntEdit3_b,
                            ui_->TntEdit3_c, ui_->TntEdit3_d})
        KeepControlCharactersOut(edit);
}

TPublishManager::~TPublishManager() = default;

// Returns exec's result, which is QDialog::Accepted only when OK ran ApplyPublishOptions.
int TPublishManager::ShowPublishOptions(const TIConnectionDetails& details)
{
    ConnectionDetails.Assign(details);
    FillPublishOptions();
    ui_->TntPageControl1->setCurrentIndex(0);
    return exec();
}

void TPublishManager::FillPublishOptions()
{
    const TIConnectionDetails& d = ConnectionDetails;
    // This snapshot is the route the shown passwords were kept for. KeepPasswordsToTheirRoutes
    // compares against it after Apply.
    filled_ = d;
    serverPasswordTyped_ = false;
    proxyPasswordTyped_ = false;
    ui_->TntEdit1_a->setText(d.ServerDomainName);
    ui_->TntEdit1_b->setText(d.ServerAddress);
    ui_->TntEdit1_c->setText(d.ServerFolder);
    // Before the port, which the box would set to its protocol's default.
    ui_->TntComboBox2_c->setCurrentIndex(ProtocolIndex(d));
    ui_->TntEdit2_a->setText(d.ServerPort);
    // The SshLogin enumerator's value is used directly as the Login box index.
    ui_->TntComboBox2_d->setCurrentIndex(int(d.SshLogin));
    ui_->TntEdit2_e->setText(d.SshKeyFile);
    ui_->TntEdit2_f->setText(d.KeyPassphrase);
    // Called directly because currentIndexChanged does not fire when the index is already the one
    // set.
    EnableSshLogin();
    // Any mode other than exactly "Active", empty included, shows Passive.
    if (d.ServerMode == QLatin1String("Active"))
        ui_->TntRadioButton2_a->setChecked(true);
    else
        ui_->TntRadioButton2_b->setChecked(true);
    ui_->TntEdit1_e->setText(d.ServerUsername);
    ui_->TntEdit1_f->setText(d.ServerPassword);
    // Said where the password is typed, and nowhere else: without a store
    // it is forgotten when the program ends.
    ui_->TntLabelPasswordSession->setVisible(!SecretStore().Reachable());
    ui_->TntCheckBox3_a->setChecked(d.UseProxy);
    // Called directly for the same reason: toggled does not fire when the check state does not
    // change.
    TntCheckBox3_aClick();
    ui_->TntEdit3_a->setText(d.ProxyAddress);
    ui_->TntEdit3_b->setText(d.ProxyPort);
    ui_->TntEdit3_c->setText(d.ProxyUsername);
    ui_->TntEdit3_d->setText(d.ProxyPassword);
    ShowRefusedFields();
}

void TPublishManager::ShowRefusedFields()
{
    // The captions the fields have in this window.
    static const struct {
        const char* element;
        const char* caption;
    } captions[] = {
        {"ServerAddress", "FTP host address"}, {"ServerUsername", "Username"},
        {"ServerPassword", "Password"},        {"ServerFolder", "Destination folder"},
        {"ProxyAddress", "proxy address"}, {"ProxyUsername", "proxy username"},
        {"ProxyPassword", "proxy password"},
    };
    // Captions appear in the table's order, not in the order of Refused. Refused names that are
    // not in the table are not shown.
    QStringList refused;
    for (const auto& c : captions) {
        if (ConnectionDetails.Refused.contains(QLatin1String(c.element)))
            refused << QLatin1String(c.caption);
    }
    // Said in place of the hosting-service line, which can wait.
    ui_->TntLabelRefused->setText(
        QStringLiteral("Left empty, as the website file held line breaks or other control characters in them: ")
        + refused.join(QStringLiteral(", ")) + QLatin1Char('.'));
    // The refused-fields line and the create-account line take turns, and exactly one of them is
    // visible.
    ui_->TntLabelRefused->setVisible(!refused.isEmpty());
    ui_->TntLabelCreateAccountMessage->setVisible(refused.isEmpty());
}

void TPublishManager::ApplyPublishOptions()
{
    TIConnectionDetails& d = ConnectionDetails;
    ServerChanged = false;
    d.ConnectionType = QStringLiteral("ThirdParty");

    QString host = ui_->TntEdit1_b->text();
    const int scheme = host.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        host = host.mid(scheme + 3);

    QString folder = ui_->TntEdit1_c->text();
    // A non-empty folder is wrapped in slashes, so "site" becomes "/site/". An empty folder stays
    // empty.
    if (!folder.isEmpty()) {
        if (!folder.startsWith(QLatin1Char('/')))
            folder.prepend(QLatin1Char('/'));
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
    }

    d.ServerDomainName = ui_->TntEdit1_a->text();
    const QString user = ui_->TntEdit1_e->text();
    // currentIndex is -1 when nothing is selected, and the clamp turns that into 0 (FTP).
    const int protocol = std::clamp(ui_->TntComboBox2_c->currentIndex(), 0, 2);
    // Another protocol reaches other files (an SFTP login sees its home
    // folder), so the whole site goes, as to a new server.
    ServerChanged = host != d.ServerAddress || folder != d.ServerFolder || user != d.ServerUsername
                    || protocol != ProtocolIndex(d);
    d.ServerProtocol = kProtocols[protocol];
    d.ServerAddress = host;
    d.ServerFolder = folder;
    d.ServerUsername = user;

    // The password is copied as typed; KeepPasswordsToTheirRoutes may clear it afterwards.
    d.ServerPassword = ui_->TntEdit1_f->text();
    d.ServerPort = ui_->TntEdit2_a->text();
    d.ServerMode = ui_->TntRadioButton2_a->isChecked() ? QStringLiteral("Active") : QStringLiteral("Passive");
    d.SshLogin = TSshLogin(std::clamp(ui_->TntComboBox2_d->currentIndex(), 0, 2));
    d.SshKeyFile = ui_->TntEdit2_e->text();
    d.KeyPassphrase = ui_->TntEdit2_f->text();

    d.UseProxy = ui_->TntCheckBox3_a->isChecked();
    d.ProxyAddress = ui_->TntEdit3_a->text();
    d.ProxyPort = ui_->TntEdit3_b->text();
    d.ProxyUsername = ui_->TntEdit3_c->text();
    d.ProxyPassword = ui_->TntEdit3_d->text();
}

void TPublishManager::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TPublishManager::FormShow()
{
    ui_->TntPageControl1->setCurrentIndex(0);
    ui_->TntPageControl1->setFocus();
}

void TPublishManager::TntButtonOkClick()
{
    // Apply must come first, because KeepPasswordsToTheirRoutes reads the new route from
    // ConnectionDetails.
    ApplyPublishOptions();
    KeepPasswordsToTheirRoutes();
    accept();
}

void TPublishManager::KeepPasswordsToTheirRoutes()
{
    TIConnectionDetails& d = ConnectionDetails;
    const struct {
        const TAccountPassword& password;
        bool typed;
    } fields[] = {{kAccountPasswords[0], serverPasswordTyped_}, {kAccountPasswords[1], proxyPasswordTyped_}};
    for (const auto& f : fields) {
        // A reference into the details, so clearing it removes the password from what the caller
        // saves.
        QString& password = d.*f.password.Password;
        // A password typed (or changed) here is given for the route shown.
        if (password.isEmpty() || f.typed || password != filled_.*f.password.Password)
            continue;
        // The proxy's own password goes nowhere without a proxy.
        if (!f.password.ThroughProxy && !d.UseProxy)
            continue;
        // Another protocol to the same server takes the password to where
        // it was typed for.
        TIConnectionDetails sameProtocol = d;
        sameProtocol.ServerProtocol = filled_.ServerProtocol;
        if (SecretKey(sameProtocol, f.password) == SecretKey(filled_, f.password))
            continue;
        const QString question = QStringLiteral("Use the same password for ") + RouteText(d, f.password)
            + QStringLiteral("?\n\nIt was kept for ") + RouteText(filled_, f.password)
            + QStringLiteral(". Without it, you will be asked for the password when you publish.");
        // With no ConfirmSamePassword set, the kept password is cleared without asking.
        if (!ConfirmSamePassword || !ConfirmSamePassword(question))
            password.clear();
    }
}

void TPublishManager::TntButtonCreateClick()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHostingServiceAddress)));
}

void TPublishManager::TntCheckBox3_aClick()
{
    const bool on = ui_->TntCheckBox3_a->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->TntLabel3_a, ui_->TntLabel3_b, ui_->TntLabel3_c,
                                                      ui_->TntLabel3_d, ui_->TntEdit3_a, ui_->TntEdit3_b,
                                                      ui_->TntEdit3_c, ui_->TntEdit3_d})
        w->setEnabled(on);
}

void TPublishManager::TntComboBox2_cChange(int index)
{
    // The port follows the protocol while it is a protocol's default.
    const QString port = ui_->TntEdit2_a->text().trimmed();
    // Switching to SFTP (index 2) turns "21" or an empty port into "22", and other protocols give
    // "21". A custom port such as "2121" stays.
    if (port.isEmpty() || port == QLatin1String("21") || port == QLatin1String("22"))
        ui_->TntEdit2_a->setText(index == 2 ? QStringLiteral("22") : QStringLiteral("21"));
    EnableSshLogin();
}

void TPublishManager::EnableSshLogin()
{
    const bool sftp = ui_->TntComboBox2_c->currentIndex() == 2;
    ui_->TntComboBox2_d->setEnabled(sftp);
    // Without a libcurl that asks the agent, the agent is no choice (asked
    // only once SFTP is: the question loads libcurl).
    if (sftp && !agentLooked_) {
        // Set first, so SshAgentSupported is called at most once per dialog, and only once SFTP
        // has been chosen.
        agentLooked_ = true;
        // The item is disabled only when the box's model is a QStandardItemModel; otherwise
        // nothing is changed.
        auto* items = qobject_cast<QStandardItemModel*>(ui_->TntComboBox2_d->model());
        if (items && !SshAgentSupported())
            items->item(int(TSshLogin::Agent))->setEnabled(false);
    }
    // The key file fields are enabled only for SFTP with the key file login.
    const bool keyFile = sftp && ui_->TntComboBox2_d->currentIndex() == int(TSshLogin::KeyFile);
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->TntLabel2_e, ui_->TntEdit2_e, ui_->TntButton2_e,
                                                      ui_->TntLabel2_f, ui_->TntEdit2_f, ui_->TntLabel2_fHint})
        w->setEnabled(keyFile);
}

void TPublishManager::TntButton2_eClick()
{
    // Where OpenSSH keeps the user's keys, unless a file was chosen before.
    QString start = ui_->TntEdit2_e->text();
    if (start.isEmpty())
        start = QDir::homePath() + QStringLiteral("/.ssh");
    QFileDialog choose(this, QStringLiteral("Choose your SSH private key"), start);
    choose.setFileMode(QFileDialog::ExistingFile);
    // Keys live in a hidden folder and have no extension of their own.
    choose.setFilter(choose.filter() | QDir::Hidden);
    choose.setOption(QFileDialog::DontUseNativeDialog);
    // Accepted with no selection leaves the field as it was.
    if (choose.exec() == QDialog::Accepted && !choose.selectedFiles().isEmpty())
        ui_->TntEdit2_e->setText(choose.selectedFiles().constFirst());
}

void TPublishManager::TntPageControl1Change(int index)
{
    if (index == 0)
        ui_->TntEdit1_b->setFocus();
    else if (index == 1)
        ui_->TntEdit2_a->setFocus();
    else if (ui_->TntEdit3_a->isEnabled())
        ui_->TntEdit3_a->setFocus();
    else
        ui_->TntCheckBox3_a->setFocus();
}

bool TPublishManager::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit) {
        if (event->type() == QEvent::KeyPress)
            NoteCapsLockKey(*static_cast<QKeyEvent*>(event));
        // The X server unlocks Caps Lock as its key comes up, not down.
        const bool capsLockUp = event->type() == QEvent::KeyRelease
                                && static_cast<QKeyEvent*>(event)->key() == Qt::Key_CapsLock;
        // Every key press checks again, so turning Caps Lock on or off while typing shows or hides
        // the panel.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress || capsLockUp)
            TntEdit1_fEnter(edit);
        else if (event->type() == QEvent::FocusOut)
            TntEdit1_fExit();
    }
    // Never consumes an event; the edit still gets every key and focus change.
    return QDialog::eventFilter(watched, event);
}

void TPublishManager::TntEdit1_fEnter(QLineEdit* edit)
{
    // The edit's top-left corner in the dialog's coordinates.
    const QPoint at = edit->mapTo(this, QPoint(0, 0));
    // Beside the edit, kept inside the window.
    const int x = std::min(at.x() + 240, width() - capsLockWarning_->width() - 4);
    const int y = std::min(at.y() + 92, height() - capsLockWarning_->height() - 4);
    capsLockWarning_->move(x, y);
    if (CapsLockOn()) {
        capsLockLabel_->setText(QStringLiteral(
            "'Caps Lock' key is toggled.\r\n\r\nThis may interfere with case-sensitive password validation."));
        capsLockWarning_->show();
        capsLockWarning_->raise();
    } else {
        capsLockWarning_->hide();
    }
}

// Focus leaving a password edit always hides the panel, whatever the Caps Lock state.
void TPublishManager::TntEdit1_fExit()
{
    capsLockWarning_->hide();
}

} // namespace kavro
