#pragma once

// The up-down control beside the sampling-count edit. The edit stays a plain
// QLineEdit, because its text may be empty or not a number (pasted, or written
// by the program); the stepper reads that text, steps it and writes it back.

#include <QWidget>
#include <cstdint>

class QLineEdit;
class QToolButton;

namespace ktv {

class CountStepper : public QWidget {
 public:
  explicit CountStepper(QWidget* parent = nullptr);

  // Binds the edit: the stepper sits at the edit's right end, which shrinks by
  // the stepper's width, and Up/Down in the edit step like the arrows.
  void AttachTo(QLineEdit* edit);
  void SetRange(int32_t minimum, int32_t maximum);
  int32_t Position() const { return position_; }

  // One step up (+1) or down (-1) from the edit's value, or from the last
  // position when the edit holds no number in range.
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
