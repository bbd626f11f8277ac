/*
 * Paints a banner picture for each drawn theme, writes each theme as a folder of files, and hands
 * out the same themes' colours. Each banner function paints with a QPainter from a Dice seeded
 * with its own fixed number, so a build gives the same pixels every time as long as the order and
 * count of dice calls stays the same. kThemes ties each theme number to its texts, colours
 * (written 0xRRGGBB and turned into the stored order by stored), banner height, painting function
 * and caption. writeTheme builds a TThemeBanner from one entry, picture layer first and caption
 * layer second, then writes the document, the flattened banner and the pictures.
 * WriteClipartThemes runs writeTheme over kThemes in order, and ClipartThemeLooks reads the same
 * table.
 */
#include "app/tools/ClipartThemes.h"

#include "platform/picture/PictureCodec.h"
#include "platform/xml/XmlDocument.h"
#include "themes/ThemeBanner.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace kavro::tools {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Colours are written here as 0xRRGGBB; a theme stores them the other way
// round (0x00BBGGRR).
TColor stored(quint32 rgb)
{
    // Swaps the red and blue bytes and keeps green, so 0x123456 becomes 0x563412; anything above
    // the low 24 bits is dropped.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Splits 0xRRGGBB into its three bytes for a QColor with the given alpha (0 clear to 255 opaque);
// unlike stored, nothing is swapped because QColor takes red first.
QColor colour(quint32 rgb, int alpha = 255)
{
    return QColor(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF, alpha);
}

// The same numbers on every machine: the engine's raw output is fixed by
// the standard, the library's distributions are not.
class Dice {
public:
    explicit Dice(unsigned seed) : gen_(seed) {}
    // Maps one raw 32-bit draw into [low, high): the draw divided by 2^32 is below 1, so dice(0,
    // 6) truncated with int() gives an index from 0 to 5, which is how palettes are picked. Every
    // call uses up one draw, so adding, removing or reordering a call in a banner shifts every
    // later value in that banner.
    double operator()(double low, double high) { return low + (high - low) * (double(gen_()) / 4294967296.0); }
    // True with probability p: chance(0.2) is true for about one call in five.
    bool chance(double p) { return (*this)(0, 1) < p; }

private:
    std::mt19937 gen_;
};

// One gradient stop: at runs from 0 at the start point to 1 at the end, and rgb is 0xRRGGBB,
// always opaque.
struct Stop {
    double at;
    quint32 rgb;
};

// Paints area with a linear gradient from `from` to `to`; outside that span the end colours carry
// on, as QLinearGradient's default pad spread does.
void fillGradient(QPainter& p, const QRectF& area, QPointF from, QPointF to, std::initializer_list<Stop> stops)
{
    QLinearGradient g(from, to);
    for (const Stop& s : stops)
        g.setColorAt(s.at, colour(s.rgb));
    p.fillRect(area, g);
}

// Stop 0 sits on the area's top edge and stop 1 on its bottom edge.
void verticalGradient(QPainter& p, const QRectF& area, std::initializer_list<Stop> stops)
{
    fillGradient(p, area, area.topLeft(), area.bottomLeft(), stops);
}

// Soft round light: full alpha at the centre, fading to clear at radius. It leaves the painter
// with no pen and this gradient as brush; desertDusk never sets a pen itself, so its sun, dunes
// and cactus are drawn without an outline because of this.
void glow(QPainter& p, QPointF centre, double radius, quint32 rgb, int alpha)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0, colour(rgb, alpha));
    g.setColorAt(1, colour(rgb, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

// The area under a curve y(x), down to `bottom`.
QPainterPath underCurve(double width, double bottom, const std::function<double(double)>& y)
{
    // Runs along the curve every 2 pixels up to width + 2, then down to bottom and back to the
    // start, so the fill reaches past the right edge: for width 700 that is 352 curve points, x =
    // 0, 2, … 702.
    QPainterPath path(QPointF(0, bottom));
    for (double x = 0; x <= width + 2; x += 2)
        path.lineTo(x, y(x));
    path.lineTo(width + 2, bottom);
    path.closeSubpath();
    return path;
}

// Every pixel starts white, so any part a banner leaves unpainted shows white.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// ---- the banners ----

QImage oceanWaves(int w, int h)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Each banner has its own fixed seed, so its random placements come out the same on every
    // build.
    Dice dice(2);
    const double horizon = h * 0.5;
    verticalGradient(p, QRectF(0, 0, w, horizon), {{0, 0x6FB4DE}, {1, 0xD6EDF6}});
    // Seven clouds of four overlapping puffs each, placed between x 260 and w − 20 and above
    // horizon − 22, which keeps the left end of the sky clear.
    for (int i = 0; i < 7; ++i) {
        const QPointF at(dice(260, w - 20), dice(8, horizon - 22));
        for (int puff = 0; puff < 4; ++puff)
            glow(p, at + QPointF(dice(-30, 30), dice(-5, 5)), dice(14, 26), 0xFFFFFF, 120);
    }
    verticalGradient(p, QRectF(0, horizon, w, h - horizon), {{0, 0x3C93C4}, {1, 0x0B3558}});
    const quint32 sea[] = {0x4BA3CC, 0x3590BD, 0x2479A8, 0x176492, 0x0F4F7B, 0x0A3D63};
    // Six bands, each filled down to the bottom and painted over the one before, so only a strip
    // of each shows. With h = 130 the horizon is 65 and the bases step by 65 / 6 ≈ 10.8 from 69 to
    // about 123; amplitude grows from 2 to 10 and wavelength from 55 to 195 pixels, so nearer
    // water rolls larger.
    for (int k = 0; k < 6; ++k) {
        const double base = horizon + 4 + k * (h - horizon) / 6.0;
        const double amplitude = 2 + k * 1.6, length = 55 + k * 28, phase = dice(0, 2 * kPi);
        // A main sine plus a smaller one at 0.37 of the wavelength and twice the phase, which
        // breaks up the regular swell.
        auto crest = [&](double x) {
            return base + amplitude * std::sin(2 * kPi * x / length + phase)
                + amplitude * 0.4 * std::sin(2 * kPi * x / (length * 0.37) + phase * 2);
        };
        // Needed on every band: the foam pen set at the end of the previous band would otherwise
        // outline this fill.
        p.setPen(Qt::NoPen);
        p.setBrush(colour(sea[k], 235));
        p.drawPath(underCurve(w, h, crest));
        // The foam traces the same crest as an open line, brighter and thicker for lower bands: k
        // = 5 gives alpha 140 and width 2.25.
        QPainterPath foam;
        foam.moveTo(0, crest(0));
        for (double x = 2; x <= w + 2; x += 2)
            foam.lineTo(x, crest(x));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour(0xFFFFFF, 70 + 14 * k), 1.0 + k * 0.25));
        p.drawPath(foam);
    }
    // Two gulls far off.
    p.setPen(QPen(colour(0x2B4A63, 200), 1.6, Qt::SolidLine, Qt::RoundCap));
    // Fixed pixel positions that do not scale with w or h; each gull is two quadratic arcs meeting
    // at its point.
    for (const QPointF at : {QPointF(560, 22), QPointF(590, 32)}) {
        QPainterPath gull(at + QPointF(-8, 0));
        gull.quadTo(at + QPointF(-4, -5), at);
        gull.quadTo(at + QPointF(4, -5), at + QPointF(8, 0));
        p.drawPath(gull);
    }
    return image;
}

