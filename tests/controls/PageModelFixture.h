// The page model over a real container: a recorder for the messages, a
// host that notes what the model asks of the window, a fixed clock and a
// scripted source of reserved numbers.
#pragma once

#include "base/Stream.h"
#include "controls/GridLayer.h"
#include "controls/PageHost.h"
#include "controls/PageMessages.h"
#include "controls/PageModel.h"
#include "store/IFileManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QMap>
#include <QPair>
#include <QStringList>

#include <deque>

namespace kavro::test {

// Keeps every status text and every captioned window the model asks for, in order, so that tests
// can compare them whole; Clear empties both between steps.
class MessageRecorder : public TIPageMessages {
public:
    void ShowMessageText(const QString& text) override { Texts.append(text); }
    void ShowMessageWindow(const QString& caption, const QString& text) override
    {
        Windows.append({caption, text});
    }
    void Clear()
    {
        Texts.clear();
        Windows.clear();
    }
    QStringList Texts;
    QList<QPair<QString, QString>> Windows;
};

// Counts the theme applications and keeps each page-address kind the model passes, along with the
// last publish-enabled value it set.
class RecordingHost : public TIPageHost {
public:
    void ApplyTheme() override { ++ThemesApplied; }
    void ShowPageAddress(int kind) override { Addresses.append(kind); }
    void SetPublishEnabled(bool on) override { PublishEnabled = on; }
    int ThemesApplied = 0;
    QList<int> Addresses;
    bool PublishEnabled = false;
};

// Numbers drawn by the file layer: the scripted ones first, then counting
// up from 500.
class ScriptedNumbers {
public:
    void Push(std::initializer_list<uint32_t> values)
    {
        for (uint32_t v : values)
            queue_.push_back(v);
    }
    // Queued values come out in the order pushed; once they run out, the counter returns 500, 501
    // and so on. For example, Push({7, 21}) followed by three calls gives 7, 21, 500.
    uint32_t Next()
    {
        if (queue_.empty())
            return next_++;
        const uint32_t v = queue_.front();
        queue_.pop_front();
        return v;
    }

private:
    std::deque<uint32_t> queue_;
    uint32_t next_ = 500;
};

class PageModelTest : public ::testing::Test {
protected:
    // Creates a fresh website file in the temporary folder together with its first website folder,
    // then wires the model to the files, host, messages, clock and numbers. The lambdas read Now
    // and Numbers at each call, so a test that moves Now later changes the times the model writes.
    // ClearPage comes last, once the grid has its spacing and size.
    void SetUp() override
    {
        ASSERT_EQ(Files.SetWorkingSFS(QString::fromStdString(Dir.file("site.qrz"))).Status, fmsDone);
        ASSERT_EQ(Files.CreateDir(QStringLiteral("\\Website1")).Status, fmsDone);
        Model.SetFileManager(&Files);
        Model.SetHost(&Host);
        Model.SetMessages(&Messages);
        Model.SetClock([this] { return Now; });
        Model.SetRandomSource([this] { return Numbers.Next(); });
        Model.WebsiteID = QStringLiteral("1");
        Grid.SetCellSpacing(5);
        Grid.resize(800, 600);
        Model.ClearPage();
    }

    // Returns empty bytes when the file cannot be loaded, so a missing file compares equal to an
    // empty one.
    QByteArray Stored(const QString& path)
    {
        TMemoryStream stream;
        if (Files.Load(stream, path).Status != fmsDone)
            return {};
        return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
    }

    void Store(const QString& path, const QByteArray& bytes)
    {
        TMemoryStream stream;
        stream.WriteBuffer(bytes.constData(), bytes.size());
        EXPECT_EQ(Files.Save(stream, path).Status, fmsDone) << path.toStdString();
    }

    // Every file below the folder with its bytes.
    QMap<QString, QByteArray> Snapshot(const QString& folder)
    {
        QMap<QString, QByteArray> files;
        TIFileSearchRec rec;
        QStringList folders;
        // Entries whose Attr has bit 16 set are collected and walked only after this search is
        // closed, so one search is open at a time; every other entry is read with Stored. The map
        // is keyed by full path, so two snapshots are equal only when the same files hold the same
        // bytes.
        if (Files.FindFirst(folder + QStringLiteral("\\*"), 63, rec) == 0) {
            do {
                const QString path = folder + u'\\' + rec.Name;
                if (rec.Attr & 16)
                    folders.append(path);
                else
                    files.insert(path, Stored(path));
            } while (Files.FindNext(rec) == 0);
            Files.FindClose(rec);
        }
        for (const QString& sub : folders)
            files.insert(Snapshot(sub));
        return files;
    }

    TempDir Dir;
    TIFileManager Files;
    TGridLayer Grid;
    // Declared after Grid, so the grid it is given is built before the model and destroyed after
    // it.
    TPageModel Model{&Grid};
    MessageRecorder Messages;
    RecordingHost Host;
    ScriptedNumbers Numbers;
    // The model's clock returns this value; tests move it forward to check which times get
    // written.
    QDateTime Now{QDate(2024, 3, 9), QTime(14, 5, 7)};
};

} // namespace kavro::test
