// The pixels of a picture of the store, as the figure slots draw it: Qt's BMP reader decodes
// the stored bytes behind a file header of our own (picture_reader says where the pixels
// are), so that every coding the system's drawing knows is drawn, and nothing else.
#pragma once

#include <cstdint>
#include <span>

#include <QImage>

// The picture in QImage::Format_RGB32 (any alpha of the file ignored, as the drawing does),
// or a null image when it cannot be drawn or is larger than Qt holds in one image (its
// allocation limit, 256 MB unless changed: 64 million pixels).
QImage DecodePicture(std::span<const std::uint8_t> image);
