/*
 * Builds the two-line question, its second line chosen by the action that would lose the
 * recording.
 */
#include "app/UnsavedQuestion.h"

namespace ktv {

std::string UnsavedQuestion(RecordingLoss loss) {
  std::string text = "The recording on screen has not been saved.\n";
  switch (loss) {
    case RecordingLoss::kClose:
      return text + "Save it before closing?";
    case RecordingLoss::kNewRun:
      return text + "Save it before recording a new one?";
    case RecordingLoss::kOtherFile:
      return text + "Save it before opening another file?";
  }
  // Reached only by a value outside the enumerators.
  return text;
}

}  // namespace ktv
