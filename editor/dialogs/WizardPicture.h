// The picture on the left of the wizards and the start dialog: a small
// drawing of a themed page, made at run time so that no picture file has to
// travel with the program.
#pragma once

#include <QPixmap>
#include <QSize>

namespace kavro {

QPixmap WizardPicture(QSize size);

} // namespace kavro
