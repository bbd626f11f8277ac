/*
 * Shows a publish job's progress and answers its questions for it. The job's status and progress
 * signals drive the label and the bar, and the dialog registers itself as the job's asker until it
 * is destroyed. The first show queues FormActivate, which runs Upload() once. Its result starts
 * one of two 5 ms timers, so done() is called from a later tick, after Upload() has returned.
 */
#include "publish/FTPProgressDialog.h"

#include "controls/PageMessages.h"
#include "platform/app/UserMessage.h"
#include "publish/AuthenticationErrorDialog.h"
#include "publish/ConnectionErrorDialog.h"
#include "publish/PublishDialogs.h"

#include "ui_FTPProgressDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace kavro {

TFTPProgressDialog::TFTPProgressDialog(TPublishJob& job, QWidget* owner)
    : QDialog(owner), job_(job), ui_(std::make_unique<Ui::TFTPProgressDialog>())
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QFont bold = ui_->TntLabelStatus->font();
    bold.setBold(true);
    ui_->TntLabelStatus->setFont(bold);
    // The bar starts as a 0–100 scale; the job's first progressChanged replaces the maximum with
    // its own.
    ui_->TntProgressBar1->setMaximum(100);
    ui_->TntProgressBar1->setValue(0);
    connect(ui_->TntButtonStop, &QPushButton::clicked, this, &TFTPProgressDialog::TntButtonStopClick);
    connect(&job_, &TPublishJob::statusChanged, this, [this](const QString& status) {
        ui_->TntLabelStatus->setText(status);
        emit statusChanged(status);
    });
    connect(&job_, &TPublishJob::progressChanged, this, [this](int value, int maximum) {
        ui_->TntProgressBar1->setMaximum(maximum);
        ui_->TntProgressBar1->setValue(value);
    });
    // The job calls back here for passwords, unreachable servers and questions; the destructor
    // clears this, so the job keeps no pointer to a destroyed window.
    job_.SetAsker(this);
    TimerOk.setInterval(5);
    TimerCancel.setInterval(5);
    connect(&TimerOk, &QTimer::timeout, this, [this] {
        TimerOk.stop();
        done(QDialog::Accepted);
    });
    connect(&TimerCancel, &QTimer::timeout, this, [this] {
        TimerCancel.stop();
        done(QDialog::Rejected);
    });
}

TFTPProgressDialog::~TFTPProgressDialog()
{
    job_.SetAsker(nullptr);
}

QString TFTPProgressDialog::StatusText() const
{
    return ui_->TntLabelStatus->text();
}

// The dialog edits `details` in place through the pointer; the result is only whether the user
// accepted it.
bool TFTPProgressDialog::AskPassword(TIConnectionDetails& details, const QString& problem, const QString& serverReply)
{
    TAuthenticationErrorDialog dialog(this);
    dialog.ConnectionDetails = &details;
    dialog.Problem = problem;
    dialog.ServerReply = serverReply;
    return dialog.exec() == QDialog::Accepted;
}

bool TFTPProgressDialog::AskConnection(TIConnectionDetails& details)
{
    TConnectionErrorDialog dialog(this);
    dialog.ConnectionDetails = &details;
    return dialog.exec() == QDialog::Accepted;
}

bool TFTPProgressDialog::Ask(const QString& question)
{
    return AskUser(this, TMessageKind::Information, question);
}

void TFTPProgressDialog::Tell(const QString& text)
{
    // Plain messages go through the main window's one routine when there is
    // one.
    if (auto* messages = dynamic_cast<TIPageMessages*>(parentWidget()))
        messages->ShowMessageText(text);
    else
        ShowUserMessage(this, TMessageKind::Failure, text);
}

void TFTPProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CenterOnOwner(this);
    // The upload starts once the window is up, from the event loop of its
    // modal run.
    QTimer::singleShot(0, this, &TFTPProgressDialog::FormActivate);
}

void TFTPProgressDialog::FormActivate()
{
    // showEvent comes again each time the window is shown again; the flag keeps the upload to one
    // run per dialog.
    if (activated_)
        return;
    activated_ = true;
    // True starts the accept timer and false the cancel timer; either closes the window on its
    // next tick.
    if (job_.Upload())
        TimerOk.start();
    else
        TimerCancel.start();
}

void TFTPProgressDialog::TntButtonStopClick()
{
    if (job_.Uploading()) {
        // The running call fails at once; the upload then ends and the
        // cancel timer closes the window.
        job_.Stop();
        return;
    }
    // With no upload running (before it starts, or after it ended and before a timer fired), Stop
    // closes the window at once with cancel.
    done(QDialog::Rejected);
}

void TFTPProgressDialog::closeEvent(QCloseEvent* event)
{
    // The close box acts like Stop: the close is refused and the window stays until the upload has
    // ended.
    if (job_.Uploading()) {
        job_.Stop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFTPProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Without this, QDialog would handle Escape by calling reject() and close the window in the
    // middle of an upload; Escape is routed through Stop instead.
    if (event->key() == Qt::Key_Escape) {
        TntButtonStopClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kavro
