/*
 * Moves connection details between a TIConnectionDetails and two XML documents held in memory
 * streams, and derives from the details the addresses and keys used by the upload and the secret
 * store. Saving builds each document afresh and writes every password element empty. Loading
 * parses each stream whole and copies matching child elements into fields through tables of names
 * and members, blanking any command-line field that FtpTextAllowed rejects. ProtocolOf, SchemeOf,
 * AccountUrl and endpoint combine in SecretKey, so two sets of details that name the same route
 * and account get the same key.
 */
#include "publish/ConnectionDetails.h"

#include "platform/ftp/FtpClient.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlReader.h"

#include <QUrl>

#include <exception>

namespace kavro {

namespace {

void addText(TXmlElement* root, const char* name, const QString& value)
{
    root->AddChild(QString::fromLatin1(name))->SetText(value);
}

bool parse(TMemoryStream* stream, std::unique_ptr<TXmlElement>& root)
{
    // The bytes come from Memory() and GetSize(), not from the stream's current position, so the
    // whole stream is read.
    const QByteArray bytes(reinterpret_cast<const char*>(stream->Memory()), qsizetype(stream->GetSize()));
    TXmlReadResult read = ReadXmlDocument(bytes);
    // Any reader error counts as failure, even when a root was read; ReadSoFar is not used.
    if (!read.Error.isEmpty() || !read.Root)
        return false;
    root = std::move(read.Root);
    return true;
}

void writeTo(const TXmlDocument& document, TMemoryStream* stream)
{
    stream->Clear();
    document.SaveToStream(*stream);
    // Rewound so that a caller can read the new document from its start.
    stream->SetPosition(0);
}

} // namespace

bool TIConnectionDetails::SaveToStreams(TMemoryStream* serverStream, TMemoryStream* proxyStream) const
{
    if (!serverStream || !proxyStream)
        return false;
    // The server document is built and written before the proxy one, so a failure while building
    // the proxy document still leaves the server stream rewritten.
    try {
        TXmlDocument server;
        TXmlElement* root = server.CreateDocumentElement(QStringLiteral("ServerSettings"));
        root->SetAttribute(QStringLiteral("ConnectionType"), ConnectionType);
        addText(root, "KavroDomain", KavroDomain);
        addText(root, "KavroDomainExt", KavroDomainExt);
        addText(root, "KavroAddress", KavroAddress);
        addText(root, "KavroFolder", KavroFolder);
        addText(root, "KavroPort", KavroPort);
        addText(root, "KavroMode", KavroMode);
        addText(root, "KavroFTPUsername", QString::fromLatin1(KavroFTPUsername));
        // Passwords are kept in the secret store, never in the file.
        addText(root, "KavroFTPPassword", QString());
        addText(root, "KavroUsername", KavroUsername);
        addText(root, "KavroPassword", QString());
        addText(root, "ServerDomainName", ServerDomainName);
        addText(root, "ServerAddress", ServerAddress);
        addText(root, "ServerFolder", ServerFolder);
        addText(root, "ServerPort", ServerPort);
        addText(root, "ServerMode", ServerMode);
        addText(root, "ServerUsername", ServerUsername);
        addText(root, "ServerPassword", QString());
        // Plain FTP gets no element; any other value, including an empty one, is written as it is.
        if (ServerProtocol != QLatin1String("FTP"))
            addText(root, "ServerProtocol", ServerProtocol);
        writeTo(server, serverStream);
    } catch (const std::exception&) {
        return false;
    }
    try {
        TXmlDocument proxy;
        TXmlElement* root = proxy.CreateDocumentElement(QStringLiteral("ProxySettings"));
        root->SetFlag(QStringLiteral("Use"), UseProxy);
        addText(root, "ProxyAddress", ProxyAddress);
        addText(root, "ProxyPort", ProxyPort);
        addText(root, "ProxyUsername", ProxyUsername);
        addText(root, "ProxyPassword", QString());
        writeTo(proxy, proxyStream);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TIConnectionDetails::LoadFromStreams(TMemoryStream* serverStream, TMemoryStream* proxyStream)
{
    // Nothing is changed when either stream is missing or empty.
    if (!serverStream || !proxyStream || serverStream->GetSize() == 0 || proxyStream->GetSize() == 0)
        return false;
    std::unique_ptr<TXmlElement> root;
    if (!parse(serverStream, root))
        return false;
    // Refused is reset only once the server document has parsed, so a load that fails earlier
    // keeps the previous list.
    Refused.clear();
    ConnectionType = root->GetAttribute(QStringLiteral("ConnectionType"));
    struct Field {
        const char* name;
        QString TIConnectionDetails::*field;
        bool commandLine = false;  // sent to an FTP server (or its proxy)
    };
    // A command-line field whose text FtpTextAllowed rejects is set empty and its element name is
    // recorded; any other field takes the text as read.
    auto take = [this](const Field& f, const QString& text) {
        if (f.commandLine && !FtpTextAllowed(text)) {
            this->*(f.field) = QString();
            Refused << QLatin1String(f.name);
        } else {
            this->*(f.field) = text;
        }
    };
    static const Field fields[] = {
        {"KavroDomain", &TIConnectionDetails::KavroDomain},
        {"KavroDomainExt", &TIConnectionDetails::KavroDomainExt},
        {"KavroAddress", &TIConnectionDetails::KavroAddress},
        {"KavroFolder", &TIConnectionDetails::KavroFolder},
        {"KavroPort", &TIConnectionDetails::KavroPort},
        {"KavroMode", &TIConnectionDetails::KavroMode},
        {"KavroUsername", &TIConnectionDetails::KavroUsername},
        {"KavroPassword", &TIConnectionDetails::KavroPassword},
        {"ServerDomainName", &TIConnectionDetails::ServerDomainName},
        {"ServerAddress", &TIConnectionDetails::ServerAddress, true},
        {"ServerFolder", &TIConnectionDetails::ServerFolder, true},
        {"ServerPort", &TIConnectionDetails::ServerPort},
        {"ServerMode", &TIConnectionDetails::ServerMode},
        {"ServerUsername", &TIConnectionDetails::ServerUsername, true},
        {"ServerPassword", &TIConnectionDetails::ServerPassword, true},
        {"ServerProtocol", &TIConnectionDetails::ServerProtocol},
    };
    // Each child is matched against the table by name. Unknown elements are ignored, a field whose
    // element is missing keeps its current value, and when an element repeats, its last copy wins.
    for (int i = 0; i < root->ChildCount(); ++i) {
        const TXmlElement* child = root->Child(i);
        for (const Field& f : fields) {
            if (child->Name() == QLatin1String(f.name)) {
                take(f, child->Text());
                break;
            }
        }
    }

    std::unique_ptr<TXmlElement> proxy;
    if (!parse(proxyStream, proxy))
        return false;
    // The proxy is on only when the Use attribute is exactly "y".
    UseProxy = proxy->GetAttribute(QStringLiteral("Use")) == QLatin1String("y");
    static const Field proxyFields[] = {
        {"ProxyAddress", &TIConnectionDetails::ProxyAddress, true},
        {"ProxyPort", &TIConnectionDetails::ProxyPort},
        {"ProxyUsername", &TIConnectionDetails::ProxyUsername, true},
        {"ProxyPassword", &TIConnectionDetails::ProxyPassword, true},
    };
    for (int i = 0; i < proxy->ChildCount(); ++i) {
        const TXmlElement* child = proxy->Child(i);
        for (const Field& f : proxyFields) {
            if (child->Name() == QLatin1String(f.name)) {
                take(f, child->Text());
                break;
            }
        }
    }
    return true;
}

QString WebsiteAddressOf(const TIConnectionDetails& details)
{
    // A Kavro site's address is its domain and extension joined as they are.
    if (details.ConnectionType == QLatin1String("Kavro"))
        return details.KavroDomain + details.KavroDomainExt;
    const QString& name = details.ServerDomainName;
    // No address typed is no address known: the page-address line says so,
    // rather than showing a scheme with nothing after it.
    if (name.trimmed().isEmpty())
        return {};
    QString address = name;
    if (!name.contains(QLatin1String("://")))
        address.prepend(QLatin1String("http://"));
    if (!name.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

int PortNumber(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // Any text that toInt accepts is returned unchecked, so "0" gives 0; empty or non-numeric text
    // gives 21.
    return ok ? port : 21;
}

namespace {

QString endpoint(const QString& host, const QString& port)
{
    // Host " Host " with port "" becomes "host:21", so differences in case, surrounding blanks or
    // an empty port do not split one endpoint into two.
    return host.trimmed().toLower() + QLatin1Char(':') + QString::number(PortNumber(port));
}

} // namespace

bool ThroughProxy(const TIConnectionDetails& details, const TAccountPassword& password)
{
    // An SFTP session never goes through the FTP proxy.
    return password.ThroughProxy && details.UseProxy && ProtocolOf(details) != TFtpProtocol::Sftp;
}

bool KeyFileLogin(const TIConnectionDetails& details)
{
    return ProtocolOf(details) == TFtpProtocol::Sftp && details.SshLogin == TSshLogin::KeyFile;
}

TFtpProtocol ProtocolOf(const TIConnectionDetails& details)
{
    const QString& name = details.ServerProtocol;
    if (name.isEmpty() || name == QLatin1String("FTP"))
        return TFtpProtocol::Ftp;
    // Any name other than empty, FTP or SFTP, including "FTPS", maps to FTP with TLS.
    return name == QLatin1String("SFTP") ? TFtpProtocol::Sftp : TFtpProtocol::FtpTls;
}

QString SchemeOf(TFtpProtocol protocol)
{
    switch (protocol) {
    case TFtpProtocol::FtpTls: return QStringLiteral("ftps");
    case TFtpProtocol::Sftp: return QStringLiteral("sftp");
    // Ftp leaves the switch and takes the return below it.
    case TFtpProtocol::Ftp: break;
    }
    return QStringLiteral("ftp");
}

QString AccountUrl(const QString& scheme, const QString& user, const QString& host, const QString& port)
{
    // The user name escaped, so that no "@" or ":" in it can make two
    // accounts one.
    return scheme + QStringLiteral("://") + QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char('@')
        + endpoint(host, port);
}

QString SecretKey(const TIConnectionDetails& details, const TAccountPassword& password)
{
    // The account's address, then the proxy it goes through, if any. Only
    // the server speaks another protocol than FTP; a key of plain FTP is
    // the one it always was.
    const QString scheme = password.ThroughProxy ? SchemeOf(ProtocolOf(details)) : QStringLiteral("ftp");
    QString key = QLatin1String(password.Field) + QLatin1Char(' ')
        + AccountUrl(scheme, details.*password.User, details.*password.Host, details.*password.Port);
    if (ThroughProxy(details, password))
        key += QStringLiteral(" via ftp://") + endpoint(details.ProxyAddress, details.ProxyPort);
    return key;
}

} // namespace kavro
