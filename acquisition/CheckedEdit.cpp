#include "acquisition/CheckedEdit.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

namespace ktv {

namespace {

// The red of a field whose text cannot be used.
constexpr QRgb kRefusedBase = qRgb(255, 200, 200);

QPoint BelowLeft(const QLineEdit* edit) {
  return edit->mapToGlobal(QPoint(0, edit->height()));
}

bool IsKeypadDecimal(const QKeyEvent& key) {
  return (key.modifiers() & Qt::KeypadModifier) != 0 &&
         (key.key() == Qt::Key_Comma || key.key() == Qt::Key_Period);
}

}  // namespace

CheckedEdit::CheckedEdit(QLineEdit* edit, EditCheck check)
    : QObject(edit),
      edit_(edit),
      check_(std::move(check)),
      normalPalette_(edit->palette()),
      normalTip_(edit->toolTip()) {
  if (check_.typedChar) {
    edit_->installEventFilter(this);
  }
  connect(edit_, &QLineEdit::textChanged, this, [this] { Recheck(); });
  Recheck();
}

bool CheckedEdit::Valid() const {
  return check_.valid(edit_->text().toStdString());
}

void CheckedEdit::ShowRefusal() {
  edit_->setFocus(Qt::OtherFocusReason);
  QToolTip::showText(BelowLeft(edit_), edit_->toolTip(), edit_);
}

void CheckedEdit::Recheck() {
  const bool valid = Valid();
  if (valid == !marked_) {
    return;
  }
  marked_ = !valid;
  if (valid) {
    edit_->setPalette(normalPalette_);
    edit_->setToolTip(normalTip_);
    return;
  }
  QPalette red = normalPalette_;
  // A disabled field keeps its grey: its text is not used.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    red.setColor(group, QPalette::Base, QColor::fromRgb(kRefusedBase));
  }
  edit_->setPalette(red);
  edit_->setToolTip(check_.invalidTip);
}

bool CheckedEdit::Refused(const QString& typed) const {
  for (const QChar ch : typed) {
    if (!ch.isPrint()) {
      continue;  // editing and shortcut keys
    }
    if (ch.unicode() > 0x7f || !check_.typedChar(static_cast<char>(ch.unicode()))) {
      return true;
    }
  }
  return false;
}

// Keys and an input method's committed text are filtered: a paste or a drop
// comes in whole and is marked, so the user sees what arrived instead of
// losing part of it.
bool CheckedEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) {
    return QObject::eventFilter(watched, event);
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // With Ctrl, Alt or Meta a key is a shortcut (Ctrl+V pastes), not a character.
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
      return QObject::eventFilter(watched, event);
    }
    // The keypad's decimal key types "," in many layouts (German among them);
    // in a field whose point is "." it means the point.
    if (IsKeypadDecimal(*key) && key->text() != QStringLiteral(".") && check_.typedChar('.')) {
      QKeyEvent point(QEvent::KeyPress, Qt::Key_Period, key->modifiers(), QStringLiteral("."),
                      key->isAutoRepeat(), static_cast<quint16>(key->count()));
      QCoreApplication::sendEvent(edit_, &point);
      return true;
    }
    if (Refused(key->text())) {
      QToolTip::showText(BelowLeft(edit_), check_.refusedTip, edit_);
      return true;
    }
  } else if (event->type() == QEvent::InputMethod) {
    const auto* input = static_cast<QInputMethodEvent*>(event);
    if (Refused(input->commitString())) {
      // The composition still ends as the input method says; only its text is dropped.
      QInputMethodEvent withoutCommit(input->preeditString(), input->attributes());
      QCoreApplication::sendEvent(edit_, &withoutCommit);
      QToolTip::showText(BelowLeft(edit_), check_.refusedTip, edit_);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ktv
