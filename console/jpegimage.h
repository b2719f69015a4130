#pragma once

#include <QByteArray>
#include <QImage>

// Decodes a JPEG picture held in memory into an RGB888 image. Colour and greyscale pictures are
// taken; CMYK pictures, pictures over 64 megapixels and damaged, truncated or foreign data give a
// null image, and nothing else happens: no message, no output, no end of the program.
QImage decodeJpeg(const QByteArray& data);
