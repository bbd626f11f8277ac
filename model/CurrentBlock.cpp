/*
 * Keeps the number of the current block and calls Changed only when it really changes; AfterReload
 * works out which block should be current once the page is rebuilt from its files.
 */
#include "model/CurrentBlock.h"

#include "model/PageContent.h"

#include <algorithm>

namespace kavro {

const QString& TCurrentBlock::NavBar()
{
    // Block numbers are digits: this one names no block.
    static const QString navBar = QStringLiteral("NavBar");
    return navBar;
}

void TCurrentBlock::Set(const QString& id)
{
    // Setting the block that is already current calls no Changed.
    if (id == id_)
        return;
    id_ = id;
    if (Changed)
        Changed();
}

void TCurrentBlock::Removed(const QString& id)
{
    if (!id.isEmpty() && id == id_)
        Clear();
}

// The first new block in column order wins, column 0 first, top to bottom.
QString TCurrentBlock::AfterReload(const TPageContent& before, const QString& current, const TPageContent& after)
{
    // What the step brought back is what the user looks for.
    for (int col = 0; col < TPageContent::kColumns; ++col)
        for (const TPageBlock& block : after.Column(col))
            if (!before.Find(block.ControlID).Found())
                return block.ControlID;
    if (current == NavBar() || after.Find(current).Found())
        return current;
    const TPageContent::TPlace place = before.Find(current);
    const QList<TPageBlock>& column = after.Column(place.Found() ? place.Col : 0);
    if (column.isEmpty())
        return after.Column(0).isEmpty() ? QString() : after.Column(0).first().ControlID;
    // The index is clamped into the column. For example, a block that stood fourth (index 3) in a
    // column that now holds two lands on the second, which is the last. A current block that
    // `before` lacks is looked for in column 0.
    return column[std::min(std::max(place.Index, 0), int(column.size()) - 1)].ControlID;
}

} // namespace kavro
