// What a repair of a website's container could not keep as it was, told in
// the user's words: the page or block each stored file belongs to (a page by
// its title where its document can still be read, else by its number; a
// block by its kind, as its page lists it), never a path inside the
// container.
#pragma once

#include "store/IFileManager.h"

#include <QString>

#include <vector>

namespace kavro {

// The whole message: a line saying the website was repaired, then a line
// for each thing named, with what became of it, then where the damaged
// original is kept (KeptOriginal, a disk path; nothing when empty). Files is
// the repaired store.
QString DescribeRepairLosses(TIFileManager& Files, const std::vector<TIRepairLoss>& Losses,
                             const QString& KeptOriginal);

} // namespace kavro
