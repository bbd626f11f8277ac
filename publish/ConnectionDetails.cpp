#include "publish/ConnectionDetails.h"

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
    const QByteArray bytes(reinterpret_cast<const char*>(stream->Memory()), qsizetype(stream->GetSize()));
    TXmlReadResult read = ReadXmlDocument(bytes);
    if (!read.Error.isEmpty() || !read.Root)
        return false;
    root = std::move(read.Root);
    return true;
}

void writeTo(const TXmlDocument& document, TMemoryStream* stream)
{
    stream->Clear();
    document.SaveToStream(*stream);
    stream->SetPosition(0);
}

} // namespace

bool TIConnectionDetails::SaveToStreams(TMemoryStream* serverStream, TMemoryStream* proxyStream) const
{
    if (!serverStream || !proxyStream)
        return false;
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
    if (!serverStream || !proxyStream || serverStream->GetSize() == 0 || proxyStream->GetSize() == 0)
        return false;
    std::unique_ptr<TXmlElement> root;
    if (!parse(serverStream, root))
        return false;
    ConnectionType = root->GetAttribute(QStringLiteral("ConnectionType"));
    struct Field {
        const char* name;
        QString TIConnectionDetails::*field;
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
        {"ServerAddress", &TIConnectionDetails::ServerAddress},
        {"ServerFolder", &TIConnectionDetails::ServerFolder},
        {"ServerPort", &TIConnectionDetails::ServerPort},
        {"ServerMode", &TIConnectionDetails::ServerMode},
        {"ServerUsername", &TIConnectionDetails::ServerUsername},
        {"ServerPassword", &TIConnectionDetails::ServerPassword},
    };
    for (int i = 0; i < root->ChildCount(); ++i) {
        const TXmlElement* child = root->Child(i);
        for (const Field& f : fields) {
            if (child->Name() == QLatin1String(f.name)) {
                this->*(f.field) = child->Text();
                break;
            }
        }
    }

    std::unique_ptr<TXmlElement> proxy;
    if (!parse(proxyStream, proxy))
        return false;
    UseProxy = proxy->GetAttribute(QStringLiteral("Use")) == QLatin1String("y");
    static const Field proxyFields[] = {
        {"ProxyAddress", &TIConnectionDetails::ProxyAddress},
        {"ProxyPort", &TIConnectionDetails::ProxyPort},
        {"ProxyUsername", &TIConnectionDetails::ProxyUsername},
        {"ProxyPassword", &TIConnectionDetails::ProxyPassword},
    };
    for (int i = 0; i < proxy->ChildCount(); ++i) {
        const TXmlElement* child = proxy->Child(i);
        for (const Field& f : proxyFields) {
            if (child->Name() == QLatin1String(f.name)) {
                this->*(f.field) = child->Text();
                break;
            }
        }
    }
    return true;
}

QString WebsiteAddressOf(const TIConnectionDetails& details)
{
    if (details.ConnectionType == QLatin1String("Kavro"))
        return details.KavroDomain + details.KavroDomainExt;
    const QString& name = details.ServerDomainName;
    QString address = name;
    if (!name.contains(QLatin1String("://")))
        address.prepend(QLatin1String("http://"));
    // The typed name decides the final slash, so an empty name still gets
    // one after the scheme.
    if (!name.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

int PortNumber(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok ? port : 21;
}

QString SecretKey(const TIConnectionDetails& details, const TAccountPassword& password)
{
    // A URL of the account, its user name escaped so that no "@" or ":" in
    // it can make two accounts one.
    return QLatin1String(password.Field) + QStringLiteral(" ftp://")
        + QString::fromLatin1(QUrl::toPercentEncoding(details.*password.User)) + QLatin1Char('@')
        + (details.*password.Host).trimmed().toLower() + QLatin1Char(':')
        + QString::number(PortNumber(details.*password.Port));
}

} // namespace kavro
