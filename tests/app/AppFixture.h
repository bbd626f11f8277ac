// A private user for tests that start the program: home, data and runtime
// folders in a temporary folder, and a copy of the built data container.
#pragma once

#include "base/Stream.h"
#include "editor/BannerPanel.h"
#include "editor/menus/CMenuThemeSelect.h"
#include "editor/DataContainer.h"
#include "editor/EditingActions.h"
#include "editor/MainForm.h"
#include "editor/dialogs/NewWebsiteWizard.h"
#include "controls/GridLayer.h"
#include "controls/PageModel.h"
#include "controls/TextControl.h"
#include "model/WebsiteLayout.h"
#include "store/IFileManager.h"
#include "tests/support/FileLayerBytes.h"
#include "tests/support/TestSupport.h"

#include "ui_MainForm.h"
#include "ui_NewWebsiteWizard.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTest>
#include <QTimer>

#include <QTextCursor>

#include <functional>
#include <optional>
#include <optional>
#include <vector>

namespace kavro::test {

class PrivateUser {
public:
    PrivateUser()
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PATH",
                                 DataContainerVariable})
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        QDir().mkpath(Path("home"));
        QDir().mkpath(Path("runtime"));
        QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(Path("sites"));
        qputenv("HOME", Path("home").toUtf8());
        qputenv("XDG_DATA_HOME", Path("home/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", Path("home/config").toUtf8());
        qputenv("XDG_RUNTIME_DIR", Path("runtime").toUtf8());
        // No desktop tools run on the private folders (they would outlive
        // them); the program is started by its full path.
        qputenv("PATH", Path("no-tools").toUtf8());
        QFile::copy(KAVRO_BUILT_DATA_CONTAINER, DataContainer());
        QFile::setPermissions(DataContainer(), QFile::ReadOwner | QFile::WriteOwner);
        qputenv(DataContainerVariable, DataContainer().toUtf8());
    }
    ~PrivateUser()
    {
        // As the program ends: a website closed last may still be giving
        // back its free space in the folders that go now.
        TIFileManager::FinishCompactions();
        for (const auto& s : saved_)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }
    QString Path(const QString& name) const { return QString::fromStdString(dir_.path()) + "/" + name; }
    QString DataContainer() const { return Path("Kavro.qrm"); }
    QString Sites() const { return Path("sites") + "/"; }

private:
    TempDir dir_;
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved_;
};

} // namespace kavro::test

namespace kavro {

template <typename F>
bool processUntil(F done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Answers the next modal dialog of kind D as the user would, once it shows:
// `answer` runs with it from a timer, while the code that opened it waits in
// the dialog's own event loop.
template <typename D = QDialog, typename F>
void answerNextDialog(F answer)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer(dialog);
    });
    poll->start();
}

// The wizard as the user fills it in: a name, a business, the folder.
class UserWizard : public TNewWebsiteWizard {
public:
    explicit UserWizard(QString folder) : folder_(std::move(folder)) {}
    void Fill(const QString& name)
    {
        Ui::TNewWebsiteWizard& ui = *Form();
        ui.TntButtonNext->click();
        QTest::keyClicks(ui.TntEdit2_a, name);
        ui.TntButtonNext->click();
        ui.TntRadioButton3_a->setChecked(true);  // Business
        ui.TntButtonNext->click();
        ui.TntButtonNext->click();
        ui.TntButton5_a->click();
        ui.TntButtonNext->click();
        ui.TntButtonNext->click();  // Finish
    }

protected:
    std::optional<QString> BrowseForFolder() override { return folder_; }

private:
    QString folder_;
};

class TestForm : public TMainForm {
public:
    int startDialogs = 0;
    QStringList messages;
    QStringList warnings;
    QStringList lossQuestions;
    bool loseChanges = true;
    // Answers of the start dialog, one a showing; none left: Exit.
    std::vector<std::function<bool(QString&, QString&, QStringList&, QString&)>> answers;

    // As the program starts: the website named is begun before the window
    // shows (the window is made by then, which the early open does not mind).
    void Start(const QStringList& arguments = {"kavro"})
    {
        PrepareCommandLine(arguments);
        SetCommandLine(arguments);
        show();
        ASSERT_TRUE(processUntil([this] { return Activated() && started_; }));
    }

    TITextControl* Block(int col, int index)
    {
        TGridLayerCell* cell = GridLayer().GetCell(col, 1);
        return cell && index < cell->Count() ? dynamic_cast<TITextControl*>(cell->GetControl(index)) : nullptr;
    }
    TITextControl* NavBar()
    {
        TGridLayerCell* cell = GridLayer().RowCount() > 0 ? GridLayer().GetCell(0, 0) : nullptr;
        return cell && cell->Count() ? dynamic_cast<TITextControl*>(cell->GetControl(0)) : nullptr;
    }

