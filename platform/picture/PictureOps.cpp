/*
 * Pixel-level editing of QImage pictures. Each operation first brings the picture into a 32-bit
 * format through argb or working, then reads and writes whole QRgb pixels through scan lines.
 * Quarter turns move pixels exactly, while other angles map each output pixel back into the
 * source. The fills clip to the picture and may switch it to ARGB32 for a translucent colour;
 * ResizeCanvas and DrawFrame build on them. Every function that returns a QImage returns a null
 * one for a null input.
 */
#include "platform/picture/PictureOps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavro {

namespace {

// Straight (not premultiplied) ARGB32, so qRed and qAlpha read the stored colour and alpha
// directly; used where alpha must exist whatever the source held.
QImage argb(const QImage& picture)
{
    return picture.convertToFormat(QImage::Format_ARGB32);
}

// Working format that keeps alpha only where there is some.
QImage working(const QImage& picture)
{
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
}

// Turns by one, two or three quarters by writing each source pixel straight to its target; odd
// turns swap width and height, so a 3x2 picture becomes 2x3. Case 1 sends (0,0) to (0, w-1), the
// bottom-left corner, which is a counter-clockwise turn. The source must hold 4 bytes a pixel, as
// working gives.
QImage rotateQuarter(const QImage& src, int quarters)
{
    const int w = src.width(), h = src.height();
    QImage out = quarters % 2 ? QImage(h, w, src.format()) : QImage(w, h, src.format());
    // A failed allocation gives a null picture instead of writing through null scan lines.
    if (out.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            int nx, ny;
            switch (quarters) {
            case 1: nx = y; ny = w - 1 - x; break;          // counter-clockwise
            case 2: nx = w - 1 - x; ny = h - 1 - y; break;
            default: nx = h - 1 - y; ny = x; break;         // clockwise
            }
            reinterpret_cast<QRgb*>(out.scanLine(ny))[nx] = line[x];
        }
    }
    return out;
}

} // namespace

// Example: (-10,-10) sized 50x50 on a 100x80 picture clamps to (0,0) sized 40x40.
QRect ClampCrop(const QRect& crop, const QSize& picture)
{
    const QRect whole(QPoint(0, 0), picture);
    const QRect clamped = crop.normalized().intersected(whole);
    return clamped.isEmpty() ? whole : clamped;
}

QImage CropPicture(const QImage& picture, const QRect& crop)
{
    if (picture.isNull())
        return {};
    const QRect r = ClampCrop(crop, picture.size());
    if (r == picture.rect())
        return working(picture); // shares the pixels; no 48 MB copy of a photograph
    return working(picture.copy(r));
}

QImage RotatePicture(const QImage& picture, double degrees, bool antialias,
                     const QColor& background)
{
    if (picture.isNull())
        return {};
    QImage src = working(picture);
    // Brought into [0, 360): -90 gives fmod -90, then 270, which rotateQuarter takes as three
    // counter-clockwise quarters, that is one clockwise quarter.
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0)
        turn += 360.0;
    if (turn == 0)
        return src;
    // Only exact multiples of 90 take the pixel-moving path; 90.0001 goes through sampling.
    if (std::fmod(turn, 90.0) == 0)
        return rotateQuarter(src, int(turn / 90.0));

    const double rad = turn * M_PI / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    const int w = src.width(), h = src.height();
    // The canvas is the bounding box of the turned picture. Example: 100x50 at 30 degrees gives
    // 86.6 + 25 = 111.6, so 112, by 50 + 43.3 = 93.3, so 93.
    const int nw = std::max(1, int(std::lround(std::fabs(w * c) + std::fabs(h * s))));
    const int nh = std::max(1, int(std::lround(std::fabs(w * s) + std::fabs(h * c))));
    // A translucent background needs alpha in the output even for an opaque picture; sampling then
    // runs on premultiplied pixels, so the colour of transparent pixels does not leak into the
    // blends.
    const bool alpha = src.hasAlphaChannel() || background.alpha() < 255;
    if (alpha)
        src = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(nw, nh, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    // Premultiplied to match the working pixels; an opaque colour is left unchanged.
    const QRgb bg = qPremultiply(background.rgba());
    const double cx = w / 2.0, cy = h / 2.0, ncx = nw / 2.0, ncy = nh / 2.0;
    // Points outside the source read as the background. This fills the uncovered corners and lets
    // bilinear taps at the edge blend into it.
    auto at = [&](int x, int y) -> QRgb {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return bg;
        return reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
    };
    for (int y = 0; y < nh; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < nw; ++x) {
            // Inverse mapping: the source point that lands on this pixel's
            // centre. On screen y grows downwards, so a counter-clockwise
            // turn maps (dx, dy) to (dx c + dy s, -dx s + dy c).
            const double dx = x + 0.5 - ncx, dy = y + 0.5 - ncy;
            // The -0.5 moves from centre coordinates back to indices, since source pixel i has its
            // centre at i + 0.5.
            const double sx = dx * c - dy * s + cx - 0.5;
            const double sy = dx * s + dy * c + cy - 0.5;
            if (!antialias) {
                // Nearest pixel: floor(sx + 0.5) rounds to the closest index, so 3.6 picks 4.
                line[x] = at(int(std::floor(sx + 0.5)), int(std::floor(sy + 0.5)));
                continue;
            }
            // Bilinear: the four neighbours around (sx, sy), weighted by closeness. With fx 0.25
            // and fy 0, the left pixel weighs 0.75 and the right 0.25.
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            const QRgb p[4] = {at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1)};
            const double wt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            double r = 0, g = 0, b = 0, a = 0;
            for (int i = 0; i < 4; ++i) {
                r += wt[i] * qRed(p[i]);
                g += wt[i] * qGreen(p[i]);
                b += wt[i] * qBlue(p[i]);
                // Without alpha every tap counts as opaque, so the alpha byte stays 255, as RGB32
                // stores it.
                a += wt[i] * (alpha ? qAlpha(p[i]) : 255);
            }
            line[x] = qRgba(int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a + 0.5));
        }
    }
    // Back to straight ARGB32, the format the other operations read.
    return alpha ? out.convertToFormat(QImage::Format_ARGB32) : out;
}

