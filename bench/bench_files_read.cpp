// Reading a long float32 WAV at random through RecordingFile, as the index pass and the view
// read it, beside plain pread of as many bytes (the floor: what `cat` pays). Goals: blocks of
// 64 Ki samples within 2x of the floor's CPU time on each core (one pread, widened in place:
// the doubles are twice the bytes the floor writes), so the index pass on every core reads a
// file faster than `cat` does on one; an edge read of a few samples at one pread with no
// allocation, about a microsecond.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/AtomicFile.h"
#include "files/RecordingFile.h"
#include "files/SampleWriter.h"

namespace {

constexpr int64_t kSamples = int64_t{32} << 20;  // 128 MiB of float32
constexpr std::size_t kBlock = std::size_t{1} << 20;

const std::string& BenchFile() {
  static const std::string path = [] {
    const std::string name =
        (std::filesystem::temp_directory_path() / "ktv-bench-read.wav").string();
    ktv::SampleFileOptions options;
    options.sync = ktv::SyncMode::kUnsynced;
    ktv::RecordingInfo info;
    const auto writer = ktv::MakeSampleWriter(ktv::SampleFileKind::kWav, info, options);
    std::vector<double> piece(kBlock);
    bool written = writer->Open(name);
    for (int64_t at = 0; written && at < kSamples; at += static_cast<int64_t>(kBlock)) {
      for (std::size_t i = 0; i < kBlock; ++i) {
        piece[i] = static_cast<double>((at + static_cast<int64_t>(i)) % 1000) * 0.01;
      }
      written = writer->Append(piece.data(), piece.size());
    }
    if (!written || !writer->Finish()) {
      std::abort();
    }
    return name;
  }();
  return path;
}

std::unique_ptr<ktv::RecordingFile> OpenBenchFile() {
  ktv::FileError error;
  auto file = ktv::OpenRecordingFile(BenchFile(), error);
  if (file == nullptr) {
    std::abort();
  }
  return file;
}

// Each thread reads its own share of the file in blocks of the argument's samples, as the
// index pass does.
void BM_ReadBlocks(benchmark::State& state) {
  static std::unique_ptr<ktv::RecordingFile> file;
  if (state.thread_index() == 0) {
    file = OpenBenchFile();
  }
  const auto block = static_cast<std::size_t>(state.range(0));
  std::vector<double> out(block);
  const int64_t share = kSamples / state.threads();
  const int64_t first = share * state.thread_index();
  int64_t at = first;
  ktv::FileError error;
  for (auto _ : state) {
    if (!file->Read(at, block, out.data(), error)) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    at += static_cast<int64_t>(block);
    if (at + static_cast<int64_t>(block) > first + share) {
      at = first;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block * sizeof(float)));
}
BENCHMARK(BM_ReadBlocks)
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->ThreadRange(1, 8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The floor: as many bytes by pread into a buffer, nothing widened.
void BM_PreadFloor(benchmark::State& state) {
  const int fd = ::open(BenchFile().c_str(), O_RDONLY | O_CLOEXEC);
  const auto block = static_cast<std::size_t>(state.range(0));
  std::vector<float> out(block);
  const int64_t share = kSamples / state.threads();
  const int64_t first = share * state.thread_index();
  int64_t at = first;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ktv::ReadFullAt(fd, out.data(), block * sizeof(float), static_cast<uint64_t>(at) * 4));
    at += static_cast<int64_t>(block);
    if (at + static_cast<int64_t>(block) > first + share) {
      at = first;
    }
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block * sizeof(float)));
}
BENCHMARK(BM_PreadFloor)
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->ThreadRange(1, 8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A few samples where a column edge cuts an index block: one small read at a time.
void BM_ReadEdge(benchmark::State& state) {
  const auto file = OpenBenchFile();
  double out[8];
  uint64_t at = 12345;
  ktv::FileError error;
  for (auto _ : state) {
    at = (at * 6364136223846793005ull + 1442695040888963407ull) % (kSamples - 8);
    if (!file->Read(static_cast<int64_t>(at), 8, out, error)) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadEdge)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
