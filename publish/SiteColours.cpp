/*
 * Builds a generated site's text colours from a theme and pairs each with its background.
 * SiteColours starts from the TSiteColours defaults, takes the theme's headings and page area, and
 * passes the active and made-with link colours through ReadableOn; SiteTextOnBackgrounds lists
 * every text colour with what it stands on.
 */
#include "publish/SiteColours.h"

#include "model/Contrast.h"

namespace kavro {

TSiteColours SiteColours(const TThemeLook& look)
{
    TSiteColours c;
    // Pure red is a shade too light for text on white.
    c.Active = ReadableOn(c.Active, c.Body);
    for (int i = 0; i < 3; ++i)
        c.Headings[i] = look.HeadingColors[i];
    c.PageArea = look.PageAreaColor;
    // PageArea must be set first: otherwise the made-with colours would be checked against the
    // default white rather than the theme's page area.
    c.MadeWithLink = ReadableOn(c.Link, c.PageArea);
    c.MadeWithVisited = ReadableOn(c.Visited, c.PageArea);
    return c;
}

QList<TTextOnBackground> SiteTextOnBackgrounds(const TSiteColours& c)
{
    // Headings are paired with Body, not PageArea, as they stand on the white body.
    return {
        {QStringLiteral("text"), c.Text, c.Body},
        {QStringLiteral("link"), c.Link, c.Body},
        {QStringLiteral("visited link"), c.Visited, c.Body},
        {QStringLiteral("active link"), c.Active, c.Body},
        {QStringLiteral("regular heading"), c.Headings[0], c.Body},
        {QStringLiteral("small heading"), c.Headings[1], c.Body},
        {QStringLiteral("extra small heading"), c.Headings[2], c.Body},
        {QStringLiteral("made-with link"), c.MadeWithLink, c.PageArea},
        {QStringLiteral("visited made-with link"), c.MadeWithVisited, c.PageArea},
    };
}

} // namespace kavro
