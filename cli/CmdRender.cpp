// The window's image of any recording, drawn off screen as the window draws it (from the
// file's index where it is long); built into the drawing module.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QtGlobal>

#include "cli/CommandTable.h"
#include "cli/JsonWriter.h"
#include "cli/OffscreenApplication.h"
#include "cli/OptionParser.h"
#include "cli/OutputTarget.h"
#include "files/CacheFolder.h"
#include "files/RecordingFile.h"
#include "view/ColumnCache.h"
#include "view/CursorState.h"
#include "view/PlotGeometry.h"
#include "view/ZoomState.h"
#include "view/measure/PictureCaption.h"
#include "view/open/RecordingIndex.h"
#include "view/render/PlotDrawing.h"
#include "view/render/PlotExport.h"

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

// False with the refusal, which names what is taken, for a value that is not a count from
// least to most.
bool OptionalCount(const ParsedArgs& parsed, const std::string& name, uint64_t least, uint64_t most,
                   const std::string& accepted, uint64_t& value, std::string& error) {
  const auto it = parsed.values.find(name);
  if (it == parsed.values.end() || (ParseCount(it->second, most, value) && value >= least)) {
    return true;
  }
  error = "invalid " + name + " '" + it->second + "': " + accepted;
  return false;
}

// --size: the longest side of the picture in pixels, as thumbnailers ask for it.
constexpr uint32_t kMaxSide = 4096;

// Qt's own messages (no XDG_RUNTIME_DIR, a font it could not load) go where the command's
// warnings go, so that with --json stderr holds nothing but the one object.
CliIo* qtMessagesTo = nullptr;

void KeepQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg && qtMessagesTo != nullptr) {
    Warn(text.toStdString(), *qtMessagesTo);
  }
}

class QtMessagesAsWarnings {
 public:
  explicit QtMessagesAsWarnings(CliIo& io) {
    qtMessagesTo = &io;
    previous_ = qInstallMessageHandler(KeepQtMessage);
  }
  ~QtMessagesAsWarnings() {
    qInstallMessageHandler(previous_);
    qtMessagesTo = nullptr;
  }
  QtMessagesAsWarnings(const QtMessagesAsWarnings&) = delete;
  QtMessagesAsWarnings& operator=(const QtMessagesAsWarnings&) = delete;

 private:
  QtMessageHandler previous_ = nullptr;
};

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

// By --format or the name's extension (any case): PNG, or SVG or PDF as vectors; what is not
// a regular file ("-" is standard output) takes PNG unless --format says otherwise. No format
// is written under another's name.
bool ImageFormatOf(const ParsedArgs& parsed, const std::string& output, PictureFormat& format,
                   std::string& error) {
  if (const auto given = parsed.values.find("--format"); given != parsed.values.end()) {
    const std::optional<PictureFormat> named = PictureFormatOf("." + given->second);
    if (named) {
      format = *named;
      return true;
    }
    error = "invalid --format '" + given->second + "': png, svg, pdf";
    return false;
  }
  if (const std::optional<PictureFormat> named = PictureFormatOf(output)) {
    format = *named;
    return true;
  }
  // What is not a regular file (standard output, a FIFO) takes the first format.
  if (IsDirectOutput(output)) {
    format = PictureFormat::kPng;
    return true;
  }
  error = "'" + output +
          "' is not a .png, .svg or .pdf name; render writes PNG, SVG or PDF (or give --format "
          "png)";
  return false;
}

const char* FormatName(PictureFormat format) {
  return format == PictureFormat::kPng ? "png" : format == PictureFormat::kSvg ? "svg" : "pdf";
}

}  // namespace

