/*
 * Feeds the acquisition's samples into the queue, then settles the writer's, the sink's and the
 * link's outcomes into one fault and its text. Finish must follow the last Put, because it closes
 * the queue and reads the sink's overrun flag, which no lock guards.
 */
#include "device/FileRecording.h"

#include <thread>

#include "device/DeviceFailure.h"

namespace ktv {

bool FileRecording::QueueSink::Put(double volts) {
  // Checked again after every wait, so a failed writer ends the wait on a full queue; that false
  // leaves overrun_ unset.
  while (!writer_.failed()) {
    if (queue_.Push(volts)) {
      return true;
    }
    if (!waitWhenFull_) {
      overrun_ = true;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

FileRecording::FileRecording(SampleWriter& writer, std::chrono::nanoseconds syncInterval,
                             bool waitWhenFull, std::size_t queueSamples)
    : writer_(writer),
      queue_(queueSamples),
      thread_(writer, queue_, syncInterval),
      sink_(queue_, thread_, waitWhenFull) {}

FileRecordingResult FileRecording::Finish(DeviceStatus status, LinkFault linkFault) {
  queue_.Close();
  const bool written = thread_.Join();
  FileRecordingResult result;
  result.status = status;
  result.linkFault = linkFault;
  // Read after the join, once the writer thread has stopped counting.
  result.samples = writer_.count();
  if (!written) {
    result.fault = FileRecordingFault::kWrite;
    // An overrun is tested before the status, so it is reported whatever the acquisition returned.
    result.writeError = writer_.error();
  } else if (sink_.overrun()) {
    result.fault = FileRecordingFault::kOverrun;
    result.writeError = {kFileWriteError, 0,
                         "the disk fell behind the instrument by more than the queue holds"};
  } else if (status != kDeviceOk) {
    result.fault = FileRecordingFault::kLink;
  }
  return result;
}

std::string FileRecordingMessage(const FileRecordingResult& result, const std::string& outputName,
                                 int64_t requestedSamples) {
  switch (result.fault) {
    case FileRecordingFault::kNone:
      return {};
    case FileRecordingFault::kWrite:
    case FileRecordingFault::kOverrun:
      return FileErrorMessage(FileAccess::kWrite, outputName, result.writeError);
    case FileRecordingFault::kLink:
      break;
  }
  // Only kLink gets here; Finish leaves its writeError at the default.
  return RecordingFailureMessage(result.status, result.samples, requestedSamples, result.linkFault);
}

}  // namespace ktv
