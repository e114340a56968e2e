// Full redraws into the off-screen image and cursor moves (the drag's common case): of a
// 1,000,000-sample recording in memory, and of an hour at 50 kHz (180,000,000 samples)
// through its index at every rung of the zoom ladder, twice: float samples in memory, and the
// same samples as a float32 WAV read in place by pread (the window's long recording; the
// file lies in the page cache). Goals for the hour: a redraw at most 1 ms at any rung, a
// cursor move with its voltage readout at most 50 us, and a move of cursor B (from the WAV,
// with the pair's readouts) within the same 50 us; the reads a redraw or a move makes are
// counted. And the index build of the hour on every core and on one, in samples a second,
// and a followed recording's refresh.

#include <benchmark/benchmark.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "files/RecordingFile.h"
#include "files/SampleSource.h"
#include "files/SampleWriter.h"
#include "view/ColumnCache.h"
#include "view/CursorReadout.h"
#include "view/CursorState.h"
#include "view/SampleIndexBuilder.h"
#include "view/ViewMapping.h"
#include "view/measure/CursorPair.h"
#include "view/render/PlotDrawing.h"

namespace {

double Signal(uint64_t i) {
  const double x = static_cast<double>(i);
  return 10.5 * std::sin(x * 0.0007) + 0.3 * std::sin(x * 1.3);
}

// Samples kept as a float32 file keeps them, read as doubles: what a mapped WAV gives.
class FloatSamples final : public ktv::SampleSource {
 public:
  explicit FloatSamples(uint64_t count) : samples_(count) {
    for (uint64_t i = 0; i < count; ++i) {
      samples_[i] = static_cast<float>(Signal(i));
    }
  }
  int64_t count() const override { return static_cast<int64_t>(samples_.size()); }
  bool Read(int64_t first, std::size_t n, double* out, ktv::FileError&) const override {
    for (std::size_t k = 0; k < n; ++k) {
      out[k] = samples_[static_cast<std::size_t>(first) + k];
    }
    return true;
  }

 private:
  std::vector<float> samples_;
};

// The reads a redraw or a cursor move asks of its source, counted outside the timing.
class CountedReads final : public ktv::SampleSource {
 public:
  explicit CountedReads(const ktv::SampleSource& source) : source_(source) {}
  int64_t count() const override { return source_.count(); }
  bool Read(int64_t first, std::size_t n, double* out, ktv::FileError& error) const override {
    ++reads;
    samples += static_cast<int64_t>(n);
    return source_.Read(first, n, out, error);
  }
  const double* InMemory() const override { return source_.InMemory(); }
  // Counted from every thread a redraw reads on.
  mutable std::atomic<int64_t> reads{0};
  mutable std::atomic<int64_t> samples{0};

 private:
  const ktv::SampleSource& source_;
};

struct Scene {
  ktv::PlotGeometry geometry = ktv::MainWindowPlotGeometry();
  ktv::ColumnCache columns;
  ktv::ZoomState zoom;
  ktv::CursorState cursor;
  ktv::PlotScene scene;
  QImage image;

  Scene(const ktv::SampleSource& source, const ktv::SampleIndex* index)
      : scene(ktv::MakeMainWindowScene(geometry, columns, zoom, cursor, &source,
                                       static_cast<uint64_t>(source.count()),
                                       ktv::SampleClock{1, 0})),
        image(ktv::MakeOffscreenImage(scene.clientRect)) {
    scene.index = index;
    ktv::BuildZoomLadder(zoom, static_cast<uint64_t>(source.count()), geometry.columnCount());
    cursor.cursorSample = static_cast<uint64_t>(source.count()) * 2 / 5;
  }

  void Redraw(benchmark::State& state) {
    QPainter painter(&image);
    ktv::FileError error;
    if (!ktv::RedrawAll(painter, scene, error)) {
      state.SkipWithError("the redraw failed");
    }
  }

