// Where the data container Kavro.qrm lives at run time: in the user's data
// folder for the program, copied there from beside the program on the first
// start. The environment variable KAVRO_DATA_CONTAINER names another file
// (tests use it, so that nothing touches the user's own data).
#pragma once

#include <QString>

namespace kavro {

inline constexpr const char* DataContainerName = "Kavro.qrm";
inline constexpr const char* DataContainerVariable = "KAVRO_DATA_CONTAINER";

// The path of the data container to open. When it is the one in the user's
// data folder and it is missing there, a copy of `programFolder`/Kavro.qrm
// is put in its place first (when that exists). The file layer creates the
// container empty when there is still none.
QString PrepareDataContainer(const QString& programFolder);

} // namespace kavro