void FillPicture(QImage& picture, const QColor& colour)
{
    FillPictureRect(picture, picture.rect(), colour);
}

void FillPictureRect(QImage& picture, const QRect& rect, const QColor& colour)
{
    if (picture.isNull())
        return;
    // A translucent colour on an opaque picture forces ARGB32 so the colour's alpha is kept;
    // otherwise the picture keeps alpha only if it had some. The caller's picture is replaced by
    // the converted one and so may change format.
    if (colour.alpha() < 255 && !picture.hasAlphaChannel())
        picture = argb(picture);
    else
        picture = working(picture);
    // Clipped to the picture, so a rectangle reaching past the edges fills only the part inside.
    const QRect r = rect.normalized().intersected(picture.rect());
    // On RGB32 the alpha byte is forced to FF. On an alpha picture the colour's own alpha is
    // stored unblended, replacing what was there.
    const QRgb value = picture.hasAlphaChannel() ? colour.rgba() : (colour.rgb() | 0xFF000000u);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        std::fill(line + r.left(), line + r.left() + r.width(), value);
    }
}

QImage ResizeCanvas(const QImage& picture, int width, int height, const QColor& background)
{
    if (picture.isNull())
        return {};
    width = std::max(width, 1);
    height = std::max(height, 1);
    const bool alpha = picture.hasAlphaChannel() || background.alpha() < 255;
    QImage out(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    FillPicture(out, background);
    // Same format as the canvas, so rows copy as raw QRgb values.
    const QImage src = picture.convertToFormat(out.format());
    // The offsets go negative on a smaller canvas. Example: a picture 100 wide on a canvas 60 wide
    // gives ox -20, target columns 0..59 and source columns 20..79; a canvas 120 wide gives ox 10.
    const int ox = (width - src.width()) / 2, oy = (height - src.height()) / 2;
    const QRect target = QRect(ox, oy, src.width(), src.height()).intersected(out.rect());
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(y - oy));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        std::copy(from + (target.left() - ox), from + (target.left() - ox) + target.width(),
                  to + target.left());
    }
    return out;
}

void DrawFrame(QImage& picture, int size, const QColor& colour)
{
    if (picture.isNull() || size <= 0)
        return;
    // Each strip goes through FillPictureRect, which clips it, so a size of half the width or
    // height or more covers the whole picture. The first strip may change the picture's format;
    // the others then keep it.
    const int w = picture.width(), h = picture.height();
    FillPictureRect(picture, QRect(0, 0, w, size), colour);
    FillPictureRect(picture, QRect(0, h - size, w, size), colour);
    FillPictureRect(picture, QRect(0, 0, size, h), colour);
    FillPictureRect(picture, QRect(w - size, 0, size, h), colour);
}

bool HasAlpha(const QImage& picture)
{
    return picture.hasAlphaChannel();
}

