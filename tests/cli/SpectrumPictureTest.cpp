// ktv58 spectrum -o OUT.png|.svg: the picture read back by Qt's PNG reader and the SVG by
// librsvg's rsvg-convert and Python's XML parser, the peaks found in the pixels where the
// picture's own frame and grid put their frequency and level.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "files/WaveformFile.h"
#include "tests/cli/CliFixture.h"
#include "tests/files/ShellRun.h"
#include "tests/view/OffscreenGui.h"
#include "view/render/PlotStyle.h"
#include "view/render/SpectrumDrawing.h"

namespace ktv {
namespace {

// Colours as a reader may blend them at a slope's edge: the trace green, the marker yellow.
bool IsTrace(QRgb c) {
  return qGreen(c) >= 128 && qRed(c) < 64 && qBlue(c) < 64;
}
bool IsMarker(QRgb c) {
  return qRed(c) >= 200 && qGreen(c) >= 200 && qBlue(c) < 64;
}

// The plot's frame as the picture shows it.
struct Frame {
  int left = -1;
  int right = -1;
  int top = -1;
  int bottom = -1;
};

Frame FindFrame(const QImage& image) {
  Frame frame;
  const int y = image.height() / 2;
  for (int x = 0; x < image.width(); ++x) {
    if (image.pixel(x, y) == kFrameGrey) {
      frame.left = frame.left < 0 ? x : frame.left;
      frame.right = x;
    }
  }
  // Beside the left edge, where no vertical grid line runs.
  const int x = frame.left + 2;
  for (int row = 0; row < image.height(); ++row) {
    if (image.pixel(x, row) == kFrameGrey) {
      frame.top = frame.top < 0 ? row : frame.top;
      frame.bottom = row;
    }
  }
  return frame;
}

// The highest trace pixel in columns [from, to].
QPoint TraceTop(const QImage& image, const Frame& frame, int from, int to) {
  QPoint top(-1, image.height());
  for (int x = std::max(from, frame.left); x <= std::min(to, frame.right); ++x) {
    for (int y = frame.top; y <= frame.bottom; ++y) {
      if (IsTrace(image.pixel(x, y)) && y < top.y()) {
        top = QPoint(x, y);
      }
    }
  }
  return top;
}

// Rows the horizontal grid runs along: most of their pixels inside the frame are the grid's.
std::vector<int> GridRows(const QImage& image, const Frame& frame) {
  std::vector<int> rows;
  for (int y = frame.top + 1; y < frame.bottom; ++y) {
    int grid = 0;
    for (int x = frame.left + 1; x < frame.right; ++x) {
      grid += image.pixel(x, y) == kSpectrumGridGrey ? 1 : 0;
    }
    if (grid > (frame.right - frame.left) / 2) {
      rows.push_back(y);
    }
  }
  return rows;
}

class SpectrumPicture : public test::CliFixture {
 protected:
  static void SetUpTestSuite() { test::EnsureOffscreenGui(); }

  // 1 V rms at 1 kHz and 10 mV rms (-40 dBV) at 7.5 kHz, 50 kHz a sample.
  std::string MakeTones() {
    SampleStore store;
    for (int i = 0; i < kCount; ++i) {
      const double t = i / 50000.0;
      store[static_cast<std::size_t>(i)] =
          std::sqrt(2.0) * std::sin(2 * std::numbers::pi * 1000.0 * t) +
          0.01 * std::sqrt(2.0) * std::sin(2 * std::numbers::pi * 7500.0 * t);
    }
    std::string message;
    const std::string path = Path("tones.zdw");
    AcquisitionSettings settings;
    settings.clockDivider = 1;
    settings.sampleCount = kCount;
    EXPECT_TRUE(WriteWaveformFile(path, settings, store.data(), message, SyncMode::kUnsynced));
    return path;
  }

  // The tool as a user runs it: its output, which says the peak.
  std::string Spectrum(const std::string& input, const std::string& output) {
    const test::ShellRun run = test::RunShell(
        std::string(KTV58_PROGRAM) + " spectrum '" + input + "' -o '" + output + "'", folder());
    EXPECT_EQ(run.code, 0) << run.err;
    return run.out;
  }

