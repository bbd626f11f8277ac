// The colours of the text of a generated site, each with what it stands on:
// the page's text, links and headings on the white body, the made-with
// line on the theme's page area. The style sheet is written from them, and
// a test holds every one to the contrast that reads.
#pragma once

#include "model/ThemeLook.h"
#include "platform/Color.h"

#include <QList>
#include <QString>

namespace kavro {

struct TSiteColours {
    TColor Body = 0xFFFFFF;        // the white of the body and the headings
    TColor Text = 0x000000;
    TColor Link = 0xC5661A;        // #1A66C5
    TColor Visited = 0x800080;     // purple
    TColor Active = 0x0000FF;      // red
    TColor Headings[3] = {0, 0, 0};  // the theme's, as the user chose them
    TColor PageArea = 0xFFFFFF;    // the theme's, behind the made-with line
    TColor MadeWithLink = 0xC5661A;
    TColor MadeWithVisited = 0x800080;
};

// The site's colours for a theme. The links keep their colours where they
// read; the made-with line, which stands on the page area, takes the
// nearest shades of them that read there.
TSiteColours SiteColours(const TThemeLook& look);

struct TTextOnBackground {
    QString What;
    TColor Text;
    TColor Background;
};

// Every text colour of the site with what it is drawn on.
QList<TTextOnBackground> SiteTextOnBackgrounds(const TSiteColours& colours);

} // namespace kavro
