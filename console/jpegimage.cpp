#include "console/jpegimage.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared first

#include <jpeglib.h>

namespace {

constexpr quint64 maxPixels = 64ull * 1024 * 1024;

// libjpeg's own error handler prints and ends the program. Ours jumps back to the function that
// called into the library, which gives up on the picture.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1);
}

// A warning means corrupt data (most often a picture cut short, which the library would otherwise
// pad with grey): refuse the picture rather than show it damaged. Other messages are only traces.
void warnOrTrace(j_common_ptr cinfo, int level) {
    if (level < 0)
        jumpBack(cinfo);
}

void silent(j_common_ptr) {}

// The two steps that call into the library. A failure lands back in the setjmp of the step
// running, so these keep only plain values as locals: the jump skips every destructor.

// Reads the header and settles the output: 8-bit RGB whatever the picture's own colour space.
bool readHeader(jpeg_decompress_struct* cinfo, ErrorTrap* trap, const unsigned char* data,
                unsigned long size) {
    if (setjmp(trap->jump))
        return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
        return false;
    cinfo->out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(cinfo);
    return cinfo->output_components == 3;
}

// Decompresses every row into `bits`, one row each `bytesPerLine` bytes.
bool readRows(jpeg_decompress_struct* cinfo, ErrorTrap* trap, unsigned char* bits, qsizetype bytesPerLine) {
    if (setjmp(trap->jump))
        return false;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = bits + qsizetype(cinfo->output_scanline) * bytesPerLine;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& data) {
    if (data.isEmpty())
        return {};

    jpeg_decompress_struct cinfo{};
    ErrorTrap trap{};
    cinfo.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jumpBack;
    trap.manager.emit_message = warnOrTrace;
    trap.manager.output_message = silent;

    QImage image;
    if (readHeader(&cinfo, &trap, reinterpret_cast<const unsigned char*>(data.constData()),
                   static_cast<unsigned long>(data.size()))) {
        const quint64 pixels = quint64(cinfo.output_width) * cinfo.output_height;
        if (pixels > 0 && pixels <= maxPixels) {
            image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
            if (!image.isNull() && !readRows(&cinfo, &trap, image.bits(), image.bytesPerLine()))
                image = QImage();
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return image;
}
