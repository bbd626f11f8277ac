#include "platform/app/UserMessage.h"

#include <QMessageBox>
#include <QPushButton>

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

bool ShowUserMessageWithAction(QWidget* owner, TMessageKind kind, const QString& text, const QString& action)
{
    QMessageBox box(owner);
    SetUpMessageBox(box, kind, text);
    QPushButton* chosen = box.addButton(action, QMessageBox::ActionRole);
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
    box.exec();
    return box.clickedButton() == chosen;
}

bool AskUser(QWidget* owner, TMessageKind kind, const QString& question)
{
    QMessageBox box(owner);
    SetUpMessageBox(box, kind, question);
    if (kind == TMessageKind::Information)
        box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace kavro
