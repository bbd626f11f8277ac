// Kavro start-up. Until the main window exists this shows a placeholder
// window that says so.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kavro");
    QLabel placeholder(QObject::tr("Kavro\n\nThe main window is not built yet: this build holds the "
                                   "website container store and its tests."));
    placeholder.setAlignment(Qt::AlignCenter);
    placeholder.setWindowTitle("Kavro");
    placeholder.resize(520, 200);
    placeholder.show();
    return app.exec();
}
