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

TEST(DataContainerTest, BuiltContainerHoldsThemeAndHelp)
{
    test::TempDir dir;
    // Read a copy: opening a container may write to it.
    const QString copy = QString::fromStdString(dir.file("Kavro.qrm"));
    ASSERT_TRUE(QFile::copy(KAVRO_BUILT_DATA_CONTAINER, copy));
    TIFileManager fm;
    ASSERT_EQ(fm.SetWorkingSFS(copy).Status, fmsDone);

    // Built-in theme 1: a document with its colours and a banner picture
    // one pixel narrower and lower than the page frame it names.
    TXmlDocument theme;
    ASSERT_TRUE(theme.LoadFromBytes(test::LoadBytes(fm, "\\ClipartThemes\\TH1\\TH1.xml")));
    ASSERT_EQ(theme.DocumentElement()->Name(), "Theme");
    const TXmlElement* banner = theme.DocumentElement()->FindChild("Banner");
    ASSERT_NE(banner, nullptr);
    TThemeLook look;
    look.PageAreaColor = 1;
    ASSERT_TRUE(ReadThemeLook(test::LoadBytes(fm, "\\ClipartThemes\\TH1\\TH1.xml"), look));
    EXPECT_NE(look.PageAreaColor, 1u);
    const QImage picture = LoadPicture(test::LoadBytes(fm, "\\ClipartThemes\\TH1\\TH1.jpg"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), *banner->GetIntAttribute("Width") - 1);
    EXPECT_EQ(picture.height(), *banner->GetIntAttribute("Height") - 1);
    // Every banner picture has its shown file and its original.
    const TXmlElement* items = theme.DocumentElement()->FindChild("BannerItems");
    ASSERT_NE(items, nullptr);
    for (const TXmlElement* pic : items->FindChildren("Picture")) {
        const QString id = pic->GetAttribute("PictureID");
        EXPECT_FALSE(LoadPicture(test::LoadBytes(fm, "\\ClipartThemes\\TH1\\pic" + id + pic->GetAttribute("PicFormat"))).isNull());
        EXPECT_TRUE(fm.FileExists("\\ClipartThemes\\TH1\\OrigPics\\pic" + id + pic->GetAttribute("OriginalPicFormat")));
    }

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
