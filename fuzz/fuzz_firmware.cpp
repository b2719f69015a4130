// Arbitrary firmware images through the block builder, and arbitrary firmware files through the
// reader. The blocks sent are the image followed only by 0xFF filler, 64 bytes each, and no block
// is filler alone.

#include "bus/messages.h"
#include "checkedinput.h"

namespace {

const QByteArray Magic(FirmwareMagic);

void checkBlocks(const QByteArray& image) {
    const int count = bus::firmwareBlockCount(static_cast<int>(image.size()));
    require(count >= 0);
    QByteArray sent;
    for (int index = 0; index < count; ++index) {
        const QByteArray block = bus::firmwareBlockBytes(image, index);
        require(block.size() == bus::FirmwareBlockSize);
        require(index * bus::FirmwareBlockSize < image.size()); // something of the image in each
        sent += block;
    }
    require(sent.startsWith(image));
    const QByteArray filler = sent.mid(image.size());
    require(filler.size() < bus::FirmwareBlockSize);
    require(filler.count('\xFF') == filler.size());
}

// After a good read the image is the body: after the magic, before the check byte.
void checkFile(const QByteArray& file, const FileBuffer& buffer) {
    require(holds(buffer, file));
    const int size = static_cast<int>(file.size());
    const int imageSize = size - ContainerOverhead;
    const QByteArray image(reinterpret_cast<const char*>(buffer.bytes.data()) + ContainerMagicSize,
                           imageSize);
    require(bus::firmwareBlockCount(imageSize) <= 128); // the block counter never wraps
    checkBlocks(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SilentNotices silent;
    const QByteArray raw = bytesOf(data, size);
    checkBlocks(raw);

    auto buffer = std::make_unique<FileBuffer>();
    if (readChecked(raw, Magic, *buffer, silent))
        checkFile(raw, *buffer);

    const QByteArray file = checkedFile(Magic, raw);
    const bool read = readChecked(file, Magic, *buffer, silent);
    require(read == (file.size() <= FileBuffer::Size));
    if (read)
        checkFile(file, *buffer);
    return 0;
}
