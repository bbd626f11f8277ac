// The program's one message box, in place of the class library's standard
// one. Every message the user reads in a box of its own is captioned with
// the program's name. A box that tells of a failure (what the user asked
// for did not happen, was refused, or had to change what was typed) wears
// the warning icon; one that tells what was done wears the information
// icon.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace kavro {

enum class TMessageKind { Information, Failure };

// The caption of every message box.
inline constexpr char kMessageCaption[] = "Kavro";

// Gives a box its caption, icon and text, for a caller that adds buttons
// of its own before showing it.
void SetUpMessageBox(QMessageBox& box, TMessageKind kind, const QString& text);

// Shows the text modally over `owner` with an OK button.
void ShowUserMessage(QWidget* owner, TMessageKind kind, const QString& text);

// Shows the text modally over `owner` with OK and a button captioned
// `action` (OK the default); true when the user chose the action.
[[nodiscard]] bool ShowUserMessageWithAction(QWidget* owner, TMessageKind kind, const QString& text,
                                             const QString& action);

// Asks `question` modally over `owner` with Yes and No, No the default: a
// plain question wears the question icon, one about losing something the
// warning icon. True for Yes.
[[nodiscard]] bool AskUser(QWidget* owner, TMessageKind kind, const QString& question);

} // namespace kavro
