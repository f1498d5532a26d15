// Pictures from BMP files. The header is checked before Qt's reader sees the file, so that a file
// that claims more than it holds, or more pixels than the cap, is refused without being read.
#include <QFile>
#include <QImageReader>

#include <cstdint>
#include <cstdlib>

#include "host/qt/qt_frames.h"

namespace {

uint32_t Le32(const QByteArray& bytes, int at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16
           | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

uint16_t Le16(const QByteArray& bytes, int at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); }

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
constexpr int kCoreHeader = 12;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;

} // namespace

bool LoadPicture(const std::string& path, QImage& image)
{
    image = QImage();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kFileHeader + kInfoHeader);
    if (head.size() < kFileHeader + kInfoHeader || head[0] != 'B' || head[1] != 'M')
        return false;
    const uint32_t bitsOffset = Le32(head, 10);
    const uint32_t headerSize = Le32(head, 14);
    if (headerSize == kCoreHeader || headerSize < kInfoHeader)
        return false;
    const int64_t width = int32_t(Le32(head, 18));
    const int64_t height = int32_t(Le32(head, 22));
    const int bitCount = Le16(head, 28);
    const uint32_t compression = Le32(head, 30);
    if (width <= 0 || height == 0)
        return false;
    const int64_t rows = std::llabs(height);
    if (width * rows > kPictureMaxPixels)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    // Uncompressed bits must all be there: a short file is refused, as a short read was.
    if (compression == kRgb || compression == kBitFields) {
        const int64_t rowBytes = ((int64_t(bitCount) * width + 31) / 32) * 4;
        if (int64_t(bitsOffset) + rowBytes * rows > file.size())
            return false;
    }
    file.close();

    QImageReader reader(QString::fromStdString(path), "BMP");
    reader.setAllocationLimit(int(kPictureMaxPixels * 4 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    if (size.isValid() && int64_t(size.width()) * size.height() > kPictureMaxPixels)
        return false;
    QImage read = reader.read();
    if (read.isNull())
        return false;
    image = read;
    return true;
}
