/*
 * Follows Qt's circular focus chain at most once round from the wanted control, testing candidates
 * with TakesFocus.
 */
#include "app/FocusTarget.h"

#include <QLineEdit>
#include <QWidget>

namespace ktv {

bool TakesFocus(const QWidget& widget) {
  const auto* edit = qobject_cast<const QLineEdit*>(&widget);
  // isVisibleTo the window can hold even before the window itself is shown.
  return widget.isEnabled() && widget.isVisibleTo(widget.window()) &&
         (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
         (edit == nullptr || !edit->isReadOnly());
}

QWidget* FocusTarget(QWidget* wanted) {
  if (wanted == nullptr) {
    return nullptr;
  }
  QWidget* const window = wanted->window();
  QWidget* candidate = wanted;
  do {
    // The chain also runs through the window itself, which must not be the answer.
    if (candidate != window && candidate->window() == window && TakesFocus(*candidate)) {
      return candidate;
    }
    candidate = candidate->nextInFocusChain();
  } while (candidate != nullptr && candidate != wanted);
  return nullptr;
}

}  // namespace ktv
