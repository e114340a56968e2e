#pragma once

// Where the keyboard focus goes when a command gives it to a control that has
// just been disabled: never to a disabled or read-only control, but to the
// next one in the tab order that can take it.

class QWidget;

namespace ktv {

// True for a control the focus may go to: enabled, shown, taking the focus by
// Tab, and not a read-only edit.
bool TakesFocus(const QWidget& widget);

// wanted when it takes the focus, else the first control after it in the tab
// order that does; null when there is none.
QWidget* FocusTarget(QWidget* wanted);

}  // namespace ktv
