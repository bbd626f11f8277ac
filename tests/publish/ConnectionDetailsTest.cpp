// The FTP account's two documents and the website address derived from it.
#include "publish/ConnectionDetails.h"

#include <gtest/gtest.h>

#include <QMap>

namespace kavro {
namespace {

QByteArray bytesOf(TMemoryStream& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.GetSize()));
}

TMemoryStream streamOf(const QByteArray& bytes)
{
    TMemoryStream s;
    s.Write(bytes.constData(), bytes.size());
    s.SetPosition(0);
    return s;
}

// A new object's documents, byte for byte: the element order, the
// defaults, and passwords as empty elements.
TEST(ConnectionDetailsTest, NewObjectDocuments)
{
    TIConnectionDetails details;
    details.ServerPassword = "pw1";
    details.ProxyPassword = "pw2";
    details.KavroPassword = "pw3";
    details.KavroFTPPassword = "pw4";
    TMemoryStream server, proxy;
    ASSERT_TRUE(details.SaveToStreams(&server, &proxy));
    EXPECT_EQ(bytesOf(server),
              "<?xml version = \"1.0\"?>\r\n"
              "<ServerSettings ConnectionType = \"Kavro\">\r\n"
              "   <KavroDomain/>\r\n   <KavroDomainExt/>\r\n   <KavroAddress/>\r\n   <KavroFolder/>\r\n"
              "   <KavroPort>21</KavroPort>\r\n   <KavroMode>Active</KavroMode>\r\n"
              "   <KavroFTPUsername/>\r\n   <KavroFTPPassword/>\r\n   <KavroUsername/>\r\n   <KavroPassword/>\r\n"
              "   <ServerDomainName/>\r\n   <ServerAddress/>\r\n   <ServerFolder/>\r\n"
              "   <ServerPort>21</ServerPort>\r\n   <ServerMode>Active</ServerMode>\r\n"
              "   <ServerUsername/>\r\n   <ServerPassword/>\r\n"
              "</ServerSettings>");
    EXPECT_EQ(bytesOf(proxy),
              "<?xml version = \"1.0\"?>\r\n"
              "<ProxySettings Use = \"n\">\r\n"
              "   <ProxyAddress/>\r\n   <ProxyPort/>\r\n   <ProxyUsername/>\r\n   <ProxyPassword/>\r\n"
              "</ProxySettings>");

    TIConnectionDetails back;
    back.ServerAddress = "changed";
    ASSERT_TRUE(back.LoadFromStreams(&server, &proxy));
    EXPECT_EQ(back.ConnectionType, "Kavro");
    EXPECT_EQ(back.ServerPort, "21");
    EXPECT_EQ(back.KavroMode, "Active");
    EXPECT_EQ(back.ServerAddress, "");
    EXPECT_EQ(back.ServerPassword, "");
    EXPECT_FALSE(back.UseProxy);
}

// An older file: no ConnectionType, passwords in clear (read, so they can
// move to the secret store), the two 8-bit Kavro fields ignored, unknown
// elements skipped, missing elements keep their values.
TEST(ConnectionDetailsTest, ReadsOlderFiles)
{
    TMemoryStream server = streamOf(
        "<?xml version=\"1.0\"?><ServerSettings>"
        "<KavroFTPUsername>olduser</KavroFTPUsername><KavroFTPPassword>oldpw</KavroFTPPassword>"
        "<ServerAddress>ftp.example.com</ServerAddress><ServerPassword>clear &amp; old</ServerPassword>"
        "<Unknown>x</Unknown><ServerMode>Passive</ServerMode></ServerSettings>");
    TMemoryStream proxy = streamOf(
        "<?xml version=\"1.0\"?><ProxySettings Use=\"y\"><ProxyAddress>gate</ProxyAddress>"
        "<ProxyPassword>p</ProxyPassword></ProxySettings>");
    TIConnectionDetails d;
    ASSERT_TRUE(d.LoadFromStreams(&server, &proxy));
    EXPECT_EQ(d.ConnectionType, "");
    EXPECT_EQ(d.ServerAddress, "ftp.example.com");
    EXPECT_EQ(d.ServerPassword, "clear & old");
    EXPECT_EQ(d.ServerMode, "Passive");
    EXPECT_EQ(d.ServerPort, "21");
    EXPECT_TRUE(d.KavroFTPUsername.isEmpty());
    EXPECT_TRUE(d.UseProxy);
    EXPECT_EQ(d.ProxyAddress, "gate");
    EXPECT_EQ(d.ProxyPassword, "p");

    // The next write blanks every password.
    TMemoryStream s2, p2;
    ASSERT_TRUE(d.SaveToStreams(&s2, &p2));
    EXPECT_FALSE(bytesOf(s2).contains("clear"));
    EXPECT_TRUE(bytesOf(s2).contains("<ServerPassword/>"));
    EXPECT_TRUE(bytesOf(p2).contains("<ProxyPassword/>"));
}

