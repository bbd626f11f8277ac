// TRepairDialog: the progress window of a container repair. The file layer
// shows it through its repair observer, so the container store itself never
// makes a window: the window appears when a repair starts, its bar follows
// the progress, its Cancel button stops the repair at the next record, and it
// closes when the repair ends. What the repair could not keep is told in a
// message afterwards.
#pragma once

#include "store/IFileManager.h"

#include <QDialog>

#include <memory>

namespace Ui {
class RepairDialog;
}

namespace kavro {

class TSingleFileSystem;

class TRepairDialog : public QDialog, public TIRepairObserver {
    Q_OBJECT

public:
    explicit TRepairDialog(QWidget* Owner = nullptr);
    ~TRepairDialog() override;

    // The progress handler of a container (TSFSProgressEvent): the bar moves
    // to the percentage rounded up, pending events are processed, and Cancel
    // takes the cancel flag.
    void RepairProgress(TSingleFileSystem& Sender, double PercentDone, bool& Cancel);

    // ---- TIRepairObserver ----
    void RepairStarted() override;     // shows the window without blocking
    bool RepairProgress(double PercentDone) override;
    void RepairFinished() override;    // closes the window
    // Tells the user, once the event that asked for the read is over, which
    // pages and blocks the repair could not keep as they were, and where
    // the damaged original is kept.
    void RepairLosses(TIFileManager& Files, const std::vector<TIRepairLoss>& Losses,
                      const QString& KeptOriginal) override;

    // Set by Cancel; false at creation.
    bool CancelFlag = false;

    // Every file layer without an observer of its own shows its repairs in
    // a TRepairDialog owned by the active window; the program installs this
    // once at start-up.
    static void Install();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void FormShow();
    void FormClose();
    void ButtonCancelClick();

    std::unique_ptr<Ui::RepairDialog> ui;
    bool Closing = false;
};

} // namespace kavro
