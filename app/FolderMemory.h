#pragma once

// The folder the file dialogs start in: where a file was last chosen in any of
// them, kept across runs in the program's settings. Nothing else persists.

#include <string>

class QSettings;

namespace ktv {

class FolderMemory {
 public:
  explicit FolderMemory(QSettings& settings) : settings_(settings) {}

  // The remembered folder, or empty when none is stored or it is gone.
  std::string LastFolder() const;
  // Remembers the folder that holds chosenPath.
  void Remember(const std::string& chosenPath);

 private:
  QSettings& settings_;
};

}  // namespace ktv
