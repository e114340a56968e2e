#pragma once

// The question asked before a recording that is in no file goes: Save, Discard or Cancel.
// Every action that would lose it asks the same way; the second line names the action.

#include <string>

namespace ktv {

enum class RecordingLoss {
  kClose,      // the window closes
  kNewRun,     // Start records a new one
  kOtherFile,  // Open, a drop or a file given to the window loads another
};

std::string UnsavedQuestion(RecordingLoss loss);

}  // namespace ktv
