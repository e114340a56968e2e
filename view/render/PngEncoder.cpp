#include "view/render/PngEncoder.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

#include <QBuffer>
#include <QByteArray>

namespace ktv {

namespace {

constexpr uint32_t kAdlerBase = 65521;

struct Code {
  uint32_t bits = 0;  // as written: the code's first bit lowest
  uint32_t count = 0;
};

uint32_t Reversed(uint32_t code, uint32_t length) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < length; ++i, code >>= 1) {
    reversed = reversed << 1 | (code & 1);
  }
  return reversed;
}

// Deflate's fixed code of a literal/length symbol.
Code FixedCode(uint32_t symbol) {
  if (symbol < 144) {
    return {Reversed(0x30 + symbol, 8), 8};
  }
  if (symbol < 256) {
    return {Reversed(0x190 + symbol - 144, 9), 9};
  }
  if (symbol < 280) {
    return {Reversed(symbol - 256, 7), 7};
  }
  return {Reversed(0xC0 + symbol - 280, 8), 8};
}

struct FixedCodes {
  Code literal[256];
  Code end;
  // A match of 3 ... 258 bytes three bytes back: its length's code and extra bits, then the
  // distance's code (symbol 2, five bits, no extra).
  Code repeat[259];

  FixedCodes() {
    for (uint32_t v = 0; v < 256; ++v) {
      literal[v] = FixedCode(v);
    }
    end = FixedCode(256);
    static constexpr uint32_t kBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr uint32_t kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    uint32_t symbol = 0;
    for (uint32_t length = 3; length <= 258; ++length) {
      while (symbol + 1 < 29 && kBase[symbol + 1] <= length) {
        ++symbol;
      }
      const Code code = FixedCode(257 + symbol);
      Code& out = repeat[length];
      out.bits = code.bits | (length - kBase[symbol]) << code.count;
      out.count = code.count + kExtra[symbol];
      out.bits |= Reversed(2, 5) << out.count;
      out.count += 5;
    }
  }
};

// The zlib stream of the filtered rows: deflate's bits, least significant first, and the
// Adler-32 of the bytes they stand for.
class Deflater {
 public:
  explicit Deflater(std::string& out) : out_(out) {
    out_.push_back('\x78');  // deflate, a 32 KiB window
    out_.push_back('\x01');  // fastest; the header's check
    Put({1, 1});             // the final block
    Put({1, 2});             // of fixed codes
  }

  void Literal(uint32_t byte) {
    Put(codes_.literal[byte]);
    a_ += byte;
    a_ = a_ >= kAdlerBase ? a_ - kAdlerBase : a_;
    b_ += a_;
    b_ = b_ >= kAdlerBase ? b_ - kAdlerBase : b_;
  }

  // A filtered pixel's red, green and blue.
  void Pixel(uint32_t rgb) {
    Literal(rgb >> 16 & 0xFF);
    Literal(rgb >> 8 & 0xFF);
    Literal(rgb & 0xFF);
  }

  // The last pixel written, `times` more times.
  void Repeat(uint32_t rgb, uint64_t times) {
    for (uint64_t bytes = 3 * times; bytes > 0;) {
      // Both multiples of three, so no piece is left shorter than a match.
      const uint64_t take = bytes < 258 ? bytes : 258;
      Put(codes_.repeat[take]);
      bytes -= take;
    }
    // The Adler sums of the pattern r, g, b repeated m times, at once: a grows by r + g + b
    // a repetition, b by the three running values of a.
    const uint64_t r = rgb >> 16 & 0xFF;
    const uint64_t g = rgb >> 8 & 0xFF;
    const uint64_t bl = rgb & 0xFF;
    const uint64_t m = times % kAdlerBase;
    const uint64_t pairs = times % 2 == 0
                               ? (times / 2 % kAdlerBase) * ((times - 1) % kAdlerBase) % kAdlerBase
                               : m * ((times - 1) / 2 % kAdlerBase) % kAdlerBase;  // m (m - 1) / 2
    const uint64_t s = r + g + bl;
    b_ = static_cast<uint32_t>((b_ + 3 * m * a_ + 3 * s * pairs + m * (3 * r + 2 * g + bl)) %
                               kAdlerBase);
    a_ = static_cast<uint32_t>((a_ + m * s) % kAdlerBase);
  }

  void Finish() {
    Put(codes_.end);
    while (used_ > 0) {
      out_.push_back(static_cast<char>(pending_ & 0xFF));
      pending_ >>= 8;
      used_ = used_ > 8 ? used_ - 8 : 0;
    }
    const uint32_t adler = b_ << 16 | a_;
    for (int shift = 24; shift >= 0; shift -= 8) {
      out_.push_back(static_cast<char>(adler >> shift & 0xFF));
    }
  }

 private:
  void Put(const Code& code) {
    pending_ |= static_cast<uint64_t>(code.bits) << used_;
    used_ += code.count;
    if (used_ >= 32) {
      const char word[4] = {static_cast<char>(pending_ & 0xFF), static_cast<char>(pending_ >> 8),
                            static_cast<char>(pending_ >> 16), static_cast<char>(pending_ >> 24)};
      out_.append(word, 4);
      pending_ >>= 32;
      used_ -= 32;
    }
  }

  static inline const FixedCodes codes_;
  std::string& out_;
  uint64_t pending_ = 0;
  uint32_t used_ = 0;
  uint32_t a_ = 1;
  uint32_t b_ = 0;
};

// Red, green and blue of `pixel` less those of `above`, each a byte on its own (PNG's Up
// filter), without a borrow crossing from one byte into the next.
inline uint32_t UpFiltered(uint32_t pixel, uint32_t above) {
  constexpr uint32_t kHigh = 0x80808080u;
  const uint32_t difference = ((pixel | kHigh) - (above & ~kHigh)) ^ ((pixel ^ ~above) & kHigh);
  return difference & 0x00FFFFFFu;
}

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>(value >> shift & 0xFF));
  }
}

void PutChunk(std::string& png, const char type[4], const std::string& data) {
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  png.append(type, 4);
  png += data;
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  PutBigEndian(png, static_cast<uint32_t>(crc));
}

std::string QtPng(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

}  // namespace

std::string EncodePng(const QImage& image) {
  if (image.format() != QImage::Format_RGB32) {
    return QtPng(image);
  }
  const auto width = static_cast<uint32_t>(image.width());
  const auto height = static_cast<uint32_t>(image.height());
  std::string stream;
  Deflater deflater(stream);
  // The row above the first is zeros.
  const std::vector<uint32_t> zeros(width, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(static_cast<int>(y)));
    const uint32_t* above =
        y == 0 ? zeros.data()
               : reinterpret_cast<const uint32_t*>(image.constScanLine(static_cast<int>(y - 1)));
    deflater.Literal(2);  // Up
    for (uint32_t x = 0; x < width;) {
      const uint32_t filtered = UpFiltered(row[x], above[x]);
      uint32_t run = 1;
      if (filtered == 0) {
        while (x + run < width && ((row[x + run] ^ above[x + run]) & 0x00FFFFFFu) == 0) {
          ++run;
        }
      } else {
        while (x + run < width && UpFiltered(row[x + run], above[x + run]) == filtered) {
          ++run;
        }
      }
      deflater.Pixel(filtered);
      if (run > 1) {
        deflater.Repeat(filtered, run - 1);
      }
      x += run;
    }
  }
  deflater.Finish();

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBigEndian(header, width);
  PutBigEndian(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, filtered, whole
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", stream);
  PutChunk(png, "IEND", std::string());
  return png;
}

}  // namespace ktv
