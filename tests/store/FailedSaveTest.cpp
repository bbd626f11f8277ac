// A save the file layer cannot make says why, in the words the user reads,
// and leaves what was stored as it was: a website file made read-only or
// moved away while it is open, a disk that fails at a chosen write, the same
// disk under a file of a disk folder. Once the cause is gone the same save
// goes through.
#include "store/IFileManager.h"

#include "base/Stream.h"
#include "store/SingleFileSystem.h"
#include "tests/store/FaultyDisk.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace kavro {
namespace {

namespace fs = std::filesystem;

TMemoryStream doc(const std::string& s)
{
    return TMemoryStream(std::vector<uint8_t>(s.begin(), s.end()));
}

std::string text(const TMemoryStream& m)
{
    return std::string(m.Bytes().begin(), m.Bytes().end());
}

using Cause = std::function<void(const std::string& file, test::ScopedFaultyDisk& disk)>;

struct Trouble {
    const char* name;
    // Makes the save fail, then takes the cause away again.
    Cause spoil;
    Cause mend;
    QString why;
    // What a fresh reservation says meanwhile.
    QString whyNotReserved;
};

void makeReadOnly(const std::string& file, test::ScopedFaultyDisk&) { ::chmod(file.c_str(), 0444); }
void makeWritable(const std::string& file, test::ScopedFaultyDisk&) { ::chmod(file.c_str(), 0644); }
// The disk takes `n` more writes, then fails every one.
Cause failAfter(int n)
{
    return [n](const std::string&, test::ScopedFaultyDisk& disk) { disk.faults.writeCalls = n; };
}
void heal(const std::string&, test::ScopedFaultyDisk& disk) { disk.heal(); }

TEST(FailedSave, AContainerThatCannotTakeTheSaveSaysWhyAndKeepsTheOldDocument)
{
    const QString readOnly = QStringLiteral("the file \"site.qrz\" is read-only");
    const QString moved = QStringLiteral("the file \"site.qrz\" was moved or deleted");
    const QString unwritten = QStringLiteral("\"site.qrz\" could not be written to the disk");
    const Trouble troubles[] = {
        {"made read-only", makeReadOnly, makeWritable, readOnly, readOnly},
        {"moved away", [](const std::string& f, auto&) { fs::rename(f, f + ".moved"); },
         [](const std::string& f, auto&) { fs::rename(f + ".moved", f); }, moved, moved},
        {"a disk that fails from the next write on", failAfter(0), heal, unwritten, unwritten},
        {"a disk that fails at the third write", failAfter(2), heal, unwritten, unwritten},
    };
    for (const Trouble& t : troubles) {
        SCOPED_TRACE(t.name);
        test::TempDir dir;
        const std::string file = dir.file("site.qrz");
        test::ScopedFaultyDisk disk;
        TIFileManager fm;
        ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(file)).Status, fmsDone);
        TMemoryStream old = doc("old");
        ASSERT_EQ(fm.Save(old, "\\Website1\\P1\\P1.xml").Status, fmsDone);

        t.spoil(file, disk);
        TMemoryStream changed = doc(std::string(20000, 'n'));
        TIFileMessage m = fm.Save(changed, "\\Website1\\P1\\P1.xml");
        EXPECT_EQ(m.Status, fmsFailed);
        EXPECT_EQ(m.Text.toStdString(), t.why.toStdString());
        m = fm.Save(changed, "\\Website1\\P2\\P2.xml");
        EXPECT_EQ(m.Status, fmsFailed);
        EXPECT_EQ(m.Text.toStdString(), t.why.toStdString());
        m = fm.ReserveDir("\\Website1\\P1\\C", 99999);
        EXPECT_EQ(m.Status, fmsFailed);
        EXPECT_EQ(m.Text.toStdString(), t.whyNotReserved.toStdString());

        t.mend(file, disk);
        TMemoryStream back;
        ASSERT_EQ(fm.Load(back, "\\Website1\\P1\\P1.xml").Status, fmsDone);
        EXPECT_EQ(text(back), "old");
        EXPECT_EQ(fm.Save(changed, "\\Website1\\P1\\P1.xml").Status, fmsDone);
        EXPECT_EQ(fm.ReserveDir("\\Website1\\P1\\C", 99999).Status, fmsDone);

        // Opened again, as the next start would.
        ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(file)).Status, fmsDone);
        ASSERT_EQ(fm.Load(back, "\\Website1\\P1\\P1.xml").Status, fmsDone);
        EXPECT_EQ(text(back), std::string(20000, 'n'));
        EXPECT_EQ(fm.Load(back, "\\Website1\\P2\\P2.xml").Status, fmsNotFound);
    }
}

