// The FTP account a website is published to, and an optional proxy.
//
// The details live in two small documents at the root of the website
// container, "\ServerSettings.xml" and "\ProxySettings.xml". Passwords are
// not written into them: their elements stay, always empty, and the
// passwords themselves go to the desktop's secret store, kept by the
// route they are sent over (see SecretKey below). A password found in
// clear in an older file is read, moved to the store and blanked at the
// next save.
#pragma once

#include "base/Stream.h"
#include "platform/ftp/FtpClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavro {

class TIConnectionDetails {
public:
    TIConnectionDetails() = default;
    void Assign(const TIConnectionDetails& source) { *this = source; }

    QString ConnectionType = QStringLiteral("Kavro");
    QString KavroDomain;
    QString KavroDomainExt;
    QString KavroAddress;
    QString KavroFolder;
    QString KavroPort = QStringLiteral("21");
    QString KavroMode = QStringLiteral("Active");
    QByteArray KavroFTPUsername;  // written, never read back
    QByteArray KavroFTPPassword;  // written, never read back
    QString KavroUsername;
    QString KavroPassword;
    QString ServerDomainName;
    QString ServerAddress;  // empty: no account set up
    QString ServerFolder;
    QString ServerPort = QStringLiteral("21");
    QString ServerMode = QStringLiteral("Active");
    QString ServerUsername;
    QString ServerPassword;
    // How the server is spoken to: "FTP", "FTPS" (FTP with TLS) or "SFTP".
    // Written only when it is not plain FTP, so a file without it reads as
    // before.
    QString ServerProtocol = QStringLiteral("FTP");
    // How an SFTP login proves itself, and the user's private key file for
    // it. Both belong to this computer, not to the website: they live in
    // the program's settings, by account (see ReadSshLogin), never in the
    // documents. The key's passphrase is a secret like the password (see
    // kKeyPassphrase).
    TSshLogin SshLogin = TSshLogin::Password;
    QString SshKeyFile;
    QString KeyPassphrase;
    bool UseProxy = false;
    QString ProxyAddress;
    QString ProxyPort;
    QString ProxyUsername;
    QString ProxyPassword;

    // The fields a value from the file was refused for by the last
    // LoadFromStreams, by element name: they go on an FTP command line, and
    // the file held a line break or another control character in them
    // (see FtpTextAllowed). Each was left empty. Never written.
    QStringList Refused;

    // Writes the two documents (passwords as empty elements). False when a
    // stream is missing or a document could not be built; the proxy
    // document is then not written.
    bool SaveToStreams(TMemoryStream* serverStream, TMemoryStream* proxyStream) const;
    // Reads them. False when a stream is missing or empty or a document does
    // not parse; fields read before the failure keep their new values.
    // A field that goes on an FTP command line is left empty, and named in
    // Refused, when the file holds a control character in it.
    bool LoadFromStreams(TMemoryStream* serverStream, TMemoryStream* proxyStream);
};

// The address of the published website, as the page-address line shows it.
QString WebsiteAddressOf(const TIConnectionDetails& details);

// A port as the details keep it, typed text: 21 when it is empty or no
// number.
int PortNumber(const QString& text);

// A password of the details and the account it opens.
struct TAccountPassword {
    const char* Field;  // its element in the documents
    QString TIConnectionDetails::*Password;
    QString TIConnectionDetails::*Host;
    QString TIConnectionDetails::*Port;
    QString TIConnectionDetails::*User;
    // Sent through the proxy when the details use one (the proxy forwards
    // the login, and so sees the password).
    bool ThroughProxy;
};
inline constexpr TAccountPassword kAccountPasswords[] = {
    {"ServerPassword", &TIConnectionDetails::ServerPassword, &TIConnectionDetails::ServerAddress,
     &TIConnectionDetails::ServerPort, &TIConnectionDetails::ServerUsername, true},
    {"ProxyPassword", &TIConnectionDetails::ProxyPassword, &TIConnectionDetails::ProxyAddress,
     &TIConnectionDetails::ProxyPort, &TIConnectionDetails::ProxyUsername, false},
    {"KavroPassword", &TIConnectionDetails::KavroPassword, &TIConnectionDetails::KavroAddress,
     &TIConnectionDetails::KavroPort, &TIConnectionDetails::KavroUsername, false},
};

// The passphrase of the SFTP login's key file: never sent anywhere (it
// unlocks the key on this computer), kept in the secret store by the
// account it logs in to, as the password is.
inline constexpr TAccountPassword kKeyPassphrase = {
    "KeyPassphrase", &TIConnectionDetails::KeyPassphrase, &TIConnectionDetails::ServerAddress,
    &TIConnectionDetails::ServerPort, &TIConnectionDetails::ServerUsername, true};
// Whether the details log in over SFTP with the key file.
bool KeyFileLogin(const TIConnectionDetails& details);

// The protocol the details name. A name this program does not know is
// taken for FTP with TLS: a file never makes a publish send its password
// in the clear where it asked for something else.
TFtpProtocol ProtocolOf(const TIConnectionDetails& details);
// Its scheme in an address: "ftp", "ftps" or "sftp".
QString SchemeOf(TFtpProtocol protocol);
// An account's address: the scheme, "://", the user name, "@", the host (in
// lower case) and the port.
QString AccountUrl(const QString& scheme, const QString& user, const QString& host, const QString& port);

// The secret store's key of a password: the route it is sent over and the
// field, as desktop network passwords are kept by the endpoint they go to.
// That is the account it opens (protocol, server, port, user) and, for a
// login through a proxy, the proxy's host and port as well, so that no
// website can have a password sent anywhere but where it was typed for,
// while a website moved or renamed keeps its passwords and websites
// published over the same route share them. A direct login's key is the
// account's alone, as it always was.
QString SecretKey(const TIConnectionDetails& details, const TAccountPassword& password);
// Whether the details send the password through a proxy.
bool ThroughProxy(const TIConnectionDetails& details, const TAccountPassword& password);

} // namespace kavro
