#include "editor/dialogs/RepairDialog.h"

#include "model/RepairLossText.h"
#include "platform/app/UserMessage.h"
#include "ui_RepairDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace kavro {

namespace {

// Time the window keeps processing events on closing, so that its last
// state is seen and a click on Cancel in flight does not land elsewhere.
constexpr qint64 kCloseDelayMs = 500;

} // namespace

TRepairDialog::TRepairDialog(QWidget* Owner) : QDialog(Owner), ui(std::make_unique<Ui::RepairDialog>())
{
    ui->setupUi(this);
    // Where the window was designed to stand on the screen.
    move(309, 351);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
}

TRepairDialog::~TRepairDialog() = default;

void TRepairDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TRepairDialog::closeEvent(QCloseEvent* Event)
{
    FormClose();
    QDialog::closeEvent(Event);
}

void TRepairDialog::FormShow()
{
    ui->ProgressBar1->setMaximum(100);
    ui->ProgressBar1->setValue(0);
}

void TRepairDialog::FormClose()
{
    // Events processed here may ask to close again.
    if (Closing)
        return;
    Closing = true;
    QElapsedTimer ticks;
    ticks.start();
    while (ticks.elapsed() < kCloseDelayMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(kCloseDelayMs - ticks.elapsed()));
    Closing = false;
}

void TRepairDialog::ButtonCancelClick() { CancelFlag = true; }

void TRepairDialog::RepairProgress(TSingleFileSystem&, double PercentDone, bool& Cancel)
{
    Cancel = RepairProgress(PercentDone);
}

void TRepairDialog::RepairStarted() { show(); }

bool TRepairDialog::RepairProgress(double PercentDone)
{
    ui->ProgressBar1->setValue(int(std::ceil(PercentDone)));
    QCoreApplication::processEvents();
    return CancelFlag;
}

void TRepairDialog::RepairFinished() { close(); }

void TRepairDialog::RepairLosses(TIFileManager& Files, const std::vector<TIRepairLoss>& Losses,
                                 const QString& KeptOriginal)
{
    // The repair ran inside a read (a page being loaded): the message waits
    // for that to finish, and outlives this window, which goes with the
    // repair.
    const QString text = DescribeRepairLosses(Files, Losses, KeptOriginal);
    const QPointer<QWidget> owner = parentWidget();
    QTimer::singleShot(0, qApp, [owner, text] {
        ShowUserMessage(owner, TMessageKind::Failure, text);
    });
}

void TRepairDialog::Install()
{
    TIFileManager::SetRepairObserverFactory(
        [] { return std::make_unique<TRepairDialog>(QApplication::activeWindow()); });
}

} // namespace kavro
