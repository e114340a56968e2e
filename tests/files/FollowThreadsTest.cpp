// The recorder and the follower on their own threads, as the tool and the window run them:
// every sample the follower counts is the one the recorder wrote, at every refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TempFolder.h"
#include "files/RecordingFile.h"
#include "files/SampleWriter.h"

namespace ktv {
namespace {

double Sample(int64_t index) {
  return static_cast<double>(index % 65'536) / 4.0;  // exact in float32
}

TEST(FollowedRecording, EverySampleCountedWhileTheWriterRunsIsTheOneWritten) {
  test::TempFolder folder;
  const std::string path = folder.Path("rec.wav");
  SampleFileOptions options;
  options.durable = true;
  options.sync = SyncMode::kUnsynced;
  const auto writer = MakeSampleWriter(SampleFileKind::kWav, RecordingInfo{}, options);
  ASSERT_TRUE(writer->Open(path));
  constexpr int kRounds = 400;
  constexpr int64_t kPerRound = 997;
  std::atomic<bool> done{false};
  std::thread recorder([&] {
    std::vector<double> piece(kPerRound);
    for (int round = 0; round < kRounds; ++round) {
      for (int64_t i = 0; i < kPerRound; ++i) {
        piece[static_cast<std::size_t>(i)] = Sample(round * kPerRound + i);
      }
      if (!writer->Append(piece.data(), piece.size()) || !writer->Checkpoint()) {
        break;
      }
      // At about the pace of checkpoints a follower sees many of.
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    writer->Finish();
    done.store(true);
  });
  FileError error;
  auto file = OpenRecordingFile(path, error);
  ASSERT_NE(file, nullptr);
  int64_t checked = 0;
  int refreshes = 0;
  std::vector<double> samples;
  // One more pass after the last refresh that found the writer gone.
  for (bool following = true; following;) {
    following = file->following();
    ASSERT_TRUE(file->Refresh(error));
    ++refreshes;
    const int64_t count = file->count();
    ASSERT_GE(count, checked);
    samples.resize(static_cast<std::size_t>(count - checked));
    ASSERT_TRUE(file->Read(checked, samples.size(), samples.data(), error));
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i], Sample(checked + static_cast<int64_t>(i))) << checked + i;
    }
    checked = count;
  }
  recorder.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(checked, kRounds * kPerRound);
  EXPECT_GT(refreshes, 1);
}

}  // namespace
}  // namespace ktv
