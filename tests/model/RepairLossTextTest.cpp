#include "model/RepairLossText.h"

#include "base/Stream.h"
#include "model/ControlType.h"
#include "model/PageDocument.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Every kind of stored file a repair may name, in a website whose page 1 is
// "Home" with a heading and a picture block and whose page 3 lost its
// document: the user reads pages by title or number and blocks by kind,
// never a path inside the container.
TEST(RepairLossText, NamesPagesAndBlocksAsTheUserKnowsThem)
{
    test::TempDir dir;
    TIFileManager files;
    ASSERT_EQ(files.SetWorkingSFS(QString::fromStdString(dir.file("site.qrz"))).Status, fmsDone);
    TPageDocumentData home;
    home.PageID = "1";
    home.Title = "Home";
    home.MainColumn = {{ictHeading, "41"}, {ictText, "42"}};
    home.SideColumn = {{ictPicture, "43"}};
    TXmlDocument document;
    WritePageDocument(home, document);
    TMemoryStream stream;
    document.SaveToStream(stream);
    ASSERT_EQ(files.Save(stream, "\\Website1\\P1\\P1.xml").Status, fmsDone);
    // Page 5's document no longer parses: what reads of it still names it.
    TMemoryStream cut;
    const QByteArray prices = "<?xml version = \"1.0\"?>\r\n<Page PageID = \"5\" PageLayoutStyle = \"501\">\r\n"
                              "   <Title>Prices</Title>\r\n   <MainColumn>\r\n      <Block>\r\n"
                              "         <ControlFile ControlType = \"101\" ControlID = \"7\"/";
    cut.Write(prices.constData(), prices.size());
    ASSERT_EQ(files.Save(cut, "\\Website1\\P5\\P5.xml").Status, fmsDone);

    const QString damaged = "part of it was damaged; what could be read was kept";
    const QString lost = "it could not be read and was left out";
    const std::vector<TIRepairLoss> losses{
        {"\\Website1\\P1\\C41\\C41.rvf", damaged},
        {"\\Website1\\P1\\C41\\C41.xml", damaged},  // the same block said once
        {"\\Website1\\P1\\C42\\C42.xml", lost},
        {"\\Website1\\P1\\C43\\C43_side.jpg", damaged},
        {"\\Website1\\P1\\OrigPics\\C43.png", lost},
        {"\\Website1\\P1\\C77\\C77.xml", lost},
        {"\\Website1\\P1\\P1.xml", damaged},
        {"\\Website1\\P1\\P1.PRV", lost},
        {"\\Website1\\P3\\P3.xml", lost},
        {"\\Website1\\P3\\C9\\C9.rvf", lost},
        {"\\Website1\\P3", lost},
        {"\\Website1\\P5\\P5.xml", damaged},
        {"\\Website1\\P5\\C7\\C7.rvf", lost},
        {"\\Website1\\NavBar.rvf", damaged},
        {"\\Website1\\HTML\\about.html", lost},
        {"\\Themes\\TH4\\TH4.jpg", damaged},
        {"\\ServerSettings.xml", lost},
        {"\\Profile.xml", lost},
        {"\\Website1\\Website1.xml", lost},
    };
    EXPECT_EQ(DescribeRepairLosses(files, losses, "/home/ann/Sites/Club.qrz.damaged"),
              "The website file was damaged and has been repaired. Not everything could be kept as it was:\n\n"
              "A heading block on page \"Home\": part of it was damaged; what could be read was kept.\n"
              "A text block on page \"Home\": it could not be read and was left out.\n"
              "A picture block on page \"Home\": part of it was damaged; what could be read was kept.\n"
              "A picture block on page \"Home\": it could not be read and was left out.\n"
              "A block on page \"Home\": it could not be read and was left out.\n"
              "Page \"Home\": part of it was damaged; what could be read was kept.\n"
              "The preview of page \"Home\": it could not be read and was left out.\n"
              "Page 3: it could not be read and was left out.\n"
              "A block on page 3: it could not be read and was left out.\n"
              "Page \"Prices\": part of it was damaged; what could be read was kept.\n"
              "A text block on page \"Prices\": it could not be read and was left out.\n"
              "The navigation bar: part of it was damaged; what could be read was kept.\n"
              "A file of the generated site, \"about.html\": it could not be read and was left out.\n"
              "A file of the website's theme, \"TH4.jpg\": part of it was damaged; what could be read was kept.\n"
              "The publishing settings: it could not be read and was left out.\n"
              "The website's settings: it could not be read and was left out.\n"
              "The file \"Website1.xml\": it could not be read and was left out.\n\n"
              "The damaged file is kept as \"/home/ann/Sites/Club.qrz.damaged\"; you may delete it once you have "
              "checked the website.");
    // A repair that kept everything says so, and a rebuild that kept no
    // original (none was damaged) names none.
    EXPECT_EQ(DescribeRepairLosses(files, {}, {}),
              "The website file was damaged and has been repaired. Everything in it could be kept as it was.");
}

} // namespace
} // namespace kavro
