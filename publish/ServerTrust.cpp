/*
 * Keeps trust decisions in trust.ini in the program's settings folder through QSettings.
 * Certificate pins are keyed by a digest of the server address without a user name. SFTP login
 * choices are keyed by a digest of the account address with its user name. Readers return an empty
 * pin, or a password login, when nothing valid is kept. Writers make the folder, sync, and report
 * the status QSettings gives. The known hosts file lies beside trust.ini but is only named here.
 */
#include "publish/ServerTrust.h"

#include "publish/ConnectionDetails.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace kavro {

namespace {

QString settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

// A certificate belongs to the server, whoever logs in; a server name may
// hold any character, so its digest names its entry.
QString certificateKey(const TIConnectionDetails& details)
{
    // The empty user name makes every login to the same scheme, host and port share one pin.
    const QString server = AccountUrl(SchemeOf(ProtocolOf(details)), QString(), details.ServerAddress,
                                      details.ServerPort);
    return QStringLiteral("certificates/")
        + QString::fromLatin1(QCryptographicHash::hash(server.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString trustFile()
{
    return settingsFolder() + QStringLiteral("/trust.ini");
}

} // namespace

QString TrustedCertificate(const TIConnectionDetails& details)
{
    const QString pin = QSettings(trustFile(), QSettings::IniFormat).value(certificateKey(details)).toString();
    // Only a SHA-256 in hexadecimal is a pin; anything else trusts nothing.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    // An upper-case digest, or one of another length, also gives "".
    return hex.match(pin).hasMatch() ? pin : QString();
}

bool TrustCertificate(const TIConnectionDetails& details, const QString& pin)
{
    QDir().mkpath(settingsFolder());
    QSettings settings(trustFile(), QSettings::IniFormat);
    settings.setValue(certificateKey(details), pin);
    // sync writes at once, so the status returned reflects this write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString KnownHostsFile()
{
    return settingsFolder() + QStringLiteral("/known_hosts");
}

namespace {

// Like a certificate's, an account's entry is named by the digest of its
// address; the login is the user's own, whatever website names the account.
QString loginKey(const TIConnectionDetails& details)
{
    // The SFTP scheme is used whatever the details' protocol; both callers return early for any
    // other protocol.
    const QString account = AccountUrl(SchemeOf(TFtpProtocol::Sftp), details.ServerUsername, details.ServerAddress,
                                       details.ServerPort);
    return QStringLiteral("sftp-logins/")
        + QString::fromLatin1(QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Indexed by int(TSshLogin) in KeepSshLogin, so this order has to match the enum's.
const QLatin1String kLoginNames[] = {QLatin1String("password"), QLatin1String("agent"), QLatin1String("key file")};

} // namespace

void ReadSshLogin(TIConnectionDetails& details)
{
    // Reset first, so a non-SFTP account, or one with nothing kept, reads as a password login with
    // no key file.
    details.SshLogin = TSshLogin::Password;
    details.SshKeyFile.clear();
    if (ProtocolOf(details) != TFtpProtocol::Sftp)
        return;
    QSettings settings(trustFile(), QSettings::IniFormat);
    const QString key = loginKey(details);
    const QString login = settings.value(key + QStringLiteral("/login")).toString();
    // A missing or unknown value leaves the password login.
    if (login == kLoginNames[1])
        details.SshLogin = TSshLogin::Agent;
    else if (login == kLoginNames[2])
        details.SshLogin = TSshLogin::KeyFile;
    if (details.SshLogin == TSshLogin::KeyFile)
        details.SshKeyFile = settings.value(key + QStringLiteral("/keyfile")).toString();
}

bool KeepSshLogin(const TIConnectionDetails& details)
{
    if (ProtocolOf(details) != TFtpProtocol::Sftp)
        return true;
    QDir().mkpath(settingsFolder());
    QSettings settings(trustFile(), QSettings::IniFormat);
    const QString key = loginKey(details);
    if (details.SshLogin == TSshLogin::Password) {
        // The password login is the default, so its whole group is removed rather than stored.
        settings.remove(key);
    } else {
        settings.setValue(key + QStringLiteral("/login"), kLoginNames[int(details.SshLogin)]);
        if (details.SshLogin == TSshLogin::KeyFile)
            settings.setValue(key + QStringLiteral("/keyfile"), details.SshKeyFile);
        else
            settings.remove(key + QStringLiteral("/keyfile"));
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace kavro
