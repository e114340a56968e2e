#pragma once

// A recording of any length into a sample file, as `ktv58 record` and the Python module make
// it: the acquisition hands each sample to a queue of 84 s at the highest rate, which a writer
// thread empties into the file while another makes it durable at every sync interval, so the
// disk never holds up the instrument. A link that fails keeps every sample stored before it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/DeviceStatus.h"
#include "device/Ftd2xx.h"
#include "device/SampleSink.h"
#include "files/FileMessages.h"
#include "files/RecordingWriter.h"
#include "files/SampleQueue.h"
#include "files/SampleWriter.h"

namespace ktv {

// 2^22 samples (32 MiB), 84 s at the highest rate: a disk whose writes stall for a minute
// loses nothing. Its syncs hold up nothing at all: they run beside the writes.
inline constexpr std::size_t kRecordingQueueSamples = std::size_t{1} << 22;

// What ended a recording into a file, in the order the user is told of it: a write that
// failed, the disk falling more than the queue behind, the link.
enum class FileRecordingFault : uint8_t { kNone, kWrite, kOverrun, kLink };

struct FileRecordingResult {
  FileRecordingFault fault = FileRecordingFault::kNone;
  DeviceStatus status = kDeviceOk;         // what the acquisition returned
  LinkFault linkFault = LinkFault::kNone;  // what the backend told of it
  int64_t samples = 0;                     // in the file, unless a write failed
  FileError writeError;                    // with kWrite and kOverrun
};

class FileRecording {
 public:
  // writer's file must be open; it outlives this. Only a simulated instrument at pace=max can
  // wait for the disk (waitWhenFull); a real one cannot, so a full queue ends its recording.
  FileRecording(SampleWriter& writer, std::chrono::nanoseconds syncInterval, bool waitWhenFull,
                std::size_t queueSamples = kRecordingQueueSamples);
  FileRecording(const FileRecording&) = delete;
  FileRecording& operator=(const FileRecording&) = delete;

  // What the acquisition stores into.
  SampleSink& sink() { return sink_; }
  // Samples handed to the writer so far; any thread may look.
  uint64_t samples() const { return queue_.pushed(); }

  // Once the acquisition returned status (the backend telling linkFault): every queued
  // sample written, the file finished.
  FileRecordingResult Finish(DeviceStatus status, LinkFault linkFault = LinkFault::kNone);

 private:
  class QueueSink final : public SampleSink {
   public:
    QueueSink(SampleQueue& queue, const RecordingWriter& writer, bool waitWhenFull)
        : queue_(queue), writer_(writer), waitWhenFull_(waitWhenFull) {}
    bool Put(double volts) override;
    bool overrun() const { return overrun_; }

   private:
    SampleQueue& queue_;
    const RecordingWriter& writer_;
    bool waitWhenFull_;
    bool overrun_ = false;
  };

  SampleWriter& writer_;
  SampleQueue queue_;
  RecordingWriter thread_;
  QueueSink sink_;
};

// The two lines for a result with a fault (empty without one): the write error naming
// outputName, or the link's failure with the samples kept of requestedSamples (0: no count).
std::string FileRecordingMessage(const FileRecordingResult& result, const std::string& outputName,
                                 int64_t requestedSamples);

}  // namespace ktv
