#pragma once

// The up-down control beside the sampling-count edit. The edit stays a plain
// QLineEdit, because its text may be empty or not a number (pasted, or written
// by the program); the stepper reads that text, steps it and writes it back.

#include <QWidget>
#include <cstdint>
#include <string>

class QLineEdit;
class QToolButton;

namespace ktv {

// One step (delta) from the count in text, the result held in minimum ... maximum.
// A number typed outside the range steps from what was typed ("1000001" down
// gives 1000000, "0" up gives 1); a text that is no number steps from
// lastPosition.
int32_t SteppedCount(const std::string& text, int32_t lastPosition, int32_t delta, int32_t minimum,
                     int32_t maximum);

class CountStepper : public QWidget {
 public:
  explicit CountStepper(QWidget* parent = nullptr);

  // Binds the edit: the stepper sits at the edit's right end, which shrinks by
  // the stepper's width, and Up/Down in the edit step like the arrows.
  void AttachTo(QLineEdit* edit);
  void SetRange(int32_t minimum, int32_t maximum);
  int32_t Position() const { return position_; }

  // One step up (+1) or down (-1) from the edit's value (SteppedCount).
  void Step(int32_t delta);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* edit_ = nullptr;
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
  int32_t minimum_ = 0;
  int32_t maximum_ = 100;
  int32_t position_ = 0;
};

}  // namespace ktv
