/*
 * Decodes JPEG 2000 from memory with OpenJPEG. A read-only stream over the byte array is fed to
 * the library through three callbacks, and the header gives the size. Only when that size is
 * within the pixel ceiling and the caller's bound is the picture decoded and its components
 * mapped, pixel by pixel, into an RGB32 or ARGB32 image. Both public functions go through one
 * decode function; the size query stops after the header.
 */
#include "platform/picture/Jpeg2000.h"

#include "platform/picture/PictureFormat.h"
#include "platform/picture/PictureLimits.h"

#include <openjpeg.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace kavro {

namespace {

// Largest picture decoded, in pixels, so a forged header cannot make us
// allocate gigabytes.
constexpr qint64 kMaxPixels = picturelimit::kMaxPixels;

// The read position over the caller's bytes, shared by the three callbacks; pos stays within
// 0..size.
struct MemorySource {
    const char* data;
    qint64 size;
    qint64 pos;
};

OPJ_SIZE_T readFn(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* src = static_cast<MemorySource*>(user);
    const qint64 left = src->size - src->pos;
    // At the end of the data OpenJPEG expects (OPJ_SIZE_T)-1, not zero, as the sign that the
    // stream is over.
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const qint64 n = std::min<qint64>(left, qint64(count));
    std::memcpy(buffer, src->data + src->pos, size_t(n));
    src->pos += n;
    return OPJ_SIZE_T(n);
}

OPJ_OFF_T skipFn(OPJ_OFF_T count, void* user)
{
    auto* src = static_cast<MemorySource*>(user);
    // A skip past either end stops there and reports only the distance moved: skipping 50 from
    // position 90 in 100 bytes moves to 100 and returns 10.
    const qint64 target = std::clamp<qint64>(src->pos + count, 0, src->size);
    const qint64 moved = target - src->pos;
    src->pos = target;
    return moved;
}

OPJ_BOOL seekFn(OPJ_OFF_T pos, void* user)
{
    auto* src = static_cast<MemorySource*>(user);
    // A seek outside the data fails without moving.
    if (pos < 0 || pos > src->size)
        return OPJ_FALSE;
    src->pos = pos;
    return OPJ_TRUE;
}

// Messages are dropped; a failure shows only as a null image or an invalid size.
void quietFn(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// Sample of component c at picture pixel (x, y), scaled to 0..255.
int sample8(const opj_image_comp_t& c, const opj_image_t& img, int x, int y)
{
    // Maps the picture pixel onto the component's possibly subsampled grid: with dx 2 and both
    // origins 0, picture column 5 reads component column 2. The clamp keeps edge pixels inside the
    // component.
    int cx = int((img.x0 + OPJ_UINT32(x)) / c.dx) - int(c.x0);
    int cy = int((img.y0 + OPJ_UINT32(y)) / c.dy) - int(c.y0);
    cx = std::clamp(cx, 0, int(c.w) - 1);
    cy = std::clamp(cy, 0, int(c.h) - 1);
    qint64 v = c.data[qint64(cy) * c.w + cx];
    // Signed samples are shifted up by half their range so they start at 0.
    if (c.sgnd)
        v += qint64(1) << (c.prec - 1);
    // Wider samples keep their top 8 bits, so a 12-bit 4095 becomes 255; narrower ones are
    // stretched, so a 4-bit 15 becomes 255 and 8 becomes 136.
    if (c.prec > 8)
        v >>= (c.prec - 8);
    else if (c.prec < 8)
        v = v * 255 / ((qint64(1) << c.prec) - 1);
    return int(std::clamp<qint64>(v, 0, 255));
}

int clamp255(double v)
{
    // Rounds to the nearest integer and clamps: 254.6 gives 255 and -3.2 gives 0.
    return std::clamp(int(v + 0.5), 0, 255);
}

} // namespace

namespace {

// The decode, or only its header's size when `headerSize` is given.
QImage decode(const QByteArray& data, QSize maxSize, QSize* headerSize)
{
    // The leading bytes choose the JP2 box format or the bare codestream; anything else is not
    // decoded here.
    const TPictureFormat format = DetectPictureFormat(data);
    OPJ_CODEC_FORMAT codecFormat;
    if (format == TPictureFormat::Jpeg2000)
        codecFormat = OPJ_CODEC_JP2;
    else if (format == TPictureFormat::Jpeg2000Codestream)
        codecFormat = OPJ_CODEC_J2K;
    else
        return {};

    MemorySource source{data.constData(), data.size(), 0};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(codecFormat));
    if (!stream || !codec)
        return {};
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(data.size()));
    opj_stream_set_read_function(stream.get(), readFn);
    opj_stream_set_skip_function(stream.get(), skipFn);
    opj_stream_set_seek_function(stream.get(), seekFn);
    opj_set_error_handler(codec.get(), quietFn, nullptr);
    opj_set_warning_handler(codec.get(), quietFn, nullptr);
    opj_set_info_handler(codec.get(), quietFn, nullptr);

    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params))
        return {};

    opj_image_t* raw = nullptr;
    // A failed header read may still have produced an image, destroyed here since no owner holds
    // it yet.
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        if (raw)
            opj_image_destroy(raw);
        return {};
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    const qint64 width = qint64(image->x1) - image->x0;
    const qint64 height = qint64(image->y1) - image->y0;
    if (width <= 0 || height <= 0 || image->numcomps == 0)
        return {};
    // The size query ends here, before any limit; a size beyond int leaves headerSize as the
    // caller set it.
    if (headerSize) {
        if (width <= INT_MAX && height <= INT_MAX)
            *headerSize = QSize(int(width), int(height));
        return {};
    }
    // Checked from the header alone, before opj_decode allocates the component planes.
    if (width * height > kMaxPixels)
        return {};
    if (maxSize.isValid() && (width > maxSize.width() || height > maxSize.height()))
        return {};
    if (!opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        return {};
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        // These checks guard sample8: a zero dx or dy would divide by zero, a zero precision would
        // divide by zero when stretching, and a precision beyond 31 would shift out of range.
        if (!c.data || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec == 0 ||
            c.prec > 31)
            return {};
    }

    const int n = int(image->numcomps);
    const bool colour = n >= 3;
    int alphaIndex = -1;
    for (int i = 0; i < n; ++i)
        if (image->comps[i].alpha)
            alphaIndex = i;
    // Without a flag, two or four components are read as grey or colour plus alpha, with the last
    // one as alpha. In a colour picture the first three are colour, so an alpha flag among them is
    // set aside: three components with the second flagged give no alpha.
    if (alphaIndex < 0 && (n == 2 || n == 4))
        alphaIndex = n - 1;
    if (colour && alphaIndex >= 0 && alphaIndex < 3)
        alphaIndex = -1;
    // Only YCbCr is converted below; every other colour space is taken as RGB.
    const bool ycc = colour && image->color_space == OPJ_CLRSPC_SYCC;

    QImage out(int(width), int(height),
               alphaIndex >= 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A null image here means the pixel buffer could not be allocated.
    if (out.isNull())
        return {};
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int r, g, b;
            if (colour) {
                r = sample8(image->comps[0], *image, x, y);
                g = sample8(image->comps[1], *image, x, y);
                b = sample8(image->comps[2], *image, x, y);
                if (ycc) {
                    // Full-range YCbCr to RGB: Y at 128 with Cb and Cr at 128 gives grey 128.
                    const double yy = r, cb = g - 128.0, cr = b - 128.0;
                    r = clamp255(yy + 1.402 * cr);
                    g = clamp255(yy - 0.344136 * cb - 0.714136 * cr);
                    b = clamp255(yy + 1.772 * cb);
                }
            } else {
                r = g = b = sample8(image->comps[0], *image, x, y);
            }
            const int a = alphaIndex >= 0 ? sample8(image->comps[alphaIndex], *image, x, y) : 255;
            line[x] = qRgba(r, g, b, a);
        }
    }
    return out;
}

} // namespace

QImage DecodeJpeg2000(const QByteArray& data, QSize maxSize)
{
    return decode(data, maxSize, nullptr);
}

QSize Jpeg2000Size(const QByteArray& data)
{
    // A default QSize is invalid, and it stays so when the header cannot be read.
    QSize size;
    decode(data, QSize(), &size);
    return size;
}

} // namespace kavro
