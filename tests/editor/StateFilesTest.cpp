// The state files: their exact bytes, and what reading makes of damaged or
// partial documents.
#include "editor/StateFiles.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(StateFilesTest, ApplicationDataBytes)
{
    // The expected bytes pin CRLF line ends, spaces around every '=', a three-space indent, no
    // line end after the closing tag, and '&' in the path written as &amp;.
    EXPECT_EQ(WriteApplicationData("1", "/home/u/My Club & Co.qrz"),
              QByteArray("<?xml version = \"1.0\"?>\r\n"
                         "<ApplicationData>\r\n"
                         "   <LastAccessedWebsite WebsiteID = \"1\">/home/u/My Club &amp; Co.qrz</LastAccessedWebsite>\r\n"
                         "</ApplicationData>"));
    // No website open: both empty, still written.
    EXPECT_EQ(WriteApplicationData("", ""),
              QByteArray("<?xml version = \"1.0\"?>\r\n"
                         "<ApplicationData>\r\n"
                         "   <LastAccessedWebsite WebsiteID = \"\"/>\r\n"
                         "</ApplicationData>"));
}

TEST(StateFilesTest, LastAccessedWebsite)
{
    // Reading what WriteApplicationData wrote gives the same path back.
    EXPECT_EQ(ReadLastAccessedWebsite(WriteApplicationData("1", "/w/Club.qrz")), QString("/w/Club.qrz"));
    const struct {
        const char* document;
        const char* path;  // nullptr: nothing to reopen
    } cases[] = {
        {"", nullptr},
        {"<ApplicationData/>", nullptr},
        {"<ApplicationData><LastAccessedWebsite WebsiteID=\"1\"/></ApplicationData>", nullptr},
        {"<ApplicationData><LastAccessedWebsite>/w/A.qrz", nullptr},  // broken
        {"not xml at all", nullptr},
        // The number is not read; the first element of that name counts.
        {"<A><Other>x</Other><LastAccessedWebsite WebsiteID=\"7\">/w/B.qrz</LastAccessedWebsite>"
         "<LastAccessedWebsite>/w/C.qrz</LastAccessedWebsite></A>",
         "/w/B.qrz"},
    };
    for (const auto& c : cases) {
        // An empty optional means nothing to reopen. An element without text counts the same as a
        // missing, broken or non-XML document.
        const auto path = ReadLastAccessedWebsite(QByteArray(c.document));
        if (c.path)
            EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.document;
        else
            EXPECT_FALSE(path.has_value()) << c.document;
    }
}

TEST(StateFilesTest, ProfileBytesAndRoundTrip)
{
    TProfileState state;
    state.PageID = "1";
    state.ThemeID = "4711";
    state.PicMyComputerDir = "/home/u/Pictures/";
    state.ThemeMyComputerDir = "/home/u/Desktop/";
    state.WebsiteModified = true;
    state.HideKavroLink = true;
    const QByteArray bytes = WriteProfile(state);
    // Attributes come in a fixed order and flags are written as "y" or "n". Language and
    // WebsiteName are left out while they are empty.
    EXPECT_EQ(bytes, QByteArray("<?xml version = \"1.0\"?>\r\n"
                                "<Profile>\r\n"
                                "   <State PageID = \"1\" ThemeID = \"4711\" PicMyComputerDir = \"/home/u/Pictures/\""
                                " ThemeMyComputerDir = \"/home/u/Desktop/\" WebsiteModified = \"y\" FTPModified = \"n\""
                                " ThemeModified = \"n\" HideKavroLink = \"y\"/>\r\n"
                                "</Profile>"));

    TProfileState back;
    // ReadProfile reports success and fills the state it is given, so the same state is reused
    // below to read the named profile.
    ASSERT_TRUE(ReadProfile(bytes, back));
    EXPECT_EQ(back.PageID, "1");
    EXPECT_EQ(back.ThemeID, "4711");
    EXPECT_EQ(back.PicMyComputerDir, "/home/u/Pictures/");
    EXPECT_EQ(back.ThemeMyComputerDir, "/home/u/Desktop/");
    EXPECT_TRUE(back.WebsiteModified);
    EXPECT_FALSE(back.FTPModified);
    EXPECT_FALSE(back.ThemeModified);
    EXPECT_TRUE(back.HideKavroLink);
    // A profile from before names no language and no website name.
    EXPECT_TRUE(back.Language.isEmpty());
    EXPECT_TRUE(back.WebsiteName.isEmpty());

    // They follow the flags when set, and come back as they were.
    state.Language = "de-CH";
    // Here é is given as UTF-8 bytes. It is written as those raw bytes, while the double quotes
    // become &quot; and come back unchanged.
    state.WebsiteName = QString::fromUtf8("Caf\xc3\xa9 \"Zum Hafen\"");
    const QByteArray named = WriteProfile(state);
    EXPECT_TRUE(named.contains("HideKavroLink = \"y\" Language = \"de-CH\" WebsiteName = \"Caf\xc3\xa9 &quot;Zum Hafen&quot;\"/>"))
        << named.constData();
    ASSERT_TRUE(ReadProfile(named, back));
    EXPECT_EQ(back.Language, "de-CH");
    EXPECT_EQ(back.WebsiteName, state.WebsiteName);
}

TEST(StateFilesTest, DamagedProfiles)
{
    TProfileState state;
    // Empty input and an unclosed tag both make ReadProfile return false.
    EXPECT_FALSE(ReadProfile(QByteArray(), state));
    EXPECT_FALSE(ReadProfile("<Profile><State PageID=\"3\"", state));

    // A flag is set only by "y".
    ASSERT_TRUE(ReadProfile("<Profile><State PageID=\"5\" WebsiteModified=\"Y\" FTPModified=\"yes\""
                            " ThemeModified=\"y\"/></Profile>",
                            state));
    // A State with most attributes absent still reads, and PageID 5 comes through.
    EXPECT_EQ(state.PageID, "5");
    // "Y" in capitals and "yes" both leave their flags false.
    EXPECT_FALSE(state.WebsiteModified);
    EXPECT_FALSE(state.FTPModified);
    EXPECT_TRUE(state.ThemeModified);
}

} // namespace
} // namespace kavro
