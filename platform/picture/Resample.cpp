#include "platform/picture/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kavro {

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = M_PI * x;
    return std::sin(px) / px;
}

double filterValue(TResampleFilter filter, double x)
{
    x = std::fabs(x);
    switch (filter) {
    case TResampleFilter::Lanczos3: return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
    case TResampleFilter::Bilinear: return x < 1.0 ? 1.0 - x : 0.0;
    case TResampleFilter::Nearest: break;
    }
    return x < 0.5 ? 1.0 : 0.0;
}

double filterSupport(TResampleFilter filter)
{
    switch (filter) {
    case TResampleFilter::Lanczos3: return 3.0;
    case TResampleFilter::Bilinear: return 1.0;
    case TResampleFilter::Nearest: break;
    }
    return 0.5;
}

// The source pixels and fixed-point weights that make one destination pixel
// along one axis.
struct Contributions {
    std::vector<int> start;   // first source index per destination index
    std::vector<int> count;   // number of taps per destination index
    int stride = 0;           // taps reserved per destination index
    std::vector<int16_t> weights;
};

Contributions contributions(int srcSize, int dstSize, TResampleFilter filter)
{
    Contributions c;
    c.start.resize(dstSize);
    c.count.resize(dstSize);
    const double scale = double(srcSize) / dstSize;
    const double widen = std::max(scale, 1.0);
    const double support = filterSupport(filter) * widen;
    c.stride = int(std::ceil(support * 2)) + 2;
    c.weights.assign(size_t(dstSize) * c.stride, 0);
    std::vector<double> w(c.stride);
    for (int i = 0; i < dstSize; ++i) {
        const double centre = (i + 0.5) * scale;
        int first = std::max(int(std::floor(centre - support + 0.5)), 0);
        int last = std::min(int(std::floor(centre + support + 0.5)), srcSize); // exclusive
        if (filter == TResampleFilter::Nearest) {
            first = std::min(int(centre), srcSize - 1);
            last = first + 1;
        }
        last = std::min(last, first + c.stride);
        double sum = 0;
        for (int s = first; s < last; ++s) {
            w[s - first] = filter == TResampleFilter::Nearest
                               ? 1.0
                               : filterValue(filter, (s + 0.5 - centre) / widen);
            sum += w[s - first];
        }
        if (sum == 0) { // cannot happen for these filters, but never divide by it
            first = std::min(int(centre), srcSize - 1);
            last = first + 1;
            w[0] = sum = 1.0;
        }
        // Fixed-point weights that add up to exactly one, the rounding error
        // going to the largest weight.
        int16_t* out = &c.weights[size_t(i) * c.stride];
        int total = 0, biggest = 0;
        for (int s = 0; s < last - first; ++s) {
            out[s] = int16_t(std::lround(w[s] / sum * kWeightOne));
            total += out[s];
            if (out[s] > out[biggest])
                biggest = s;
        }
        out[biggest] = int16_t(out[biggest] + (kWeightOne - total));
        c.start[i] = first;
        c.count[i] = last - first;
    }
    return c;
}

inline uint8_t clampByte(int32_t v)
{
    v = (v + (kWeightOne / 2)) >> kWeightBits;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Rows of bytes (4 per pixel) resampled vertically: every destination row
// is a weighted sum of whole source rows, which the compiler vectorises.
void resampleVertical(const QImage& src, QImage& dst, const Contributions& c)
{
    const int bytesPerRow = src.width() * 4;
    std::vector<int32_t> acc(static_cast<size_t>(bytesPerRow));
    for (int y = 0; y < dst.height(); ++y) {
        int32_t* __restrict a = acc.data();
        std::fill(acc.begin(), acc.end(), 0);
        const int16_t* w = &c.weights[size_t(y) * c.stride];
        for (int t = 0; t < c.count[y]; ++t) {
            const uint8_t* __restrict s = src.constScanLine(c.start[y] + t);
            const int32_t wt = w[t];
            for (int i = 0; i < bytesPerRow; ++i)
                a[i] += wt * s[i];
        }
        uint8_t* __restrict d = dst.scanLine(y);
        for (int i = 0; i < bytesPerRow; ++i)
            d[i] = clampByte(a[i]);
    }
}

void resampleHorizontal(const QImage& src, QImage& dst, const Contributions& c)
{
    for (int y = 0; y < dst.height(); ++y) {
        const uint8_t* s = src.constScanLine(y);
        uint8_t* d = dst.scanLine(y);
        for (int x = 0; x < dst.width(); ++x) {
            const int16_t* w = &c.weights[size_t(x) * c.stride];
            const uint8_t* p = s + size_t(c.start[x]) * 4;
            int32_t b0 = 0, b1 = 0, b2 = 0, b3 = 0;
            for (int t = 0; t < c.count[x]; ++t, p += 4) {
                const int32_t wt = w[t];
                b0 += wt * p[0];
                b1 += wt * p[1];
                b2 += wt * p[2];
                b3 += wt * p[3];
            }
            d[0] = clampByte(b0);
            d[1] = clampByte(b1);
            d[2] = clampByte(b2);
            d[3] = clampByte(b3);
            d += 4;
        }
    }
}

// Premultiplied pixels may come out of a filter with negative lobes with a
// colour above their alpha; keep them valid.
void clampPremultiplied(QImage& img)
{
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            line[x] = qRgba(std::min(qRed(p), a), std::min(qGreen(p), a), std::min(qBlue(p), a), a);
        }
    }
}

} // namespace

QImage ResamplePicture(const QImage& source, int width, int height, TResampleFilter filter)
{
    if (source.isNull())
        return {};
    width = std::max(width, 1);
    height = std::max(height, 1);
    const bool alpha = source.hasAlphaChannel();
    const QImage::Format work = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage src = source.convertToFormat(work);
    if (src.width() == width && src.height() == height)
        return alpha ? src.convertToFormat(QImage::Format_ARGB32) : src;

    const Contributions cx = contributions(src.width(), width, filter);
    const Contributions cy = contributions(src.height(), height, filter);

    // The vertical pass works on whole rows and is far cheaper per tap than
    // the horizontal one, so run it first unless that makes a larger
    // intermediate picture for the horizontal pass to walk through.
    const double verticalFirst = double(height) * src.width() * cy.stride / 4.0 +
                                 double(height) * width * cx.stride;
    const double horizontalFirst = double(src.height()) * width * cx.stride +
                                   double(height) * width * cy.stride / 4.0;
    QImage out(width, height, work);
    if (out.isNull())
        return {};
    if (verticalFirst <= horizontalFirst) {
        QImage mid(src.width(), height, work);
        if (mid.isNull())
            return {};
        resampleVertical(src, mid, cy);
        resampleHorizontal(mid, out, cx);
    } else {
        QImage mid(width, src.height(), work);
        if (mid.isNull())
            return {};
        resampleHorizontal(src, mid, cx);
        resampleVertical(mid, out, cy);
    }
    if (!alpha)
        return out;
    clampPremultiplied(out);
    return out.convertToFormat(QImage::Format_ARGB32);
}

} // namespace kavro
