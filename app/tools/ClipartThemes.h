// The built-in themes after the first, drawn at build time: each banner
// picture is painted here from gradients, shapes and textures, and the theme
// is put together with the theme editor's own banner code, so what ships is
// what the editor would write for it.
#pragma once

#include "model/ThemeLook.h"

#include <QString>

#include <vector>

namespace kavro::tools {

struct TClipartThemeLook {
    int Number = 0;
    QString Name;
    TThemeLook Look;
};

// The colours of every drawn theme, as its theme document stores them.
std::vector<TClipartThemeLook> ClipartThemeLooks();

// Writes every drawn theme as a folder "TH<n>" into the disk folder `folder`
// (created when missing): the theme document, the flattened banner, and the
// banner picture with its original. False, with a message on stderr, when a
// file cannot be written.
bool WriteClipartThemes(const QString& folder);

} // namespace kavro::tools
