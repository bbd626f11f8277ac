/*
 * Removes refused characters from text fields: RemoveRefusedCharacters strips them and builds a
 * report, and TRefusedKeyFilter drops key presses that would type one.
 */
#include "editor/dialogs/NameFilter.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kavro {

QString RemoveRefusedCharacters(QString& text, const QStringList& refused)
{
    QStringList removed;
    for (const QString& entry : refused) {
        // Empty entries are skipped, since removing an empty string would change nothing and only
        // add a bare "''" to the report.
        if (entry.isEmpty() || !text.contains(entry, Qt::CaseInsensitive))
            continue;
        text.remove(entry, Qt::CaseInsensitive);
        // For example, refused {" ", "/"} and text "a b/c" leave "abc" and report "' ', '/'".
        removed << QLatin1Char('\'') + entry + QLatin1Char('\'');
    }
    return removed.join(QStringLiteral(", "));
}

QString RemovedCharactersMessage(const QString& report)
{
    return QStringLiteral("Following characters were removed.\n\n") + report;
}

// Parenting the filter to the edit makes the edit delete it.
TRefusedKeyFilter::TRefusedKeyFilter(QLineEdit* edit, QStringList refused)
    : QObject(edit), refused_(std::move(refused))
{
    edit->installEventFilter(this);
}

bool TRefusedKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        // Shortcuts (Ctrl+V and the like) pass: what they insert is filtered
        // on change instead.
        if (!typed.isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            && refused_.contains(typed, Qt::CaseInsensitive)) {
            // The key is consumed, so the character never reaches the edit.
            emit refused();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kavro
