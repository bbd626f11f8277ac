// Pictures and their encoded bytes in memory streams, for tests.
#pragma once

#include "base/Stream.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <random>

namespace kavro::test {

inline TMemoryStream StreamOf(const QByteArray& bytes)
{
    TMemoryStream s;
    s.WriteBuffer(bytes.constData(), bytes.size());
    s.SetPosition(0);
    return s;
}

inline QByteArray BytesOf(TMemoryStream& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.GetSize()));
}

// A picture of one colour.
inline QImage Solid(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Smooth shading, fine texture, sharp-edged shapes and grain: enough of a
// photograph to show ringing, blur and shifts.
inline QImage PhotographLike(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double r = 120 + 80 * std::sin(x / 37.0) * std::cos(y / 23.0);
            double g = 90 + 0.4 * x + 30 * std::sin((x + y) / 5.0);
            double b = 60 + 0.5 * y;
            const double dx = x - w * 0.6, dy = y - h * 0.4;
            if (dx * dx + dy * dy < (h / 5.0) * (h / 5.0)) {
                r = 240;
                g = 230;
                b = 20;
            }
            if (x > w / 5 && x < w / 3 && y > h / 2)
                r = g = b = 15;
            auto c = [&](double v) { return std::clamp(int(v) + grain(rng), 0, 255); };
            img.setPixel(x, y, qRgb(c(r), c(g), c(b)));
        }
    return img;
}

// PSNR in dB over the colour channels of the reference, against the same
// size of `picture` from `at` (higher is closer; 99 for the same pixels).
inline double Psnr(const QImage& picture, const QImage& reference, QPoint at = QPoint(0, 0))
{
    double sum = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb p = picture.pixel(at.x() + x, at.y() + y), q = reference.pixel(x, y);
            const int d[3] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
            for (int v : d)
                sum += double(v) * v;
        }
    const double mse = sum / (3.0 * reference.width() * reference.height());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace kavro::test
