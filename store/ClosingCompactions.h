// Compactions of the containers the program has closed (see Compaction.h),
// each on a thread of its own, so that closing a large website never holds
// up the window. A container is opened again only once its compaction is
// over: opening it stops the compaction first, which leaves the file as it
// was unless the packed copy had already taken its place.
#pragma once

#include <string>

namespace kavro {

// Compacts the closed container file FileName on a thread of its own.
void BeginCompaction(const std::string& FileName);
// Stops a compaction of FileName begun here, if one runs, and waits for it.
void SettleCompaction(const std::string& FileName);
// Waits for every compaction begun here to end (the program's last step).
void FinishCompactions();

} // namespace kavro