// A container that puts a new file in its own place on purpose (a repair, a
// new password) goes on with that file: the file layer writes it as its
// working file. A file put under the name by anyone else is not written,
// however it came there, and neither is the file under it once it went.
TEST(FailedSave, TheFileTheContainerPutInItsOwnPlaceIsWrittenAndNoOther)
{
    const QString moved = QStringLiteral("the file \"site.qrz\" was moved or deleted");
    const struct {
        const char* name;
        std::function<void(TSingleFileSystem& sfs, const std::string& file)> replace;
        QString why;  // empty: the save goes through
    } cases[] = {
        {"rebuilt by a repair",
         [](TSingleFileSystem& sfs, const std::string&) {
             std::string log;
             ASSERT_TRUE(sfs.Repair(log, false)) << log;
         },
         {}},
        {"rebuilt under a new password",
         [](TSingleFileSystem& sfs, const std::string&) { ASSERT_TRUE(sfs.ChangeEncryption("secret", "", "")); }, {}},
        {"a copy put in its place",
         [](TSingleFileSystem&, const std::string& file) {
             fs::copy_file(file, file + ".copy");
             fs::rename(file + ".copy", file);
         },
         moved},
        {"repaired, then deleted",
         [](TSingleFileSystem& sfs, const std::string& file) {
             std::string log;
             ASSERT_TRUE(sfs.Repair(log, false)) << log;
             fs::remove(file);
         },
         moved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string file = dir.file("site.qrz");
        TIFileManager fm;
        ASSERT_EQ(fm.SetWorkingSFS(QString::fromStdString(file)).Status, fmsDone);
        TMemoryStream old = doc("old");
        ASSERT_EQ(fm.Save(old, "\\Website1\\P1\\P1.xml").Status, fmsDone);
        c.replace(*fm.Container(), file);

        TMemoryStream changed = doc("new");
        const TIFileMessage m = fm.Save(changed, "\\Website1\\P1\\P1.xml");
        EXPECT_EQ(m.Status, c.why.isEmpty() ? fmsDone : fmsFailed);
        EXPECT_EQ(m.Text.toStdString(), c.why.toStdString());
        const TIFileMessage reserved = fm.ReserveDir("\\Website1\\P1\\C", 99999);
        EXPECT_EQ(reserved.Status, c.why.isEmpty() ? fmsDone : fmsFailed);
        TMemoryStream back;
        EXPECT_EQ(fm.Load(back, "\\Website1\\P1\\P1.xml").Status, fmsDone);
        EXPECT_EQ(text(back), c.why.isEmpty() ? "new" : "old");
    }
}

// The disk folder's files reach the disk through the container's part
// files' seam: the same failing disk fails them, a file the user made
// read-only is not written, and neither leaves a passing file behind.
TEST(FailedSave, AFileOfADiskFolderThatCannotTakeTheSaveSaysWhyAndKeepsTheOldOne)
{
    const Trouble troubles[] = {
        {"a disk that fails", failAfter(0), heal, QStringLiteral("\"P1.xml\" could not be written to the disk"), {}},
        {"made read-only", makeReadOnly, makeWritable, QStringLiteral("the file \"P1.xml\" is read-only"), {}},
    };
    for (const Trouble& t : troubles) {
        SCOPED_TRACE(t.name);
        test::TempDir dir;
        const std::string file = dir.file("Website1/P1/P1.xml");
        test::ScopedFaultyDisk disk;
        TIFileManager fm;
        fm.SetWorkingDir(QString::fromStdString(dir.path()));
        TMemoryStream old = doc("old");
        ASSERT_EQ(fm.Save(old, "\\Website1\\P1\\P1.xml").Status, fmsDone);

        t.spoil(file, disk);
        TMemoryStream changed = doc("new");
        const TIFileMessage m = fm.Save(changed, "\\Website1\\P1\\P1.xml");
        EXPECT_EQ(m.Status, fmsFailed);
        EXPECT_EQ(m.Text.toStdString(), t.why.toStdString());
        t.mend(file, disk);
        EXPECT_EQ(test::readFileBytes(file), std::vector<uint8_t>({'o', 'l', 'd'}));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.file("Website1/P1")))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"P1.xml"});

        EXPECT_EQ(fm.Save(changed, "\\Website1\\P1\\P1.xml").Status, fmsDone);
        EXPECT_EQ(test::readFileBytes(file), std::vector<uint8_t>({'n', 'e', 'w'}));
    }
}

} // namespace
} // namespace kavro