  // Back and forth across the plot, a column a move, with the voltage readout as the window
  // writes it after every move.
  void MoveCursorToAndFro(benchmark::State& state) {
    Redraw(state);
    std::string volts;
    ktv::FileError error;
    ToAndFro(state, ktv::SampleToColumn(geometry, zoom, cursor.cursorSample),
             [&](QPainter& painter, int x, int next) {
               ktv::MoveCursor(painter, scene, x, next);
               cursor.cursorSample = ktv::ColumnToSample(geometry, zoom, next);
               ktv::CursorVoltageText(*scene.source, scene.sampleCount, cursor.cursorSample, volts,
                                      error);
               benchmark::DoNotOptimize(volts.data());
             });
  }

  // Cursor B the same way, through the cursor and a marker beside it, with the pair's
  // readouts (B's time and voltage, the differences) as the measurements write them.
  void MoveBToAndFro(benchmark::State& state) {
    ktv::MeasureMarks marks;
    const int a = ktv::SampleToColumn(geometry, zoom, cursor.cursorSample);
    marks.cursorB = ktv::ColumnToSample(geometry, zoom, a - 40);
    marks.markers = {ktv::ColumnToSample(geometry, zoom, a + 20)};
    scene.marks = &marks;
    Redraw(state);
    ktv::FileError error;
    ToAndFro(state, a - 40, [&](QPainter& painter, int, int next) {
      const std::optional<uint64_t> from = marks.cursorB;
      marks.cursorB = ktv::ColumnToSample(geometry, zoom, next);
      ktv::MoveCursorB(painter, scene, from);
      ktv::CursorPair pair;
      const auto count = static_cast<int64_t>(scene.sampleCount);
      if (ktv::MeasureCursorPair(*scene.source, static_cast<int64_t>(cursor.cursorSample),
                                 static_cast<int64_t>(*marks.cursorB), pair, error)) {
        const ktv::CursorPairTexts texts = ktv::MakeCursorPairTexts(pair, scene.clock, count);
        benchmark::DoNotOptimize(texts.bVoltage.data());
      }
    });
    scene.marks = nullptr;
  }

  // A column a move from x, turning at the plot's edges: move(painter, from, to) moves one
  // cursor and writes its readouts.
  template <typename Move>
  void ToAndFro(benchmark::State& state, int x, Move move) {
    int step = 1;
    const auto once = [&] {
      QPainter painter(&image);
      const int next = x + step;
      move(painter, x, next);
      x = next;
      if (x <= geometry.plotRect.left || x >= geometry.plotRect.right) {
        step = -step;
      }
    };
    for (auto _ : state) {
      once();
    }
    CountReads(state, 100, once);
  }

  // The reads of `times` calls of `work`, through a counting source outside the timing.
  template <typename Work>
  void CountReads(benchmark::State& state, int times, Work work);
};

template <typename Work>
void Scene::CountReads(benchmark::State& state, int times, Work work) {
  const ktv::SampleSource* source = scene.source;
  const CountedReads counted(*source);
  scene.source = &counted;
  for (int i = 0; i < times; ++i) {
    work();
  }
  scene.source = source;
  state.counters["reads"] = static_cast<double>(counted.reads.load()) / times;
  state.counters["samples_read"] = static_cast<double>(counted.samples.load()) / times;
}

std::vector<double> Million() {
  std::vector<double> samples(1000000);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = Signal(i);
  }
  return samples;
}

void BM_RedrawAll(benchmark::State& state) {
  const std::vector<double> samples = Million();
  const ktv::MemorySamples source(samples.data(), static_cast<int64_t>(samples.size()));
  Scene f(source, nullptr);
  for (auto _ : state) {
    f.Redraw(state);
  }
}
BENCHMARK(BM_RedrawAll)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();

void BM_MoveCursor(benchmark::State& state) {
  const std::vector<double> samples = Million();
  const ktv::MemorySamples source(samples.data(), static_cast<int64_t>(samples.size()));
  Scene f(source, nullptr);
  f.MoveCursorToAndFro(state);
}
BENCHMARK(BM_MoveCursor)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly();

constexpr uint64_t kHour = 180'000'000;

const FloatSamples& Hour() {
  static const FloatSamples hour(kHour);
  return hour;
}

