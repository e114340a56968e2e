// The plot's PNG encoder, read back by readers nobody here wrote: Qt's PNG reader (libpng)
// gives every pixel back, and libpng's pngfix finds the file sound (each chunk's CRC, the
// deflate stream, its Adler-32).

#include "view/render/PngEncoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <QImage>
#include <QPainter>

#include "tests/files/ShellRun.h"
#include "tests/files/TempFolder.h"
#include "tests/view/OffscreenGui.h"

namespace ktv {
namespace {

class PngEncoderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureOffscreenGui(); }

  // The bytes decoded by Qt equal the image, and pngfix passes them.
  void ExpectReadBack(const QImage& image, const std::string& what) {
    SCOPED_TRACE(what);
    const std::string bytes = EncodePng(image);
    QImage back;
    ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                  static_cast<int>(bytes.size()), "PNG"));
    ASSERT_EQ(back.size(), image.size());
    EXPECT_FALSE(back.hasAlphaChannel());
    EXPECT_TRUE(back.convertToFormat(QImage::Format_RGB32) == image);
    const std::string path = folder.Path("picture.png");
    test::WriteBytes(path, bytes);
    const test::ShellRun check = test::RunShell("pngfix '" + path + "'", folder);
    EXPECT_EQ(check.code, 0) << check.out << check.err;
  }

  test::TempFolder folder;
};

QImage Filled(int width, int height, const std::function<QRgb(int, int)>& pixel) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixel(x, y, pixel(x, y));
    }
  }
  return image;
}

// Pictures of every shape the encoder meets: single pixels, runs far longer than one match
// and than Adler's modulus, pixels whose difference from the row above borrows in every
// byte, noise without a run, rows that repeat the row above or differ in a few pixels, and
// a drawing with antialiased text and lines.
TEST_F(PngEncoderTest, ReadersGiveBackEveryPixel) {
  std::mt19937 rng(58);
  const auto random = [&] { return qRgb(rng() % 256, rng() % 256, rng() % 256); };
  ExpectReadBack(Filled(1, 1, [&](int, int) { return random(); }), "one pixel");
  ExpectReadBack(Filled(1, 40, [&](int, int y) { return y % 3 == 0 ? random() : qRgb(9, 9, 9); }),
                 "one column");
  ExpectReadBack(Filled(2000, 3, [](int x, int y) { return y == 2 && x > 1000 ? 0 : 0x336699; }),
                 "runs of many matches");
  ExpectReadBack(
      Filled(70001, 2, [](int x, int y) { return y == 1 && x % 7 == 0 ? 0xFFFFFF : 0xC0FFEE; }),
      "a run beyond Adler's modulus");
  const QRgb borrows[] = {0x000000, 0xFFFFFF, 0x010203, 0xFEFDFC, 0x80007F, 0x7F0080};
  ExpectReadBack(Filled(37, 29, [&](int x, int y) { return borrows[(x / 5 + y) % 6]; }),
                 "differences that borrow");
  ExpectReadBack(Filled(97, 61, [&](int, int) { return random(); }), "noise");
  QImage runs(300, 200, QImage::Format_RGB32);
  const QRgb palette[] = {0xFFFFFF, 0x000000, 0x00FF00, 0x808080};
  for (int y = 0; y < runs.height(); ++y) {
    if (y > 0 && rng() % 3 != 0) {
      std::memcpy(runs.scanLine(y), runs.constScanLine(y - 1), 4 * 300);
      runs.setPixel(static_cast<int>(rng() % 300), y, random());
      continue;
    }
    for (int x = 0; x < runs.width();) {
      const int length = 1 + static_cast<int>(rng() % 400);
      const QRgb colour = palette[rng() % 4];
      for (int k = 0; k < length && x < runs.width(); ++k, ++x) {
        runs.setPixel(x, y, colour);
      }
    }
  }
  ExpectReadBack(runs, "runs and repeated rows");
  QImage drawing(1006, 597, QImage::Format_RGB32);
  drawing.fill(qRgb(236, 233, 216));
  {
    QPainter painter(&drawing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(40, 30, 900, 500, Qt::black);
    painter.setPen(QColor(0, 255, 0));
    for (int x = 40; x < 940; x += 3) {
      painter.drawLine(x, 280 - (x * 7919) % 200, x + 3, 280 + (x * 104729) % 200);
    }
    painter.setPen(Qt::black);
    painter.drawText(50, 560, "12:34:56.789  -10.00 V  ファイル");
  }
  ExpectReadBack(drawing, "a drawing");
}

// An image with an alpha channel is written by Qt's own writer, which keeps the alpha; a
// null image has no PNG.
TEST_F(PngEncoderTest, AnImageWithAlphaKeepsIt) {
  QImage image(13, 7, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      image.setPixel(x, y, qRgba(x * 19, y * 30, 200, (x * y * 11) % 256));
    }
  }
  const std::string bytes = EncodePng(image);
  QImage back;
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                static_cast<int>(bytes.size()), "PNG"));
  EXPECT_TRUE(back.hasAlphaChannel());
  EXPECT_TRUE(back.convertToFormat(QImage::Format_ARGB32) == image);
  EXPECT_EQ(EncodePng(QImage()), "");
}

}  // namespace
}  // namespace ktv
