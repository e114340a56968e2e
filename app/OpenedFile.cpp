/*
 * Opens a recording for the window: it builds the sample index on a thread when one is wanted,
 * then keeps checking the file with timers. Start() leads to Built(), which joins the thread,
 * reports the result and starts one of two timers. followTimer_ runs Follow() while the file still
 * grows, and watchTimer_ runs Unchanged() once it is finished. While the build runs, index_
 * belongs to its thread; after Built() the UI thread alone uses it. Two free functions check
 * whether a recording fits a .zdw file and save it as one.
 */
#include "app/OpenedFile.h"

#include <utility>
#include <vector>

#include "files/Recording.h"
#include "files/WaveformFile.h"
#include "numtext/NumberFormat.h"
#include "view/open/RecordingIndex.h"

namespace ktv {

// An empty result means the recording fits. Length is checked first, so one that is both too long
// and of a foreign clock is refused for its length; a count of exactly kMaxSamples passes.
std::string WaveformSaveUnfit(uint64_t count, const SampleClock& clock) {
  if (count > static_cast<uint64_t>(kMaxSamples)) {
    return "Save writes a .zdw file, which holds at most 1000000 samples; this recording has " +
           FormatInt(static_cast<int64_t>(count)) + " (CSV-Save writes any length)";
  }
  if (clock.clockDivider == 0) {
    return "Save writes a .zdw file, which holds the instrument's clocks only; this recording "
           "was sampled at " +
           FormatInt(clock.rateHz) + " Hz (CSV-Save writes it)";
  }
  return {};
}

bool SaveAsWaveform(const OpenedFile& opened, const AcquisitionSettings& settings,
                    const std::string& path, std::string& message, FileOperations& operations) {
  // settings.sampleCount sets how much is read, all of it into memory at once. The writer gets a
  // bare pointer, so the buffer must match those settings.
  std::vector<double> samples(static_cast<std::size_t>(settings.sampleCount));
  FileError error;
  if (!opened.file().Read(0, samples.size(), samples.data(), error)) {
    message = FileErrorMessage(FileAccess::kRead, opened.file().description(), error);
    return false;
  }
  return WriteWaveformFile(path, settings, samples.data(), message, SyncMode::kSynced, operations);
}

OpenedFile::OpenedFile(std::unique_ptr<RecordingFile> file, std::string cacheFolder,
                       Handlers handlers)
    : file_(std::move(file)), cacheFolder_(std::move(cacheFolder)), handlers_(std::move(handlers)) {
  followTimer_.setInterval(kFollowInterval);
  connect(&followTimer_, &QTimer::timeout, this, [this] { Follow(); });
  watchTimer_.setInterval(kChangeCheckInterval);
  connect(&watchTimer_, &QTimer::timeout, this, [this] { Unchanged(); });
}

OpenedFile::~OpenedFile() {
  // The flag asks the build to stop early; the join must follow, because the thread uses file_,
  // index_ and handlers_ through this.
  cancel_ = true;
  if (builder_.joinable()) {
    builder_.join();
  }
}

void OpenedFile::Start() {
  if (!WantsIndex(file_->count()) && !file_->following()) {
    // Posted even though there is nothing to build, so that the indexed handler runs after Start()
    // has returned, just as it does with a thread.
    QMetaObject::invokeMethod(
        this, [this] { Built(IndexBuildResult::kDone, FileError{}); }, Qt::QueuedConnection);
    return;
  }
  indexed_ = true;
  builder_ = std::thread([this] {
    IndexBuildOptions options;
    options.cancel = &cancel_;
    // Posted, not waited for: the UI thread may be joining this one.
    options.progress = [this](uint64_t done, uint64_t total) {
      QMetaObject::invokeMethod(
          this, [this, done, total] { handlers_.progress(done, total); }, Qt::QueuedConnection);
    };
    const IndexCache cache(cacheFolder_);
    FileError error;
    const IndexBuildResult result = IndexRecordingFile(*file_, &cache, index_, options, error);
    QMetaObject::invokeMethod(
        this, [this, result, error] { Built(result, error); }, Qt::QueuedConnection);
  });
}

void OpenedFile::Built(IndexBuildResult result, const FileError& error) {
  if (builder_.joinable()) {
    builder_.join();
  }
  // Without an index the file's own count is used. With one, the index decides, so count_ does not
  // go beyond what it covers.
  count_ = indexed_ ? index_.count() : static_cast<uint64_t>(file_->count());
  FileError failure = error;
  if (result == IndexBuildResult::kDone && !file_->Unchanged(failure)) {
    // Changed under the build: the index may hold some of each file.
    result = IndexBuildResult::kFailed;
  }
  if (result == IndexBuildResult::kDone) {
    (file_->following() ? followTimer_ : watchTimer_).start();
  }
  // Last: the window may let this go in the handler.
  handlers_.indexed(result, failure);
}

bool OpenedFile::Unchanged() {
  if (file_->changed()) {
    return false;
  }
  FileError error;
  if (file_->Unchanged(error)) {
    return true;
  }
  // Stopped before the handler runs, so the same change is not reported at each tick. No member is
  // touched after the handler.
  watchTimer_.stop();
  handlers_.changed(error);
  return false;
}

void OpenedFile::PauseFollowing() {
  // Only a running timer is stopped and marked, so a second pause keeps the mark, and resuming
  // does not start a timer that was idle before.
  for (auto [timer, paused] : {std::pair{&followTimer_, &paused_}, {&watchTimer_, &watchPaused_}}) {
    if (timer->isActive()) {
      timer->stop();
      *paused = true;
    }
  }
}

void OpenedFile::ResumeFollowing() {
  for (auto [timer, paused] : {std::pair{&followTimer_, &paused_}, {&watchTimer_, &watchPaused_}}) {
    if (*paused) {
      *paused = false;
      timer->start();
    }
  }
}

void OpenedFile::Follow() {
  FileError error;
  if (!file_->Refresh(error)) {
    followTimer_.stop();
    handlers_.changed(error);
    return;
  }
  // Asked after Refresh(), which may have just found the end of the recording. The last samples
  // are then still indexed below before the timers change over.
  const bool finished = !file_->following();
  if (static_cast<uint64_t>(file_->count()) > count_) {
    // A checkpoint's worth of samples, on this thread: a few milliseconds at most.
    IndexBuildOptions options;
    if (ExtendSampleIndex(*file_, index_, options, error) != IndexBuildResult::kDone) {
      followTimer_.stop();
      handlers_.changed(error);
      return;
    }
    count_ = index_.count();
  } else if (!finished) {
    return;
  }
  // Reached without new samples too: a recording that ends at the count already known must still
  // move to watchTimer_ and be reported as finished.
  if (finished) {
    followTimer_.stop();
    watchTimer_.start();
    // As a fresh open of the finished file would keep it.
    if (WantsIndex(file_->count())) {
      StoreCachedIndex(*file_, IndexCache(cacheFolder_), index_);
    }
  }
  handlers_.grew(finished);
}

}  // namespace ktv