const ktv::SampleIndex& HourIndex() {
  static const ktv::SampleIndex index = [] {
    ktv::SampleIndex built;
    ktv::FileError error;
    ktv::ExtendSampleIndex(Hour(), built, ktv::IndexBuildOptions{}, error);
    return built;
  }();
  return index;
}

// The hour's samples as a float32 WAV, read in place by pread as the window reads a long
// recording, with its index built from the file. /dev/shm keeps the file in memory, so it
// goes there only where memory to spare (4 GiB beyond the file) is left to the rest of the
// machine, else to the temp folder where that has room. The name is unlinked as soon as the
// file is open: nothing is left behind, however the benchmark ends.
struct HourWav {
  std::unique_ptr<ktv::RecordingFile> file;
  ktv::SampleIndex index;
  std::string failure;  // why there is no file
};

uint64_t MemoryAvailableBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  while (meminfo >> key >> kib) {
    if (key == "MemAvailable:") {
      return kib * 1024;
    }
    meminfo.ignore(256, '\n');
  }
  return 0;
}

std::string HourFolder(uint64_t bytes) {
  const std::string temp = std::filesystem::temp_directory_path().string();
  for (const std::string& folder : {std::string("/dev/shm"), temp}) {
    struct statvfs fs {};
    const bool room = ::statvfs(folder.c_str(), &fs) == 0 &&
                      static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize > bytes + (64 << 20);
    const bool spare = folder != "/dev/shm" || MemoryAvailableBytes() > bytes + (uint64_t{4} << 30);
    if (room && spare && ::access(folder.c_str(), W_OK) == 0) {
      return folder;
    }
  }
  return {};
}

HourWav WriteHourWav() {
  HourWav wav;
  const std::string folder = HourFolder(kHour * sizeof(float));
  if (folder.empty()) {
    wav.failure = "no folder has room for the hour's 720 MB";
    return wav;
  }
  const std::string path = folder + "/ktv-bench-hour-" + std::to_string(::getpid()) + ".wav";
  ktv::RecordingInfo info;  // 50 kHz
  ktv::SampleFileOptions options;
  options.sync = ktv::SyncMode::kUnsynced;
  const auto writer = ktv::MakeSampleWriter(ktv::SampleFileKind::kWav, info, options);
  std::vector<double> piece(uint64_t{1} << 20);
  bool written = writer->Open(path);
  for (uint64_t at = 0; written && at < kHour; at += piece.size()) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(piece.size(), kHour - at));
    for (std::size_t i = 0; i < n; ++i) {
      piece[i] = Signal(at + i);
    }
    written = writer->Append(piece.data(), n);
  }
  written = written && writer->Finish();
  ktv::FileError error;
  if (written) {
    wav.file = ktv::OpenRecordingFile(path, error);
  }
  std::remove(path.c_str());
  if (wav.file == nullptr || wav.file->count() != static_cast<int64_t>(kHour)) {
    wav.file.reset();
    wav.failure = "the hour's WAV could not be written and opened in " + folder;
    return wav;
  }
  if (ktv::ExtendSampleIndex(*wav.file, wav.index, ktv::IndexBuildOptions{}, error) !=
      ktv::IndexBuildResult::kDone) {
    wav.file.reset();
    wav.failure = "the hour's WAV could not be indexed";
  }
  return wav;
}

const HourWav& HourFile() {
  static const HourWav wav = WriteHourWav();
  return wav;
}

// The hour at one rung, the view around the cursor as zooming there leaves it.
void HourRedrawAll(benchmark::State& state, const ktv::SampleSource& source,
                   const ktv::SampleIndex& index) {
  Scene f(source, &index);
  f.zoom.zoomLevel = static_cast<uint32_t>(state.range(0));
  ktv::RecentreView(f.zoom, f.cursor.cursorSample, kHour);
  for (auto _ : state) {
    f.Redraw(state);
  }
  f.CountReads(state, 1, [&] { f.Redraw(state); });
}

