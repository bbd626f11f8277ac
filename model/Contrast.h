// How well text reads on what it is drawn on: the contrast ratio of the
// web's accessibility guidelines, (L1 + 0.05) / (L2 + 0.05) of the two
// colours' relative luminances, from 1 (the same colour) to 21 (black on
// white). Text of ordinary size reads well from 4.5 on.
#pragma once

#include "platform/Color.h"

namespace kavro {

inline constexpr double kMinTextContrast = 4.5;

// Between 0 (black) and 1 (white).
double RelativeLuminance(TColor colour);
double ContrastRatio(TColor a, TColor b);

// `wanted` when it reads on `background`; otherwise the nearest shade of it
// that does: darker on a light background, lighter on a dark one.
TColor ReadableOn(TColor wanted, TColor background);

} // namespace kavro
