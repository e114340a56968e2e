// The window's image of any recording, drawn off screen as the window draws it (from the
// file's index where it is long); built into the drawing module.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "cli/CommandTable.h"
#include "cli/OffscreenApplication.h"
#include "cli/OptionParser.h"
#include "files/CacheFolder.h"
#include "files/RecordingFile.h"
#include "view/ColumnCache.h"
#include "view/CursorState.h"
#include "view/PlotGeometry.h"
#include "view/ZoomState.h"
#include "view/open/RecordingIndex.h"
#include "view/render/PlotDrawing.h"

namespace ktv {
namespace {

// Plain decimal digits only, at most most.
bool ParseCount(const std::string& text, uint64_t most, uint64_t& value) {
  if (text.empty() || text.size() > 19) {
    return false;
  }
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  if (result > most) {
    return false;
  }
  value = result;
  return true;
}

bool OptionalCount(const ParsedArgs& parsed, const std::string& name, uint64_t most,
                   uint64_t& value) {
  const auto it = parsed.values.find(name);
  return it == parsed.values.end() || ParseCount(it->second, most, value);
}

// zlib's fastest level (Qt maps quality 89 to it): deflating the picture at the default
// level cost a render from a cached index a fifth of its time, for a few KiB saved.
constexpr int kPngQuality = 89;

// --size: the longest side of the picture in pixels, as thumbnailers ask for it.
constexpr uint32_t kMaxSide = 4096;

bool OptionalSide(const ParsedArgs& parsed, uint64_t& side) {
  return OptionalCount(parsed, "--size", kMaxSide, side) &&
         (side != 0 || parsed.values.count("--size") == 0);
}

// Drawn at the smallest whole device pixel ratio that reaches the asked size, so
// a large picture is drawn, not blown up; then scaled down with smoothing.
qreal RatioFor(uint64_t side, const Rect& clientRect) {
  const int longest =
      std::max(clientRect.right - clientRect.left, clientRect.bottom - clientRect.top);
  return std::max<qreal>(1, std::ceil(static_cast<qreal>(side) / longest));
}

QImage ScaledToSide(const QImage& image, uint64_t side) {
  const int longest = std::max(image.width(), image.height());
  const auto other = [&](int length) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(side) * length / longest)));
  };
  const QSize target(other(image.width()), other(image.height()));
  QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(1.0);
  return scaled;
}

// PNG, by --format png or the name's extension (any case); - is standard output. No other
// format is written under another's name.
bool ImageFormatOk(const ParsedArgs& parsed, const std::string& output, std::string& error) {
  const auto lower = [](std::string text) {
    for (char& c : text) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
  };
  if (const auto format = parsed.values.find("--format"); format != parsed.values.end()) {
    if (lower(format->second) == "png") {
      return true;
    }
    error = "invalid --format '" + format->second + "': png";
    return false;
  }
  const std::size_t dot = output.rfind('.');
  const std::size_t slash = output.rfind('/');
  const bool png = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                   lower(output.substr(dot)) == ".png";
  if (png || output == "-") {
    return true;
  }
  error = "'" + output + "' is not a .png name; render writes PNG (or give --format png)";
  return false;
}

}  // namespace

int CmdRender(const std::vector<std::string>& args, CliIo& io) {
  OptionSyntax syntax;
  syntax.withValue = {"-o", "--zoom", "--cursor", "--size", "--format"};
  ParsedArgs parsed;
  std::string error;
  uint64_t level = 0;
  uint64_t cursorSample = 0;
  uint64_t side = 0;  // 0: the window's own size
  constexpr uint64_t kMostLevel = ZoomState{}.zoomLengths.size() - 1;
  if (!ParseArgs(args, syntax, parsed, error) || parsed.positional.size() != 1 ||
      parsed.values.count("-o") == 0 || parsed.values.at("-o").empty() ||
      !OptionalCount(parsed, "--zoom", kMostLevel, level) ||
      !OptionalCount(parsed, "--cursor", UINT64_MAX, cursorSample) || !OptionalSide(parsed, side)) {
    return UsageError("render", error, io);
  }
  const std::string& output = parsed.values.at("-o");
  if (!ImageFormatOk(parsed, output, error)) {
    return UsageError("render", error, io);
  }
  const std::string& input = parsed.positional[0];
  FileError failure;
  const std::unique_ptr<RecordingFile> file = OpenRecordingFile(input, failure);
  if (!file) {
    return Fail({FailureClass::kBadFile, FileErrorMessage(FileAccess::kRead, input, failure)}, io);
  }
  // A file still being recorded is drawn as far as its last checkpoint, as the window
  // first shows it.
  const auto sampleCount = static_cast<uint64_t>(file->count());

  PlotGeometry geometry = MainWindowPlotGeometry();
  ColumnCache columns;
  ZoomState zoom;
  CursorState cursor;
  // As a file load leaves the view: whole recording, cursor at 0.
  BuildZoomLadder(zoom, sampleCount, geometry.columnCount());
  zoom.viewStart = 0;
  if (level > zoom.maxZoomLevel || cursorSample > sampleCount) {
    return UsageError("render", io);
  }
  cursor.cursorSample = cursorSample;
  for (uint64_t step = 0; step < level; ++step) {
    ZoomInStep(zoom, cursor.cursorSample, sampleCount);
  }
  if (!file->note().empty()) {
    io.err << "ktv58 render: " << input << ": " << file->note() << "\n";
  }

  // The index as the window has it: from the cache, else built on every core and kept.
  SampleIndex index;
  const bool indexed = WantsIndex(file->count());
  if (indexed) {
    const IndexCache cache(CacheFolder());
    if (IndexRecordingFile(*file, &cache, index, IndexBuildOptions{}, failure) !=
        IndexBuildResult::kDone) {
      return Fail({FailureClass::kBadFile, FileErrorMessage(FileAccess::kRead, input, failure)},
                  io);
    }
  }

  const std::unique_ptr<QGuiApplication> app = OffscreenApplication();

  PlotScene scene = MakeMainWindowScene(geometry, columns, zoom, cursor, file.get(), sampleCount,
                                        file->info().clock());
  scene.index = indexed ? &index : nullptr;
  QImage image =
      MakeOffscreenImage(scene.clientRect, side == 0 ? 1.0 : RatioFor(side, scene.clientRect));
  {
    QPainter painter(&image);
    if (!RedrawAll(painter, scene, failure)) {
      return Fail({FailureClass::kBadFile, FileErrorMessage(FileAccess::kRead, input, failure)},
                  io);
    }
  }
  if (side != 0) {
    image = ScaledToSide(image, side);
  }
  if (output == "-") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", kPngQuality);
    io.out.write(bytes.constData(), bytes.size());
    return kExitSuccess;
  }
  if (!image.save(QString::fromStdString(output), "PNG", kPngQuality)) {
    return Fail({FailureClass::kWriteError, "ktv58: cannot write " + output}, io);
  }
  return kExitSuccess;
}

}  // namespace ktv
