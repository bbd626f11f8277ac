/*
 * Two helpers for the publish windows: one centres a window on its owner's frame, or on its
 * screen's free area, and the other is a validator that drops the characters FtpTextAllowed
 * refuses instead of rejecting the edit.
 */
#include "publish/PublishDialogs.h"

#include "platform/ftp/FtpClient.h"

#include <QLineEdit>
#include <QScreen>
#include <QValidator>
#include <QWidget>

namespace kavro {

namespace {

class TNoControlCharacters : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        // Text that passes whole is taken unchanged, with no per-character scan.
        if (FtpTextAllowed(input))
            return Acceptable;
        QString kept;
        int keptPos = 0;
        // The cursor moves back by the dropped characters before it: for "ab\nc" with pos 3, kept
        // is "abc" and pos becomes 2, still before "c".
        for (int i = 0; i < input.size(); ++i) {
            if (FtpTextAllowed(QString(input.at(i))))
                kept += input.at(i);
            if (i < pos)
                keptPos = int(kept.size());
        }
        input = kept;
        pos = keptPos;
        return Acceptable;
    }
};

} // namespace

void CenterOnOwner(QWidget* window)
{
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect area = owner ? owner->frameGeometry()
                             : (window->screen() ? window->screen()->availableGeometry() : QRect());
    // With no owner and no screen, the window stays where it is.
    if (area.isEmpty())
        return;
    window->move(area.left() + (area.width() - window->width()) / 2,
                 area.top() + (area.height() - window->height()) / 2);
}

void KeepControlCharactersOut(QLineEdit* edit)
{
    // The edit is the validator's parent, so it owns the validator.
    edit->setValidator(new TNoControlCharacters(edit));
}

} // namespace kavro
