// The reference of the start-up benchmark: a bare Qt window in a program of
// its own, asked to fill the screen, or given a size ("<width>x<height>")
// where nothing makes a window fill it. The start-up probe ends it at its
// first paint.
#include <QApplication>
#include <QStringList>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavro"));
    QWidget window;
    const QStringList size = argc > 1 ? QString::fromLocal8Bit(argv[1]).split(QLatin1Char('x')) : QStringList();
    if (size.size() == 2)
        window.resize(size[0].toInt(), size[1].toInt());
    window.showMaximized();
    return app.exec();
}
