#include "wizard/picture_decoder.h"

#include <optional>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "wizard/picture_reader.h"

QImage DecodePicture(std::span<const std::uint8_t> image) {
    const std::optional<PictureLayout> layout = ReadPictureLayout(image);
    if (!layout) return {};
    // Qt holds no image larger than its allocation limit; a few bytes of compressed data can
    // describe one, and the drawn copy takes four bytes a pixel.
    const std::uint64_t nDrawnBytes = 4ull * static_cast<std::uint64_t>(layout->nWidth) *
                                      static_cast<std::uint64_t>(layout->Height());
    if (nDrawnBytes > static_cast<std::uint64_t>(QImageReader::allocationLimit()) * 1024 * 1024) return {};

    // Our file header in place of the stored one, which the drawing never reads.
    const std::array<std::uint8_t, 14> header = MakePictureFileHeader(*layout, image.size());
    QByteArray file(reinterpret_cast<const char*>(header.data()), static_cast<qsizetype>(header.size()));
    file.append(reinterpret_cast<const char*>(image.data()) + header.size(),
                static_cast<qsizetype>(image.size() - header.size()));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");

    QImage decoded;
    if (layout->nCompression == PICTURE_RLE8 || layout->nCompression == PICTURE_RLE4) {
        // Compressed data may skip pixels (line ends, jumps, an early end). The reader writes
        // into an image of the size and format it needs when it is handed one, so skipped
        // pixels keep the first colour of the table instead of whatever the memory held.
        decoded = QImage(layout->nWidth, layout->Height(), QImage::Format_Indexed8);
        if (decoded.isNull()) return {};
        decoded.fill(0);
    }
    if (!reader.read(&decoded)) return {};
    return decoded.convertToFormat(QImage::Format_RGB32);
}
