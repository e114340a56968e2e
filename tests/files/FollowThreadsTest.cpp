// The recorder and the follower on their own threads, as the tool and the window run them:
// every sample the follower counts is the one the recorder wrote, at every refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// Readers on their own threads (the view's measuring threads) while the UI thread finds the
// file rewritten: every read gives the samples as they were opened, or fails with what
// changed; none after the change is found succeeds.
TEST(ChangedRecording, ReadersOnOtherThreadsSeeTheChangeOnceItIsFound) {
  test::TempFolder folder;
  const std::string path = folder.Path("rec.wav");
  SampleFileOptions options;
  const auto writer = MakeSampleWriter(SampleFileKind::kWav, RecordingInfo{}, options);
  ASSERT_TRUE(writer->Open(path));
  std::vector<double> samples(20'000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = Sample(static_cast<int64_t>(i));
  }
  ASSERT_TRUE(writer->Append(samples.data(), samples.size()) && writer->Finish());
  FileError error;
  const auto file = OpenRecordingFile(path, error);
  ASSERT_NE(file, nullptr);
  std::atomic<bool> found{false};
  std::atomic<int> wrong{0};
  std::atomic<int> afterwards{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      std::vector<double> piece(1000);
      for (int round = 0; afterwards.load() < 50; ++round) {
        const bool known = found.load();
        const int64_t first = (round * 997) % 19'000;
        FileError failed;
        if (file->Read(first, piece.size(), piece.data(), failed)) {
          wrong += known || piece[10] != Sample(first + 10) ? 1 : 0;
        } else if (failed.detail != std::string(kChangedInPlace)) {
          ++wrong;
        }
        afterwards += known ? 1 : 0;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_FALSE(file->Unchanged(error));
  found.store(true);
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(afterwards.load(), 0);
}

}  // namespace
}  // namespace ktv