// Draws one leaf centred on at, turned by angle degrees: two cubic curves from the tip at −size to
// the foot at +size, a midrib running on to 1.25 × size as a stalk, and three pairs of side veins
// in the fill darkened by 150. save and restore keep the translation, rotation, pen and brush from
// reaching the caller.
void leaf(QPainter& p, QPointF at, double size, double angle, const QColor& fill)
{
    p.save();
    p.translate(at);
    p.rotate(angle);
    QPainterPath shape(QPointF(0, -size));
    shape.cubicTo(size * 0.9, -size * 0.5, size * 0.7, size * 0.6, 0, size);
    shape.cubicTo(-size * 0.7, size * 0.6, -size * 0.9, -size * 0.5, 0, -size);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(shape);
    // The vein width never drops below 0.8 pixels, so small leaves still show it; from size 14
    // upward it is size / 14.
    p.setPen(QPen(fill.darker(150), std::max(0.8, size / 14)));
    p.drawLine(QPointF(0, -size * 0.85), QPointF(0, size * 1.25));
    for (double t : {-0.4, 0.0, 0.4}) {
        p.drawLine(QPointF(0, size * t), QPointF(size * 0.45, size * (t - 0.3)));
        p.drawLine(QPointF(0, size * t), QPointF(-size * 0.45, size * (t - 0.3)));
    }
    p.restore();
}

QImage autumnLeaves(int w, int h)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillGradient(p, image.rect(), QPointF(0, 0), QPointF(w, h), {{0, 0xFCEFD2}, {0.55, 0xF6D49A}, {1, 0xEAA25A}});
    Dice dice(3);
    const quint32 palette[] = {0xB5381F, 0xD9622B, 0xE89A2C, 0x8C3B1B, 0xC9A13A, 0xA8461E};
    for (int i = 0; i < 90; ++i) {
        // Thicker to the right, leaving room for the name on the left.
        const double x = w * (0.28 + 0.72 * std::sqrt(dice(0, 1)));
        // Leaves grow with x, from 0.74 times the drawn size at 0.28w to 1.1 times at the right
        // edge.
        const double size = dice(6, 15) * (0.6 + 0.5 * x / w);
        // y runs 6 pixels past both edges, so some leaves are cut off by the border.
        leaf(p, QPointF(x, dice(-6, h + 6)), size, dice(0, 360), colour(palette[int(dice(0, 6))], int(dice(180, 245))));
    }
    return image;
}

QImage cityLights(int w, int h)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    verticalGradient(p, image.rect(), {{0, 0x080C26}, {0.7, 0x281D5A}, {1, 0x4A2C6C}});
    Dice dice(4);
    p.setPen(Qt::NoPen);
    // 160 stars in the upper 65% of the height; about one in five takes the second colour.
    for (int i = 0; i < 160; ++i) {
        p.setBrush(colour(dice.chance(0.2) ? 0xFFF2C0 : 0xFFFFFF, int(dice(70, 255))));
        const double r = dice(0.4, 1.3);
        p.drawEllipse(QPointF(dice(0, w), dice(0, h * 0.65)), r, r);
    }
    // The moon: a glow and a disc at a fixed point, with two small darker spots on it.
    glow(p, QPointF(650, 32), 48, 0xF6F1D5, 70);
    p.setBrush(colour(0xF6F1D5));
    p.drawEllipse(QPointF(650, 32), 15, 15);
    p.setBrush(colour(0xDCD5B4, 160));
    p.drawEllipse(QPointF(645, 28), 3, 3);
    p.drawEllipse(QPointF(655, 38), 2, 2);
    // Two rows of buildings, the far one higher and paler.
    p.setRenderHint(QPainter::Antialiasing, false);
    // With antialiasing off, the blocks and windows, all axis-aligned rectangles, keep hard pixel
    // edges. Row 0 is painted first and row 1 over it; each row starts at x = −10 so the left edge
    // is covered and steps on by each block's width until it passes w. Row 1 blocks are drawn 3
    // pixels narrower than their step, leaving gaps.
    for (int row = 0; row < 2; ++row) {
        const QColor wall = colour(row == 0 ? 0x211C4C : 0x0E0C24);
        for (double x = -10; x < w;) {
            const double width = row == 0 ? dice(18, 44) : dice(24, 62);
            const double height = h * (row == 0 ? dice(0.25, 0.52) : dice(0.14, 0.40));
            const QRectF block(x, h - height, width - (row == 0 ? 0 : 3), height);
            p.fillRect(block, wall);
            // About three row 0 blocks in ten get a 2-pixel mast, 8 pixels tall, on their centre.
            if (row == 0 && dice.chance(0.3))
                p.fillRect(QRectF(block.center().x() - 1, block.top() - 8, 2, 8), wall);
            // Windows on an 8-pixel vertical and 7-pixel horizontal grid, lit in 18% of places on
            // row 0 and 34% on row 1; row 1 later covers the lower row 0 windows. The grid stops 6
            // pixels above the bottom.
            for (double wy = block.top() + 5; wy < h - 6; wy += 8)
                for (double wx = block.left() + 4; wx < block.right() - 5; wx += 7)
                    if (dice.chance(row == 0 ? 0.18 : 0.34))
                        p.fillRect(QRectF(wx, wy, 3, 4),
                                   colour(dice.chance(0.8) ? 0xFFD66B : 0x9FD3FF, int(dice(120, 255))));
            x += width;
        }
    }
    return image;
}

QImage desertDusk(int w, int h)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    verticalGradient(p, image.rect(),
                     {{0, 0x2E2452}, {0.35, 0x8C3D6E}, {0.6, 0xE0655A}, {0.8, 0xF6A55A}, {1, 0xFBD48A}});
    // The sun sits at fixed x 560 and 70% of the height, so with h = 130 its centre is at y 91 and
    // the dunes painted afterwards cover its lower part.
    const QPointF sun(560, h * 0.7);
    glow(p, sun, 110, 0xFFD27F, 130);
    p.setBrush(colour(0xFFF0C0));
    p.drawEllipse(sun, 30, 30);
    Dice dice(5);
    const quint32 sand[] = {0xC0683F, 0x8F4630, 0x5A2824};
    // Three dunes, each lower, flatter and darker than the last and painted over it: bases at
    // 0.72h, 0.82h and 0.92h, a main swing of 8, 7 and 6 pixels over a random wavelength of 260 to
    // 420, plus a 3-pixel ripple every 97 pixels.
    for (int k = 0; k < 3; ++k) {
        const double base = h * (0.72 + 0.1 * k), phase = dice(0, 2 * kPi), length = dice(260, 420);
        p.setBrush(colour(sand[k]));
        p.drawPath(underCurve(w, h, [&](double x) {
            return base - (8 - k) * std::sin(2 * kPi * x / length + phase) - 3 * std::sin(2 * kPi * x / 97 + phase);
        }));
    }
    // A cactus on the near dune.
    p.setBrush(colour(0x3A1717));
    // The cactus is placed in pixels near x 656 to 688; its trunk runs from 40 above foot to 4
    // below it, so its base sinks into the near dune. With h = 130 the foot is at 120.9.
    const double foot = h * 0.93;
    p.drawRoundedRect(QRectF(668, foot - 40, 8, 44), 4, 4);
    p.drawRoundedRect(QRectF(656, foot - 28, 6, 16), 3, 3);
    p.drawRoundedRect(QRectF(656, foot - 16, 14, 5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(682, foot - 34, 6, 18), 3, 3);
    p.drawRoundedRect(QRectF(674, foot - 21, 14, 5), 2.5, 2.5);
    return image;
}

QImage brightShapes(int w, int h)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    verticalGradient(p, image.rect(), {{0, 0xFFFFFF}, {1, 0xF1F1F4}});
    // Multiply darkens wherever shapes overlap, like printed inks: over the near-white ground a
    // shape keeps its own colour, while two overlapping inks give a darker mix.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.setPen(Qt::NoPen);
    const quint32 inks[] = {0xE4007C, 0x00A0DC, 0xFFCC00, 0x2B2D6E};
    Dice dice(6);
    for (int i = 0; i < 16; ++i) {
        // Ink follows i % 4 and shape i % 3, so the first twelve shapes pair every ink with every
        // shape; i = 5, for example, is the second ink as a triangle. The fourth ink is drawn at
        // alpha 110 instead of 185.
        const QColor ink = colour(inks[i % 4], i % 4 == 3 ? 110 : 185);
        // Centres start at x 330 and may lie up to 10 pixels beyond the right, top and bottom
        // edges.
        const QPointF at(dice(330, w + 10), dice(-10, h + 10));
        const double size = dice(18, 52);
        p.setBrush(ink);
        p.save();
        p.translate(at);
        p.rotate(dice(0, 90));
        switch (i % 3) {
        case 0: p.drawEllipse(QPointF(0, 0), size, size); break;
        case 1: p.drawRoundedRect(QRectF(-size * 0.8, -size * 0.8, size * 1.6, size * 1.6), 6, 6); break;
        default: p.drawPolygon(QPolygonF({QPointF(0, -size), QPointF(size * 0.9, size * 0.6), QPointF(-size * 0.9, size * 0.6)})); break;
        }
        p.restore();
    }
    // Normal painting again, so the band below is drawn in plain, unmixed colour; each third is
    // one pixel wider than w / 3, so neighbours overlap instead of leaving a seam at the
    // fractional edges.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A band of the three inks along the bottom edge.
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRectF(w * i / 3.0, h - 5, w / 3.0 + 1, 5), colour(inks[i]));
    return image;
}

QImage classicLinen(int w, int h)
{
    // Not from canvas: every pixel is written below, so no white fill is needed.
    QImage image(w, h, QImage::Format_RGB32);
    // Row and column draws come first; grain draws are taken only on pixels where (x + y) % 3 ==
    // 0, so the grain pattern changes with the banner's size.
    Dice dice(7);
    // Threads: each row and each column a little lighter or darker, then a
    // faint grain over all.
    std::vector<int> rows(h), columns(w);
    // int() truncates towards zero, so a row offset is almost always a whole step from −4 to 4,
    // and 0 comes up about twice as often as any other value because both (−1, 0) and [0, 1) give
    // it.
    for (int& r : rows)
        r = int(dice(-5, 5));
    for (int& c : columns)
        c = int(dice(-4, 4));
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // d adds the row, column and grain offsets to the base cream: row −3, column 2 and no
            // grain give d = −1 and the pixel (0xEE, 0xE4, 0xCE). The clamp keeps each channel
            // within 0 to 255.
            const int d = rows[y] + columns[x] + ((x + y) % 3 == 0 ? int(dice(-2, 2)) : 0);
            line[x] = qRgb(std::clamp(0xEF + d, 0, 255), std::clamp(0xE5 + d, 0, 255), std::clamp(0xCF + d, 0, 255));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor gold = colour(0xB08D57);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(gold, 2));
    // The outer rule is 2 pixels wide on whole coordinates, so it covers exactly two pixel rows;
    // the inner 1-pixel rule sits on half coordinates, so antialiasing draws it as one sharp line
    // instead of two faint ones.
    p.drawRect(QRectF(10, 9, w - 20, h - 18));
    p.setPen(QPen(gold, 1));
    p.drawRect(QRectF(15.5, 14.5, w - 31, h - 29));
    // A small diamond at each corner and on the middle of the long sides.
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    // The six diamonds, each 10 pixels across, are centred on the outer rule.
    for (const QPointF at : {QPointF(10, 9), QPointF(w - 10, 9), QPointF(10, h - 9), QPointF(w - 10, h - 9),
                             QPointF(w / 2.0, 9), QPointF(w / 2.0, h - 9)})
        p.drawPolygon(QPolygonF({at + QPointF(0, -5), at + QPointF(5, 0), at + QPointF(0, 5), at + QPointF(-5, 0)}));
    return image;
}

// Draws one pine whose tip is height above ground: a trunk 6% of the height wide and 12% tall in a
// darker green, then three overlapping triangles, each starting 24% lower and spreading wider.
// With height 40 the tiers start 40, 30.4 and 20.8 above ground, with half-widths 6.4, 9.2 and 12.
// It uses whatever pen the caller left set.
void pine(QPainter& p, double x, double ground, double height, const QColor& green)
{
    p.setBrush(green.darker(170));
    p.drawRect(QRectF(x - height * 0.03, ground - height * 0.12, height * 0.06, height * 0.12));
    p.setBrush(green);
    for (int tier = 0; tier < 3; ++tier) {
        const double top = ground - height + tier * height * 0.24, bottom = top + height * 0.5;
        const double half = height * (0.16 + 0.07 * tier);
        p.drawPolygon(QPolygonF({QPointF(x, top), QPointF(x + half, bottom), QPointF(x - half, bottom)}));
    }
}

QImage pineForest(int w, int h)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    verticalGradient(p, image.rect(), {{0, 0xE7F1EC}, {1, 0xB3CFC0}});
    Dice dice(8);
    p.setPen(Qt::NoPen);
    // A far hill under a two-sine ridge around mid-height, painted before the trees.
    p.setBrush(colour(0xA9C4B6));
    const double phase = dice(0, 2 * kPi);
    p.drawPath(underCurve(w, h, [&](double x) {
        return h * 0.5 - 14 * std::sin(2 * kPi * x / 330 + phase) - 6 * std::sin(2 * kPi * x / 110 + phase);
    }));
    const quint32 greens[] = {0x8DB09D, 0x5E8A74, 0x386450, 0x1D3B2C};
    // Four rows, each lower, taller and darker than the last and painted over it. Ground is 0.66h
    // + 6 plus 0.11h a row, so with h = 140 it lies at 98.4 for the first row and 144.6 for the
    // last, below the image's edge, which cuts off those trunks.
    for (int row = 0; row < 4; ++row) {
        const double ground = h * (0.66 + 0.11 * row) + 6, tall = 30 + 9 * row;
        // Mist between the rows.
        QLinearGradient mist(0, ground - tall * 0.6, 0, ground);
        mist.setColorAt(0, colour(0xFFFFFF, 0));
        mist.setColorAt(1, colour(0xFFFFFF, 90));
        // The mist fades in from clear to white over the 60% of a tree height above the ground
        // line and is painted before its row, so it veils the rows already drawn, not this one.
        p.fillRect(QRectF(0, ground - tall * 0.6, w, tall * 0.6 + 2), mist);
        // Spacing is 9 to 20 pixels plus 3 per row, so later rows stand a little farther apart;
        // each tree's ground and height are jittered.
        for (double x = dice(-10, 5); x < w + 10; x += dice(9, 20) + row * 3)
            pine(p, x, ground + dice(-3, 3), tall * dice(0.75, 1.15), colour(greens[row]));
    }
    return image;
}

QImage blueprint(int w, int h)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    verticalGradient(p, image.rect(), {{0, 0x1F548F}, {1, 0x173F70}});
    // The grid is drawn before antialiasing is turned on, so each 1-pixel line covers exactly one
    // pixel column or row; the lines on multiples of 50 are stronger.
    for (int x = 0; x < w; x += 10)
        p.fillRect(QRectF(x, 0, 1, h), colour(0xFFFFFF, x % 50 == 0 ? 60 : 24));
    for (int y = 0; y < h; y += 10)
        p.fillRect(QRectF(0, y, w, 1), colour(0xFFFFFF, y % 50 == 0 ? 60 : 24));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const QPen line(colour(0xFFFFFF, 200), 1.4);
    const QPen thin(colour(0xFFFFFF, 150), 0.9, Qt::DashLine);
    p.setPen(line);
    // A gear.
    const QPointF hub(600, h / 2.0);
    QPolygonF teeth;
    // 48 outline points alternate in pairs between radius 39 and 32: (i / 2) % 2 is 0 for i = 0
    // and 1, 1 for i = 2 and 3, and so on, which makes 12 teeth, each two points wide.
    for (int i = 0; i < 48; ++i) {
        const double a = 2 * kPi * i / 48, r = (i / 2) % 2 ? 32 : 39;
        teeth << hub + QPointF(r * std::cos(a), r * std::sin(a));
    }
    p.drawPolygon(teeth);
    p.drawEllipse(hub, 12, 12);
    p.setPen(thin);
    p.drawLine(hub - QPointF(52, 0), hub + QPointF(52, 0));
    p.drawLine(hub - QPointF(0, 52), hub + QPointF(0, 52));
    // A house front with its measures.
    p.setPen(line);
    // The house's bottom is 14 pixels above the image's bottom; its roof overhangs 8 pixels on
    // each side and peaks 34 above the wall.
    const QRectF house(400, h - 62, 110, 48);
    p.drawRect(house);
    p.drawPolyline(QPolygonF({house.topLeft() + QPointF(-8, 0), QPointF(house.center().x(), house.top() - 34),
                              house.topRight() + QPointF(8, 0)}));
    p.drawRect(QRectF(house.left() + 46, house.bottom() - 30, 18, 30));
    p.drawRect(QRectF(house.left() + 12, house.top() + 10, 22, 16));
    p.drawRect(QRectF(house.right() - 34, house.top() + 10, 22, 16));
    p.setPen(thin);
    const double measure = house.bottom() + 8;
    p.drawLine(QPointF(house.left(), measure), QPointF(house.right(), measure));
    p.setPen(line);
    for (double x : {house.left(), house.right()}) {
        p.drawLine(QPointF(x, measure - 4), QPointF(x, measure + 4));
        p.drawLine(QPointF(x - 3, measure + 3), QPointF(x + 3, measure - 3));
    }
    // Circles on a centre line, as on a drawn part.
    for (int i = 0; i < 3; ++i) {
        // Radii 11, 9 and 7 at y 26, 60 and 94; each circle gets a dashed centre line, then the
        // pen goes back to solid for the next circle.
        const QPointF c(695, 26 + 34 * i);
        p.drawEllipse(c, 11 - 2 * i, 11 - 2 * i);
        p.setPen(thin);
        p.drawLine(c - QPointF(20, 0), c + QPointF(20, 0));
        p.setPen(line);
    }
    p.setPen(thin);
    p.drawLine(QPointF(695, 4), QPointF(695, h - 4));
    // Qt arcs take angles in sixteenths of a degree: this arc starts 20° counter-clockwise from
    // three o'clock and spans 140°.
    p.drawArc(QRectF(250, 18, 120, 120), 16 * 20, 16 * 140);
    return image;
}

// Five petals, each an ellipse above the centre, with the painter turned 72° before each so they
// fill the whole circle. With five-fold symmetry a turn of 0 to 72° already gives every distinct
// orientation, which is the range springBlossom passes.
void blossom(QPainter& p, QPointF at, double size, double turn, quint32 petal)
{
    p.save();
    p.translate(at);
    p.rotate(turn);
    p.setPen(Qt::NoPen);
    p.setBrush(colour(petal, 235));
    for (int i = 0; i < 5; ++i) {
        p.rotate(72);
        p.drawEllipse(QPointF(0, -size * 0.55), size * 0.42, size * 0.55);
    }
    p.setBrush(colour(0xE0527E));
    p.drawEllipse(QPointF(0, 0), size * 0.22, size * 0.22);
    p.restore();
}

QImage springBlossom(int w, int h)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillGradient(p, image.rect(), QPointF(0, 0), QPointF(w, 0), {{0, 0xFDE6EE}, {1, 0xE6D8F4}});
    Dice dice(10);
    for (int i = 0; i < 45; ++i)
        glow(p, QPointF(dice(0, w), dice(0, h)), dice(8, 30), 0xFFFFFF, int(dice(60, 150)));
    // A branch from the right edge, with twigs.
    QPainterPath branch(QPointF(w + 4, 18));
    // The branch starts 4 pixels beyond the right edge and curves in to (420, 60).
    branch.cubicTo(QPointF(660, 40), QPointF(560, 22), QPointF(420, 60));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour(0x5A3A32), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(branch);
    std::vector<QPointF> tips;
    p.setPen(QPen(colour(0x5A3A32), 2.5, Qt::SolidLine, Qt::RoundCap));
    // t runs 0.08, 0.18, … 0.88 along the branch's length, giving nine twigs; with the branch's
    // own end added there are ten tips, each carrying four blossoms.
    for (double t = 0.08; t < 0.95; t += 0.1) {
        const QPointF from = branch.pointAtPercent(t);
        const QPointF to = from + QPointF(dice(-40, 10), dice(-26, 30));
        p.drawLine(from, to);
        tips.push_back(to);
    }
    tips.push_back(branch.pointAtPercent(1.0));
    for (const QPointF& tip : tips)
        for (int i = 0; i < 4; ++i)
            blossom(p, tip + QPointF(dice(-12, 12), dice(-10, 10)), dice(7, 12), dice(0, 72),
                    dice.chance(0.5) ? 0xF49AC1 : 0xF8C8DA);
    // Petals in the air.
    for (int i = 0; i < 14; ++i)
        leaf(p, QPointF(dice(300, w), dice(0, h)), dice(2.5, 4.5), dice(0, 360), colour(0xF49AC1, 200));
    return image;
}

// ---- the themes ----

struct Title {
    const char* Family;
    bool Bold, Italic;
    quint32 Colour;
    // Y and Height are banner pixels; X counts from the frame's left edge, since writeTheme adds
    // kFrameLeft.
    int X, Y, Height;  // X -1: centred over the frame
};

// The heading colours stand on the white page at the size of text: each
// reads there at 4.5:1 or more (ClipartThemesTest holds them to it).
struct DrawnTheme {
    // Number names the folder and files TH<n>, so it must be unique in kThemes or a later theme
    // overwrites an earlier one's files.
    int Number;
    const char* Name;
    const char* Comment;
    const char* KeyWords;
    // Both the drawn picture's height and the banner's FrameTop.
    int BannerHeight;
    // Written 0xRRGGBB and passed through stored before use; the last three become HeadingColors
    // 0, 1 and 2 in ClipartThemeLooks.
    quint32 Outer, Inner, HeadingSeparator, ColumnSeparator, Regular, Small, ESmall;
    // Called with kFrameWidth and BannerHeight.
    QImage (*Draw)(int width, int height);
    Title Caption;  // the text layer "My Website"
};

// The table's order is the order in which themes are written and in which ClipartThemeLooks
// returns them.
const DrawnTheme kThemes[] = {
    {2, "Ocean Waves", "Rolling blue waves under a bright summer sky.", "sea ocean waves blue water summer", 130,
     0xE2F0F6, 0x1F5F8B, 0x2F8FC0, 0xA9CFE2, 0x0C3A5E, 0x1F6F9F, 0x2C7AA2, oceanWaves,
     {"DejaVu Serif", true, false, 0x0C3A5E, 24, 12, 44}},
    {3, "Autumn Leaves", "Falling leaves in warm reds, oranges and golds.", "autumn fall leaves orange warm", 120,
     0xF4E7D0, 0x8C3B1B, 0xD9622B, 0xE6CFAE, 0x8C3B1B, 0xB5461F, 0x7A5A2A, autumnLeaves,
     {"DejaVu Serif", true, true, 0x6B2A0E, 24, 30, 48}},
    {4, "City Lights", "A city skyline at night under the stars.", "city night skyline stars lights dark", 140,
     0xD4D1EA, 0x3C3870, 0x6A5ACD, 0xC9C6E6, 0x2A1F5E, 0x4B3D99, 0x5A5A78, cityLights,
     {"DejaVu Sans", true, false, 0xFFD66B, 24, 14, 40}},
    {5, "Desert Dusk", "Sand dunes and a cactus as the sun goes down.", "desert sunset dunes sand dusk", 130,
     0xF3E2C7, 0x8F4630, 0xE0655A, 0xE8CFAE, 0x8F4630, 0xB8455C, 0x5A2824, desertDusk,
     {"DejaVu Serif", true, false, 0xFFF3DC, 24, 14, 44}},
    {6, "Bright Shapes", "Bold overlapping shapes in magenta, cyan and yellow.", "modern shapes bold bright colourful", 110,
     0xECECEF, 0x2B2D6E, 0xE4007C, 0xD0D0D8, 0xE4007C, 0x0079AD, 0x2B2D6E, brightShapes,
     {"DejaVu Sans", true, false, 0x2B2D6E, 24, 26, 50}},
    {7, "Classic Linen", "Cream linen framed in gold, for a quiet and formal look.", "classic formal linen gold cream", 110,
     0xD8CCB2, 0x8A7250, 0xB08D57, 0xD8CCB2, 0x5B4630, 0x7D6440, 0x6E5B3E, classicLinen,
     {"DejaVu Serif", false, true, 0x5B4630, -1, 26, 54}},
    {8, "Pine Forest", "Rows of pines in the morning mist.", "forest pines trees green mist nature", 140,
     0xDBE6DE, 0x2F5A45, 0x4F8A6C, 0xBCD0C4, 0x1D3B2C, 0x2F5A45, 0x457C60, pineForest,
     {"DejaVu Sans", true, false, 0x1D3B2C, 24, 12, 40}},
    {9, "Blueprint", "Technical drawings on blueprint paper.", "blueprint technical drawing engineering blue", 120,
     0xDBE5F1, 0x1D4E89, 0x3A78C2, 0xA9C2E0, 0x1D4E89, 0x2F6DB5, 0x3A5F8A, blueprint,
     {"DejaVu Sans Mono", true, false, 0xFFFFFF, 24, 22, 42}},
    {10, "Spring Blossom", "A flowering branch on soft pink and lavender.", "spring blossom flowers pink cherry", 120,
     0xF8E9F0, 0xB04A7C, 0xE58AB3, 0xEFCFE0, 0x8A2A5A, 0xB04A7C, 0x7A4A8A, springBlossom,
     {"DejaVu Serif", true, true, 0x8A2A5A, 24, 24, 50}},
};

// WriteOnly truncates an existing file; success needs the open, a write of every byte and the
// flush, and a failure after opening leaves whatever was already written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush())
        return true;
    std::fprintf(stderr, "kavro_make_qrm: cannot write %s\n", qPrintable(path));
    return false;
}

bool writeTheme(const DrawnTheme& t, const QString& parent)
{
    const QString number = QString::number(t.Number);
    const QString folder = parent + QStringLiteral("/TH") + number;
    // mkpath creates the parent, the theme folder and OrigPics in one step and also succeeds when
    // they already exist.
    if (!QDir().mkpath(folder + QStringLiteral("/OrigPics"))) {
        std::fprintf(stderr, "kavro_make_qrm: cannot make %s\n", qPrintable(folder));
        return false;
    }
    TThemeBanner banner;
    banner.Colors = {stored(t.Outer),   stored(t.Inner),   stored(t.HeadingSeparator), stored(t.ColumnSeparator),
                     stored(t.Regular), stored(t.Small), stored(t.ESmall)};
    banner.Texts = {QString::fromUtf8(t.Name), QStringLiteral("Kavro"),
                    QStringLiteral("Made for Kavro; free to use in any website."), QString(),
                    QString::fromUtf8(t.Comment), QString::fromUtf8(t.KeyWords)};
    banner.FrameTop = t.BannerHeight;

    // The picture fills the banner area: the frame's width, down to its top.
    const QByteArray original = SavePng(t.Draw(kFrameWidth, t.BannerHeight), 9);
    TBannerLayer picture;
    picture.Pos = QPoint(kFrameLeft, 0);
    picture.Picture = std::make_unique<TThemePictureItem>();
    picture.Picture->PictureID = QStringLiteral("1");
    picture.Picture->PicFormat = QStringLiteral(".png");
    picture.Picture->OriginalPicFormat = QStringLiteral(".png");
    picture.Picture->OriginalPicture = original;
    banner.Layers.push_back(std::move(picture));
    // The indices 1 and 2 used with RefreshLayer and banner.Layers below are the places these two
    // pushes take; inserting a layer before them shifts both.
    RefreshLayer(banner, 1);

    TBannerLayer name;
    name.Text = std::make_unique<TThemeTextItem>();
    name.Text->Text = QStringLiteral("My Website");
    name.Text->Font.setFamily(QString::fromUtf8(t.Caption.Family));
    name.Text->Font.setBold(t.Caption.Bold);
    name.Text->Font.setItalic(t.Caption.Italic);
    name.Text->FontColor = stored(t.Caption.Colour);
    name.Text->Height = t.Caption.Height;
    // std::max turns X −1 into 0, so a centred caption is first placed at the frame's left edge.
    name.Pos = QPoint(kFrameLeft + std::max(0, t.Caption.X), t.Caption.Y);
    name.Size = QSize(0, t.Caption.Height);
    banner.Layers.push_back(std::move(name));
    RefreshLayer(banner, 2);
    TBannerLayer& drawn = banner.Layers[2];
    // Centring reads drawn.Size after RefreshLayer, so it must stay after that call: with a
    // 700-pixel frame and a layer 300 pixels wide, the caption moves to kFrameLeft + 200.
    if (t.Caption.X < 0)
        drawn.Pos.setX(kFrameLeft + (kFrameWidth - drawn.Size.width()) / 2);

    // A built-in theme is not "modified": no website has generated from it.
    TXmlDocument document;
    // The serialised document is read back so the Modified attribute can be set on its root before
    // saving.
    if (!document.LoadFromBytes(WriteThemeDocument(banner)))
        return false;
    document.DocumentElement()->SetAttribute(QStringLiteral("Modified"), "n");
    const QString th = folder + QStringLiteral("/TH") + number;
    // && stops at the first failed write, leaving earlier files in place. pic1.png is the picture
    // layer's refreshed bitmap, OrigPics/pic1.png the untouched original, and the flattened banner
    // is a JPEG at quality 100.
    return writeFile(th + QStringLiteral(".xml"), document.SaveToBytes())
        && writeFile(th + QStringLiteral(".jpg"), SaveJpeg(FlattenBanner(banner), 100))
        && writeFile(folder + QStringLiteral("/pic1.png"), SavePng(banner.Layers[1].Bitmap, 9))
        && writeFile(folder + QStringLiteral("/OrigPics/pic1.png"), original);
}

} // namespace

// Same table, same order and same stored conversion as writeTheme, so these colours match the
// written theme documents.
std::vector<TClipartThemeLook> ClipartThemeLooks()
{
    std::vector<TClipartThemeLook> looks;
    for (const DrawnTheme& t : kThemes) {
        TClipartThemeLook look;
        look.Number = t.Number;
        look.Name = QString::fromUtf8(t.Name);
        look.Look.PageAreaColor = stored(t.Outer);
        look.Look.InnerBorderColor = stored(t.Inner);
        look.Look.HeadingSeparatorColor = stored(t.HeadingSeparator);
        look.Look.ColumnSeparatorColor = stored(t.ColumnSeparator);
        look.Look.HeadingColors[0] = stored(t.Regular);
        look.Look.HeadingColors[1] = stored(t.Small);
        look.Look.HeadingColors[2] = stored(t.ESmall);
        looks.push_back(look);
    }
    return looks;
}

// Writes themes in table order and stops at the first one that fails, leaving the folders already
// written.
bool WriteClipartThemes(const QString& folder)
{
    for (const DrawnTheme& theme : kThemes)
        if (!writeTheme(theme, folder))
            return false;
    return true;
}

} // namespace kavro::tools