void BM_HourRedrawAll(benchmark::State& state) {
  HourRedrawAll(state, Hour(), HourIndex());
}
BENCHMARK(BM_HourRedrawAll)->DenseRange(0, 21)->Unit(benchmark::kMillisecond);

void BM_HourFileRedrawAll(benchmark::State& state) {
  const HourWav& wav = HourFile();
  if (wav.file == nullptr) {
    state.SkipWithError(wav.failure.c_str());
    return;
  }
  HourRedrawAll(state, *wav.file, wav.index);
}
BENCHMARK(BM_HourFileRedrawAll)->DenseRange(0, 21)->Unit(benchmark::kMillisecond);

void BM_HourMoveCursor(benchmark::State& state) {
  Scene f(Hour(), &HourIndex());
  f.zoom.zoomLevel = static_cast<uint32_t>(state.range(0));
  ktv::RecentreView(f.zoom, f.cursor.cursorSample, kHour);
  f.MoveCursorToAndFro(state);
}
BENCHMARK(BM_HourMoveCursor)->Arg(0)->Arg(21)->Unit(benchmark::kMicrosecond);

// The hour's WAV at one rung, the view around the cursor, one cursor walked there.
void HourFileMove(benchmark::State& state, void (Scene::*walk)(benchmark::State&)) {
  const HourWav& wav = HourFile();
  if (wav.file == nullptr) {
    state.SkipWithError(wav.failure.c_str());
    return;
  }
  Scene f(*wav.file, &wav.index);
  f.zoom.zoomLevel = static_cast<uint32_t>(state.range(0));
  ktv::RecentreView(f.zoom, f.cursor.cursorSample, kHour);
  (f.*walk)(state);
}

void BM_HourFileMoveCursor(benchmark::State& state) {
  HourFileMove(state, &Scene::MoveCursorToAndFro);
}
BENCHMARK(BM_HourFileMoveCursor)->Arg(0)->Arg(21)->Unit(benchmark::kMicrosecond);

void BM_HourFileMoveB(benchmark::State& state) {
  HourFileMove(state, &Scene::MoveBToAndFro);
}
BENCHMARK(BM_HourFileMoveB)->Arg(0)->Arg(21)->Unit(benchmark::kMicrosecond);

// The index of the hour from nothing: on every core (0) and on one.
void BM_HourBuildIndex(benchmark::State& state) {
  const FloatSamples& hour = Hour();
  ktv::IndexBuildOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    ktv::SampleIndex index;
    ktv::FileError error;
    if (ktv::ExtendSampleIndex(hour, index, options, error) != ktv::IndexBuildResult::kDone) {
      state.SkipWithError("the build failed");
    }
    state.counters["index_MiB"] = static_cast<double>(index.heldBytes()) / (1 << 20);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kHour));
}
BENCHMARK(BM_HourBuildIndex)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// A followed recording's refresh: half a second more of the hour (25,000 samples) joined to
// the index of what came before, as the window does at least every 0.5 s.
class GrowingSamples final : public ktv::SampleSource {
 public:
  explicit GrowingSamples(const ktv::SampleSource& whole) : whole_(whole) {}
  void Grow(int64_t to) { valid_ = to; }
  int64_t count() const override { return valid_; }
  bool Read(int64_t first, std::size_t n, double* out, ktv::FileError& error) const override {
    return whole_.Read(first, n, out, error);
  }

 private:
  const ktv::SampleSource& whole_;
  int64_t valid_ = 0;
};

void BM_HourFollowRefresh(benchmark::State& state) {
  GrowingSamples growing(Hour());
  int64_t valid = 100'000'000;
  growing.Grow(valid);
  ktv::SampleIndex index;
  ktv::FileError error;
  ktv::ExtendSampleIndex(growing, index, ktv::IndexBuildOptions{}, error);
  for (auto _ : state) {
    valid += 25'000;
    growing.Grow(valid);
    if (ktv::ExtendSampleIndex(growing, index, ktv::IndexBuildOptions{}, error) !=
        ktv::IndexBuildResult::kDone) {
      state.SkipWithError("the refresh failed");
    }
  }
}
BENCHMARK(BM_HourFollowRefresh)->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace
