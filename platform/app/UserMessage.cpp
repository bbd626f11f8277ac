#include "platform/app/UserMessage.h"

#include <QMessageBox>

namespace kavro {

void SetUpMessageBox(QMessageBox& box, TMessageKind kind, const QString& text)
{
    box.setWindowTitle(QString::fromLatin1(kMessageCaption));
    box.setIcon(kind == TMessageKind::Failure ? QMessageBox::Warning : QMessageBox::Information);
    // Names of files and pages go into the texts: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
}

void ShowUserMessage(QWidget* owner, TMessageKind kind, const QString& text)
{
    QMessageBox box(owner);
    SetUpMessageBox(box, kind, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace kavro