  static constexpr int kCount = 100000;
};

TEST_F(SpectrumPicture, PeaksStandWhereTheFrameAndGridSayInThePngAndTheSvg) {
  const std::string input = MakeTones();
  const std::string said = Spectrum(input, Path("s.png"));
  EXPECT_EQ(Spectrum(input, Path("s.svg")), said);
  // The nearest bin of 65,536 points to 1 kHz: 1311 of 0.762939 Hz.
  ASSERT_NE(said.find("peak: 1000.21 Hz, "), std::string::npos) << said;
  const std::string peakText = said.substr(
      said.find("peak: ") + 6, said.find('\n', said.find("peak: ")) - said.find("peak: ") - 6);

  ASSERT_EQ(
      test::RunShell("rsvg-convert '" + Path("s.svg") + "' -o '" + Path("svg.png") + "'", folder())
          .code,
      0);
  for (const char* name : {"s.png", "svg.png"}) {
    SCOPED_TRACE(name);
    const QImage image =
        QImage(QString::fromStdString(Path(name))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(1000, 600));
    const Frame frame = FindFrame(image);
    ASSERT_GT(frame.right - frame.left, 800);
    ASSERT_GT(frame.bottom - frame.top, 400);
    // 0 Hz at the frame's left edge, 25 kHz at its right.
    const auto xOf = [&](double hz) {
      return frame.left + (frame.right - frame.left) * hz / 25000.0;
    };
    const QPoint tone = TraceTop(image, frame, frame.left, frame.right);
    EXPECT_NEAR(tone.x(), xOf(1000.21), 1.0);
    const QPoint quiet = TraceTop(image, frame, static_cast<int>(xOf(7500.0)) - 3,
                                  static_cast<int>(xOf(7500.0)) + 3);
    EXPECT_NEAR(quiet.x(), xOf(7500.0), 1.0);
    // A grid line every 10 dB, the top 10 dB above the 0 dBV peak, the second tone 40 dB
    // below the first.
    const std::vector<int> rows = GridRows(image, frame);
    ASSERT_GE(rows.size(), 5u);
    const double step =
        static_cast<double>(frame.bottom - frame.top) / (static_cast<double>(rows.size()) + 1.0);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      EXPECT_NEAR(rows[i] - rows[i - 1], step, 1.0);
    }
    EXPECT_NEAR(tone.y() - frame.top, step, 1.0);
    EXPECT_NEAR(quiet.y() - tone.y(), 4 * step, 1.5);
    // The peak's marker points down at it.
    EXPECT_TRUE(IsMarker(image.pixel(tone.x(), tone.y() - 5)));
    EXPECT_FALSE(IsMarker(image.pixel(tone.x(), tone.y() - 1)));
  }

  // The SVG is vectors with its texts: Python's XML parser finds the peak readout in it.
  const test::ShellRun texts =
      test::RunShell(std::string(test::kSystemPython) +
                         " -c 'import sys, xml.etree.ElementTree as t; "
                         "print(\"\\n\".join(e.text or \"\" for e in t.parse(sys.argv[1]).iter() "
                         "if e.tag.endswith(\"text\")))' '" +
                         Path("s.svg") + "'",
                     folder());
  ASSERT_EQ(texts.code, 0) << texts.err;
  EXPECT_NE(texts.out.find("Peak: " + peakText + "\n"), std::string::npos) << texts.out;
  EXPECT_NE(texts.out.find("tones.zdw: 0 S to 1.99998 S, flattop, 65536 points, 3 segments\n"),
            std::string::npos)
      << texts.out;
  for (const char* label : {"10 dBV\n", "-150 dBV\n", "0 Hz\n", "25 kHz\n"}) {
    EXPECT_NE(texts.out.find(label), std::string::npos) << label;
  }
}

TEST_F(SpectrumPicture, RefusalsAndFailuresWriteNothing) {
  const std::string input = MakeTones();
  struct Case {
    std::string output;
    std::vector<std::string> more;
    int code;
    const char* said;
  } cases[] = {
      {Path("s.jpg"), {}, 2, "is written as .csv (or - for standard output), .png or .svg"},
      {Path("no/such/folder/s.png"), {}, 1, kFileOpenError},
      {Path("one.svg"), {"--from", "7", "--to", "7"}, 1, "fewer than two samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::string command =
        std::string(KTV58_PROGRAM) + " spectrum '" + input + "' -o '" + c.output + "'";
    for (const std::string& option : c.more) {
      command += " " + option;
    }
    const test::ShellRun run = test::RunShell(command, folder());
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"tones.zdw"});
  // A tool whose drawing module is missing says so, and writes nothing either.
  const std::string alone = Path("alone");
  std::filesystem::create_directory(alone);
  std::filesystem::copy_file(KTV58_PROGRAM, alone + "/ktv58");
  const test::ShellRun run = test::RunShell(
      "'" + alone + "/ktv58' spectrum '" + input + "' -o '" + Path("s.png") + "'", folder());
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("cannot load the drawing module"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(Path("s.png")));
}

}  // namespace
}  // namespace ktv
