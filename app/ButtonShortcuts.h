#pragma once

// Keyboard shortcuts that press a button. Each is a QAction of the window, live
// only while its button is enabled; the button's tooltip shows the first key
// after its own text, which stays as it is.

#include <QKeySequence>
#include <QList>
#include <span>

class QAbstractButton;
class QAction;
class QWidget;

namespace ktv {

struct ButtonShortcut {
  QAbstractButton* button;
  QList<QKeySequence> keys;
};

// One action per entry, owned by window and returned in table order.
QList<QAction*> AddButtonShortcuts(QWidget& window, std::span<const ButtonShortcut> table);

// "Zoom In (Ctrl++)": the tooltip as the button shows it.
QString TooltipWithShortcut(const QString& tooltip, const QKeySequence& key);

}  // namespace ktv
