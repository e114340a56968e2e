#include "app/ButtonShortcuts.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>

namespace ktv {

namespace {

// Follows its button: the action is enabled exactly when the button is, and the
// button's tooltip is shown with the key.
class ButtonShortcutLink final : public QObject {
 public:
  ButtonShortcutLink(QAbstractButton* button, QAction* action)
      : QObject(action), button_(button), action_(action) {
    button_->installEventFilter(this);
    action_->setEnabled(button_->isEnabled());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != button_) {
      return false;
    }
    if (event->type() == QEvent::EnabledChange) {
      action_->setEnabled(button_->isEnabled());
    } else if (event->type() == QEvent::ToolTip && !button_->toolTip().isEmpty()) {
      const auto* help = static_cast<QHelpEvent*>(event);
      QToolTip::showText(help->globalPos(),
                         TooltipWithShortcut(button_->toolTip(), action_->shortcut()), button_);
      return true;
    }
    return false;
  }

 private:
  QAbstractButton* button_;
  QAction* action_;
};

}  // namespace

QList<QAction*> AddButtonShortcuts(QWidget& window, std::span<const ButtonShortcut> table) {
  QList<QAction*> actions;
  for (const ButtonShortcut& entry : table) {
    auto* action = new QAction(&window);
    action->setShortcuts(entry.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QAbstractButton* button = entry.button;
    // click() does nothing on a disabled button; the link keeps the key free then.
    QObject::connect(action, &QAction::triggered, button, [button] { button->click(); });
    new ButtonShortcutLink(button, action);
    window.addAction(action);
    actions.push_back(action);
  }
  return actions;
}

QString TooltipWithShortcut(const QString& tooltip, const QKeySequence& key) {
  if (key.isEmpty()) {
    return tooltip;
  }
  return tooltip + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) +
         QStringLiteral(")");
}

}  // namespace ktv
