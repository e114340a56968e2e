#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "cli/CommandTable.h"
#include "files/WaveformFile.h"
#include "tests/cli/CliFixture.h"
#include "view/render/PlotDrawing.h"

namespace ktv {
namespace {

class RenderCommand : public test::CliFixture {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "render_test";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
      static QGuiApplication app(argc, argv);
    }
  }

  // A 10,000-sample sine at 10 kHz, as a file.
  std::string MakeSine(int32_t divider) {
    AcquisitionSettings settings;
    settings.clockDivider = divider;
    settings.sampleCount = kCount;
    for (int32_t i = 0; i < kCount; ++i) {
      store_[i] = 9.0 * std::sin(i * 0.01) + (i % 7 == 0 ? 3.0 : 0.0);
    }
    std::string message;
    const std::string path = Path("sine.zdw");
    EXPECT_TRUE(WriteWaveformFile(path, settings, store_.data(), message, SyncMode::kUnsynced));
    return path;
  }

  // The same picture drawn directly: opened, cursor placed, zoomed in, redrawn.
  QImage DrawDirectly(int32_t divider, uint32_t cursorSample, uint32_t level, qreal ratio = 1.0) {
    PlotGeometry geometry = MainWindowPlotGeometry();
    ColumnCache columns;
    ZoomState zoom;
    CursorState cursor;
    BuildZoomLadder(zoom, kCount, geometry.columnCount());
    cursor.cursorSample = cursorSample;
    for (uint32_t i = 0; i < level; ++i) {
      ZoomInStep(zoom, cursorSample, kCount);
    }
    PlotScene scene =
        MakeMainWindowScene(geometry, columns, zoom, cursor, store_.data(), kCount, divider);
    QImage image = MakeOffscreenImage(scene.clientRect, ratio);
    QPainter painter(&image);
    RedrawAll(painter, scene);
    return image;
  }

  static int Run(const std::vector<std::string>& args, std::string& err) {
    std::ostringstream out;
    std::ostringstream errors;
    CliIo io{out, errors, -1};
    const int code = RunCli(args, io);
    err = errors.str();
    return code;
  }

  static constexpr int32_t kCount = 10000;
  SampleStore store_;
};

TEST_F(RenderCommand, DrawsWhatTheWindowDraws) {
  const struct {
    int32_t divider;
    std::vector<std::string> options;
    uint32_t cursor, level;
  } cases[] = {
      {1, {}, 0, 0},
      {-1, {"--cursor", "10000"}, 10000, 0},
      {20, {"--zoom", "3", "--cursor", "6543"}, 6543, 3},
      {1, {"--zoom", "7"}, 0, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const std::string input = MakeSine(c.divider);
    const std::string output = Path("plot.png");
    std::vector<std::string> args = {"render", input, "-o", output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string err;
    ASSERT_EQ(Run(args, err), kExitSuccess) << err;
    const QImage written(QString::fromStdString(output));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32),
              DrawDirectly(c.divider, c.cursor, c.level));
  }
}

TEST_F(RenderCommand, RejectsLevelsAndPositionsBeyondTheRecording) {
  const std::string input = MakeSine(1);
  const std::string output = Path("plot.png");
  std::string err;
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--zoom", "8"},
                                                  {"--cursor", "10001"},
                                                  {"--zoom", "x"},
                                                  {"--cursor", "-1"},
                                                  {"--cursor", ""}}) {
    std::vector<std::string> args = {"render", input, "-o", output};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(Run(args, err), kExitUsage) << options[0] << " " << options[1];
  }
  EXPECT_EQ(Run({"render", input}, err), kExitUsage);
  EXPECT_FALSE(std::filesystem::exists(output));
}

// --size N: N pixels on the longest side, smoothly scaled from the window's image;
// past the window's own size the image is drawn at a finer device pixel ratio
// rather than blown up.
TEST_F(RenderCommand, SizeScalesTheWindowsImageToTheLongestSide) {
  const std::string input = MakeSine(1);
  const std::string output = Path("thumb.png");
  const QImage window = DrawDirectly(1, 0, 0);
  const QImage fine = DrawDirectly(1, 0, 0, 2.0);
  const struct {
    const char* size;
    QSize expected;
    const QImage& source;
  } cases[] = {{"128", {128, 76}, window},
               {"256", {256, 152}, window},
               {"1006", {1006, 597}, window},
               {"1500", {1500, 890}, fine}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string err;
    ASSERT_EQ(Run({"render", input, "--size", c.size, "-o", output}, err), kExitSuccess) << err;
    const QImage written =
        QImage(QString::fromStdString(output)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(written.size(), c.expected);
    QImage expected = c.source.scaled(c.expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    expected.setDevicePixelRatio(1.0);
    EXPECT_EQ(written, expected);
    if (c.expected.width() < 1006) {
      // Filtered, not every n-th pixel picked.
      EXPECT_NE(written, window.scaled(c.expected));
    }
  }

  for (const char* size : {"0", "4097", "x", "-5", ""}) {
    std::string err;
    std::filesystem::remove(output);
    EXPECT_EQ(Run({"render", input, "--size", size, "-o", output}, err), kExitUsage) << size;
    EXPECT_FALSE(std::filesystem::exists(output)) << size;
  }
}

TEST_F(RenderCommand, BadFileFailsWithTheReadersText) {
  const std::string input = Path("short.zdw");
  std::ofstream(input) << "too short";
  WaveformHeader header;
  SampleStore store;
  std::string readerText;
  ASSERT_FALSE(ReadWaveformFile(input, header, store, readerText));
  std::string err;
  EXPECT_EQ(Run({"render", input, "-o", Path("plot.png")}, err), kExitFailure);
  EXPECT_EQ(err, readerText + "\n");
}

// The tool brings its own offscreen platform: no display needed, whatever platform the
// user's environment names for other programs.
TEST_F(RenderCommand, RunsWithoutADisplay) {
  const std::string input = MakeSine(1);
  for (const char* platform : {"-u QT_QPA_PLATFORM", "QT_QPA_PLATFORM=xcb"}) {
    SCOPED_TRACE(platform);
    const std::string output = Path("tool.png");
    std::filesystem::remove(output);
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + platform + " " +
                                KTV58_PROGRAM + " render " + input + " -o " + output +
                                " --cursor 5000";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const QImage written(QString::fromStdString(output));
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), DrawDirectly(1, 5000, 0));
  }
}

// Only render needs the drawing libraries; the program itself starts without them.
TEST(RenderModule, OnlyTheModuleLoadsQt) {
  const auto loaded = [](const std::string& command) {
    std::string list;
    if (FILE* pipe = popen(("ldd " + command).c_str(), "r")) {
      char buffer[4096];
      while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        list.append(buffer, n);
      }
      pclose(pipe);
    }
    return list;
  };
  const std::string program = loaded(KTV58_PROGRAM);
  ASSERT_NE(program.find("libc.so"), std::string::npos) << program;
  EXPECT_EQ(program.find("libQt6"), std::string::npos) << program;
  const std::string module = std::filesystem::path(KTV58_PROGRAM).parent_path().string() + "/" +
                             KTV_MODULE_DIR + "/ktv58-render.so";
  EXPECT_NE(loaded(module).find("libQt6Gui"), std::string::npos);
}

}  // namespace
}  // namespace ktv