QImage RemoveAlpha(const QImage& picture, const QColor& background)
{
    if (picture.isNull())
        return {};
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_RGB32);
    // Straight alpha, so each channel blends as fg*a + bg*(255-a).
    const QImage src = argb(picture);
    QImage out(src.size(), QImage::Format_RGB32);
    const int br = background.red(), bgG = background.green(), bb = background.blue();
    for (int y = 0; y < src.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = from[x];
            const int a = qAlpha(p);
            // Rounded blend: red 200 at alpha 128 on black gives (25600 + 127) / 255 = 100.
            auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
            to[x] = qRgb(mix(qRed(p), br), mix(qGreen(p), bgG), mix(qBlue(p), bb));
        }
    }
    return out;
}

QImage ClearOutside(const QImage& picture, const QRect& keep)
{
    if (picture.isNull())
        return {};
    QImage out = argb(picture);
    // Pixels outside the clamped rectangle become 0, transparent black; a rectangle with nothing
    // inside the picture clears every pixel.
    const QRect k = keep.normalized().intersected(out.rect());
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (!k.contains(x, y))
                line[x] = 0;
    }
    return out;
}

QImage AddSoftShadow(const QImage& picture, double radius, int offsetX, int offsetY,
                     const QColor& colour)
{
    if (picture.isNull())
        return {};
    const QImage src = argb(picture);
    const int w = src.width(), h = src.height();

    // The alpha shape moved by the offset, in floating point for the blur.
    std::vector<float> shape(size_t(w) * h, 0.0f);
    for (int y = 0; y < h; ++y) {
        // Pixel (x, y) takes the alpha of (x - offsetX, y - offsetY), so positive offsets move the
        // shadow right and down; alpha pushed past the canvas is dropped.
        const int sy = y - offsetY;
        if (sy < 0 || sy >= h)
            continue;
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        for (int x = 0; x < w; ++x) {
            const int sx = x - offsetX;
            if (sx >= 0 && sx < w)
                shape[size_t(y) * w + x] = float(qAlpha(line[sx]));
        }
    }

    // Separable Gaussian: sigma is half the radius and the kernel reaches
    // three sigmas, so the shadow fades to nothing about 1.5 radii out.
    if (radius > 0) {
        const double sigma = radius / 2.0;
        // Example: radius 4 gives sigma 2, reach 6 and a 13-tap kernel; any positive radius
        // reaches at least one pixel.
        const int reach = std::max(1, int(std::ceil(3 * sigma)));
        std::vector<float> kernel(size_t(2 * reach + 1));
        double sum = 0;
        for (int i = -reach; i <= reach; ++i)
            sum += kernel[size_t(i + reach)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        for (float& k : kernel)
            k = float(k / sum);
        std::vector<float> tmp(shape.size());
        // Horizontal pass into tmp, then vertical pass back into shape: 2(2*reach+1) taps a pixel
        // instead of (2*reach+1) squared.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float acc = 0;
                for (int i = -reach; i <= reach; ++i) {
                    const int sx = x + i;
                    if (sx >= 0 && sx < w)
                        acc += kernel[size_t(i + reach)] * shape[size_t(y) * w + sx];
                }
                tmp[size_t(y) * w + x] = acc;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float acc = 0;
                for (int i = -reach; i <= reach; ++i) {
                    const int sy = y + i;
                    if (sy >= 0 && sy < h)
                        acc += kernel[size_t(i + reach)] * tmp[size_t(sy) * w + x];
                }
                shape[size_t(y) * w + x] = acc;
            }
    }

    // The picture over its shadow ("source over" with straight alpha).
    QImage out(w, h, QImage::Format_ARGB32);
    const int cr = colour.red(), cg = colour.green(), cb = colour.blue();
    for (int y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = from[x];
            // fa is the picture's alpha, and sa the blurred shadow's scaled by the shadow colour's
            // alpha. The clamp keeps float sums within 0..1.
            const double fa = qAlpha(p) / 255.0;
            const double sa = std::clamp(shape[size_t(y) * w + x] / 255.0f, 0.0f, 1.0f) *
                              (colour.alpha() / 255.0);
            // Source-over: a transparent picture pixel (fa 0) over half shadow (sa 0.5) gives oa
            // 0.5 and, since mix divides by oa, the shadow colour unchanged. An opaque picture
            // pixel keeps its own colour.
            const double oa = fa + sa * (1 - fa);
            // Nothing covers the pixel: transparent black, and no division by zero.
            if (oa <= 0) {
                to[x] = 0;
                continue;
            }
            auto mix = [&](int f, int s) {
                return int((f * fa + s * sa * (1 - fa)) / oa + 0.5);
            };
            to[x] = qRgba(mix(qRed(p), cr), mix(qGreen(p), cg), mix(qBlue(p), cb),
                          int(oa * 255 + 0.5));
        }
    }
    return out;
}

} // namespace kavro
