// The publish progress window: it shows what a publish job is doing, offers
// Stop, and asks the user the questions the connection raises (a password,
// a server that can't be reached, a certificate or host key to trust).
//
// The job's upload starts once the window is first shown, from the event
// loop of its modal run; the window closes when it ends, accepted when
// everything went. Stop and the close box only stop the job; the window
// closes with cancel once the upload has wound down.
#pragma once

#include "publish/PublishJob.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui { class TFTPProgressDialog; }

namespace kavro {

class TFTPProgressDialog : public QDialog, public TIPublishAsker {
    Q_OBJECT
public:
    explicit TFTPProgressDialog(TPublishJob& job, QWidget* owner = nullptr);
    ~TFTPProgressDialog() override;

    TPublishJob& Job() { return job_; }
    Ui::TFTPProgressDialog* Form() const { return ui_.get(); }
    QString StatusText() const;

    bool AskPassword(TIConnectionDetails& details, const QString& problem, const QString& serverReply) override;
    bool AskConnection(TIConnectionDetails& details) override;
    bool Ask(const QString& question) override;
    void Tell(const QString& text) override;

signals:
    void statusChanged(const QString& status);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormActivate();
    void TntButtonStopClick();

    TPublishJob& job_;
    std::unique_ptr<Ui::TFTPProgressDialog> ui_;
    bool activated_ = false;
    QTimer TimerOk;
    QTimer TimerCancel;
};

} // namespace kavro
