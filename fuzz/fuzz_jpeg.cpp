// Arbitrary bytes as the help window's logo. Damaged or foreign data gives no picture and nothing
// else: no crash, no message, no end of the program; a picture that does come out has a sane size.

#include "console/jpegimage.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QImage image = decodeJpeg(bytesOf(data, size));
    if (image.isNull())
        return 0;
    const quint64 pixels = quint64(image.width()) * quint64(image.height());
    require(image.width() > 0 && image.height() > 0 && pixels <= 64ull * 1024 * 1024);
    require(image.format() == QImage::Format_RGB888);
    return 0;
}
