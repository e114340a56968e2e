#pragma once

// What the CSV writer reports while it writes; the window drives its progress bar with it.
// The defaults do nothing, for writers nobody watches.

namespace ktv {

class CsvProgress {
 public:
  virtual ~CsvProgress() = default;
  // Called once before the first line, with the position at the start of the range.
  virtual void SetRange(int first, int last) {
    (void)first;
    (void)last;
  }
  virtual void SetPosition(int position) { (void)position; }
  // Called once at the end, whether the file was written or not.
  virtual void Finish(bool succeeded) { (void)succeeded; }
};

}  // namespace ktv
