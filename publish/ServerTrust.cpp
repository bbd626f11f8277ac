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
    return hex.match(pin).hasMatch() ? pin : QString();
}

bool TrustCertificate(const TIConnectionDetails& details, const QString& pin)
{
    QDir().mkpath(settingsFolder());
    QSettings settings(trustFile(), QSettings::IniFormat);
    settings.setValue(certificateKey(details), pin);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString KnownHostsFile()
{
    return settingsFolder() + QStringLiteral("/known_hosts");
}

} // namespace kavro
