// Helpers for tests that use the theme windows' cards as a user does: the
// cards of a grid are read after listing, so a click waits for them first.
#pragma once

#include "AppFixture.h"

#include "controls/PictureGrid.h"
#include "themes/ThemeCards.h"

#include <QDir>
#include <QTest>

namespace kavro {

inline bool waitForCards(TIPictureGrid* grid, int ms = 20000)
{
    return processUntil([grid] { return ThemeCardsRead(*grid); }, ms);
}

inline void clickCard(TIPictureGrid* grid, int index)
{
    waitForCards(grid);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(index).center());
    QCoreApplication::processEvents();
    grid->viewport()->repaint();
}

// Keeps a picture of the widget among the build's test artifacts.
inline void shoot(QWidget* w, const QString& name)
{
    QDir().mkpath(KAVRO_ARTIFACTS_DIR);
    w->grab().save(QStringLiteral(KAVRO_ARTIFACTS_DIR "/") + name + ".png");
}

} // namespace kavro
