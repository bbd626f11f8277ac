// The data container: its place at run time, and what the build puts in it.
#include "editor/DataContainer.h"
#include "base/Stream.h"
#include "model/ThemeLook.h"
#include "platform/picture/PictureCodec.h"
#include "platform/xml/XmlDocument.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

namespace kavro {
namespace {

// Points the user's folders into a temporary folder for the test's length.
class PrivateHome {
public:
    PrivateHome()
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", DataContainerVariable})
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", QByteArray::fromStdString(dir.path()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.file("data")));
        qunsetenv(DataContainerVariable);
    }
    ~PrivateHome()
    {
        for (const auto& s : saved_)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }
    test::TempDir dir;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved_;
};

TEST(DataContainerTest, CopiedFromBesideTheProgramOnFirstStart)
{
    PrivateHome home;
    const QString program = QString::fromStdString(home.dir.file("program"));
    QDir().mkpath(program);
    test::writeFileBytes(home.dir.file("program/Kavro.qrm"), {'s', 'h', 'i', 'p'});

    const QString path = PrepareDataContainer(program);
    EXPECT_TRUE(path.startsWith(QString::fromStdString(home.dir.file("data/"))));
    EXPECT_TRUE(path.endsWith("/Kavro.qrm"));
    EXPECT_EQ(test::readFileBytes(path.toStdString()), (std::vector<uint8_t>{'s', 'h', 'i', 'p'}));

    // Later starts keep the user's copy.
    test::writeFileBytes(path.toStdString(), {'u', 's', 'e', 'r'});
    EXPECT_EQ(PrepareDataContainer(program), path);
    EXPECT_EQ(test::readFileBytes(path.toStdString()), (std::vector<uint8_t>{'u', 's', 'e', 'r'}));

    // The variable names another container, which is used as it is.
    qputenv(DataContainerVariable, "/somewhere/else.qrm");
    EXPECT_EQ(PrepareDataContainer(program), "/somewhere/else.qrm");
}

TEST(DataContainerTest, NothingBesideTheProgram)
{
    PrivateHome home;
    const QString path = PrepareDataContainer(QString::fromStdString(home.dir.file("empty")));
    EXPECT_TRUE(path.endsWith("/Kavro.qrm"));
    EXPECT_FALSE(QFile::exists(path));  // the file layer makes it empty
}

TEST(DataContainerTest, BuiltContainerHoldsThemesAndHelp)
{
    test::TempDir dir;
    // Read a copy: opening a container may write to it.
    const QString copy = QString::fromStdString(dir.file("Kavro.qrm"));
    ASSERT_TRUE(QFile::copy(KAVRO_BUILT_DATA_CONTAINER, copy));
    TIFileManager fm;
    ASSERT_EQ(fm.SetWorkingSFS(copy).Status, fmsDone);

    // The built-in themes: each a document with its texts and colours, a
    // banner picture as wide and high as the banner area it names (the
    // first one is a pixel short each way, leaving out the frame line), a
    // text layer, and for each banner picture its shown file and original.
    QStringList folders;
    fm.FindFolders("\\ClipartThemes\\TH*", "\\ClipartThemes\\", folders);
    EXPECT_GE(folders.size(), 8);
    QSet<QString> names;
    QSet<TColor> outers;
    QSet<QByteArray> banners;
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QString th = folder + "\\" + folder.section('\\', -1);
        const QByteArray bytes = test::LoadBytes(fm, th + ".xml");
        TXmlDocument theme;
        ASSERT_TRUE(theme.LoadFromBytes(bytes));
        const TXmlElement* root = theme.DocumentElement();
        ASSERT_EQ(root->Name(), "Theme");
        for (const char* text : {"Name", "Author", "Comment"})
            EXPECT_TRUE(root->FindChild(text) && root->FindChild(text)->HasText()) << text;
        names.insert(root->FindChild("Name")->Text());
        TThemeLook look;
        look.PageAreaColor = 1;
        ASSERT_TRUE(ReadThemeLook(bytes, look));
        EXPECT_NE(look.PageAreaColor, 1u);
        outers.insert(look.PageAreaColor);
        const TXmlElement* banner = root->FindChild("Banner");
        ASSERT_NE(banner, nullptr);
        const QByteArray jpeg = test::LoadBytes(fm, th + ".jpg");
        banners.insert(jpeg);
        const QImage picture = LoadPicture(jpeg);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(*banner->GetIntAttribute("Width"), 762);
        EXPECT_NEAR(picture.width(), 762, 1);
        EXPECT_NEAR(picture.height(), *banner->GetIntAttribute("Height"), 1);
        const TXmlElement* items = root->FindChild("BannerItems");
        ASSERT_NE(items, nullptr);
        EXPECT_FALSE(items->FindChildren("Text").isEmpty());
        ASSERT_FALSE(items->FindChildren("Picture").isEmpty());
        for (const TXmlElement* pic : items->FindChildren("Picture")) {
            const QString id = pic->GetAttribute("PictureID");
            EXPECT_FALSE(LoadPicture(test::LoadBytes(fm, folder + "\\pic" + id + pic->GetAttribute("PicFormat"))).isNull());
            EXPECT_FALSE(LoadPicture(test::LoadBytes(fm, folder + "\\OrigPics\\pic" + id + pic->GetAttribute("OriginalPicFormat")))
                             .isNull());
        }
    }
    // Each its own: a name, a page colour and a banner of its own.
    EXPECT_EQ(names.size(), folders.size());
    EXPECT_EQ(outers.size(), folders.size());
    EXPECT_EQ(banners.size(), folders.size());

    // Help: every listed topic is an RTF file in \Help.
    TXmlDocument list;
    ASSERT_TRUE(list.LoadFromBytes(test::LoadBytes(fm, "\\Help\\List.xml")));
    const auto topics = list.DocumentElement()->FindChildren("topic");
    ASSERT_FALSE(topics.isEmpty());
    for (const TXmlElement* topic : topics) {
        EXPECT_FALSE(topic->GetAttribute("title").isEmpty());
        EXPECT_TRUE(test::LoadBytes(fm, "\\Help\\" + topic->GetAttribute("filename")).startsWith("{\\rtf1"))
            << topic->GetAttribute("filename").toStdString();
    }
}

} // namespace
} // namespace kavro
