#pragma once

// A recording shown from its file rather than from the window's store: a file of any length
// or kind, read in place. Its index is built on a thread of its own (every core, from the
// cache when it is there) while the window stays usable; closing the window or opening
// another file cancels it. A file its recorder still writes is followed: every
// kFollowInterval the last checkpoint is counted and the index extended, until the recorder
// lets go and the final header is read. A file that is not (or no longer) being written is
// checked every kChangeCheckInterval and before the window reads it: once another program cut,
// grew, rewrote or replaced it, that is said once and nothing more is read of it.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "files/FileOperations.h"
#include "files/IndexCache.h"
#include "files/RecordingFile.h"
#include "view/SampleIndex.h"
#include "view/SampleIndexBuilder.h"

namespace ktv {

inline constexpr std::chrono::milliseconds kFollowInterval{250};
// How often a file that is not being followed is checked for a change by another program.
inline constexpr std::chrono::milliseconds kChangeCheckInterval{500};

// The recording on screen as the view reads it, wherever its samples are.
struct ShownRecording {
  const SampleSource* source = nullptr;
  const SampleIndex* index = nullptr;
  uint64_t count = 0;
  SampleClock clock;
};

// Why the waveform file cannot hold a recording of count samples on clock (it holds at most
// 1,000,000 samples of the instrument's clock), or empty when it can.
std::string WaveformSaveUnfit(uint64_t count, const SampleClock& clock);

struct AcquisitionSettings;
class OpenedFile;
// Save of a file's recording that the waveform file can hold: its samples read, then written
// with settings as Save writes the store's. False with the message (a read's or the write's).
bool SaveAsWaveform(const OpenedFile& opened, const AcquisitionSettings& settings,
                    const std::string& path, std::string& message, FileOperations& operations);

class OpenedFile final : public QObject {
 public:
  // Called on the UI thread.
  struct Handlers {
    std::function<void(uint64_t done, uint64_t total)> progress;
    // Once, when the index is there (or could not be made: the read's error).
    std::function<void(IndexBuildResult result, const FileError& error)> indexed;
    // Following: more samples are counted and indexed; finished once the recorder let go.
    std::function<void(bool finished)> grew;
    // The file no longer reads as it did (cut short, rewritten, replaced): following, no more
    // steps; else once, and it is read no more.
    std::function<void(const FileError& error)> changed;
  };

  OpenedFile(std::unique_ptr<RecordingFile> file, std::string cacheFolder, Handlers handlers);
  // Cancels the build and waits for it.
  ~OpenedFile() override;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // Starts the build; a short recording needs none and is indexed at once (still through
  // the indexed handler, after this returns).
  void Start();
  // Following, and the check for a change, pause while a run owns the window's recording,
  // and go on after it.
  void PauseFollowing();
  void ResumeFollowing();

  const RecordingFile& file() const { return *file_; }
  ShownRecording Shown() const { return {file_.get(), index(), count_, file_->info().clock()}; }
  // The samples the view may show: those indexed so far.
  uint64_t count() const { return count_; }
  // Null for a recording short enough to be drawn from its samples alone.
  const SampleIndex* index() const { return indexed_ ? &index_ : nullptr; }
  bool following() const { return followTimer_.isActive() || paused_; }
  // Whether the window may read the file on: false once it changed (the changed handler has
  // been called, here if this call found it). A file being followed is checked by its steps.
  bool Unchanged();
  bool changed() const { return file_->changed(); }

 private:
  void Built(IndexBuildResult result, const FileError& error);
  void Follow();

  std::unique_ptr<RecordingFile> file_;
  std::string cacheFolder_;
  Handlers handlers_;
  SampleIndex index_;
  bool indexed_ = false;
  uint64_t count_ = 0;
  bool paused_ = false;
  bool watchPaused_ = false;
  // Set by the window (closing, another file) to stop the build soon.
  std::atomic<bool> cancel_{false};
  // The only thread besides the UI's: it alone touches index_ until it hands it over by a
  // queued call, after which only the UI thread does.
  std::thread builder_;
  QTimer followTimer_;
  QTimer watchTimer_;
};

}  // namespace ktv
