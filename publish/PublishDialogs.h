// Helpers the publish windows share.
#pragma once

class QLineEdit;
class QWidget;

namespace kavro {

// Centres a window on its owner, or on the screen without one.
void CenterOnOwner(QWidget* window);

// Keeps line breaks and other control characters out of an edit whose text
// goes on an FTP command line: typed or pasted, they are dropped, so a
// password pasted with the line break after it arrives without it.
void KeepControlCharactersOut(QLineEdit* edit);

} // namespace kavro