// A website file from elsewhere with a line break or another control
// character in a field that goes on an FTP command line: that field is left
// empty and named, the rest of the details load. Fields that are only kept
// take the text as it is.
TEST(ConnectionDetailsTest, ControlCharactersInCommandLineFieldsAreRefused)
{
    const struct {
        const char* element;
        QString TIConnectionDetails::*field;
        bool proxy;
    } fields[] = {
        {"ServerAddress", &TIConnectionDetails::ServerAddress, false},
        {"ServerFolder", &TIConnectionDetails::ServerFolder, false},
        {"ServerUsername", &TIConnectionDetails::ServerUsername, false},
        {"ServerPassword", &TIConnectionDetails::ServerPassword, false},
        {"ProxyAddress", &TIConnectionDetails::ProxyAddress, true},
        {"ProxyUsername", &TIConnectionDetails::ProxyUsername, true},
        {"ProxyPassword", &TIConnectionDetails::ProxyPassword, true},
    };
    // As references, and raw where XML keeps them (a raw CR LF reads as LF).
    const char* controls[] = {"&#13;&#10;", "&#13;", "&#10;", "\n", "&#9;", "&#27;", "&#127;"};
    for (const auto& f : fields) {
        for (const char* control : controls) {
            SCOPED_TRACE(std::string(f.element) + " " + control);
            QMap<QString, QString> server{{"ServerAddress", "ftp.example.com"}, {"ServerFolder", "/site/"},
                                          {"ServerUsername", "web"}, {"ServerPassword", "pw"},
                                          {"KavroFolder", "kept&#10;as is"}};
            QMap<QString, QString> proxy{{"ProxyAddress", "gate"}, {"ProxyUsername", "gu"}, {"ProxyPassword", "gp"}};
            (f.proxy ? proxy : server)[f.element] = QString("web") + control + "DELE victim.html";
            QByteArray serverXml = "<?xml version=\"1.0\"?><ServerSettings ConnectionType=\"ThirdParty\">";
            for (auto it = server.begin(); it != server.end(); ++it)
                serverXml += "<" + it.key().toUtf8() + ">" + it.value().toUtf8() + "</" + it.key().toUtf8() + ">";
            serverXml += "</ServerSettings>";
            QByteArray proxyXml = "<?xml version=\"1.0\"?><ProxySettings Use=\"y\">";
            for (auto it = proxy.begin(); it != proxy.end(); ++it)
                proxyXml += "<" + it.key().toUtf8() + ">" + it.value().toUtf8() + "</" + it.key().toUtf8() + ">";
            proxyXml += "</ProxySettings>";
            TMemoryStream s = streamOf(serverXml);
            TMemoryStream p = streamOf(proxyXml);
            TIConnectionDetails d;
            d.*f.field = "before";
            ASSERT_TRUE(d.LoadFromStreams(&s, &p));
            EXPECT_EQ(d.Refused, QStringList{f.element});
            EXPECT_EQ(d.*f.field, "");
            EXPECT_EQ(d.KavroFolder, "kept\nas is");
            EXPECT_TRUE(d.UseProxy);
            for (const auto& other : fields) {
                if (other.field != f.field) {
                    EXPECT_FALSE((d.*other.field).isEmpty()) << other.element;
                }
            }
        }
    }
    // A clean file read into the same object forgets what was refused.
    TMemoryStream s = streamOf("<ServerSettings><ServerUsername>web</ServerUsername></ServerSettings>");
    TMemoryStream p = streamOf("<ProxySettings Use=\"n\"/>");
    TIConnectionDetails d;
    d.Refused = QStringList{"ServerUsername"};
    ASSERT_TRUE(d.LoadFromStreams(&s, &p));
    EXPECT_TRUE(d.Refused.isEmpty());
}

TEST(ConnectionDetailsTest, UnreadableInput)
{
    TIConnectionDetails d;
    TMemoryStream empty;
    TMemoryStream good = streamOf("<ServerSettings><ServerAddress>h</ServerAddress></ServerSettings>");
    EXPECT_FALSE(d.LoadFromStreams(&good, &empty));
    EXPECT_FALSE(d.LoadFromStreams(nullptr, &good));
    EXPECT_EQ(d.ServerAddress, "");
    // A broken proxy document: the server fields read before it stay.
    TMemoryStream broken = streamOf("<ProxySettings Use=");
    EXPECT_FALSE(d.LoadFromStreams(&good, &broken));
    EXPECT_EQ(d.ServerAddress, "h");
    EXPECT_FALSE(d.SaveToStreams(nullptr, &good));
}

TEST(ConnectionDetailsTest, WebsiteAddress)
{
    struct Case {
        const char* type;
        const char* domain;
        const char* ext;
        const char* serverDomain;
        const char* expected;
    } cases[] = {
        {"Kavro", "mysite", ".kavro.net", "ignored", "mysite.kavro.net"},
        {"Kavro", "", "", "", ""},
        {"ThirdParty", "", "", "www.example.com", "http://www.example.com/"},
        {"ThirdParty", "", "", "https://example.com/shop/", "https://example.com/shop/"},
        // No address typed: none known, never a scheme with nothing after it.
        {"ThirdParty", "", "", "", ""},
        {"ThirdParty", "", "", "  ", ""},
        {"", "", "", "example.com/", "http://example.com/"},
    };
    for (const Case& c : cases) {
        TIConnectionDetails d;
        d.ConnectionType = c.type;
        d.KavroDomain = c.domain;
        d.KavroDomainExt = c.ext;
        d.ServerDomainName = c.serverDomain;
        EXPECT_EQ(WebsiteAddressOf(d), c.expected) << c.type << " " << c.serverDomain;
    }
}

} // namespace
} // namespace kavro