    TestForm() { connect(this, &TMainForm::started, [this] { started_ = true; }); }

protected:
    bool ExecStartDialog(QString& result, QString& file, QStringList& sections, QString& name) override
    {
        if (startDialogs >= int(answers.size())) {
            ++startDialogs;
            return false;
        }
        return answers[startDialogs++](result, file, sections, name);
    }
    void ShowMessageText(const QString& text) override { messages << text; }
    void ShowWarningText(const QString& text) override { warnings << text; }
    void ShowMessageWindow(const QString& caption, const QString& text) override { messages << caption + ": " + text; }
    // Asked whether to go on without changes that could not be saved: the
    // question is noted and answered with loseChanges.
    bool ExecLoseChanges(const QString& text) override
    {
        lossQuestions << text;
        return loseChanges;
    }
    // The window an export ends with is shown when asked for; otherwise the
    // folder and the pages left out are kept.
    void ShowExportDone(const QString& folder, const QStringList& leftOut) override
    {
        exportedTo << folder;
        leftOutPages = leftOut;
        if (showExportWindow)
            TMainForm::ShowExportDone(folder, leftOut);
    }
    void OpenFolder(const QString& folder) override { openedFolders << folder; }
    // The window a publish ends with, likewise.
    void ShowPublishDone(const QString& text, const QString& address) override
    {
        publishedTexts << text;
        publishedAddresses << address;
        if (showPublishWindow)
            TMainForm::ShowPublishDone(text, address);
    }

public:
    QStringList publishedTexts;
    QStringList publishedAddresses;
    bool showPublishWindow = false;
    QStringList exportedTo;
    QStringList leftOutPages;
    QStringList openedFolders;
    bool showExportWindow = false;

private:
    bool started_ = false;
};

inline auto newWebsite(const QString& folder, const QString& name)
{
    return [folder, name](QString& result, QString& file, QStringList& sections, QString& websiteName) {
        UserWizard wizard(folder);
        wizard.Fill(name);
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
        result = "New";
        file = wizard.FileName;
        sections = wizard.SectionNames;
        websiteName = wizard.WebsiteName;
        return true;
    };
}

inline auto openFile(const QString& path)
{
    return [path](QString& result, QString& file, QStringList&, QString&) {
        result = "Open";
        file = path;
        return true;
    };
}

// Makes the website "Club" through the start dialog and closes the program.
inline void makeClub(test::PrivateUser& user)
{
    {
        TestForm form;
        form.answers.push_back(newWebsite(user.Sites(), "Club"));
        form.Start();
        form.close();
    }
    TIFileManager::FinishCompactions();
}

// A click on the banner, the right button on it, then a button of the
// theme menu ("TntButtonChooseTheme", "TntButtonEditTheme", ...); the
// command it sends is run.
inline void OpenThemeMenu(TMainForm& form, const char* button)
{
    const QPoint at(200, 20);
    QTest::mouseClick(&form.Banner(), Qt::LeftButton, {}, at);
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, form.Banner().mapToGlobal(at));
    QCoreApplication::sendEvent(&form.Banner(), &right);
    ASSERT_TRUE(form.CMenuThemeSelect().isVisible());
    auto* choice = form.CMenuThemeSelect().findChild<QAbstractButton*>(button);
    ASSERT_NE(choice, nullptr) << button;
    QTest::mouseClick(choice, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(&form.Actions());
    QCoreApplication::processEvents();
}

// Clicks into a text block at a character position (the end when -1), as
// the mouse would: the press gives the block the focus and places the
// caret.
inline void clickAt(TITextControl* control, int position = -1)
{
    QTextCursor cursor(control->document());
    if (position < 0)
        cursor.movePosition(QTextCursor::End);
    else
        cursor.setPosition(position);
    const QPoint at = control->cursorRect(cursor).center();
    QTest::mouseClick(control->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
}

// Clicks on the middle of the first occurrence of a word.
inline void clickOnWord(TITextControl* control, const QString& word)
{
    const int at = control->toPlainText().indexOf(word);
    ASSERT_GE(at, 0) << word.toStdString();
    clickAt(control, at + int(word.size()) / 2);
}

// The text of a rich-text file of the website as the file holds it, read
// with the style sheet of `block`: by default that block's own file on the
// home page.
inline QString StoredText(TMainForm& form, const TITextControl* block, const QString& path = {})
{
    TITextControl reader;
    reader.SetStyle(block->Style());
    TMemoryStream stream;
    const QString file = path.isEmpty() ? website::BlockRichTextPath("1", "1", block->ControlID()) : path;
    if (form.IFileManagerWebsite().Load(stream, file).Status != fmsDone)
        return {};
    stream.SetPosition(0);
    reader.SetData(&stream);
    return reader.toPlainText();
}

// The website "Club" open in the active window; `form` is gone before
// the next start looks at the file.
template <typename Form>
struct ActiveWebsite {
    test::PrivateUser user;
    std::optional<Form> started;
    Form& form;
    ActiveWebsite() : form(started.emplace())
    {
        makeClub(user);
        form.Start();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // A page opens in links mode, where typing only brings edit mode back.
    void Edit() { form.Form()->TntButtonDisableLinks->click(); }
    void Close()
    {
        form.close();
        started.reset();
        TIFileManager::FinishCompactions();
    }
};
using ActiveClub = ActiveWebsite<TestForm>;

} // namespace kavro
