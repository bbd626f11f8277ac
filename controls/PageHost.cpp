/*
 * The default host makes the grid read-only while links mode is on.
 */
#include "controls/PageHost.h"

#include "controls/GridLayer.h"

namespace kavro {

void TIPageHost::SetLinksMode(TGridLayer& grid, bool on, bool)
{
    // Set only when it differs from the grid's current state.
    if (grid.ReadOnly() != on)
        grid.SetReadOnly(on);
}

} // namespace kavro