int CmdRender(const std::vector<std::string>& args, CliIo& io) {
  OptionSyntax syntax;
  syntax.withValue = {"-o", "--zoom", "--cursor", "--size", "--format"};
  syntax.flags = {"--caption"};
  ParsedArgs parsed;
  std::string error;
  uint64_t level = 0;
  uint64_t cursorSample = 0;
  uint64_t side = 0;  // 0: the window's own size
  constexpr uint64_t kMostLevel = ZoomState{}.zoomLengths.size() - 1;
  if (!ParseArgs(args, syntax, parsed, error)) {
    return UsageError("render", error, io);
  }
  if (parsed.positional.size() != 1) {
    return UsageError("render", "give one recording to draw", io);
  }
  if (parsed.values.count("-o") == 0 || parsed.values.at("-o").empty()) {
    return UsageError("render", "-o FILE.png is needed (or .svg, .pdf), or - for standard output",
                      io);
  }
  if (!OptionalCount(parsed, "--zoom", 0, kMostLevel,
                     "a zoom step from 0 to " + std::to_string(kMostLevel), level, error) ||
      !OptionalCount(parsed, "--cursor", 0, UINT64_MAX, "a sample position from 0", cursorSample,
                     error) ||
      !OptionalCount(parsed, "--size", 1, kMaxSide,
                     "pixels on the longest side, 1 to " + std::to_string(kMaxSide), side, error)) {
    return UsageError("render", error, io);
  }
  const std::string& output = parsed.values.at("-o");
  PictureFormat format = PictureFormat::kPng;
  if (!ImageFormatOf(parsed, output, format, error)) {
    return UsageError("render", error, io);
  }
  if (side != 0 && format != PictureFormat::kPng) {
    return UsageError("render", "--size scales a PNG; an SVG or a PDF is drawn as vectors", io);
  }
  const bool captioned = parsed.flags.count("--caption") != 0;
  if (io.json && NamesStandardOutput(output)) {
    return UsageError("render",
                      "--json puts the result on standard output, so -o " + output + " cannot", io);
  }
  const QtMessagesAsWarnings qtMessages(io);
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
  if (level > zoom.maxZoomLevel) {
    return UsageError("render",
                      "invalid --zoom '" + std::to_string(level) + "': " + input +
                          " is drawn at zoom steps 0 to " + std::to_string(zoom.maxZoomLevel),
                      io);
  }
  if (cursorSample > sampleCount) {
    return UsageError("render",
                      "invalid --cursor '" + std::to_string(cursorSample) + "': " + input +
                          " has positions 0 to " + std::to_string(sampleCount),
                      io);
  }
  cursor.cursorSample = cursorSample;
  for (uint64_t step = 0; step < level; ++step) {
    ZoomInStep(zoom, cursor.cursorSample, sampleCount);
  }
  if (!file->note().empty()) {
    Warn("ktv58 render: " + input + ": " + file->note(), io);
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
  // The caption strip: the file, the cursor, the whole recording's summary and timing.
  std::vector<std::string> caption;
  if (captioned &&
      !MakeCaptionLines(input.substr(input.rfind('/') + 1), *file, scene.index,
                        file->info().clock(), static_cast<int64_t>(sampleCount),
                        static_cast<int64_t>(cursorSample), std::nullopt, caption, failure)) {
    return Fail({FailureClass::kBadFile, FileErrorMessage(FileAccess::kRead, input, failure)}, io);
  }
  std::string picture;
  QSize drawn;
  if (format != PictureFormat::kPng) {
    const QRect client(0, 0, scene.clientRect.right - scene.clientRect.left,
                       scene.clientRect.bottom - scene.clientRect.top);
    if (!VectorPictureBytes(format, scene, client, caption, input, picture, failure)) {
      return Fail({FailureClass::kBadFile, FileErrorMessage(FileAccess::kRead, input, failure)},
                  io);
    }
    drawn = QSize(client.width(), client.height() + CaptionStripHeight(caption, scene.labelFont));
  } else {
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
    image = WithCaption(image, caption, scene.labelFont);
    // The plot's own encoder: Qt's, even at zlib's fastest level, took a cached render
    // a third of its time.
    picture = PngBytes(image);
    drawn = image.size();
  }
  // Standard output fails in main, with the system's reason, if the image is lost there.
  if (output == "-") {
    io.out << picture;
    return kExitSuccess;
  }
  if (!WriteWholeOutput(output, picture, failure)) {
    return Fail({FailureClass::kWriteError, FileErrorMessage(FileAccess::kWrite, output, failure)},
                io);
  }
  if (io.json) {
    io.out << JsonObject()
                  .Text("file", output)
                  .Text("format", FormatName(format))
                  .Integer("width", drawn.width())
                  .Integer("height", drawn.height())
                  .Value("warnings", WarningsJson(io))
                  .str()
           << "\n";
  }
  return kExitSuccess;
}

}  // namespace ktv
