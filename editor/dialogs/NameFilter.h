// The filter of text fields whose content becomes part of a file name or a
// web address: a refused character typed is dropped with the system beep;
// refused characters that arrive otherwise (pasted, dropped) are removed
// and reported to the user.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLineEdit;

namespace kavro {

// Removes every occurrence of every entry of `refused` from `text` (case
// ignored) and returns the report: the removed entries, each in single
// quotes, joined by ", ", in the order of `refused`; empty when nothing was
// removed.
QString RemoveRefusedCharacters(QString& text, const QStringList& refused);

// "Following characters were removed.\n\n" + report.
QString RemovedCharactersMessage(const QString& report);

// Drops key presses that would type a refused character, with a beep.
// Installed on the edit line; owned by it.
class TRefusedKeyFilter : public QObject {
    Q_OBJECT
public:
    TRefusedKeyFilter(QLineEdit* edit, QStringList refused);

signals:
    void refused();  // a key was dropped (the beep is the receiver's)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList refused_;
};

} // namespace kavro
