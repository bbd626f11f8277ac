// Loaded into a program whose start-up is timed (LD_PRELOAD), so that the
// program itself runs as users run it. When the application object is made
// it watches for the program's first window. A window with a started()
// signal (Kavro's main window) is watched from the end of its first
// activation on, any other window at once; at its first paint after that the
// probe prints, on standard output,
//   probe-painted <width> <height> <monotonic ns> <processor seconds> <title>
// and closes the window, so that the program ends as when its user closes
// it. When the program ends it prints its peak resident memory:
//   probe-peak-kib <KiB>
// (read here: a parent that launches the program may see its own memory in
// what the system reports for the child).
#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class StartupProbe : public QObject {
    Q_OBJECT
public:
    explicit StartupProbe(QObject* parent) : QObject(parent) { parent->installEventFilter(this); }

public slots:
    void Arm()
    {
        armed_ = true;
        // Painting is asked for, in case the page was drawn before.
        if (window_)
            window_->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !window_) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow()) {
                window_ = widget;
                const QMetaObject* meta = widget->metaObject();
                const int started = meta->indexOfSignal("started()");
                if (started >= 0)
                    connect(widget, meta->method(started), this,
                            metaObject()->method(metaObject()->indexOfSlot("Arm()")));
                else
                    armed_ = true;
            }
        } else if (event->type() == QEvent::Paint && armed_ && !done_) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == window_) {
                done_ = true;
                const timespec now = [] {
                    timespec t{};
                    clock_gettime(CLOCK_MONOTONIC, &t);
                    return t;
                }();
                std::printf("probe-painted %d %d %lld %.6f %s\n", window_->width(), window_->height(),
                            (long long)now.tv_sec * 1000000000LL + now.tv_nsec, seconds(CLOCK_PROCESS_CPUTIME_ID),
                            window_->windowTitle().toUtf8().constData());
                std::fflush(stdout);
                QWidget* window = window_;
                QTimer::singleShot(0, window, [window] { window->close(); });
            }
        }
        return false;
    }

private:
    QWidget* window_ = nullptr;
    bool armed_ = false;
    bool done_ = false;
};

void reportPeak()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld", &kib) == 1)
            break;
    std::fclose(status);
    std::printf("probe-peak-kib %ld\n", kib);
    std::fflush(stdout);
}

void startProbe()
{
    new StartupProbe(QCoreApplication::instance());
    std::atexit(reportPeak);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)

#include "StartupProbe.moc"
