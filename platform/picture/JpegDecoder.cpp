#include "platform/picture/JpegDecoder.h"

#include "platform/picture/PictureOps.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace kavro {

namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 pixels are B, G, R, X bytes in memory");

// libjpeg reports errors through a callback that must not return: it jumps
// back to the one place that called into the library, with the reason.
struct Failure {
    jpeg_error_mgr pub; // first: libjpeg sees only this
    std::jmp_buf jump;
    TPictureRefusal refusal = TPictureRefusal::Unreadable;
};

[[noreturn]] void fail(j_common_ptr c, TPictureRefusal why)
{
    auto* failure = reinterpret_cast<Failure*>(c->err);
    failure->refusal = why;
    std::longjmp(failure->jump, 1);
}

void errorExit(j_common_ptr c)
{
    fail(c, TPictureRefusal::Unreadable);
}

// Warnings (a damaged stretch, a scan out of order) are not fatal: the
// picture shows what could be read of it, as other readers do.
void quiet(j_common_ptr) {}

// Called before every row of blocks the decoder reads, and before each new
// scan's first: counts the scans and the blocks their passes visit, and
// stops the decoder once they are more than any real picture needs.
struct Guard {
    jpeg_progress_mgr pub; // first: libjpeg sees only this
    int scan = 0;
    int64_t blocks = 0;
    int64_t allowedBlocks = 0;
    const std::atomic<bool>* cancel = nullptr;
};

void progress(j_common_ptr c)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    auto* guard = reinterpret_cast<Guard*>(c->progress);
    if (guard->cancel && guard->cancel->load(std::memory_order_relaxed))
        fail(c, TPictureRefusal::Cancelled);
    if (d->input_scan_number == guard->scan)
        return;
    guard->scan = d->input_scan_number;
    if (guard->scan > picturelimit::kMaxScans)
        fail(c, TPictureRefusal::TooManyPasses);
    for (int i = 0; i < d->comps_in_scan; ++i)
        guard->blocks += int64_t(d->cur_comp_info[i]->width_in_blocks) * d->cur_comp_info[i]->height_in_blocks;
    if (guard->blocks > guard->allowedBlocks)
        fail(c, TPictureRefusal::TooManyPasses);
}

// The EXIF orientation (1..8) in the first APP1 "Exif" marker; 1 without one.
int exifOrientation(j_decompress_ptr d)
{
    for (jpeg_saved_marker_ptr m = d->marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        const JOCTET* tiff = m->data + 6;
        const size_t size = m->data_length - 6;
        if (size < 8)
            return 1;
        const bool little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
            return 1;
        auto u16 = [&](size_t at) {
            return little ? uint32_t(tiff[at] | tiff[at + 1] << 8) : uint32_t(tiff[at] << 8 | tiff[at + 1]);
        };
        auto u32 = [&](size_t at) {
            return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
        };
        if (u16(2) != 42)
            return 1;
        const size_t ifd = u32(4);
        if (ifd > size - 2)
            return 1;
        const uint32_t entries = u16(ifd);
        for (uint32_t i = 0; i < entries; ++i) {
            const size_t entry = ifd + 2 + size_t(i) * 12;
            if (entry + 12 > size)
                break;
            if (u16(entry) == 0x0112) {
                const uint32_t value = u16(entry + 8);
                return value >= 1 && value <= 8 ? int(value) : 1;
            }
        }
        return 1;
    }
    return 1;
}

// Orientations 5 to 8 turn the picture a quarter.
bool transposes(int orientation)
{
    return orientation >= 5;
}

// The picture as the camera meant it to be seen, as Qt's readers show it.
QImage oriented(const QImage& img, int orientation)
{
    auto clockwise = [](const QImage& p) { return RotatePicture(p, -90, false, Qt::white); };
    switch (orientation) {
    case 2: return img.mirrored(true, false);
    case 3: return img.mirrored(true, true);
    case 4: return img.mirrored(false, true);
    case 5: return clockwise(img.mirrored(false, true));
    case 6: return clockwise(img);
    case 7: return clockwise(img.mirrored(true, false));
    case 8: return RotatePicture(img, 90, false, Qt::white);
    default: return img;
    }
}

