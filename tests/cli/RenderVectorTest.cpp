// ktv58 render -o FILE.svg|.pdf and --caption: the same picture as the PNG, as vectors that
// librsvg's rsvg-convert and poppler's pdftoppm draw back to the PNG's pixels inside the plot,
// and a caption strip whose texts pdftotext reads.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "files/WaveformFile.h"
#include "tests/cli/CliFixture.h"
#include "tests/files/ShellRun.h"
#include "tests/view/OffscreenGui.h"
#include "view/PlotGeometry.h"
#include "view/render/PlotStyle.h"

namespace ktv {
namespace {

class RenderVector : public test::CliFixture {
 protected:
  static void SetUpTestSuite() { test::EnsureOffscreenGui(); }

  // A 10 Hz square wave of 2 V at 1 kHz, 3000 samples, as a float WAV the tool records.
  std::string Record() {
    const std::string wav = Path("r.wav");
    EXPECT_EQ(Run("record --clock 1kHz --count 3000 -o '" + wav +
                  "' --simulate=signal=square:2V:10Hz,pace=max")
                  .code,
              0);
    return wav;
  }

  test::ShellRun Run(const std::string& arguments) {
    return test::RunShell(std::string(KTV58_PROGRAM) + " " + arguments, folder());
  }

  static QImage Read(const std::string& path) {
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  }
};

// The share of the plot's pixels two pictures differ in.
double PlotDifference(const QImage& a, const QImage& b) {
  const Rect plot = MainWindowPlotGeometry().plotRect;
  int differ = 0;
  int all = 0;
  for (int y = plot.top; y <= plot.bottom; ++y) {
    for (int x = plot.left; x <= plot.right; ++x) {
      ++all;
      differ += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
  }
  return static_cast<double>(differ) / all;
}

TEST_F(RenderVector, SvgAndPdfAreThePngsPictureAsVectors) {
  const std::string wav = Record();
  for (const char* out : {"r.png", "r.svg", "r.pdf"}) {
    const test::ShellRun run = Run("render '" + wav + "' --cursor 1500 -o '" + Path(out) + "'");
    ASSERT_EQ(run.code, 0) << out << run.err;
  }
  const QImage png = Read(Path("r.png"));
  ASSERT_EQ(png.size(), QSize(1006, 597));
  ASSERT_EQ(
      test::RunShell("rsvg-convert '" + Path("r.svg") + "' -o '" + Path("svg.png") + "'", folder())
          .code,
      0);
  ASSERT_EQ(
      test::RunShell(
          "pdftoppm -r 72 -png -singlefile '" + Path("r.pdf") + "' '" + Path("pdf") + "'", folder())
          .code,
      0);
  for (const std::string& read : {Path("svg.png"), Path("pdf.png")}) {
    SCOPED_TRACE(read);
    const QImage vector = Read(read);
    // The readers round the size in millimetres or points up to whole pixels.
    EXPECT_NEAR(vector.width(), png.width(), 1);
    EXPECT_NEAR(vector.height(), png.height(), 1);
    // Inside the plot only the rounding of a few edges may differ; the text outside it is
    // each reader's own.
    EXPECT_LT(PlotDifference(png, vector), 0.002);
  }
  EXPECT_TRUE(ReadFile(Path("r.pdf")).starts_with("%PDF-"));
  // --format names it where the name does not: an SVG on standard output.
  const test::ShellRun svg = Run("render '" + wav + "' --cursor 1500 --format svg -o -");
  ASSERT_EQ(svg.code, 0) << svg.err;
  EXPECT_TRUE(svg.out == ReadFile(Path("r.svg")));
}

TEST_F(RenderVector, TheCaptionStripNamesTheFileTheCursorAndTheMeasurements) {
  const std::string wav = Record();
  ASSERT_EQ(Run("render '" + wav + "' --cursor 1500 --caption -o '" + Path("c.pdf") + "'").code, 0);
  ASSERT_EQ(Run("render '" + wav + "' --cursor 1500 --caption -o '" + Path("c.png") + "'").code, 0);
  ASSERT_EQ(Run("render '" + wav + "' --cursor 1500 -o '" + Path("plain.png") + "'").code, 0);
  const QImage captioned = Read(Path("c.png"));
  const QImage plain = Read(Path("plain.png"));
  ASSERT_GT(captioned.height(), plain.height());
  EXPECT_EQ(captioned.copy(0, 0, plain.width(), plain.height()), plain);
  const test::ShellRun text =
      test::RunShell("pdftotext -layout '" + Path("c.pdf") + "' -", folder());
  ASSERT_EQ(text.code, 0) << text.err;
  // The whole recording's summary as info gives it, the timing of a 10 Hz square wave.
  const test::ShellRun info = Run("info '" + wav + "'");
  const std::string rms = info.out.substr(info.out.find("ac_rms: ") + 8, 9);
  for (const std::string& line :
       {std::string("r.wav"), std::string("Cursor 1.5 S"), "AC [rms] " + rms,
        std::string("Frequency 10.0000 Hz"), std::string("Duty Cycle 50.0000 %")}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
}

TEST_F(RenderVector, RefusalsSayWhatIsAccepted) {
  const std::string wav = Record();
  struct Case {
    std::string arguments;
    const char* said;
  } cases[] = {
      {"render '" + wav + "' -o '" + Path("a.svg") + "' --size 64", "--size scales a PNG"},
      {"render '" + wav + "' --format tiff -o '" + Path("a") + "'", "png, svg, pdf"},
      {"render '" + wav + "' -o '" + Path("a.eps") + "'", "PNG, SVG or PDF"},
  };
  for (const Case& c : cases) {
    const test::ShellRun run = Run(c.arguments);
    EXPECT_EQ(run.code, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"r.wav"});
}

}  // namespace
}  // namespace ktv
