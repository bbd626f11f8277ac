#include "editor/dialogs/ThemeCopyDialog.h"

#include "ui_ThemeCopyDialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPushButton>

#include <algorithm>
#include <exception>
#include <thread>

namespace kavro {

namespace {

// How often the window looks at the copy: often enough that the bar moves
// smoothly and the window closes at once when the copy ends.
constexpr int kPollMs = 30;

} // namespace

TThemeCopyDialog::TThemeCopyDialog(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::ThemeCopyDialog>())
{
    ui_->setupUi(this);
    setModal(true);
    connect(ui_->ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
}

TThemeCopyDialog::~TThemeCopyDialog() = default;

void TThemeCopyDialog::Run(
    const std::function<void(const TThemeCopyProgress& progress, const std::function<bool()>& stopped)>& copy)
{
    stop_ = false;
    finished_ = false;
    done_ = 0;
    total_ = 0;
    failure_.clear();
    const TThemeCopyProgress progress = [this](int done, int total) {
        done_ = done;
        total_ = total;
        return !stop_;
    };
    const std::function<bool()> stopped = [this] { return bool(stop_); };
    std::thread worker([&] {
        // A copy that throws has failed, and the window must still close.
        try {
            copy(progress, stopped);
        } catch (const std::exception& e) {
            failure_ = QStringLiteral("the copy broke off (") + QString::fromLocal8Bit(e.what()) + QLatin1Char(')');
        } catch (...) {
            failure_ = QStringLiteral("the copy broke off");
        }
        finished_ = true;
    });
    poll_.start();
    // A small theme is copied before the window would show. Until it shows,
    // what the user types waits in the queue rather than reach the website.
    QEventLoop glance;
    QTimer showTime;
    showTime.setSingleShot(true);
    connect(&showTime, &QTimer::timeout, &glance, &QEventLoop::quit);
    connect(&poll_, &QTimer::timeout, &glance, [this, &glance] {
        if (finished_)
            glance.quit();
    });
    showTime.start(ShowAfterMs);
    glance.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished_)
        exec();
    poll_.stop();
    worker.join();
}

void TThemeCopyDialog::Poll()
{
    const int total = total_;
    ui_->ProgressBar->setMaximum(total);
    ui_->ProgressBar->setValue(total > 0 ? std::min(int(done_), total) : 0);
    if (finished_ && isVisible())
        accept();
}

void TThemeCopyDialog::ButtonCancelClick()
{
    stop_ = true;
    ui_->ButtonCancel->setEnabled(false);
    ui_->LabelText->setText(QStringLiteral("Stopping..."));
}

void TThemeCopyDialog::reject()
{
    if (finished_) {
        QDialog::reject();
        return;
    }
    ButtonCancelClick();
}

void TThemeCopyDialog::closeEvent(QCloseEvent* event)
{
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    ButtonCancelClick();
}

} // namespace kavro