// One decode. Every step that calls into libjpeg runs inside run(), whose
// frame holds nothing to destroy: a failure jumps straight back to it.
class Job {
public:
    Job(const QByteArray& data, const TDecodeLimits& limits) : data_(data), limits_(limits)
    {
        d_.err = jpeg_std_error(&failure_.pub);
        failure_.pub.error_exit = errorExit;
        failure_.pub.output_message = quiet;
        guard_.pub.progress_monitor = progress;
        guard_.cancel = limits.Cancel;
    }
    ~Job()
    {
        if (created_)
            jpeg_destroy_decompress(&d_);
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // False when the decoder failed, with Refusal() saying why.
    bool Run(bool headerOnly)
    {
        if (setjmp(failure_.jump))
            return false;
        steps(headerOnly);
        return true;
    }

    TPictureRefusal Refusal() const { return failure_.refusal; }
    int Orientation() const { return orientation_; }
    QSize FullSize() const { return fullSize_; }
    QImage& Picture() { return picture_; }
    const std::vector<JSAMPROW>& Rows() const { return rows_; }

private:
    void steps(bool headerOnly)
    {
        jpeg_create_decompress(&d_);
        created_ = true;
        d_.progress = &guard_.pub;
        jpeg_mem_src(&d_, reinterpret_cast<const unsigned char*>(data_.constData()),
                     static_cast<unsigned long>(data_.size()));
        jpeg_save_markers(&d_, JPEG_APP0 + 1, 0xFFFF);
        if (jpeg_read_header(&d_, TRUE) != JPEG_HEADER_OK)
            fail(reinterpret_cast<j_common_ptr>(&d_), TPictureRefusal::Unreadable);
        orientation_ = exifOrientation(&d_);
        const int w = int(d_.image_width), h = int(d_.image_height);
        fullSize_ = transposes(orientation_) ? QSize(h, w) : QSize(w, h);
        if (int64_t(w) * h > picturelimit::kMaxPixels)
            fail(reinterpret_cast<j_common_ptr>(&d_), TPictureRefusal::TooLarge);
        if (limits_.MaxSize.isValid() && !FitsEitherWay(fullSize_, limits_.MaxSize))
            fail(reinterpret_cast<j_common_ptr>(&d_), TPictureRefusal::TooLarge);
        if (headerOnly)
            return;

        // The first scan's header has been read: the components' sizes in
        // blocks are known, and so is what the passes may cost at most.
        int64_t blocks = 0;
        for (int i = 0; i < d_.num_components; ++i)
            blocks += int64_t(d_.comp_info[i].width_in_blocks) * d_.comp_info[i].height_in_blocks;
        guard_.allowedBlocks = blocks * picturelimit::kMaxPasses;

        d_.scale_num = unsigned(std::clamp(limits_.Eighths, 1, 8));
        d_.scale_denom = 8;
        const bool cmyk = d_.jpeg_color_space == JCS_CMYK || d_.jpeg_color_space == JCS_YCCK;
        d_.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
        jpeg_start_decompress(&d_); // a progressive file's scans are all read here
        picture_ = QImage(int(d_.output_width), int(d_.output_height), QImage::Format_RGB32);
        if (picture_.isNull())
            fail(reinterpret_cast<j_common_ptr>(&d_), TPictureRefusal::TooLarge);
        rows_.resize(std::max(d_.rec_outbuf_height, 1));
        while (d_.output_scanline < d_.output_height) {
            const int first = int(d_.output_scanline);
            const int count = std::min(int(rows_.size()), int(d_.output_height) - first);
            for (int i = 0; i < count; ++i)
                rows_[size_t(i)] = picture_.scanLine(first + i);
            jpeg_read_scanlines(&d_, rows_.data(), JDIMENSION(count));
            if (cmyk)
                for (int i = 0; i < count; ++i)
                    cmykToRgb(picture_.scanLine(first + i), picture_.width());
        }
        jpeg_finish_decompress(&d_);
    }

    // CMYK as Adobe writes it (inverted), in place: four bytes a pixel in,
    // an RGB32 pixel out. The same conversion as Qt's reader.
    static void cmykToRgb(uchar* line, int width)
    {
        auto* out = reinterpret_cast<QRgb*>(line);
        for (int i = 0; i < width; ++i, line += 4) {
            const int k = line[3];
            out[i] = qRgb(k * line[0] / 255, k * line[1] / 255, k * line[2] / 255);
        }
    }

    const QByteArray& data_;
    const TDecodeLimits limits_; // a copy: the header read passes a temporary
    jpeg_decompress_struct d_{};
    Failure failure_;
    Guard guard_;
    bool created_ = false;
    int orientation_ = 1;
    QSize fullSize_;
    QImage picture_;
    std::vector<JSAMPROW> rows_;
};

} // namespace

TPictureHeader ReadJpegHeader(const QByteArray& data)
{
    Job job(data, TDecodeLimits{});
    TPictureHeader header;
    header.Format = TPictureFormat::Jpeg;
    const bool read = job.Run(true);
    header.Size = job.FullSize();
    header.Refusal = read ? TPictureRefusal::None : job.Refusal();
    return header;
}

TDecodedPicture DecodeJpeg(const QByteArray& data, const TDecodeLimits& limits)
{
    TDecodedPicture decoded;
    decoded.Format = TPictureFormat::Jpeg;
    Job job(data, limits);
    const bool read = job.Run(false);
    decoded.FullSize = job.FullSize();
    if (!read) {
        decoded.Refusal = job.Refusal();
        return decoded;
    }
    decoded.Picture = oriented(job.Picture(), job.Orientation());
    decoded.Refusal = decoded.Picture.isNull() ? TPictureRefusal::TooLarge : TPictureRefusal::None;
    return decoded;
}

} // namespace kavro
