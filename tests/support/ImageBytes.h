// Image bytes made by the tests themselves: PNG and BMP files of a QImage and ICO files of
// entries, each entry held as PNG data or as a 32-bit DIB with its AND mask.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QString>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kiv::test {

inline std::vector<uint8_t> EncodedImage(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::vector<uint8_t>(data.begin(), data.end());
}

inline std::vector<uint8_t> PngBytes(const QImage& image) { return EncodedImage(image, "PNG"); }
inline std::vector<uint8_t> BmpBytes(const QImage& image) { return EncodedImage(image, "BMP"); }

// A square image of one colour, with an optional pixel of another at (px, py).
inline QImage Square(int side, QRgb colour, int px = -1, int py = -1, QRgb pixel = 0) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    if (px >= 0) image.setPixel(px, py, pixel);
    return image;
}

inline void PutLE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 32-bit DIB of the image (bottom-up, height doubled for the AND mask) with an all-clear mask.
inline std::vector<uint8_t> DibEntry(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    std::vector<uint8_t> out;
    PutLE(out, 40, 4);
    PutLE(out, static_cast<uint32_t>(w), 4);
    PutLE(out, static_cast<uint32_t>(2 * h), 4);
    PutLE(out, 1, 2);
    PutLE(out, 32, 2);
    for (int i = 0; i < 6; ++i) PutLE(out, 0, 4);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) PutLE(out, image.pixel(x, y), 4);
    const int maskRow = ((w + 31) / 32) * 4;
    out.insert(out.end(), static_cast<size_t>(maskRow * h), 0);
    return out;
}

// An ICO file of the images, in order; entries as PNG data unless dib is set. type is the header's
// type word.
inline std::vector<uint8_t> IcoBytes(const std::vector<QImage>& images, bool dib = false, uint16_t type = 1) {
    std::vector<std::vector<uint8_t>> data;
    for (const QImage& image : images) data.push_back(dib ? DibEntry(image) : PngBytes(image));
    std::vector<uint8_t> out;
    PutLE(out, 0, 2);
    PutLE(out, type, 2);
    PutLE(out, static_cast<uint32_t>(images.size()), 2);
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<uint8_t>(images[i].width() >= 256 ? 0 : images[i].width()));
        out.push_back(static_cast<uint8_t>(images[i].height() >= 256 ? 0 : images[i].height()));
        out.push_back(0);
        out.push_back(0);
        PutLE(out, 1, 2);
        PutLE(out, 32, 2);
        PutLE(out, static_cast<uint32_t>(data[i].size()), 4);
        PutLE(out, offset, 4);
        offset += static_cast<uint32_t>(data[i].size());
    }
    for (const auto& d : data) out.insert(out.end(), d.begin(), d.end());
    return out;
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace kiv::test
