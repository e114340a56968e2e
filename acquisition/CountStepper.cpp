/*
 * Steps the number in a line edit by one, from two arrow buttons or from the Up and Down keys
 * pressed in the edit. Both routes end in Step, which has SteppedCount work out the new value from
 * the edit's current text and then writes it back. The text is the source of each step; position_
 * is the fallback for a text that holds no number.
 */
#include "acquisition/CountStepper.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "numtext/NumberFormat.h"
#include "numtext/NumericText.h"

namespace ktv {

CountStepper::CountStepper(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* button : {up_, down_}) {
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

// The stepper takes its own current width off the edit, so that width must be set before the call:
// an edit 100 wide and a stepper 20 wide end as 80 and 20. Both rectangles are in parent
// coordinates, so the two widgets need the same parent.
void CountStepper::AttachTo(QLineEdit* edit) {
  edit_ = edit;
  const QRect area = edit->geometry();
  edit->setGeometry(area.x(), area.y(), area.width() - width(), area.height());
  setGeometry(area.x() + area.width() - width(), area.y(), width(), area.height());
  raise();
  edit->installEventFilter(this);
}

void CountStepper::SetRange(int32_t minimum, int32_t maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  position_ = std::clamp(position_, minimum_, maximum_);
}

int32_t SteppedCount(const std::string& text, int32_t lastPosition, int32_t delta, int32_t minimum,
                     int32_t maximum) {
  // In 64 bits the largest typed 32-bit value plus delta cannot overflow before the clamp.
  int64_t from = lastPosition;
  uint32_t typed = 0;
  if (ParseUnsignedText(text, typed)) {
    from = typed;
  } else if (!text.empty() && HasOnlyNumberChars(text, false, false)) {
    // Digits past what 32 bits hold: far above any range.
    from = int64_t{maximum} + 1;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(from + delta, minimum, maximum));
}

void CountStepper::Step(int32_t delta) {
  if (edit_ == nullptr) {
    return;
  }
  // position_ is updated before setText, so a textChanged handler that asks for Position() already
  // gets the new value.
  position_ = SteppedCount(edit_->text().toStdString(), position_, delta, minimum_, maximum_);
  edit_->setText(QString::fromStdString(FormatInt(position_)));
}

bool CountStepper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress && isEnabled()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CountStepper::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  // The lower button takes the odd pixel: a height of 21 gives 10 and 11.
  down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace ktv
