// The main window with the dialogs of the editing commands answered by the
// test, and the commands sent as the context menus send them.
#pragma once

#include "AppFixture.h"

#include "controls/PanelSizer.h"
#include "controls/PictureControl.h"
#include "editor/Commands.h"
#include "editor/EditingActions.h"
#include "model/ControlType.h"

#include "ui_MainForm.h"

#include <QMouseEvent>
#include <QPainter>

namespace kavro {

class EditorForm : public TestForm {
public:
    QString pictureFile;
    bool confirm = true;
    QStringList questions;

    // Picks the command as a context menu picks it and lets it run.
    void Send(int message, int wParam = 0)
    {
        Actions().Pick(message, wParam);
        QCoreApplication::sendPostedEvents(&Actions());
        QCoreApplication::processEvents();
    }
    int CellCount(int col)
    {
        TGridLayerCell* cell = GridLayer().RowCount() > 1 ? GridLayer().GetCell(col, 1) : nullptr;
        return cell ? cell->Count() : -1;
    }
    TIPictureControl* Picture(int col, int index)
    {
        TGridLayerCell* cell = GridLayer().GetCell(col, 1);
        return cell && index < cell->Count() ? dynamic_cast<TIPictureControl*>(cell->GetControl(index)) : nullptr;
    }
    // A page of the website other than the home page.
    QString OtherPage()
    {
        QStringList pages;
        IFileManagerWebsite().FindFolders("\\Website1\\P*", "", pages);
        for (QString name : pages) {
            while (name.endsWith('\\'))
                name.chop(1);
            name = name.mid(name.lastIndexOf('\\') + 1).mid(1);
            if (name != "1")
                return name;
        }
        return {};
    }
    // The user drags the resize handle by `dy` pixels and lets go.
    void DragSizer(int dy)
    {
        QWidget* handle = PanelSizer();
        const QPoint grab(TPanelSizer::kWidth / 2, TPanelSizer::kHeight / 2);
        const QPoint global = handle->mapToGlobal(grab);
        // Pressed as the mouse presses it, so that the press is also
        // weighed for where the focus goes.
        QTest::mousePress(handle, Qt::LeftButton, {}, grab);
        const QPoint to = global + QPoint(0, dy);
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(to));
    }

protected:
    bool ExecOpenPictureDialog(QString& fileName) override
    {
        fileName = pictureFile;
        return !fileName.isEmpty();
    }
    bool ExecConfirmation(const QString& text) override
    {
        questions << text;
        return confirm;
    }
};

// A picture with detail in every part, so that resampling shows.
inline QImage gradientPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF));
    return image;
}

} // namespace kavro
