#include "model/Contrast.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

double Channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int Red(TColor c) { return int(c & 0xFF); }
int Green(TColor c) { return int((c >> 8) & 0xFF); }
int Blue(TColor c) { return int((c >> 16) & 0xFF); }

TColor Rgb(int r, int g, int b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

} // namespace

double RelativeLuminance(TColor colour)
{
    return 0.2126 * Channel(Red(colour)) + 0.7152 * Channel(Green(colour)) + 0.0722 * Channel(Blue(colour));
}

double ContrastRatio(TColor a, TColor b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor ReadableOn(TColor wanted, TColor background)
{
    // Black reads better than white on a background lighter than this.
    const bool darken = RelativeLuminance(background) > 0.179;
    // Towards black or white in 64 steps: the first that reads is the
    // nearest; black or white themselves always read at the end.
    for (int step = 0; step <= 64; ++step) {
        const auto mix = [&](int c) {
            const int target = darken ? 0 : 255;
            return c + (target - c) * step / 64;
        };
        const TColor shade = Rgb(mix(Red(wanted)), mix(Green(wanted)), mix(Blue(wanted)));
        if (ContrastRatio(shade, background) >= kMinTextContrast)
            return shade;
    }
    return darken ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
}

} // namespace kavro
