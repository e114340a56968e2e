#pragma once

// A PNG of an opaque picture written for speed, of pictures such as ours: large areas of one
// colour and columns that repeat the row above. Every row is filtered by its difference from
// the row above (PNG's Up filter), so an unchanged pixel is three zeros, and the stream is
// deflated as runs of a repeated pixel (a match three bytes back) between literal pixels,
// with deflate's fixed codes in one block: one pass over the pixels, no search, no table to
// build. It costs a tenth of a general deflate, for a file a little larger than zlib's
// fastest level makes. Any PNG reader gives back the same pixels.

#include <string>

#include <QImage>

namespace ktv {

// 8-bit RGB of an image without an alpha channel; an image with one is converted by Qt's
// own writer, which keeps it.
std::string EncodePng(const QImage& image);

}  // namespace ktv
