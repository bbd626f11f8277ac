// The window shown while a theme is copied into the website. A theme may
// hold hundreds of megabytes of pictures, so the copy runs on a thread of
// its own while the event loop keeps turning: the window appears when the
// copy takes longer than a glance, its bar follows the files copied, and
// Cancel stops the copy before its next file. It is modal, and nothing can
// be typed into the main window before it shows, so no edit reaches the
// website while the copy writes into it.
#pragma once

#include "model/ThemeImport.h"

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace Ui {
class ThemeCopyDialog;
}

namespace kavro {

class TThemeCopyDialog : public QDialog {
    Q_OBJECT

public:
    explicit TThemeCopyDialog(QWidget* owner = nullptr);
    ~TThemeCopyDialog() override;

    // Runs `copy` on a worker thread and returns once it has ended. `copy`
    // reports through the progress it is given, which answers false once
    // Cancel was pressed; `stopped` asks the same, for steps between files.
    void Run(const std::function<void(const TThemeCopyProgress& progress, const std::function<bool()>& stopped)>& copy);
    // Cancel was pressed.
    bool Stopped() const { return stop_; }
    // Why the copy broke off by throwing, in the user's words; empty when
    // it returned.
    const QString& Failure() const { return failure_; }

    Ui::ThemeCopyDialog* Form() const { return ui_.get(); }

    // How long a copy runs before the window shows (tests show it at once).
    static inline int ShowAfterMs = 300;

public slots:
    // Escape and the window's close button stop the copy; the window closes
    // when the copy has ended.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Poll();
    void ButtonCancelClick();

    std::unique_ptr<Ui::ThemeCopyDialog> ui_;
    QTimer poll_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> done_{0};
    std::atomic<int> total_{0};
    // Written by the worker, read once it has been joined.
    QString failure_;
};

} // namespace kavro
