// A progressive JPEG with far more scans than any encoder writes, as a
// website from elsewhere may hold one: a valid scan script that sends one
// coefficient of one component at a time, bit by bit, for its first scans,
// then its last scan repeated. Each scan takes a few dozen bytes (the picture
// is one flat grey) and makes a decoder pass over every block of its
// component.
#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace kavro::test {

namespace manyscan {

// Where each marker segment of the file ends, and where the entropy data of
// each scan ends (the next marker), found by walking the markers.
inline std::vector<size_t> ScanEnds(const QByteArray& jpeg)
{
    std::vector<size_t> ends;
    const auto* b = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const size_t n = size_t(jpeg.size());
    size_t at = 2; // after SOI
    while (at + 4 <= n && b[at] == 0xFF) {
        const int marker = b[at + 1];
        if (marker == 0xD9)
            break; // EOI
        const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
        at += 2 + length;
        if (marker != 0xDA)
            continue;
        // Entropy data: up to a marker that is no stuffed byte or restart.
        while (at + 1 < n && !(b[at] == 0xFF && b[at + 1] != 0 && (b[at + 1] < 0xD0 || b[at + 1] > 0xD7)))
            ++at;
        ends.push_back(at);
    }
    return ends;
}

} // namespace manyscan

// A libjpeg compressor writing into memory, set to its defaults for a
// picture of the given size and colour space; its caller sets the rest,
// starts it and writes the rows.
class JpegWriter {
public:
    jpeg_compress_struct c{};

    JpegWriter(int width, int height, J_COLOR_SPACE space)
    {
        c.err = jpeg_std_error(&err_);
        jpeg_create_compress(&c);
        jpeg_mem_dest(&c, &buffer_, &size_);
        c.image_width = JDIMENSION(width);
        c.image_height = JDIMENSION(height);
        c.input_components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
        c.in_color_space = space;
        jpeg_set_defaults(&c);
    }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;
    ~JpegWriter()
    {
        jpeg_destroy_compress(&c);
        std::free(buffer_);
    }

    // Ends the picture and gives its bytes.
    QByteArray Finish()
    {
        jpeg_finish_compress(&c);
        return QByteArray(reinterpret_cast<const char*>(buffer_), qsizetype(size_));
    }

private:
    jpeg_error_mgr err_{};
    unsigned char* buffer_ = nullptr;
    unsigned long size_ = 0;
};

inline QByteArray ManyScanJpeg(int width, int height, int scans)
{
    constexpr int kComponents = 3;
    constexpr int kMaxAl = 10; // the most bits a valid script may hold back
    constexpr size_t kWritten = 64; // scans the encoder writes; each costs it a pass
    std::vector<jpeg_scan_info> script;
    script.push_back({kComponents, {0, 1, 2, 0}, 0, 0, 0, 0}); // DC of every component
    for (int k = 1; k < 64; ++k)
        for (int c = 0; c < kComponents; ++c) {
            script.push_back({1, {c, 0, 0, 0}, k, k, 0, kMaxAl});
            for (int ah = kMaxAl; ah > 0; --ah)
                script.push_back({1, {c, 0, 0, 0}, k, k, ah, ah - 1});
        }
    script.resize(std::min({script.size(), kWritten, size_t(std::max(scans, 1))}));

    JpegWriter writer(width, height, JCS_RGB);
    jpeg_compress_struct& c = writer.c;
    for (int i = 0; i < kComponents; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1; // each scan as large as the picture
    c.scan_info = script.data();
    c.num_scans = int(script.size());
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * kComponents, 128);
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, rows, 1);
    const QByteArray jpeg = writer.Finish();

    const int repeats = scans - int(script.size());
    if (repeats <= 0)
        return jpeg;
    const std::vector<size_t> ends = manyscan::ScanEnds(jpeg);
    if (ends.size() < 2)
        return jpeg;
    // The last scan with the tables written for it, between the end of the
    // one before and its own end.
    const size_t from = ends[ends.size() - 2], to = ends.back();
    const QByteArray last = jpeg.mid(qsizetype(from), qsizetype(to - from));
    QByteArray out = jpeg.left(qsizetype(to));
    out.reserve(out.size() + last.size() * repeats + 2);
    for (int i = 0; i < repeats; ++i)
        out += last;
    out += jpeg.mid(qsizetype(to));
    return out;
}

} // namespace kavro::test
